/*
 * Chips share one width, so the strip's layout reduces to multiples of a pitch, the chip width
 * plus GAP. The scroll functions work in strip pixels and all end in the limit set by max_offset,
 * while the hit tests take spans already shifted by the scroll offset. The remaining helpers build
 * outlines, colours and shortened labels without keeping any state.
 */
#include "tabs/tab_geometry.h"

#include "core/text.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voskel::chips {

int chip_width(int widest_name, bool any_shown)
{
    if (!any_shown)
        return MIN_TAB;
    // The extra 46 pixels are added before clamping: a 100-pixel name gives 146, while names of 50
    // or less give 96.
    return std::clamp(widest_name + 46, MIN_TAB, MAX_TAB);
}

int max_offset(int shown, int chip_w, int strip_width)
{
    const int total = shown * (chip_w + GAP);
    // Ten chips of 96 in a 400-pixel strip give 990 - 400 + 8 = 598; chips that fit give 0, which
    // keeps the clamp range in clamp_offset valid.
    return std::max(0, total - std::max(strip_width, 1) + 8);
}

int clamp_offset(int offset, int shown, int chip_w, int strip_width)
{
    return std::clamp(offset, 0, max_offset(shown, chip_w, strip_width));
}

int scroll_into_view(int offset, int position, int shown, int chip_w, int strip_width)
{
    const int p = chip_w + GAP;
    const int left = position * p;
    const int w = std::max(strip_width, 1);
    // Moves only as far as needed: with pitch 99, width 400 and offset 0, chip 5 ends at 594, so
    // the offset becomes 194.
    if (left < offset)
        offset = left;
    else if (left + p > offset + w)
        offset = left + p - w;
    return clamp_offset(offset, shown, chip_w, strip_width);
}

int chip_at(const std::vector<Span>& spans, int x)
{
    // Spans are in order and equally wide, so the candidate is found by
    // arithmetic; the loop only guards against rounding.
    if (spans.empty())
        return -1;
    const int pitch = spans.size() > 1 ? spans[1].x0 - spans[0].x0 : 1;
    int i = pitch > 0 ? std::clamp((x - spans[0].x0) / pitch, 0, int(spans.size()) - 1) : 0;
    for (int k = std::max(0, i - 1); k <= std::min(int(spans.size()) - 1, i + 1); ++k)
        if (spans[k].x0 <= x && x <= spans[k].x1)
            return k;
    return -1;
}

int close_at(const std::vector<Span>& spans, int x, int y)
{
    // A lone chip is refused here, so callers need no check of their own.
    if (spans.size() < 2 || y < 8 || y > 28)
        return -1;
    for (int k = 0; k < int(spans.size()); ++k)
        if (spans[k].x1 - 24 <= x && x <= spans[k].x1 - 6)
            return k;
    return -1;
}

std::vector<QPointF> rounded_top(double x0, double y0, double x1, double y1, double r, int steps)
{
    std::vector<QPointF> pts;
    pts.reserve(2 * (steps + 1) + 2);
    pts.emplace_back(x0, y1);
    constexpr double pi = std::numbers::pi;
    for (int i = 0; i <= steps; ++i) {
        // With y growing downwards, π to 3π/2 runs from the left edge up to the top; `steps` must
        // be positive because it divides.
        const double a = pi + (double(i) / steps) * (pi / 2);
        pts.emplace_back(x0 + r + r * std::cos(a), y0 + r + r * std::sin(a));
    }
    for (int i = 0; i <= steps; ++i) {
        const double a = -pi / 2 + (double(i) / steps) * (pi / 2);
        pts.emplace_back(x1 - r + r * std::cos(a), y0 + r + r * std::sin(a));
    }
    pts.emplace_back(x1, y1);
    return pts;
}

QString blend(const QString& front, const QString& back, double amount)
{
    const QColor f(front), b(back);
    // An amount of 1 gives the front and 0 the back; halfway between 255 and 0 is 127.
    auto mix = [amount](int fc, int bc) { return int(bc + (fc - bc) * amount); };
    return QStringLiteral("#%1%2%3")
        .arg(mix(f.red(), b.red()), 2, 16, QLatin1Char('0'))
        .arg(mix(f.green(), b.green()), 2, 16, QLatin1Char('0'))
        .arg(mix(f.blue(), b.blue()), 2, 16, QLatin1Char('0'));
}

QString fit(const QString& text, int room, const std::function<int(const QString&)>& width)
{
    if (width(text) <= room)
        return text;
    const QString ellipsis = QStringLiteral("…");
    // Binary search for the longest prefix that fits with the ellipsis; the
    // widths of prefixes grow with their length.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding up makes `lo = mid` always advance; with lo 0 and hi 1, rounding down would
        // loop forever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (width(text.left(mid) + ellipsis) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never cut a surrogate pair in two.
    if (lo > 0 && text[lo - 1].isHighSurrogate())
        --lo;
    // When no prefix fits, the ellipsis is returned alone, even if it is wider than the room.
    return rstrip(QStringView(text).left(lo)) + ellipsis;
}

}  // namespace voskel::chips
