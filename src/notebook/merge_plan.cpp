/*
 * Merges two diverged versions of a notebook's tabs against their common base, working with
 * indices and text keys, and returns the result as a plan. plan_merge first ties disk tabs and
 * notes to base tabs, then settles the notes, the disk tabs that no note stands for, and the
 * copies for texts changed on both sides. Only then does it lay out the order, which reads the
 * marks left by those steps. The closing flags are computed from the finished list, and
 * merge_summary words the counts.
 */
#include "notebook/merge_plan.h"

#include <QHash>
#include <QStringList>

namespace voskel {

namespace {

// A missing category and an empty one both mean loose, so going from one to the other is no
// refiling.
bool same_category(const std::optional<QString>& a, const std::optional<QString>& b)
{
    const bool has_a = a && !a->isEmpty(), has_b = b && !b->isEmpty();
    return has_a == has_b && (!has_a || *a == *b);
}

// For each tab on disk, the base tab it is: first the same name with the same
// text, then the same name in the same order (duplicate names pair up one by
// one), then the same text under another name (renamed on disk).
std::vector<std::optional<int>> match_disk(const std::vector<TabShape>& base, const std::vector<TabShape>& disk)
{
    // Indices are listed in base order, so duplicates are tried from the first on. With base tabs
    // A (text x) and A (text y) and disk tabs A (y) and A (z), the first pass ties disk 0 to base
    // 1, and the second gives disk 1 the leftover base 0.
    QHash<QString, std::vector<int>> by_name;
    for (int i = 0; i < int(base.size()); ++i)
        by_name[base[std::size_t(i)].name].push_back(i);
    std::vector<char> taken(base.size(), 0);
    std::vector<std::optional<int>> of_disk(disk.size());
    auto pair_up = [&](int j, int i) {
        of_disk[std::size_t(j)] = i;
        taken[std::size_t(i)] = 1;
    };
    // The exact pass covers the whole disk list before names alone count; otherwise an edited
    // duplicate could take the base tab that a later, unchanged one matches exactly.
    for (const bool same_text : {true, false}) {
        for (int j = 0; j < int(disk.size()); ++j) {
            const TabShape& tab = disk[std::size_t(j)];
            const auto found = by_name.constFind(tab.name);
            if (of_disk[std::size_t(j)] || found == by_name.constEnd())
                continue;
            for (const int i : *found) {
                if (!taken[std::size_t(i)] && (!same_text || base[std::size_t(i)].key == tab.key)) {
                    pair_up(j, i);
                    break;
                }
            }
        }
    }
    // Runs last, so only base tabs that no name has claimed can be taken as renamed.
    for (int j = 0; j < int(disk.size()); ++j) {
        for (int i = 0; i < int(base.size()) && !of_disk[std::size_t(j)]; ++i)
            if (!taken[std::size_t(i)] && base[std::size_t(i)].key == disk[std::size_t(j)].key)
                pair_up(j, i);
    }
    return of_disk;
}

bool increasing(const std::vector<int>& sequence)
{
    for (std::size_t i = 1; i < sequence.size(); ++i)
        if (sequence[i] < sequence[i - 1])
            return false;
    return true;
}

// Where the tabs that only one side has go: after the nearest tab before them
// (on that side) that both sides have, or at the front.
struct Anchors {
    std::vector<int> front;
    std::vector<std::vector<int>> after;

    // `shared[i]`: the side's tab i is one both sides have; `only[i]`: one
    // only this side has.
    Anchors(const std::vector<char>& shared, const std::vector<char>& only) : after(shared.size())
    {
        // A tab with neither mark leaves the merge and is no anchor. With shared 0, 1, 0 and only
        // 1, 0, 1, tab 0 goes to the front and tab 2 after tab 1.
        int last = -1;
        for (int i = 0; i < int(shared.size()); ++i) {
            if (shared[std::size_t(i)])
                last = i;
            else if (only[std::size_t(i)])
                (last < 0 ? front : after[std::size_t(last)]).push_back(i);
        }
    }
};

}  // namespace

QString disk_copy_name(const QString& name)
{
    // plan_merge finds the copies of an earlier merge by this exact name; with another suffix they
    // would go unrecognised and new ones would be added beside them.
    return name + QStringLiteral(" (on disk)");
}

QString merge_summary(const MergePlan& plan)
{
    const std::pair<int, const char*> counts[] = {
        {plan.updated, "updated"},
        {plan.kept_both, "kept in both versions"},
        {plan.added, "added"},
        {plan.restored, "closed here brought back with the changes made on disk"},
        {plan.removed, "removed"},
        {plan.kept_removed, "removed on disk kept for the changes made here"},
        {plan.refiled, "renamed or refiled"},
    };
    QStringList parts;
    for (const auto& [count, what] : counts) {
        if (count == 0)
            continue;
        // The first count names what it counts.
        const QString noun = !parts.isEmpty() ? QString()
            : count == 1                      ? QStringLiteral(" tab")
                                              : QStringLiteral(" tabs");
        parts.append(QStringLiteral("%1%2 %3").arg(count).arg(noun, QLatin1StringView(what)));
    }
    // No count is set when the merge changed nothing but the order.
    if (parts.isEmpty())
        parts.append(QStringLiteral("tabs reordered"));
    return QStringLiteral("Merged changes made on disk: ") + parts.join(QStringLiteral(", "));
}

bool MergePlan::changes_window() const
{
    // kept_removed is left out because keeping such a tab leaves the window as it was.
    return updated || kept_both || added || restored || removed || refiled || moved;
}

MergePlan plan_merge(const std::vector<TabShape>& base, const std::vector<OurTab>& ours,
                     const std::vector<TabShape>& disk)
{
    MergePlan plan;
    const std::vector<std::optional<int>> of_disk = match_disk(base, disk);
    std::vector<std::optional<int>> disk_of_base(base.size()), ours_of_base(base.size());
    for (int j = 0; j < int(disk.size()); ++j)
        if (of_disk[std::size_t(j)])
            disk_of_base[std::size_t(*of_disk[std::size_t(j)])] = j;
    // A base tab is one note at most; a second claim counts as added here.
    std::vector<std::optional<int>> base_of_ours(ours.size());
    for (int k = 0; k < int(ours.size()); ++k) {
        const std::optional<int> i = ours[std::size_t(k)].base;
        // An index outside the base is treated like none. From here on base_of_ours, not the
        // note's own base field, says which base tab a note is.
        if (i && *i >= 0 && *i < int(base.size()) && !ours_of_base[std::size_t(*i)]) {
            ours_of_base[std::size_t(*i)] = k;
            base_of_ours[std::size_t(k)] = *i;
        }
    }

    // What becomes of each note (nothing: it goes), and which disk tabs come in
    // as new tabs.
    std::vector<std::optional<MergedTab>> from_ours(ours.size()), from_disk(disk.size());
    std::vector<std::optional<MergedTab>> copy_after(ours.size());
    std::vector<char> ours_shared(ours.size(), 0), ours_only(ours.size(), 0);
    std::vector<char> disk_shared(disk.size(), 0), disk_only(disk.size(), 0);
    struct PendingCopy {
        int k, j;
    };
    // Held back until the notes are settled, as a copy to be reused may stand later in the list
    // than the note it belongs to.
    std::vector<PendingCopy> copies;

    for (int k = 0; k < int(ours.size()); ++k) {
        const OurTab& our = ours[std::size_t(k)];
        const std::optional<int> i = base_of_ours[std::size_t(k)];
        const std::optional<int> j = i ? disk_of_base[std::size_t(*i)] : std::nullopt;
        // Either the note was added here or the disk removed its tab. Only the text decides
        // whether a removed tab is kept, so a note merely renamed or refiled here still goes.
        if (!j) {
            const bool changed_here = !i || our.key != base[std::size_t(*i)].key;
            if (i && !changed_here) {
                ++plan.removed;
                continue;
            }
            if (i)
                ++plan.kept_removed;
            from_ours[std::size_t(k)] = MergedTab {k, std::nullopt, std::nullopt, our.name, our.category, true};
            ours_only[std::size_t(k)] = 1;
            continue;
        }
        const TabShape& was = base[std::size_t(*i)];
        const TabShape& now = disk[std::size_t(*j)];
        MergedTab tab {k, *j, std::nullopt, our.name, our.category, false};
        bool refiled = false;
        // The disk's name is taken only while ours is still the base's: base Plan, here Plan, disk
        // Tasks gives Tasks, but with Ideas here it stays Ideas. The category is decided
        // separately by the same rule.
        if (our.name == was.name && now.name != our.name) {
            tab.name = now.name;
            refiled = true;
        }
        if (same_category(our.category, was.category) && !same_category(now.category, our.category)) {
            tab.category = now.category;
            refiled = true;
        }
        plan.refiled += refiled ? 1 : 0;
        const bool changed_here = our.key != was.key, changed_there = now.key != was.key;
        // With base text a and b here: disk a keeps b and marks it as differing, disk c does that
        // and also queues a copy of c, and disk b needs nothing, as both sides made the same
        // change.
        if (changed_there && !changed_here) {
            tab.text_from = *j;
            ++plan.updated;
        } else if (changed_here && our.key != now.key) {
            tab.differs = true;
            if (changed_there) {
                copies.push_back({k, *j});
                ++plan.kept_both;
            }
        }
        from_ours[std::size_t(k)] = tab;
        ours_shared[std::size_t(k)] = 1;
        disk_shared[std::size_t(*j)] = 1;
    }

    for (int j = 0; j < int(disk.size()); ++j) {
        const TabShape& now = disk[std::size_t(j)];
        const std::optional<int> i = of_disk[std::size_t(j)];
        if (i && ours_of_base[std::size_t(*i)])
            continue;
        // Closed here: it stays closed unless the disk changed its text since.
        if (i && now.key == base[std::size_t(*i)].key)
            continue;
        ++(i ? plan.restored : plan.added);
        from_disk[std::size_t(j)] = MergedTab {std::nullopt, j, j, now.name, now.category, false};
        disk_only[std::size_t(j)] = 1;
    }

    // The disk's version beside ours goes into an untouched copy that an
    // earlier merge made, else into a new tab right after ours.
    QHash<QString, int> spare_copies;
    for (int k = 0; k < int(ours.size()); ++k) {
        const OurTab& our = ours[std::size_t(k)];
        if (!base_of_ours[std::size_t(k)] && !our.edited && !spare_copies.contains(our.name))
            spare_copies.insert(our.name, k);
    }
    for (const PendingCopy& copy : copies) {
        const TabShape& now = disk[std::size_t(copy.j)];
        const QString name = disk_copy_name(from_ours[std::size_t(copy.k)]->name);
        if (const auto spare = spare_copies.constFind(name); spare != spare_copies.constEnd()) {
            // Filled for certain: a spare has no base tab, and the loop over the notes keeps
            // those.
            MergedTab& reused = *from_ours[std::size_t(*spare)];
            if (ours[std::size_t(*spare)].key != now.key)
                reused.text_from = copy.j;
            reused.differs = false;
            // Used up, so that a second conflict under the same name cannot overwrite this copy.
            spare_copies.erase(spare);
            continue;
        }
        // Without a disk index the copy makes same_structure false below, since the file has no
        // such tab.
        copy_after[std::size_t(copy.k)] = MergedTab {std::nullopt, std::nullopt, copy.j, name, now.category, false};
    }

    // The order: the disk's, unless tabs were moved here.
    std::vector<int> base_order_here, base_order_there;
    for (int k = 0; k < int(ours.size()); ++k)
        if (ours_shared[std::size_t(k)])
            base_order_here.push_back(*base_of_ours[std::size_t(k)]);
    for (int j = 0; j < int(disk.size()); ++j)
        if (disk_shared[std::size_t(j)])
            base_order_there.push_back(*of_disk[std::size_t(j)]);
    auto emit_ours = [&plan, &from_ours, &copy_after](int k) {
        if (from_ours[std::size_t(k)])
            plan.tabs.push_back(*from_ours[std::size_t(k)]);
        if (copy_after[std::size_t(k)])
            plan.tabs.push_back(*copy_after[std::size_t(k)]);
    };
    // Base tabs A, B, C shown here as B, A, C give 1, 0, 2, which counts as moved. With one shared
    // tab or none, the disk's order is used.
    if (increasing(base_order_here)) {
        const Anchors only_here(ours_shared, ours_only);
        for (const int k : only_here.front)
            emit_ours(k);
        // Base A, B, with X added here after A, and a disk order of B, A gives B, A, X: X follows
        // its anchor to the new place.
        for (int j = 0; j < int(disk.size()); ++j) {
            if (from_disk[std::size_t(j)]) {
                plan.tabs.push_back(*from_disk[std::size_t(j)]);
            } else if (disk_shared[std::size_t(j)]) {
                const int k = *ours_of_base[std::size_t(*of_disk[std::size_t(j)])];
                emit_ours(k);
                for (const int after : only_here.after[std::size_t(k)])
                    emit_ours(after);
            }
        }
    } else {
        const Anchors only_there(disk_shared, disk_only);
        for (const int j : only_there.front)
            plan.tabs.push_back(*from_disk[std::size_t(j)]);
        // The mirror case: B, A here and A, N, B on disk gives B, A, N. A shared note has its disk
        // index set, which the lookup of its followers relies on.
        for (int k = 0; k < int(ours.size()); ++k) {
            emit_ours(k);
            if (!ours_shared[std::size_t(k)])
                continue;
            for (const int after : only_there.after[std::size_t(*from_ours[std::size_t(k)]->disk)])
                plan.tabs.push_back(*from_disk[std::size_t(after)]);
        }
    }

    int last_kept = -1;
    for (const MergedTab& tab : plan.tabs) {
        if (!tab.ours)
            continue;
        // Only kept notes are compared, so tabs inserted or removed between them are no move;
        // window positions 1, 0, 2 are one, as 0 comes after 1.
        plan.moved = plan.moved || *tab.ours < last_kept;
        last_kept = *tab.ours;
    }
    plan.same_structure = plan.tabs.size() == disk.size();
    bool same_texts = true;
    for (std::size_t p = 0; p < plan.tabs.size() && plan.same_structure; ++p) {
        const MergedTab& tab = plan.tabs[p];
        // The tab at p must be the disk's tab p, so a changed order fails too. The loop stops at
        // the first mismatch, leaving same_texts incomplete, which is harmless because
        // matches_disk needs both.
        plan.same_structure =
            tab.disk == int(p) && tab.name == disk[p].name && same_category(tab.category, disk[p].category);
        same_texts = same_texts && !tab.differs;
    }
    plan.matches_disk = plan.same_structure && same_texts;
    return plan;
}

}  // namespace voskel
