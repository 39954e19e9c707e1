#pragma once
// Where the update windows appear over their notebook window.

class QWidget;

namespace voskel {

// Left edge at the window's plus half the difference of the widths, top edge
// at the window's plus a third of the difference of the heights, each rounded
// down (towards the left and the top when the dialog is the larger).
void place_over(QWidget* dialog, const QWidget* window);

}  // namespace voskel
