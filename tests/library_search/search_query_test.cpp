// What a query matches: case, whole words by the editor's word rule,
// regular expressions, and the byte test that lets most text go undecoded.

#include "library_search/search_query.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <vector>

namespace voskel {
namespace {

using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Gathers the spans that find reports, in the order it reports them. The callback returns true to
// be told of the next match. The result of find is dropped, so a search that gave up looks here
// like one that ended; the test of the catastrophic pattern checks that result itself.
Spans matches(const SearchOptions& options, const QString& text)
{
    Spans out;
    SearchQuery(options).find(text, [&](qsizetype start, qsizetype length) {
        out.emplace_back(start, length);
        return true;
    });
    return out;
}

// The options are filled in by position: the text, then match case, whole word and regular
// expression, each false when left out. Spans are start and length in UTF-16 units.
struct Case {
    const char* name;
    SearchOptions options;
    QString text;
    Spans expected;
};

class QueryMatches : public ::testing::TestWithParam<Case> {};

TEST_P(QueryMatches, FindsExactlyThese)
{
    const Case& c = GetParam();
    EXPECT_EQ(matches(c.options, c.text), c.expected);
    // Whatever matches, the byte test lets through.
    if (!c.expected.empty()) {
        // The test holds in one direction only: bytes may pass and still have no match, but bytes
        // that hold a match must not be refused, or the search would miss it.
        EXPECT_TRUE(SearchQuery(c.options).may_match(c.text.toUtf8()));
    }
}

const QString KELVIN = QString(QChar(0x212A));
const QString DOTTED_I = QString(QChar(0x0130));
// One character in two UTF-16 units. In the row "whole_word_outside_bmp" the second x is therefore
// at 1 + 2 + 1 = 4, and the first x does not count because this letter touches it.
const QString MATH_A = QString::fromUcs4(U"\U0001D400");

// In "no_overlap" the search goes on behind each match, so five letters give pairs at 0 and 2 and
// the last one is left over. In "whole_word" an underscore belongs to the word, which rules out
// "cat_", while a full stop or bracket ends it. In "regex_whole_word_tries_on" the "ab" at 1
// follows an x and is refused, and the search must still reach the one at 4.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryMatches,
    ::testing::Values(
        Case {"any_case", {s("word")}, s("Word WORD sword"), {{0, 4}, {5, 4}, {11, 4}}},
        Case {"match_case", {s("Word"), true}, s("Word WORD sword"), {{0, 4}}},
        Case {"no_overlap", {s("aa")}, s("aaaaa"), {{0, 2}, {2, 2}}},
        Case {"whole_word", {s("cat"), false, true}, s("cat concat cat_ cat. (cat)"), {{0, 3}, {16, 3}, {22, 3}}},
        Case {"whole_word_letters_beyond_ascii", {s("cat"), false, true}, s("caté écat cat"), {{10, 3}}},
        Case {"whole_word_outside_bmp", {s("x"), false, true}, s("x") + MATH_A + s(" x"), {{4, 1}}},
        Case {"whole_word_of_punctuation", {s("-"), false, true}, s("a-b"), {{1, 1}}},
        Case {"dotted_capital_i_is_i", {s("in")}, DOTTED_I + s("N"), {{0, 2}}},
        Case {"kelvin_sign_is_k", {s("ok")}, s("O") + KELVIN, {{0, 2}}},
        Case {"beyond_ascii_any_case", {s("straße")}, s("STRAßE"), {{0, 6}}},
        Case {"regex", {s("\\d+"), false, false, true}, s("a12 b3"), {{1, 2}, {5, 1}}},
        Case {"regex_any_case", {s("ab+"), false, false, true}, s("ABB"), {{0, 3}}},
        Case {"regex_match_case", {s("ab+"), true, false, true}, s("ABB abb"), {{4, 3}}},
        Case {"regex_whole_word_tries_on", {s("a\\w"), false, true, true}, s("xab ab"), {{4, 2}}},
        Case {"regex_empty_matches_skipped", {s("x*"), false, false, true}, s("axxb"), {{1, 2}}},
        Case {"regex_line_anchors", {s("^b"), false, false, true}, s("ab\nbc"), {{3, 1}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SearchQuery, EmptyTextAndBadPatternFindNothing)
{
    // An empty query is not valid but is no error either, so a caller can tell nothing to search
    // for from a pattern that is broken.
    const SearchQuery empty(SearchOptions {});
    EXPECT_FALSE(empty.valid());
    EXPECT_TRUE(empty.error().isEmpty());
    const SearchQuery bad(SearchOptions {s("(a"), false, false, true});
    EXPECT_FALSE(bad.valid());
    EXPECT_FALSE(bad.error().isEmpty());
    // The text is the same as the pattern, so this also shows that a broken pattern is not
    // searched for as plain text.
    EXPECT_TRUE(matches(bad.options(), s("(a")).empty());
    EXPECT_FALSE(bad.may_match("(a"));
}

TEST(SearchQuery, CatastrophicPatternGivesUpInsteadOfHanging)
{
    const SearchQuery query(SearchOptions {s("(a+)+$"), false, false, true});
    // The final b keeps $ from matching after the run of letters, and nested repeats can split
    // that run in exponentially many ways before failing.
    const QString text = QString(100000, u'a') + u'b';
    // The callback does not ask to stop, so the false comes from find itself, which has given up.
    EXPECT_FALSE(query.find(text, [](qsizetype, qsizetype) { return true; }));
}

TEST(SearchQuery, ByteTestRefusesOnlyWhatCannotMatch)
{
    const SearchQuery exact(SearchOptions {s("Straße"), true});
    EXPECT_TRUE(exact.may_match("eine Straße"));
    EXPECT_FALSE(exact.may_match("eine STRASSE"));
    const SearchQuery loose(SearchOptions {s("ink")});
    EXPECT_TRUE(loose.may_match("PINK"));
    // All three letters are there, but the space parts them: the bytes must stand together.
    EXPECT_FALSE(loose.may_match("pin k"));
    // "İ" and the Kelvin sign fold to ASCII letters the bytes do not show.
    EXPECT_TRUE(loose.may_match(QString(DOTTED_I + s("NK")).toUtf8()));
    EXPECT_TRUE(loose.may_match(QString(s("IN") + KELVIN).toUtf8()));
    // A query beyond ASCII without case, and any pattern, read everything.
    EXPECT_TRUE(SearchQuery(SearchOptions {s("é")}).may_match("nothing"));
    // A character class alone gives no text that a match must contain, so nothing can be refused.
    EXPECT_TRUE(SearchQuery(SearchOptions {s("[xy]"), false, false, true}).may_match("nothing"));
}

}  // namespace
}  // namespace voskel

namespace voskel {
namespace {

TEST(SearchQuery, PatternsAreTestedForThePlainTextTheyStartWith)
{
    // Pairs a pattern with text that every match of it must contain. "abc?" gives "ab" because the
    // c may be absent, and "x|y" gives nothing because neither side is required. The text need not
    // stand at the start: "(a|b)cd" gives "cd". A class of one character counts as that character,
    // so "[q][u]e[t]?z" gives "que", ending at the optional t.
    const std::vector<std::pair<const char*, const char*>> table = {
        {"quetzal[a-z]+us", "quetzal"},
        {"^note \\d", "note "},
        {"\\bword\\b", "word"},
        {"abc?", "ab"},
        {"ab{0,1}", "a"},
        {"a+", "a"},
        {"ab+c", "ab"},
        {"x|y", ""},
        {"(a|b)cd", "cd"},
        {"(?i)x", ""},
        {"[qQ]uetzal\\w+", "uetzal"},
        {"[]ab]cd", "cd"},
        {"[q][u]e[t]?z", "que"},
        {"a\\.b(c)de", "a.b"},
    };
    for (const auto& [pattern, required] : table)
        EXPECT_EQ(required_text(QString::fromUtf8(pattern)), QString::fromUtf8(required)) << pattern;

    const SearchQuery any_case(SearchOptions {QStringLiteral("kis[0-9]"), false, false, true});
    EXPECT_FALSE(any_case.may_match("nothing"));
    // Only the plain part "kis" is tested, in any case. The missing digit is left for the pattern
    // itself to refuse.
    EXPECT_TRUE(any_case.may_match("KIS"));
    // The pattern's own folds beyond ASCII: the Kelvin sign and the long s.
    EXPECT_TRUE(any_case.may_match("\xE2\x84\xAAi\xC5\xBF"
                                   "1"));
    // The same pattern must also match that text, or letting it through would prove little. The
    // literal is split before the 1 because \xBF1 would be read as one hex escape.
    EXPECT_EQ(matches(any_case.options(),
                      QString::fromUtf8("\xE2\x84\xAAi\xC5\xBF"
                                        "1"))
                  .size(),
              1u);
}

}  // namespace
}  // namespace voskel

#include "library_search/byte_search.h"

#include <random>

namespace voskel {
namespace {

// Against the plain definition, on texts short and long (the sixteen-wide
// steps and the tail), with the needle at every place and none.
TEST(ByteSearch, AgreesWithTheSlowWayEverywhere)
{
    // A fixed seed gives the same rounds on every run, so a failure can be repeated.
    std::mt19937 random(3);
    // Folds the text only, so with fold set the needle must already be in lower case, as the loop
    // below makes it.
    auto slow = [](const QByteArray& text, const QByteArray& needle, bool fold) {
        const QByteArray t = fold ? text.toLower() : text;
        return t.contains(needle);
    };
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 69. The bytes start uninitialized, and the next loop writes every
        // one.
        QByteArray text(int(random() % 70), Qt::Uninitialized);
        for (char& c : text)
            c = "abAB \\u\xc3"[random() % 8];
        const qsizetype n = 1 + qsizetype(random() % 4);
        // The size check also guards the remainder: an empty text with n = 1 would otherwise
        // divide by zero.
        const qsizetype at = text.size() >= n ? qsizetype(random() % (text.size() - n + 1)) : 0;
        const bool fold = random() % 2;
        // About half of the needles are cut from the text, so they are sure to be found. The
        // others are the first n bytes of a fixed string, which may or may not occur.
        QByteArray needle = text.size() >= n && random() % 2 ? text.mid(at, n) : QByteArray("ab\\u").left(n);
        if (fold)
            needle = needle.toLower();
        ASSERT_EQ(contains_bytes(text, needle, fold), slow(text, needle, fold))
            << text.toStdString() << " / " << needle.toStdString() << " fold " << fold;
    }
}

}  // namespace
}  // namespace voskel
