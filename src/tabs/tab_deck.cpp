/*
 * Lays out, paints and works a strip of equally wide tab chips above a body that shows one page at
 * a time. The canvas widget turns Qt events into calls on the deck, which changes its page list,
 * ticks and current page and reports to the window through callbacks. Changes to the list or
 * filter mark the layout dirty; the next paint or query rebuilds it, so code that reads the spans,
 * chip width or scroll offset has to go through _ensure_layout first. Hover, drag and
 * pressed-cross state are raw page pointers, which forget and take_all clear before a page leaves
 * the deck.
 */
#include "tabs/tab_deck.h"

#include "tabs/inline_rename.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"
#include "theme/tooltip.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace voskel {

using namespace chips;

// The canvas: paints what the deck lays out and hands the pointer to it.
class StripCanvas : public QWidget {
public:
    StripCanvas(TabDeck* deck) : QWidget(deck), _deck(deck)
    {
        setFixedHeight(STRIP_H);
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, Qt sends moves only while a button is held, and hover colours and
        // tooltips would never appear.
        setMouseTracking(true);
        // Qt no longer clears the background before a paint, so _paint has to fill the whole strip
        // itself, which it does first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _deck->_paint(painter);
    }
    // The largest allowed scroll offset depends on the strip's width, so a resize needs a new
    // layout and not just a repaint.
    void resizeEvent(QResizeEvent*) override { _deck->refresh(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            _deck->_on_drag(e);
        else
            _deck->_on_motion(e->position().toPoint());
    }
    void leaveEvent(QEvent*) override { _deck->_on_leave(); }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press of another button ends the double click series, so the next left press acts as a
        // fresh one.
        if (e->button() != Qt::LeftButton)
            _series_at.reset();
        switch (e->button()) {
        case Qt::LeftButton:
            if (_continues_series(e))
                _deck->_on_double(e);
            else
                _deck->_on_press(e);
            break;
        case Qt::MiddleButton: _deck->_on_middle(e); break;
        case Qt::RightButton: _deck->_on_right(e); break;
        default: break;
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Only the first press of a left double click acts; other buttons
        // count each press.
        if (e->button() == Qt::LeftButton) {
            // Starts a series: the third and later quick presses arrive as ordinary presses and
            // are compared with this time and place.
            _series_at = {e->timestamp(), e->globalPosition()};
            _deck->_on_double(e);
        } else {
            // Sent through the press path, so two quick middle presses close two tabs.
            mousePressEvent(e);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            _deck->_on_release(e);
    }
    void wheelEvent(QWheelEvent* e) override { _deck->_on_wheel(e); }

private:
    // Qt reports the press after a double click as an ordinary one, so a
    // quick third click would act again: a press soon enough after the last
    // one of a double click, and near enough, goes on with that series.
    bool _continues_series(const QMouseEvent* e)
    {
        if (!_series_at)
            return false;
        const QStyleHints* hints = QGuiApplication::styleHints();
        const QPointF moved = e->globalPosition() - _series_at->second;
        const bool soon = e->timestamp() - _series_at->first < quint64(hints->mouseDoubleClickInterval());
        const bool near = std::abs(moved.x()) <= hints->mouseDoubleClickDistance() &&
            std::abs(moved.y()) <= hints->mouseDoubleClickDistance();
        if (!soon || !near) {
            _series_at.reset();
            return false;
        }
        // Only the time moves on; the place stays that of the double click. With an interval of
        // 400 ms, presses at 1300 and 1600 both continue a double click at 1000, as each is
        // measured from the press before it.
        _series_at->first = e->timestamp();
        return true;
    }

    TabDeck* _deck;
    // When and where the last press of a left double click series was.
    std::optional<std::pair<quint64, QPointF>> _series_at;
};

namespace {

// Holds the pages; only the current one is shown, filling the body.
class DeckBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Hidden pages are passed over, which spares laying out every page of a big notebook at
        // each resize; select gives a page its size when it is shown.
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisibleTo(this))
                w->setGeometry(rect());
    }
};

QPolygonF polygon(const std::vector<QPointF>& points)
{
    return QPolygonF(QList<QPointF>(points.begin(), points.end()));
}

QColor pal(const char* name)
{
    return palette_color(name);
}

}  // namespace

TabDeck::TabDeck(QWidget* parent, const Theme& theme, Callbacks callbacks)
    : QWidget(parent), _theme(theme), _cb(std::move(callbacks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _strip = new StripCanvas(this);
    _body = new DeckBody(this);
    layout->addWidget(_strip);
    layout->addWidget(_body, 1);
    // Created with the strip as its parent, so it goes away with the strip.
    tip = new Tooltip(_strip);
}

TabDeck::~TabDeck()
{
    // The box's commit must not reach a window that is going away.
    if (_rename)
        _rename->finish(false);
}

// Applies the same rule as _shown and keeps the order of the full list; without a filter the full
// list itself is returned.
QList<TabPage*> TabDeck::visible() const
{
    if (!_filter)
        return _pages;
    QList<TabPage*> out;
    for (TabPage* p : _pages)
        if (_filter(p))
            out.append(p);
    return out;
}

// Scrolls back to the start, as the old offset means nothing for another set of chips. The current
// page and the ticks stay as they are, even for pages the new filter hides.
void TabDeck::set_filter(Filter filter)
{
    _filter = std::move(filter);
    _offset = 0;
    refresh();
}

// The position counts in the list after the page has been taken out: with A B C, moving A to 1
// gives B A C, and moving it to 2 appends it. A negative position means the front. Passing `fresh`
// for a page already in the deck would list it twice.
void TabDeck::insert(std::optional<int> position, TabPage* page, bool fresh)
{
    if (!fresh)
        _pages.removeOne(page);
    if (!position || *position >= _pages.size())
        _pages.append(page);
    else
        _pages.insert(std::max(*position, 0), page);
    // Reparenting hides a widget, so a page that is merely moved keeps its parent and the current
    // one does not flicker.
    if (page->parentWidget() != _body)
        page->setParent(_body);
    page->setVisible(page == _current);
    refresh();
}

// Drops every pointer the deck holds to the page, so the caller may destroy it afterwards. When
// the current page goes, the first shown page of the list follows it, not the neighbour; if the
// filter shows none, there is no current page and on_select is not called.
void TabDeck::forget(TabPage* page)
{
    _end_rename_of(page);
    _pages.removeOne(page);
    _selected.remove(page);
    if (_hover == page)
        _hover = nullptr;
    if (_drag_from == page)
        _drag_from = nullptr;
    if (_press_close == page)
        _press_close = nullptr;
    page->hide();
    if (page == _current) {
        // Cleared before select, which would otherwise treat the departing page as the one to
        // hide.
        _current = nullptr;
        for (TabPage* p : _pages)
            if (_shown(p)) {
                select(p);
                break;
            }
    }
    refresh();
}

// Ends any open rename box, then empties the list and all page pointers in one go. on_select is
// not called, so the caller has to select a page once the new ones are in.
QList<TabPage*> TabDeck::take_all()
{
    _end_rename_of(nullptr);
    QList<TabPage*> taken;
    taken.swap(_pages);
    _selected.clear();
    _current = _hover = _drag_from = _press_close = nullptr;
    _hover_close = false;
    for (TabPage* p : taken)
        p->hide();
    refresh();
    return taken;
}

// Switches the page in the body and calls on_select last, when the deck's state is already
// complete. Selecting the current page again only refreshes and does not call back. A page hidden
// by the filter can be selected too; the strip then stays where it is.
TabPage* TabDeck::select(TabPage* page)
{
    if (page == _current) {
        refresh();
        return page;
    }
    if (_current)
        _current->hide();
    _current = page;
    // Sized before it is shown, because the body skips hidden pages when it is resized and this
    // one may still have an old size.
    page->setGeometry(_body->rect());
    page->show();
    // Which chips are shown and how wide does not depend on the current
    // page: a switch moves the strip at most, however many tabs there are.
    _scroll_into_view(page);
    _strip->update();
    if (_cb.on_select)
        _cb.on_select(page);
    return page;
}

// Walks the page list rather than the set, so the result follows the order of the tabs: ticking C
// and then A gives A, C. Ticked pages the filter hides are left out. The current page counts only
// when nothing else is left.
QList<TabPage*> TabDeck::selection() const
{
    QList<TabPage*> out;
    for (TabPage* p : _pages)
        if (_selected.contains(p) && _shown(p))
            out.append(p);
    if (out.isEmpty() && _current)
        out.append(_current);
    return out;
}

void TabDeck::clear_selection()
{
    if (_selected.isEmpty())
        return;
    _selected.clear();
    refresh();
}

// Only marks the layout as stale, so many changes in a row cost a single layout. It is also needed
// after a page's name or category changes, since widths and filter results are kept from the last
// layout.
void TabDeck::refresh()
{
    _layout_dirty = true;
    _strip->update();
}

int TabDeck::_name_width(const QString& name)
{
    auto it = _width_cache.constFind(name);
    if (it != _width_cache.constEnd())
        return *it;
    // Kept for every name of a big notebook: measuring them all again is
    // what a layout of many thousands of chips would otherwise cost.
    if (_width_cache.size() > std::max<qsizetype>(20000, 2 * _pages.size()))
        _width_cache.clear();
    const int w = QFontMetrics(_theme.tab_font).horizontalAdvance(name);
    _width_cache.insert(name, w);
    return w;
}

// Rebuilds the shown chips, their index and the common chip width, which follows from the widest
// shown name. Does nothing while the layout is still valid, so any reader can call it freely.
void TabDeck::_ensure_layout()
{
    if (!_layout_dirty)
        return;
    _layout_dirty = false;
    _spans.clear();
    _shown_index.clear();
    int widest = 0;
    for (TabPage* p : _pages)
        if (_shown(p)) {
            _shown_index.insert(p, int(_spans.size()));
            _spans.push_back({p, {0, 0}});
            widest = std::max(widest, _name_width(p->name));
        }
    _shown_count = int(_spans.size());
    _chip_w = chips::chip_width(widest, _shown_count > 0);
    _place_spans();
}

// Clamps the offset, then derives each chip's edges from it; chips scrolled off to the left get
// negative coordinates. Both span lists use the same index, which lets a hit in _bare_spans be
// looked up in _spans. Needs the count and width of a finished layout.
void TabDeck::_place_spans()
{
    _offset = clamp_offset(_offset, _shown_count, _chip_w, _strip->width());
    _bare_spans.resize(_spans.size());
    for (int i = 0; i < _shown_count; ++i) {
        const int x0 = i * (_chip_w + GAP) - _offset;
        _spans[i].second = {x0, x0 + _chip_w};
        _bare_spans[i] = _spans[i].second;
    }
}

TabPage* TabDeck::shown_after(TabPage* page, int delta)
{
    _ensure_layout();
    const int at = _shown_index.value(page, -1);
    if (_shown_count < 2 || at < 0)
        return nullptr;
    // The remainder of a negative number is negative in C++, hence the second step: from chip 0 of
    // 5 with delta -1, -1 + 5 gives chip 4.
    return _spans[std::size_t(((at + delta) % _shown_count + _shown_count) % _shown_count)].first;
}

int TabDeck::chip_width()
{
    _ensure_layout();
    return _chip_w;
}

int TabDeck::offset()
{
    _ensure_layout();
    return _offset;
}

// Includes the gap after the last chip. Painting and the wheel compare it with the strip's width
// to tell whether the chips overflow.
int TabDeck::total_width()
{
    _ensure_layout();
    return _shown_count * (_chip_w + GAP);
}

const std::vector<std::pair<TabPage*, Span>>& TabDeck::spans()
{
    _ensure_layout();
    return _spans;
}

// Moves only the offset and places the spans again, without measuring names. A page without a chip
// leaves the strip unmoved.
void TabDeck::_scroll_into_view(TabPage* page)
{
    _ensure_layout();
    const int position = _shown_index.value(page, -1);
    if (position < 0)
        return;
    _offset = scroll_into_view(_offset, position, _shown_count, _chip_w, _strip->width());
    _place_spans();
}

// The height is ignored: callers get the chip in that column, or null where there is none.
TabPage* TabDeck::page_at(int x, int)
{
    _ensure_layout();
    const int i = chip_at(_bare_spans, x);
    return i < 0 ? nullptr : _spans[i].first;
}

TabPage* TabDeck::_close_hit(int x, int y)
{
    _ensure_layout();
    const int i = close_at(_bare_spans, x, y);
    return i < 0 ? nullptr : _spans[i].first;
}

int TabDeck::_shown_position(TabPage* page)
{
    _ensure_layout();
    return _shown_index.value(page, -1);
}

// Empty when the page has no category or the window has set no colour function; the painter then
// draws no bar, except an accent one on the current chip.
QString TabDeck::_category_colour(TabPage* page) const
{
    if (!page->has_category() || !category_colour)
        return QString();
    return category_colour(page);
}

// Paints in layers: the other chips, the base line, the current chip's glow and the chip itself,
// and finally the cover at the right edge. The current chip comes late so that it lies over its
// neighbours.
void TabDeck::_paint(QPainter& p)
{
    _ensure_layout();
    const int w = _strip->width();
    p.fillRect(_strip->rect(), pal("strip"));
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont normal = _theme.tab_font;
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics metrics(normal);

    if (_spans.empty()) {
        p.setFont(normal);
        p.setPen(pal("muted"));
        p.drawText(QRect(14, 0, std::max(w - 14, 1), STRIP_H / 2 * 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("No tabs in this category"));
        return;
    }

    auto outline = [&p](const std::vector<QPointF>& pts, const QColor& colour, double width) {
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        // A 1-px stroke on whole coordinates would straddle two pixel rows;
        // half a pixel over it covers exactly the row the fill starts on.
        p.drawPolyline(polygon(pts).translated(0.5, 0.5));
    };
    auto fill = [&p](const std::vector<QPointF>& pts, const QColor& colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(polygon(pts));
    };
    const int shown = int(_spans.size());
    auto paint_chip = [&](TabPage* page, int x0, int x1) {
        const bool current = page == _current;
        const bool ticked = !current && _selected.contains(page);
        const bool hovered = page == _hover;
        const auto body = rounded_top(x0, 5, x1, STRIP_H, CORNER);
        // The first state that holds decides the colour: current, then ticked, then hovered.
        fill(body, pal(current ? "surface" : ticked ? "accent_soft" : hovered ? "tab_hover" : "tab_idle"));
        outline(body, pal(current ? "accent" : "tab_border"), 1);
        if (!current) {
            p.setPen(QPen(pal("tab_border"), 1));
            p.drawLine(QPointF(x0, 37.5), QPointF(x1, 37.5));
        }
        QString bar = _category_colour(page);
        if (bar.isEmpty() && current)
            bar = palette_hex("accent");
        if (!bar.isEmpty())
            fill(rounded_top(x0 + 1, 6, x1 - 1, 8, CORNER - 1), QColor(shown_category_hex(bar)));
        // Of the 40 pixels kept free, 13 lie before the text and 27 after it, where the cross or
        // the dot goes.
        const QString label =
            fit(page->name, (x1 - x0) - 40, [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        p.setFont(current ? bold : normal);
        p.setPen(pal(current ? "text" : ticked ? "accent_press" : "muted"));
        const int h = metrics.height();
        p.drawText(QRect(x0 + 13, 24 - h / 2, std::max((x1 - x0) - 13, 1), h), Qt::AlignLeft | Qt::AlignVCenter, label);
        // The cross and the dot of an unsaved page share one spot, centred 18 pixels from the
        // right edge at height 21, so the cross replaces the dot. A lone chip shows no cross.
        if (shown > 1 && (current || hovered)) {
            const QColor colour = pal(_hover_close && hovered ? "text" : "muted");
            p.setPen(QPen(colour, 1.6));
            const double cx = x1 - 18, cy = 21;
            p.drawLine(QPointF(cx - 4, cy - 4), QPointF(cx + 4, cy + 4));
            p.drawLine(QPointF(cx + 4, cy - 4), QPointF(cx - 4, cy + 4));
        } else if (page->dirty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal("accent"));
            p.drawEllipse(QRectF(x1 - 22, 17, 8, 8));
        }
    };

    // Only the chips near the visible range are painted; spans are equally
    // spaced, so the range is found by arithmetic.
    const int pitch = _chip_w + GAP;
    // One spare chip is taken at each end and the loop drops those out of range. With a pitch of
    // 100, an offset of 450 and a width of 300 this gives 3 to 8; chip 3 ends before -20 and chip
    // 8 starts at 350, beyond 320, so 4 to 7 are painted.
    const int first = std::max(0, (_offset - 20) / pitch - 1);
    const int last = std::min(shown - 1, (_offset + w + 20) / pitch + 1);
    const std::pair<TabPage*, Span>* current_span = nullptr;
    for (int i = first; i <= last; ++i) {
        const auto& [page, span] = _spans[i];
        if (span.x1 < -20 || span.x0 > w + 20)
            continue;
        if (page == _current)
            current_span = &_spans[i];
        else
            paint_chip(page, span.x0, span.x1);
    }
    p.setPen(QPen(pal("tab_border"), 1));
    p.drawLine(QPointF(0, 37.5), QPointF(w, 37.5));
    if (current_span) {
        const int x0 = current_span->second.x0, x1 = current_span->second.x1;
        const std::pair<int, double> glow[] = {{3, 0.16}, {2, 0.3}, {1, 0.52}};
        // The widest outline goes first, so the narrower ones lie on top of it.
        for (const auto& [spread, strength] : glow)
            outline(rounded_top(x0 - spread, 5 - spread, x1 + spread, STRIP_H, CORNER + spread),
                    QColor(blend(palette_hex("accent"), palette_hex("strip"), strength)), 1);
        paint_chip(current_span->first, x0, x1);
    }
    // When the chips overflow, a 12-pixel band in the strip's colour cuts them off before the
    // right edge. It is drawn last to cover the current chip as well.
    if (total_width() > w) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal("strip"));
        p.drawRect(QRectF(w - 12, 0, 12, 37));
        p.setPen(QPen(pal("tab_border"), 1));
        p.drawLine(QPointF(w - 12, 37.5), QPointF(w, 37.5));
    }
}

// The far edges count as inside, so a pointer exactly at the strip's width or height has not left
// it.
bool TabDeck::_outside(const QPoint& pos) const
{
    return !(0 <= pos.y() && pos.y() <= STRIP_H && 0 <= pos.x() && pos.x() <= _strip->width());
}

void TabDeck::_on_motion(const QPoint& pos)
{
    TabPage* hover = page_at(pos.x(), pos.y());
    const bool over_close = _close_hit(pos.x(), pos.y()) != nullptr;
    // Moves within the same chip area change nothing and cost no repaint.
    if (hover != _hover || over_close != _hover_close) {
        _hover = hover;
        _hover_close = over_close;
        _strip->update();
    }
    if (hover)
        tip->show_after(hover->name);
    else
        tip->hide();
}

void TabDeck::_on_leave()
{
    _hover = nullptr;
    _hover_close = false;
    tip->hide();
    _strip->update();
}

// A press on a cross is only remembered; _on_release decides whether it closes. Ctrl toggles a
// tick, Shift ticks a range, and neither starts a drag. A plain press drops the ticks, selects the
// page and makes it the drag source.
void TabDeck::_on_press(QMouseEvent* event)
{
    tip->hide();
    const QPoint pos = event->position().toPoint();
    if (TabPage* close = _close_hit(pos.x(), pos.y())) {
        _press_close = close;
        return;
    }
    TabPage* page = page_at(pos.x(), pos.y());
    if (!page)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier) {
        // remove reports whether the page was in the set, so one call both unticks it and tells
        // whether it has to be ticked instead.
        if (!_selected.remove(page))
            _selected.insert(page);
        _strip->update();
        return;
    }
    // The range runs from the current page, which stays current, so a further Shift press starts
    // from the same end. Earlier ticks are kept. If the filter hides the current page there is no
    // range, and the press acts as a plain one.
    if ((mods & Qt::ShiftModifier) && _current) {
        const int from = _shown_position(_current);
        const int to = _shown_position(page);
        if (from >= 0 && to >= 0) {
            for (int i = std::min(from, to); i <= std::max(from, to); ++i)
                _selected.insert(_spans[i].first);
            _strip->update();
            return;
        }
    }
    _selected.clear();
    select(page);
    _drag_from = page;
}

void TabDeck::_on_drag(QMouseEvent* event)
{
    if (!_drag_from)
        return;
    tip->hide();
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    if (_outside(pos)) {
        _strip->setCursor(Qt::PointingHandCursor);
        if (_cb.on_drag_out)
            _cb.on_drag_out(_drag_from, global.x(), global.y());
        return;
    }
    _strip->unsetCursor();
    // A null page tells the listener that the pointer is over the strip, so it can drop any mark
    // it showed for a landing place.
    if (_cb.on_drag_out)
        _cb.on_drag_out(nullptr, global.x(), global.y());
    TabPage* target = page_at(pos.x(), pos.y());
    if (!target || target == _drag_from)
        return;
    // Always found: forget and take_all clear the drag source when its page leaves the list.
    const qsizetype before = _pages.indexOf(_drag_from);
    _pages.removeAt(before);
    const qsizetype at = _pages.indexOf(target);
    _pages.insert(at, _drag_from);
    refresh();
    if (at != before && _cb.on_reorder)
        _cb.on_reorder();
}

// Ends the drag with either a drop report or a null drag report, so a plain click sends the null
// report too. A close needs the release over the same cross as the press; sliding off it cancels.
void TabDeck::_on_release(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    TabPage* source = _drag_from;
    // Cleared before the callbacks run, so whatever they do to the deck finds no drag in progress.
    _drag_from = nullptr;
    _strip->unsetCursor();
    if (source && _outside(pos) && _cb.on_drop_out)
        _cb.on_drop_out(source, global.x(), global.y());
    else if (_cb.on_drag_out)
        _cb.on_drag_out(nullptr, global.x(), global.y());
    // Read after the callbacks, since a page forgotten in one of them has been cleared here.
    TabPage* pressed = _press_close;
    _press_close = nullptr;
    if (pressed && _close_hit(pos.x(), pos.y()) == pressed && _cb.on_close)
        _cb.on_close(pressed);
}

// Both the drag source and the pressed cross stay null after the first click's release, so moves
// and the release that follow have nothing to act on.
void TabDeck::_on_double(QMouseEvent*)
{
    // The second press of a double click neither selects, ticks, drags nor
    // closes; the releases are handled as usual.
}

// Closes on the press itself, without selecting the page first.
void TabDeck::_on_middle(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (TabPage* page = page_at(pos.x(), pos.y()); page && _cb.on_close)
        _cb.on_close(page);
    event->accept();
}

void TabDeck::_on_right(QMouseEvent* event)
{
    tip->hide();
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    TabPage* page = page_at(pos.x(), pos.y());
    // A right press on a ticked chip keeps the ticks, so the menu can act on the whole group; on
    // an unticked chip that page alone is selected. On empty strip nothing changes and the
    // callback gets a null page.
    if (page && !_selected.contains(page)) {
        _selected.clear();
        select(page);
    }
    if (_cb.on_context)
        _cb.on_context(page, global.x(), global.y());
    event->accept();
}

void TabDeck::_on_wheel(QWheelEvent* event)
{
    _ensure_layout();
    // Sideways movement counts only when there is no vertical one.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (total_width() <= _strip->width())
        return;
    // One notch (120) scrolls 60 pixels; the division rounds towards minus
    // infinity, so a small turn away from the user does not scroll.
    const int notches = delta >= 0 ? delta / 120 : -((-delta + 119) / 120);
    // A positive turn lowers the offset, towards the first chip. A delta of 30 gives 0 notches,
    // -30 and -120 give -1, and -121 gives -2; at -1 an offset of 200 becomes 260 before clamping.
    _offset = clamp_offset(_offset - notches * 60, _shown_count, _chip_w, _strip->width());
    refresh();
}

void TabDeck::begin_rename(TabPage* page)
{
    if (_rename)
        _rename->finish(true);
    // Asked for only after the old box is finished, because committing a name can change the
    // chips' width and places.
    const int position = _shown_position(page);
    if (position < 0)
        return;
    const Span span = _spans[position].second;
    const QRect box(span.x0 + 5, 7, (span.x1 - span.x0) - 10, STRIP_H - 13);
    auto* rename = new InlineRename(
        _strip, page, box, _theme.tab_font,
        [this](TabPage* p, const QString& name) {
            if (on_rename_commit)
                on_rename_commit(p, name);
        },
        [this](InlineRename* ended) {
            // A box that ends late must not clear the pointer to a newer one.
            if (_rename == ended)
                _rename = nullptr;
            // Deleted later, as the box may still be running the code that made this call.
            ended->deleteLater();
            refresh();
        });
    _rename = rename;
}

InlineRename* TabDeck::rename_box() const
{
    return _rename;
}

// A null page ends whichever box is open. finish(false) drops the typed name, unlike the
// finish(true) of begin_rename.
void TabDeck::_end_rename_of(TabPage* page)
{
    // A box whose page leaves the deck has nothing left to rename.
    if (_rename && (!page || _rename->page() == page || !_rename->page()))
        _rename->finish(false);
}

}  // namespace voskel
