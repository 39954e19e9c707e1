// The merge of a notebook changed on disk with the window's changes, decided
// from the base, ours and the disk's tabs, one row per situation.

#include "notebook/merge_plan.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace voskel {
namespace {

// "name:text" or "name:text@category"; ours may start with "#N " for the
// base tab the note is and "*" for a note marked changed.
struct Spec {
    // Position of the tab in the base row, counted from 0. It is empty for a tab added here, and
    // this number rather than the name ties a renamed note to its base.
    std::optional<int> base;
    // Decides what happens to an earlier "(on disk)" copy: without the mark it is refreshed from
    // the disk, with the mark it is kept and another copy is made.
    bool edited = false;
    QString name, text;
    std::optional<QString> category;
};

// Takes the marks off from the front in a fixed order, then the category from the end. "#0 *A:a1"
// gives base 0, edited, name "A" and text "a1"; "A:a@red" gives category "red" and neither mark.
Spec spec(QString s)
{
    Spec out;
    if (s.startsWith(u'#')) {
        // The number must be followed by a space, which ends it and is dropped with it.
        const qsizetype space = s.indexOf(u' ');
        out.base = s.mid(1, space - 1).toInt();
        s = s.mid(space + 1);
    }
    // Looked for only after the number is gone, so the star has to stand behind "#N ", not before
    // it.
    if (s.startsWith(u'*')) {
        out.edited = true;
        s = s.mid(1);
    }
    // Cut off before the colon is looked for, so that the category does not end up in the text.
    // The first @ counts, so a name or text cannot hold one.
    if (const qsizetype at = s.indexOf(u'@'); at >= 0) {
        out.category = s.mid(at + 1);
        s = s.left(at);
    }
    const qsizetype colon = s.lastIndexOf(u':');
    out.name = s.left(colon);
    out.text = s.mid(colon + 1);
    return out;
}

// Splits at every bar and trims the spaces around the parts, so neither names nor texts may
// contain a bar. An empty row gives no tabs.
std::vector<Spec> specs(const QString& row)
{
    std::vector<Spec> out;
    for (const QString& part : row.split(u'|', Qt::SkipEmptyParts))
        out.push_back(spec(part.trimmed()));
    return out;
}

// The plan is given a key of each text instead of the text, so it can tell only whether two texts
// are the same. That is why the merged texts must be looked up again afterwards.
std::vector<TabShape> shapes(const std::vector<Spec>& tabs)
{
    std::vector<TabShape> out;
    for (const Spec& tab : tabs)
        out.push_back({tab.name, tab.category, text_key(tab.text)});
    return out;
}

// Like shapes, but with the two facts that only our side has: the base tab and the edited mark.
std::vector<OurTab> our_tabs(const std::vector<Spec>& tabs)
{
    std::vector<OurTab> out;
    for (const Spec& tab : tabs)
        out.push_back({tab.base, tab.name, tab.category, text_key(tab.text), tab.edited});
    return out;
}

// The merged notebook as the plan makes it, in the row's notation.
QString merged(const MergePlan& plan, const std::vector<Spec>& ours, const std::vector<Spec>& disk)
{
    QStringList out;
    for (const MergedTab& tab : plan.tabs) {
        // The plan names a source for each text: a disk tab if text_from is set, otherwise one of
        // ours. In the second case tab.ours must hold an index, as it is read without a check.
        const QString text = tab.text_from ? disk[std::size_t(*tab.text_from)].text : ours[std::size_t(*tab.ours)].text;
        out.append(tab.name + u':' + text + (tab.category ? u'@' + *tab.category : QString()));
    }
    return out.join(QStringLiteral(" | "));
}

struct Row {
    // Also turned into the test's name, so labels must still differ once everything but letters
    // and digits has become an underscore.
    const char* label;
    const char* base;
    const char* ours;
    const char* disk;
    // Written without the "#N" and "*" marks and with " | " between the tabs, exactly as merged()
    // joins them.
    const char* merged;
    // updated, kept in both, added, restored, removed, kept removed, refiled
    std::array<int, 7> counts;
    // True where the merged notebook is just what the disk holds, as when both sides made the same
    // change. False as soon as something of ours remains, be it a text, a name, a category or the
    // order.
    bool matches_disk;
};

const Row ROWS[] = {
    {"nothing changed", "A:a | B:b", "#0 A:a | #1 B:b", "A:a | B:b", "A:a | B:b", {}, true},
    {"only the disk changed", "A:a | B:b", "#0 A:a | #1 B:b", "A:a2 | B:b", "A:a2 | B:b", {1}, true},
    {"only here changed", "A:a | B:b", "#0 *A:a1 | #1 B:b", "A:a | B:b", "A:a1 | B:b", {}, false},
    {"here and on disk: both versions",
     "A:a | B:b",
     "#0 *A:a1 | #1 B:b",
     "A:a2 | B:b2",
     "A:a1 | A (on disk):a2 | B:b2",
     {1, 1},
     false},
    {"the same change on both sides", "A:a", "#0 *A:x", "A:x", "A:x", {}, true},
    {"added on disk", "A:a | B:b", "#0 A:a | #1 B:b", "A:a | C:c | B:b", "A:a | C:c | B:b", {0, 0, 1}, true},
    {"removed on disk", "A:a | B:b", "#0 A:a | #1 B:b", "B:b", "B:b", {0, 0, 0, 0, 1}, true},
    {"removed on disk, changed here: kept",
     "A:a | B:b",
     "#0 *A:a1 | #1 B:b",
     "B:b",
     "A:a1 | B:b",
     {0, 0, 0, 0, 0, 1},
     false},
    {"added here stays after its neighbour",
     "A:a | B:b",
     "#0 A:a | N:n | #1 B:b",
     "A:a | B:b2",
     "A:a | N:n | B:b2",
     {1},
     false},
    {"removed here stays removed", "A:a | B:b", "#1 B:b", "A:a | B:b2", "B:b2", {1}, false},
    {"removed here, changed on disk: back", "A:a | B:b", "#1 B:b", "A:a2 | B:b", "A:a2 | B:b", {0, 0, 0, 1}, true},
    {"renamed here is the same note", "A:a | B:b", "#0 X:a | #1 B:b", "A:a2 | B:b", "X:a2 | B:b", {1}, false},
    {"renamed here, changed on both sides", "A:a", "#0 *X:a1", "A:a2", "X:a1 | X (on disk):a2", {0, 1}, false},
    {"renamed on disk", "A:a | B:b", "#0 A:a | #1 B:b", "Z:a | B:b", "Z:a | B:b", {0, 0, 0, 0, 0, 0, 1}, true},
    {"duplicate names pair up in order", "A:1 | A:2", "#0 A:1 | #1 *A:2x", "A:1y | A:2", "A:1y | A:2x", {1}, false},
    {"duplicate names, the second removed on disk",
     "A:1 | A:2",
     "#0 A:1 | #1 A:2",
     "A:2",
     "A:2",
     {0, 0, 0, 0, 1},
     true},
    {"category changed on disk",
     "A:a@red | B:b",
     "#0 A:a@red | #1 B:b",
     "A:a@blue | B:b",
     "A:a@blue | B:b",
     {0, 0, 0, 0, 0, 0, 1},
     true},
    {"category changed here wins", "A:a@red", "#0 A:a@green", "A:a2@blue", "A:a2@green", {1}, false},
    {"moved on disk", "A:a | B:b", "#0 A:a | #1 B:b", "B:b | A:a", "B:b | A:a", {}, true},
    {"moved here keeps our order",
     "A:a | B:b",
     "#1 B:b | #0 A:a",
     "A:a | B:b | C:c",
     "B:b | C:c | A:a",
     {0, 0, 1},
     false},
    {"an untouched copy is refreshed",
     "A:a",
     "#0 *A:a1 | A (on disk):a2",
     "A:a3",
     "A:a1 | A (on disk):a3",
     {0, 1},
     false},
    {"an edited copy is kept and another made",
     "A:a",
     "#0 *A:a1 | *A (on disk):mine",
     "A:a3",
     "A:a1 | A (on disk):a3 | A (on disk):mine",
     {0, 1},
     false},
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.label;
}

class MergePlanTest : public ::testing::TestWithParam<Row> {};

TEST_P(MergePlanTest, Merges)
{
    const Row& row = GetParam();
    const auto base = specs(QString::fromUtf8(row.base));
    const auto ours = specs(QString::fromUtf8(row.ours));
    const auto disk = specs(QString::fromUtf8(row.disk));
    const MergePlan plan = plan_merge(shapes(base), our_tabs(ours), shapes(disk));
    // For the row "here and on disk: both versions", A has changed to a1 here and a2 on disk. Ours
    // keeps its place and name, and the disk's text follows as "A (on disk)". B changed only on
    // disk and takes b2. That makes one tab updated and one kept in both, so the counts are {1, 1}
    // and the rest zero.
    EXPECT_EQ(merged(plan, ours, disk), QString::fromUtf8(row.merged));
    // Must list the fields in the order given at Row::counts. The array compares by position, so a
    // swapped pair would blame the wrong count.
    const std::array<int, 7> counts {plan.updated, plan.kept_both,    plan.added,  plan.restored,
                                     plan.removed, plan.kept_removed, plan.refiled};
    EXPECT_EQ(counts, row.counts);
    EXPECT_EQ(plan.matches_disk, row.matches_disk);
}

INSTANTIATE_TEST_SUITE_P(Rows, MergePlanTest, ::testing::ValuesIn(ROWS), [](const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    // GoogleTest allows no spaces or punctuation in these names. The cast is needed because
    // std::isalnum is undefined for negative values, which a plain char may have.
    for (const char c : std::string(info.param.label))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(MergeSummary, CountsWhatChanged)
{
    MergePlan plan;
    plan.updated = 2;
    plan.kept_both = 1;
    // Counts of zero are left out, and only the first one named carries the word "tabs".
    EXPECT_EQ(merge_summary(plan),
              QStringLiteral("Merged changes made on disk: 2 tabs updated, 1 kept in both versions"));
    // Back to all zeros, so that nothing from the last case shows up in the next text.
    plan = {};
    plan.added = 1;
    plan.removed = 3;
    // The noun follows the first count alone: one added gives "1 tab", although three were
    // removed.
    EXPECT_EQ(merge_summary(plan), QStringLiteral("Merged changes made on disk: 1 tab added, 3 removed"));
    plan = {};
    // A new order has no count, and it must still give a message when nothing else has changed.
    plan.moved = true;
    EXPECT_EQ(merge_summary(plan), QStringLiteral("Merged changes made on disk: tabs reordered"));
}

}  // namespace
}  // namespace voskel
