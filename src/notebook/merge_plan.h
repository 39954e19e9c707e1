#pragma once
// How a notebook changed on disk while open is merged with the window's own
// changes, decided from three views of its tabs: the base (the file as it
// was read or last saved), ours (the window's notes) and the disk's (the
// file as it is now). Texts are compared by key; nothing here holds one.

#include "core/text_key.h"

#include <QString>

#include <optional>
#include <vector>

namespace voskel {

// One tab of the base or of the file on disk.
struct TabShape {
    QString name;
    std::optional<QString> category;
    TextKey key;

    bool operator==(const TabShape&) const = default;
};

// One of the window's notes.
struct OurTab {
    // The base tab it is, renamed or not; nothing for a tab added here.
    std::optional<int> base;
    QString name;
    std::optional<QString> category;
    TextKey key;
    // Edited since it was read, saved or merged (its unsaved-changes mark).
    bool edited = false;
};

// One tab of the merged notebook, in its new order.
struct MergedTab {
    // The note kept; nothing for a new tab made from the disk's text.
    std::optional<int> ours;
    // The disk's tab it now is (its base from now on); nothing for a tab the
    // disk lacks.
    std::optional<int> disk;
    // The disk's tab whose text it takes; nothing to keep the note's text.
    std::optional<int> text_from;
    QString name;
    std::optional<QString> category;
    // Holds a text that the disk's tab lacks (kept from here).
    bool differs = false;
};

struct MergePlan {
    std::vector<MergedTab> tabs;
    // Tabs that took the disk's text.
    int updated = 0;
    // Tabs changed on both sides: ours kept, the disk's beside it.
    int kept_both = 0;
    // Tabs added on disk, and tabs closed here that the disk changed since.
    int added = 0;
    int restored = 0;
    // Tabs removed on disk, and those removed there but kept for the
    // changes made here.
    int removed = 0;
    int kept_removed = 0;
    // Tabs that took a name or category from the disk.
    int refiled = 0;
    // The order of the tabs changed.
    bool moved = false;
    // The merged tabs are the disk's, in its order, with its names and
    // categories; and with its texts too: nothing unsaved.
    bool same_structure = false;
    bool matches_disk = false;

    // Whether the merge changes anything in the window.
    bool changes_window() const;
};

// The name of the tab that holds the disk's version beside ours.
QString disk_copy_name(const QString& name);

// What the status bar says after a merge that changed the window:
// "Merged changes made on disk: 2 tabs updated, 1 kept in both versions".
QString merge_summary(const MergePlan& plan);

// With no change here, the plan is the disk's notebook as it is. Otherwise,
// per tab: changed only on disk takes the disk's text, changed only here
// keeps ours, changed on both sides keeps ours and adds the disk's beside it
// (or refreshes an untouched copy made by an earlier merge); tabs added or
// removed on one side follow that side, except that a text changed on one
// side is never dropped because the other side removed its tab. A name or
// category changed here wins over the disk's. The order follows the disk's
// unless tabs were moved here; tabs only one side has stay after the tab
// they follow on that side.
MergePlan plan_merge(const std::vector<TabShape>& base, const std::vector<OurTab>& ours,
                     const std::vector<TabShape>& disk);

}  // namespace voskel
