#pragma once
// Where a tab dragged out of the strip can land. The strip reports the
// pointer through its callbacks; the window hands them to an implementation
// of this (the sidebar's category rows), so the strip knows nothing of it.

#include <QPoint>

namespace voskel {

class TabPage;

class TabDropTarget {
public:
    virtual ~TabDropTarget() = default;
    // The dragged tab is at a screen point outside the strip; a null page
    // means the pointer is back in the strip or the drag ended.
    virtual void tab_dragged_out(TabPage* page, const QPoint& global) = 0;
    // The tab was released at a screen point outside the strip.
    virtual void tab_dropped_out(TabPage* page, const QPoint& global) = 0;
};

}  // namespace voskel
