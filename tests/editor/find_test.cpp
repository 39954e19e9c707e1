#include "editor/find.h"
#include "editor/text_buffer.h"

#include "support/buffer_pieces.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

using namespace voskel;

namespace {

using voskel::testing::in_pieces;

struct FindCase {
    const char* what;
    QString text;
    QString needle;
    qsizetype cursor;
    bool match_case;
    std::optional<qsizetype> expected;
};

TEST(FindNext, FindsAsTheTableSays)
{
    const QString e_acute = QStringLiteral("\u00e9");
    const std::vector<FindCase> cases = {
        {"plain string, not a pattern", "a.c abc", "b.", 0, true, std::nullopt},
        {"dot taken literally", "abc a.c", "a.c", 0, true, 4},
        {"match at the cursor counts", "xxabxx", "ab", 2, true, 2},
        {"after the cursor first", "ab ab ab", "ab", 1, true, 3},
        {"wraps to one before the cursor", "ab xx", "ab", 1, true, 0},
        {"cursor at the start: nothing wraps", "xx", "ab", 0, true, std::nullopt},
        {"cursor at the end wraps to the first", "ab ab", "ab", 5, true, 0},
        {"only match keeps being found", "..ab..", "ab", 4, true, 2},
        {"across a line end", "one\ntwo", "e\nt", 0, true, 2},
        {"case ignored", "xx ABC", "abc", 0, false, 3},
        {"case ignored wraps to one before the cursor", " betaalpha", "BETA", 5, false, 1},
        {"case kept", "xx ABC", "abc", 0, true, std::nullopt},
        {"needle in upper case, text lower", "the Word", "WORD", 0, false, 4},
        {"non-ASCII case", QStringLiteral("caf\u00c9!"), "caf" + e_acute, 0, false, 0},
        {"regex characters", "a\\d+(x)", "\\d+(", 0, false, 1},
        {"offsets in UTF-16 units after a pair", QStringLiteral("\U0001F600ab"), "ab", 0, true, 2},
        {"needle longer than the text", "ab", "abc", 0, false, std::nullopt},
        {"match running to the very end", "xxab", "AB", 0, false, 2},
        // U+0130 lower-cases to "i" plus a combining dot in full; the search
        // uses the one-character mapping so offsets stay the text's.
        {"dotted capital I matches i", QStringLiteral("x\u0130y"), "iy", 0, false, 1},
        {"i matches dotted capital I", "xiy", QStringLiteral("\u0130Y"), 0, false, 1},
        {"Kelvin sign lower-cases to k", QStringLiteral("\u212a"), "k", 0, false, 0},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(find_next(c.text, c.needle, c.cursor, c.match_case), c.expected) << c.what;
        // The same in an editor's text held as one piece, and as a piece a
        // unit, so that every match runs across pieces.
        const TextBuffer whole(c.text);
        EXPECT_EQ(find_next(whole, c.needle, c.cursor, c.match_case), c.expected) << c.what << " (one piece)";
        EXPECT_EQ(find_next(in_pieces(c.text), c.needle, c.cursor, c.match_case), c.expected)
            << c.what << " (a piece a unit)";
    }
}

// Random texts cut into random pieces give the matches a plain string does,
// from every place and up to every bound.
TEST(FindNext, AnEditedTextFindsWhatItsStringFinds)
{
    std::mt19937 random(3);
    const auto below = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
    for (int round = 0; round < 40; ++round) {
        QString model;
        TextBuffer b;
        for (int edit = 0; edit < 30; ++edit) {
            QString piece;
            for (qsizetype i = below(6); i >= 0; --i)
                piece += QChar(u"abAB\n"[below(5)]);
            const qsizetype at = below(model.size() + 1);
            model.insert(at, piece);
            b.insert(at, piece);
        }
        const QString needle = model.mid(below(model.size()), 1 + below(4));
        for (const bool match_case : {true, false})
            for (qsizetype from = 0; from <= model.size(); from += 1 + below(3)) {
                const qsizetype before = from + below(model.size() + 2 - from);
                ASSERT_EQ(find_in(b, needle, from, before, match_case),
                          find_in(model, needle, from, before, match_case))
                    << qPrintable(model) << " / " << qPrintable(needle) << " " << from << ".." << before;
            }
    }
}

TEST(FindNext, EmptyNeedleFindsNothing)
{
    EXPECT_EQ(find_next(u"abc", u"", 0, false), std::nullopt);
    EXPECT_EQ(find_in(u"abc", u"", 0, 3, true), std::nullopt);
}

TEST(FoldCase, KeepsTheLengthOfEveryText)
{
    // U+0130 and a supplementary letter keep their places; ASCII folds.
    const QString text = QStringLiteral("A\u0130\U00010400\u212aZ");
    const QString folded = fold_case(text);
    ASSERT_EQ(folded.size(), text.size());
    EXPECT_EQ(folded, QStringLiteral("ai\U00010428kz"));
}

struct ReplaceCase {
    const char* what;
    QString text;
    QString needle;
    QString replacement;
    bool match_case;
    QString expected;
    qsizetype count;
};

TEST(ReplaceAll, ReplacesAsTheTableSays)
{
    const std::vector<ReplaceCase> cases = {
        {"a by aa in banana", "banana", "a", "aa", true, "baanaanaa", 3},
        {"no rescan of what was put in", "aaa", "a", "aa", true, "aaaaaa", 3},
        {"empty replacement deletes", "banana", "an", "", true, "ba", 2},
        {"non-overlapping, left to right", "aaaa", "aa", "b", true, "bb", 2},
        {"case ignored", "Ab aB", "ab", "x", false, "x x", 2},
        {"case kept", "Ab aB ab", "ab", "x", true, "Ab aB x", 1},
        {"across line ends", "a\nb a\nb", "a\nb", "-", true, "- -", 2},
        {"no match leaves the text", "abc", "z", "y", false, "abc", 0},
        {"empty needle does nothing", "abc", "", "y", false, "abc", 0},
    };
    for (const ReplaceCase& c : cases) {
        const Replacement r = replace_all(c.text, c.needle, c.replacement, c.match_case);
        EXPECT_EQ(r.text, c.expected) << c.what;
        EXPECT_EQ(r.count(), c.count) << c.what;
    }
}

TEST(ReplaceAll, GivesOneChangedSpanAndMapsOffsets)
{
    // "xx ab yy ab zz": matches at 3 and 9, "ab" by "ABC".
    const Replacement r = replace_all(u"xx ab yy ab zz", u"ab", u"ABC", true);
    ASSERT_EQ(r.text, QStringLiteral("xx ABC yy ABC zz"));
    EXPECT_EQ(r.changed_from(), 3);
    EXPECT_EQ(r.changed_to(), 11);
    EXPECT_EQ(r.changed_text(), QStringLiteral("ABC yy ABC"));
    // The old text with the changed span swapped is the new text.
    EXPECT_EQ(QStringLiteral("xx ") + r.changed_text().toString() + QStringLiteral(" zz"), r.text);

    EXPECT_EQ(r.map(0), 0);    // before everything
    EXPECT_EQ(r.map(3), 3);    // at a match's start: stays before it
    EXPECT_EQ(r.map(4), 6);    // inside a match: after its replacement
    EXPECT_EQ(r.map(5), 6);    // at its end
    EXPECT_EQ(r.map(7), 8);    // between the matches
    EXPECT_EQ(r.map(11), 13);  // after the second
    EXPECT_EQ(r.map(14), 16);  // the end of the text
}

}  // namespace
