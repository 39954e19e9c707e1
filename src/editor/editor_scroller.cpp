/*
 * Keeps the view's place as a pair, the paragraph at the top and the pixels of it hidden above,
 * and derives the scroll bars from it. The methods that move the view up or down mostly set that
 * pair roughly, even to a negative pixel count, and leave it to scroll_by to walk to the paragraph
 * really at the top, hold the view inside the text and set the bars. A move that comes from the
 * vertical bar goes through follow_bar, which leaves the bar alone.
 */
#include "editor/editor_scroller.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace voskel {
namespace {

// Pixels the view scrolls per step of the wheel: three rows, as elsewhere.
constexpr int WHEEL_ROWS = 3;

}  // namespace

EditorScroller::EditorScroller(QAbstractScrollArea& view, ParagraphLayouts& layouts, const CaretMotion& motion)
    : _view(view), _layouts(layouts), _motion(motion)
{}

void EditorScroller::to_start()
{
    _top = {};
    _top_y = 0;
    _view.horizontalScrollBar()->setValue(0);
    sync_scroll_bars();
}

void EditorScroller::keep_top_in_text(qsizetype line_count)
{
    // The line is clamped first, since the piece count is asked of the line that remains.
    // line_count must be at least 1, or the line becomes -1.
    _top.line = std::min(_top.line, line_count - 1);
    _top.piece = std::min(_top.piece, _layouts.piece_count(_top.line) - 1);
    _top = _layouts.row_paragraph(_top);
}

std::optional<qreal> EditorScroller::y_of(Paragraph p) const
{
    // The walk starts at the top paragraph and only goes down, so a paragraph above the view is
    // never met and ends as none once the bottom is reached. With 30 pixels hidden of a top
    // paragraph 50 high, the next one starts at 20.
    qreal y = -_top_y;
    Paragraph at = _top;
    p = _layouts.row_paragraph(p);
    const qreal bottom = _view.viewport()->height();
    for (;;) {
        if (at == p)
            return y;
        if (y >= bottom)
            return std::nullopt;
        y += _layouts.height(at);
        if (!_layouts.below(at))
            return std::nullopt;
    }
}

qsizetype EditorScroller::_last_top_index() const
{
    // The first paragraph from which the rest of the text fills the view.
    const qreal view = _view.viewport()->height();
    Paragraph p = _layouts.last();
    qreal h = 0;
    // Sums heights upwards from the end, over 400 paragraphs at most, which bounds the cost of
    // each scroll.
    for (int seen = 0; seen < 400; ++seen) {
        // The far end of a long wrapped line is estimated until the user
        // goes there, rather than laid out from the line's start now.
        h += _layouts.height_if_near(p);
        // With a view 100 high and paragraphs of 40, the sum passes 100 at the third from the end,
        // so the second from the end is the last top allowed. If the last paragraph alone is
        // taller than the view, the result lies one past it and sets no limit.
        if (h > view)
            return _layouts.index_of(p) + 1;
        if (!_layouts.above(p))
            return 0;
    }
    return _layouts.index_of(p);
}

void EditorScroller::sync_scroll_bars()
{
    // Changing a bar can signal a new value; while this is set, follow_bar ignores it, so the view
    // isn't moved by its own update.
    _syncing = true;
    QScrollBar* v = _view.verticalScrollBar();
    const qsizetype page = std::max(1, int(_view.viewport()->height() / _layouts.row_height()));
    const qsizetype top_row = _layouts.rows_before(_top) + qsizetype(_top_y / _layouts.row_height());
    // The range reaches at least to the top row, or setValue would cut the value short: with 100
    // rows, a page of 30 and top row 75, the maximum is 75 and not 70. Both are capped because a
    // bar holds an int.
    v->setRange(0, int(std::min<qsizetype>(std::max<qsizetype>(_layouts.total_rows() - page, top_row), INT_MAX)));
    v->setPageStep(int(page));
    v->setSingleStep(1);
    v->setValue(int(std::min<qsizetype>(top_row, INT_MAX)));
    QScrollBar* h = _view.horizontalScrollBar();
    if (_layouts.wraps()) {
        h->setRange(0, 0);
    } else {
        h->setRange(0, std::max(0, int(std::ceil(_layouts.widest())) + 2 - _view.viewport()->width()));
        h->setPageStep(_view.viewport()->width());
        h->setSingleStep(int(_layouts.row_height()));
    }
    _syncing = false;
}

void EditorScroller::follow_bar(int value)
{
    if (_syncing)
        return;
    const auto [top, row] = _layouts.at_row(value);
    _top = top;
    _top_y = qreal(row) * _layouts.row_height();
    // Moving by nothing still applies the limits of the text.
    scroll_by(0, false);
}

void EditorScroller::scroll_by(qreal dy, bool sync)
{
    qreal y = _top_y + dy;
    _top = _layouts.row_paragraph(_top);
    // Going up, each paragraph entered adds its height: at y = -30 with one of 50 above, the view
    // starts 20 pixels into that one.
    while (y < 0) {
        if (!_layouts.above(_top)) {
            y = 0;
            break;
        }
        y += _layouts.height(_top);
    }
    for (;;) {
        const qreal h = _layouts.height(_top);
        if (y < h)
            break;
        Paragraph next = _top;
        if (!_layouts.below(next)) {
            // Past the end of the text, the last row's height is what stays in view, until the
            // limit below pulls the top further back.
            y = std::max<qreal>(0, h - _layouts.row_height());
            break;
        }
        y -= h;
        _top = next;
    }
    _top_y = y;
    // The comparison is strict, so a view partway into the last allowed paragraph keeps its
    // pixels.
    const qsizetype last = _last_top_index();
    if (_layouts.index_of(_top) > last) {
        _top = _layouts.at_index(last);
        _top_y = 0;
    }
    if (sync)
        sync_scroll_bars();
    _view.viewport()->update();
}

void EditorScroller::wheel(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint degrees = event->angleDelta();
    // Left unaccepted, so Qt can offer a Ctrl+wheel event to the parent widget.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    qreal dy = 0;
    qreal dx = 0;
    if (!pixels.isNull()) {
        dy = -pixels.y();
        dx = -pixels.x();
    } else {
        // A notch is 120 units, so one notch away from the user gives minus three rows, which
        // scrolls up.
        dy = -degrees.y() / 120.0 * WHEEL_ROWS * _layouts.row_height();
        dx = -degrees.x() / 120.0 * WHEEL_ROWS * _layouts.row_height();
    }
    // Shift turns the wheel sideways, as in other programs (X servers send
    // a tilt as buttons 6 and 7, which Qt gives as a sideways wheel).
    if ((event->modifiers() & Qt::ShiftModifier) && dx == 0)
        std::swap(dx, dy);
    if (dx != 0 && !_layouts.wraps()) {
        // The range must be current before the value is set, as the bar clamps to it.
        sync_scroll_bars();
        QScrollBar* h = _view.horizontalScrollBar();
        h->setValue(h->value() + int(std::lround(dx)));
    }
    if (dy != 0)
        scroll_by(dy);
    event->accept();
}

void EditorScroller::ensure_visible(qsizetype offset)
{
    const Paragraph piece = _layouts.paragraph_of(offset);
    QTextLayout* layout = _layouts.layout(piece);
    const int at = int(offset - _layouts.range(piece).first);
    const QTextLine row = _motion.row_of(layout, at, true);
    const Paragraph p = _layouts.row_paragraph(piece);
    const qreal row_y = row.isValid() ? row.y() : 0;
    const qreal row_h = row.isValid() ? row.height() : _layouts.row_height();
    const qreal view = _view.viewport()->height();
    const qsizetype index = _layouts.index_of(p);
    const qsizetype top = _layouts.index_of(_top);
    // The row is above the view: it becomes the first one shown.
    if (index < top || (index == top && row_y < _top_y)) {
        _top = p;
        _top_y = row_y;
        scroll_by(0);
    } else if (const auto y = y_of(p); !y || *y + row_y + row_h > view) {
        // Bring the row to the bottom of the view.
        _top = p;
        // Often negative, which scroll_by resolves by walking up: a row at 10, 20 high, in a view
        // of 300 gives -270.
        _top_y = row_y + row_h - view;
        scroll_by(0);
    }
    if (!_layouts.wraps() && row.isValid()) {
        QScrollBar* h = _view.horizontalScrollBar();
        const qreal x = _layouts.x_of(piece) + row.cursorToX(at);
        const int width = _view.viewport()->width();
        sync_scroll_bars();
        // The caret lands a quarter of the width in from the edge it crossed: in a view 400 wide,
        // x = 1000 scrolls to 700 and shows it at 300.
        if (x < h->value())
            h->setValue(std::max(0, int(x) - width / 4));
        else if (x > h->value() + width - 4)
            h->setValue(int(x) - width * 3 / 4);
    }
}

void EditorScroller::center(qsizetype offset, const QRect& caret)
{
    // A caret cut by the top or bottom edge doesn't count as on screen.
    if (caret.isValid() && caret.top() >= 0 && caret.bottom() < _view.viewport()->height()) {
        ensure_visible(offset);
        return;
    }
    // The row goes to the middle of the view, whole.
    const Paragraph p = _layouts.paragraph_of(offset);
    const QTextLine row = _motion.row_of(_layouts.layout(p), int(offset - _layouts.range(p).first), true);
    _top = _layouts.row_paragraph(p);
    _top_y = (row.isValid() ? row.y() + row.height() / 2 : 0) - _view.viewport()->height() / 2;
    scroll_by(0);
    // Needed after centring for the sideways scroll, which scroll_by doesn't do.
    ensure_visible(offset);
}

}  // namespace voskel
