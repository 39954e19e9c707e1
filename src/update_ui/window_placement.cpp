/*
 * Places a dialog from its window's outer frame and both sizes, and leaves it where it is when
 * there is no window.
 */
#include "update_ui/window_placement.h"

#include <QWidget>

namespace voskel {
namespace {

// Built-in division truncates towards zero: -5 / 2 is -2, and the correction for a remainder with
// differing signs makes it -3.
int floor_div(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

void place_over(QWidget* dialog, const QWidget* window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    dialog->move(frame.x() + floor_div(frame.width() - dialog->width(), 2),
                 frame.y() + floor_div(frame.height() - dialog->height(), 3));
}

}  // namespace voskel
