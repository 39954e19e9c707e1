// The quick switcher's matcher: which names match a query, which letters
// are shown as matched, and the order names come in.

#include "search/fuzzy_match.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace voskel {
namespace {

// The name with its matched units in brackets: "[N]ew [t]ab".
QString marked(const QString& query, const QString& name)
{
    const auto match = fuzzy_match(FuzzyQuery(query), name);
    if (!match)
        return QStringLiteral("(none)");
    QString out;
    std::size_t next = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool hit = next < match->positions.size() && match->positions[next] == i;
        out += hit ? u'[' + QString(name[i]) + u']' : QString(name[i]);
        next += hit ? 1 : 0;
    }
    return out.replace(QStringLiteral("]["), QString());
}

TEST(FuzzyMatch, MarksTheLettersTheQueryMatched)
{
    struct Case {
        const char* query;
        const char* name;
        const char* marked;
    };
    const Case cases[] = {
        {"nt", "New tab", "[N]ew [t]ab"},
        {"tab", "New tab", "New [tab]"},
        {"shop", "Shopping list", "[Shop]ping list"},
        // Word starts win over the same letters inside a word.
        {"sl", "Shopping list", "[S]hopping [l]ist"},
        {"ml", "myLongName", "[m]y[L]ongName"},
        // Letters in order but apart still match.
        {"ace", "abcde", "[a]b[c]d[e]"},
        // Case is ignored without a capital, kept with one.
        {"todo", "TODO later", "[TODO] later"},
        {"Todo", "TODO later", "(none)"},
        {"Todo", "Todo list", "[Todo] list"},
        {"cafe", "Café", "(none)"},
        {"café", "CAFÉ", "[CAFÉ]"},
        // Letters out of order, or more than the name has, do not match.
        {"ba", "ab", "(none)"},
        {"aa", "a", "(none)"},
        {"x", "", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marked(QString::fromUtf8(c.query), QString::fromUtf8(c.name)), QString::fromUtf8(c.marked))
            << c.query << " in " << c.name;
}

TEST(FuzzyMatch, EmptyQueryKeepsEveryNameInItsOrder)
{
    const QList<QString> names {"b", "a", "c"};
    EXPECT_EQ(fuzzy_rank(FuzzyQuery(u""), names), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(fuzzy_score(FuzzyQuery(u""), u"anything"), 0);
}

TEST(FuzzyMatch, RanksWordStartsAndRunsAboveScatteredLetters)
{
    struct Case {
        const char* query;
        QList<QString> names;     // in the order given
        std::vector<int> ranked;  // best first
    };
    const Case cases[] = {
        // A run beats the same letters apart; the name that lacks one goes.
        {"note", {"no time", "Notes", "nothing"}, {1, 0}},
        // A word start beats a letter inside a word.
        {"nt", {"content", "new tab"}, {1, 0}},
        // Camel-case humps count as word starts.
        {"gt", {"aGreatTitle", "getting"}, {0, 1}},
        // Equal scores keep the given order (the strip's, then the recent list's).
        {"a", {"a1", "a2", "a3"}, {0, 1, 2}},
        // Nearer the start ranks higher when nothing else differs.
        {"x", {"aaaax", "ax"}, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fuzzy_rank(FuzzyQuery(QString::fromUtf8(c.query)), c.names), c.ranked) << c.query;
}

TEST(FuzzyMatch, LongNamesAndQueriesStayBounded)
{
    // A name is matched on its first units only, and a query longer than a
    // name cannot match it: a pasted megabyte costs one look at each name.
    const QString long_name = QString(FUZZY_NAME_LIMIT, u'a') + u'z';
    EXPECT_FALSE(fuzzy_match(FuzzyQuery(u"z"), long_name));
    EXPECT_TRUE(fuzzy_match(FuzzyQuery(u"aaa"), long_name));
    const QString huge_query(1 << 20, u'a');
    EXPECT_FALSE(fuzzy_score(FuzzyQuery(huge_query), u"aaaa"));
    const auto all = fuzzy_match(FuzzyQuery(QString(FUZZY_NAME_LIMIT, u'a')), long_name);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->positions.size(), std::size_t(FUZZY_NAME_LIMIT));
}

}  // namespace
}  // namespace voskel
