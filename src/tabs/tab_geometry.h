#pragma once
// The tab strip's geometry and drawing helpers as pure functions, shared by
// the painter and the hit tests.

#include <QFont>
#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

namespace voskel::chips {

inline constexpr int STRIP_H = 38;
inline constexpr int MIN_TAB = 96;
inline constexpr int MAX_TAB = 190;
inline constexpr int GAP = 3;
inline constexpr int BAR_H = 2;
inline constexpr int CORNER = 7;

// Every chip's width from the widest shown name (in pixels); 96 with no chip.
int chip_width(int widest_name, bool any_shown);
// Greatest scroll offset for `shown` chips in a strip `strip_width` wide.
int max_offset(int shown, int chip_w, int strip_width);
int clamp_offset(int offset, int shown, int chip_w, int strip_width);
// Offset that brings chip `position` into view.
int scroll_into_view(int offset, int position, int shown, int chip_w, int strip_width);

struct Span {
    int x0;
    int x1;
};
// Chip index under x, or -1; both edges belong to the chip.
int chip_at(const std::vector<Span>& spans, int x);
// Chip index whose close box holds (x, y), or -1; a lone chip has none.
int close_at(const std::vector<Span>& spans, int x, int y);

// A rectangle with rounded top corners as a point list (bottom-left, the two
// quarter circles, bottom-right).
std::vector<QPointF> rounded_top(double x0, double y0, double x1, double y1, double r, int steps = 6);

// Channel-wise mix of two #rrggbb colours, fractions dropped.
QString blend(const QString& front, const QString& back, double amount);

// A label elided with "…" to fit `room` pixels as measured by `width`.
QString fit(const QString& text, int room, const std::function<int(const QString&)>& width);

}  // namespace voskel::chips
