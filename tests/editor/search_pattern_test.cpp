// Searches with options: whole words, regular expressions line by line over
// an editor's pieces, their replacements and the undo of a replace-all of
// matches of many lengths.

#include "editor/edit_history.h"
#include "editor/search_pattern.h"
#include "editor/text_buffer.h"

#include "support/buffer_pieces.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace voskel;

namespace {

using voskel::testing::in_pieces;

// Every match of a search from the start, each as "start+length".
QStringList walk(const SearchPattern& p, const TextBuffer& b)
{
    QStringList out;
    qsizetype from = 0;
    // Each search goes on from the end of the last match, so matches do not overlap. The loop ends
    // only because an empty match is never given: one of length 0 would leave from where it was.
    while (const auto m = p.find_in(b, from, b.size() + 1)) {
        out << QStringLiteral("%1+%2").arg(m->start).arg(m->length);
        from = m->start + m->length;
    }
    return out;
}

// matches is in the form walk gives, counted in UTF-16 units: an emoji takes two, so an emoji and
// the letter after it are "0+3".
struct Case {
    const char* what;
    QString text;
    QString pattern;
    SearchPattern::Options options;
    QStringList matches;
};

TEST(SearchPattern, FindsAsTheTableSaysInOnePieceAndInMany)
{
    using O = SearchPattern::Options;
    // A whole word needs a non-word character or the text's end on both sides. In "cat concat cats
    // cat." the search text also stands at 7 and 11, but a letter touches it there, so only 0 and
    // 16 count.
    const std::vector<Case> cases = {
        {"whole word skips a word's inside", "cat concat cats cat.", "cat", O {.whole_word = true}, {"0+3", "16+3"}},
        {"an underscore is a word character", "cat_x cat", "cat", O {.whole_word = true}, {"6+3"}},
        {"whole word at a line end", "a cat\ncat", "cat", O {.whole_word = true}, {"2+3", "6+3"}},
        {"whole word ignores case unless asked", "Cat cat", "cat", O {.whole_word = true}, {"0+3", "4+3"}},
        {"a search text starting with a space", "a  b", " b", O {.whole_word = true}, {"2+2"}},
        {"accented letters are word characters", "caf\u00e9 caf", "caf", O {.whole_word = true}, {"5+3"}},
        {"regex groups", "x12 y345", "[a-z](\\d+)", O {.regex = true}, {"0+3", "4+4"}},
        {"regex ignores case unless asked", "ab AB", "ab", O {.regex = true}, {"0+2", "3+2"}},
        {"regex keeps case when asked", "ab AB", "ab", O {.match_case = true, .regex = true}, {"0+2"}},
        {"^ and $ are a line's ends", "ab\nab\nxab", "^ab$", O {.regex = true}, {"0+2", "3+2"}},
        {"a match never crosses a line end", "a\nb", "a\\sb", O {.regex = true}, {}},
        {"empty matches are skipped", "abc", "x*", O {.regex = true}, {}},
        {"empty and real matches", "aab", "a*", O {.regex = true}, {"0+2"}},
        {"regex whole word", "cat xconcat cat", "c\\w+", O {.whole_word = true, .regex = true}, {"0+3", "12+3"}},
        {"regex whole word tries later starts", "xcat cat", "cat", O {.whole_word = true, .regex = true}, {"5+3"}},
        {"surrogate pairs", "\U0001F600a\U0001F600a", "\U0001F600a", O {.regex = true}, {"0+3", "3+3"}},
        {"\\w knows letters outside ASCII", "\u00e9t\u00e9", "\\w+", O {.regex = true}, {"0+3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SearchPattern p(c.pattern, c.options);
        // A pattern that cannot be used finds nothing, so without this check the rows that expect
        // no match could pass for the wrong reason.
        ASSERT_TRUE(p.usable()) << p.error().toStdString();
        EXPECT_EQ(walk(p, TextBuffer(c.text)), c.matches);
        EXPECT_EQ(walk(p, in_pieces(c.text)), c.matches) << "in pieces";
        // Replace all finds the same matches in the whole text.
        const auto all = p.find_all(c.text, QString());
        ASSERT_TRUE(all);
        // An empty sizes with matches present means that each is as long as the search text, so
        // the pattern's own length is listed.
        QStringList listed;
        for (qsizetype k = 0; k < all->count(); ++k)
            listed << QStringLiteral("%1+%2")
                          .arg(all->starts[std::size_t(k)])
                          .arg(all->sizes.empty() ? c.pattern.size() : all->sizes[std::size_t(k)]);
        EXPECT_EQ(listed, c.matches) << "find_all";
    }
}

TEST(SearchPattern, FindNextWrapsAndMatchAtIsTheMatchFoundThere)
{
    // The words start at 0, 4, 8 and 14. From 5 the next t is at 8; from 15 the last one is
    // already behind, so the search comes round to 4.
    const TextBuffer b(QStringLiteral("one two\nthree two"));
    const SearchPattern p(QStringLiteral("t\\w+"), {.regex = true});
    EXPECT_EQ(p.find_next(b, 5), (FoundMatch {8, 5}));
    EXPECT_EQ(p.find_next(b, 15), (FoundMatch {4, 3})) << "wraps to the start";
    EXPECT_EQ(p.match_at(b, 4), (FoundMatch {4, 3}));
    EXPECT_FALSE(p.match_at(b, 3)) << "the search from there finds a later match";
    const SearchPattern words(QStringLiteral("two"), {.whole_word = true});
    EXPECT_EQ(words.match_at(b, 4), (FoundMatch {4, 3}));
    // At 5 the letters do match, but the t before them makes them a word's inside.
    EXPECT_FALSE(SearchPattern(QStringLiteral("wo"), {.whole_word = true}).match_at(b, 5));
}

TEST(SearchPattern, ABrokenPatternSaysWhyAndFindsNothing)
{
    // The group is still open when the three characters run out, so the place named, counted from
    // 1, is 4.
    const SearchPattern p(QStringLiteral("(ab"), {.regex = true});
    EXPECT_FALSE(p.usable());
    EXPECT_TRUE(p.error().startsWith(QStringLiteral("Invalid regular expression: "))) << p.error().toStdString();
    EXPECT_TRUE(p.error().endsWith(QStringLiteral("(at character 4)"))) << p.error().toStdString();
    // The text is the pattern itself, so a fall back to plain searching would show as a match at
    // 0.
    const TextBuffer b(QStringLiteral("(ab"));
    EXPECT_FALSE(p.find_next(b, 0));
    EXPECT_EQ(p.find_all(b.to_string(), QString())->count(), 0);
    // As plain text it is no pattern at all.
    const SearchPattern plain(QStringLiteral("(ab"), {});
    EXPECT_TRUE(plain.error().isEmpty());
    EXPECT_EQ(plain.find_next(b, 0), (FoundMatch {0, 3}));
}

TEST(SearchPattern, ALineThatBacktracksWithoutEndIsGivenUpAndTheSearchGoesOn)
{
    // Left to itself the first line takes some 2^60 steps; the engine's
    // step limit ends it with no match there, and the next line is searched.
    const QString text = QString(60, u'a') + QStringLiteral("\nab");
    // A run of a can be shared out among the nested repeats in ever more ways, and with no b or c
    // after it each way fails. The second line starts at 61, after 60 letters and a line end.
    const SearchPattern p(QStringLiteral("(a+)+[bc]"), {.match_case = true, .regex = true});
    EXPECT_EQ(p.find_next(TextBuffer(text), 0), (FoundMatch {61, 2}));
    const auto all = p.find_all(text, QString());
    // Giving up one line is not the same as being stopped: the result is still there, with the
    // later match in it.
    ASSERT_TRUE(all);
    EXPECT_EQ(all->starts, (std::vector<qsizetype> {61}));
}

TEST(SearchPattern, ReplacementsPutInTheGroups)
{
    struct Expand {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    };
    const Expand cases[] = {
        {"John Smith\nJane Doe", "(\\w+) (\\w+)", "\\2, \\1", "Smith, John\nDoe, Jane"},
        {"ab", "a(x)?b", "[\\1]", "[]"},             // a group that took no part
        {"ab", "ab", "<\\0\\0>", "<abab>"},          // the whole match
        {"ab", "(a)b", "\\9\\1", "a"},               // a group that does not exist
        {"ab", "ab", "\\\\1 \\q \\", "\\1 \\q \\"},  // \\ is one backslash; others stay
        {"k=1 k=22", "k=(\\d+)", "\\1\\1", "11 2222"},
    };
    for (const Expand& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const SearchPattern p(QString::fromUtf8(c.pattern), {.regex = true});
        const QString replacement = QString::fromUtf8(c.replacement);
        auto all = p.find_all(text, replacement);
        ASSERT_TRUE(all);
        const auto result = SearchPattern::replaced(text, *all, p.options().regex ? 0 : 0, replacement);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, QString::fromUtf8(c.result));
        // The size is worked out from the lengths alone, without the text, and has to agree with
        // what replaced really builds.
        EXPECT_EQ(SearchPattern::replaced_size(text.size(), *all, 0, replacement.size()), result->size());
        // Replace gives the same for the first match alone.
        const TextBuffer b(text);
        const auto first = p.find_next(b, 0);
        ASSERT_TRUE(first);
        // replacements holds the expanded texts run together, and replacement_sizes says where
        // each ends. For "k=1 k=22" the first size is 2, which cuts off "11".
        EXPECT_EQ(p.replacement_for(b, *first, replacement),
                  QStringView(all->replacements).left(all->replacement_sizes.front()).toString());
    }
}

TEST(SearchPattern, AReplaceAllOfMatchesOfManyLengthsUndoesAndRedoesExactly)
{
    const QString text = QStringLiteral("a1 b22 c333\nd4444 e\U0001F600");
    TextBuffer b(text);
    EditHistory h;
    // The five matches are 2, 3, 4, 5 and 1 units long and become 3, 5, 7, 9 and 1, so no single
    // length or shift fits them all. The e has no digits, so its second group is empty and it
    // stays as it is.
    const SearchPattern p(QStringLiteral("([a-e])(\\d*)"), {.regex = true});
    const QString replacement = QStringLiteral("\\2\\2\\1");
    auto all = p.find_all(text, replacement);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->count(), 5);
    auto result = SearchPattern::replaced(text, *all, 0, replacement);
    ASSERT_TRUE(result);
    // A copy is kept because result is moved from when the Replacement is made.
    const QString after = *result;
    EXPECT_EQ(after, QStringLiteral("11a 2222b 333333c\n44444444d e\U0001F600"));
    const Replacement r = SearchPattern::replacement(std::move(*all), std::move(*result), 0, replacement.size());
    // Offsets follow the text: before, inside and after matches.
    EXPECT_EQ(r.map(0), 0);
    EXPECT_EQ(r.map(1), 3) << "inside a match: after its replacement";
    EXPECT_EQ(r.map(2), 3);
    // The matches grow by 1, 2, 3, 4 and 0, so the end moves from 21 to 31.
    EXPECT_EQ(r.map(text.size()), after.size());
    // The two carets differ so that undo, which gives back the first, cannot be confused with
    // redo, which gives the second.
    h.apply_matches(b, r, {1, 1}, {2, 2});
    EXPECT_EQ(b.to_string(), after);
    // The second round starts from what the first redo left, so a step that spoiled the stored
    // edit would show here.
    for (int cycle = 0; cycle < 2; ++cycle) {
        EXPECT_EQ(h.undo(b), (Caret {1, 1}));
        EXPECT_EQ(b.to_string(), text);
        EXPECT_EQ(h.redo(b), (Caret {2, 2}));
        EXPECT_EQ(b.to_string(), after);
    }
}

TEST(SearchPattern, ReplaceAllOfAHugeTextStopsWhenAsked)
{
    QString text;
    // The text has to be long enough for find_all to ask a second time before it reaches the end.
    while (text.size() < (3 << 20))
        text += QStringLiteral("key=value\n");
    const SearchPattern p(QStringLiteral("(\\w+)=(\\w+)"), {.regex = true});
    int asked = 0;
    // The first answer lets the search go on and the second stops it. A stopped search gives no
    // result at all, not the matches so far, and does not ask again.
    const auto stopped = p.find_all(text, QStringLiteral("\\2=\\1"), [&asked](qsizetype) { return ++asked < 2; });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(asked, 2);
}

}  // namespace
