#pragma once
// The tab strip of a window and the body that shows the current page. The
// deck owns the order of the pages, the filter, the current and the ticked
// pages; the window owns the pages' lifetime and answers the callbacks.

#include "tabs/tab_geometry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace voskel {

class InlineRename;
class Theme;
class TabPage;
class Tooltip;

class TabDeck : public QWidget {
public:
    using Filter = std::function<bool(TabPage*)>;
    struct Callbacks {
        std::function<void(TabPage*)> on_select;
        std::function<void(TabPage*)> on_close;
        std::function<void(TabPage*, int, int)> on_context;
        std::function<void()> on_reorder;
        std::function<void(TabPage*, int, int)> on_drag_out;
        std::function<void(TabPage*, int, int)> on_drop_out;
    };

    TabDeck(QWidget* parent, const Theme& theme, Callbacks callbacks = {});
    ~TabDeck() override;

    std::function<void(TabPage*, const QString&)> on_rename_commit;

    QWidget* strip() const { return _strip; }
    QWidget* body() const { return _body; }

    const QList<TabPage*>& pages() const { return _pages; }
    QList<TabPage*> visible() const;
    // The shown page `delta` chips after `page`, round the end; none when
    // fewer than two are shown or `page` is not.
    TabPage* shown_after(TabPage* page, int delta);
    // A page's place among the chips shown (-1 when hidden) and their number.
    int shown_index(TabPage* page) { return _shown_position(page); }
    int shown_count()
    {
        _ensure_layout();
        return _shown_count;
    }
    void set_filter(Filter filter);
    // Whether the filter lets the page into the strip.
    bool shown(TabPage* page) const { return _shown(page); }
    TabPage* current() const { return _current; }
    int index(TabPage* page) const { return int(_pages.indexOf(page)); }
    // Inserts at a position of the full list; nothing means the end. A page
    // already in the deck is moved; a page new to it is added (`fresh`
    // spares looking for it among the others, which a notebook of many
    // thousands of tabs would pay for every tab it opens with).
    void insert(std::optional<int> position, TabPage* page, bool fresh = false);
    void forget(TabPage* page);
    // Takes every page out at once, choosing no successor (a notebook being
    // replaced); the caller destroys them.
    QList<TabPage*> take_all();
    TabPage* select(TabPage* page);
    QList<TabPage*> selection() const;
    void clear_selection();
    // Lays the strip out again and schedules a repaint.
    void refresh();
    // Opens the in-place rename box on the page's chip; a page without a
    // chip gets none. An open box is committed first.
    void begin_rename(TabPage* page);
    // The open rename box, if any.
    InlineRename* rename_box() const;
    bool is_ticked(TabPage* page) const { return _selected.contains(page); }

    TabPage* page_at(int x, int y);
    TabPage* _close_hit(int x, int y);

    // Layout figures, for the painter, the pointer and the tests.
    int chip_width();
    int offset();
    int total_width();
    const std::vector<std::pair<TabPage*, chips::Span>>& spans();

    // Pointer state, for the tests and the painter.
    TabPage* hovered() const { return _hover; }
    bool hovering_close() const { return _hover_close; }
    TabPage* drag_source() const { return _drag_from; }
    // Shows a chip's full name while the pointer rests on it.
    Tooltip* tooltip() const { return tip; }

private:
    // The strip canvas paints through the deck and hands it the pointer.
    friend class StripCanvas;

    void _paint(QPainter& painter);
    void _on_motion(const QPoint& pos);
    void _on_leave();
    void _on_press(QMouseEvent* event);
    void _on_drag(QMouseEvent* event);
    void _on_release(QMouseEvent* event);
    void _on_double(QMouseEvent* event);
    void _on_middle(QMouseEvent* event);
    void _on_right(QMouseEvent* event);
    void _on_wheel(QWheelEvent* event);
    bool _outside(const QPoint& pos) const;

    void _ensure_layout();
    // The chips' edges for the strip's scroll offset.
    void _place_spans();
    void _scroll_into_view(TabPage* page);
    int _name_width(const QString& name);
    bool _shown(TabPage* page) const { return !_filter || _filter(page); }
    int _shown_position(TabPage* page);
    void _end_rename_of(TabPage* page);
    QString _category_colour(TabPage* page) const;

    const Theme& _theme;
    Callbacks _cb;
    QWidget* _strip;
    QWidget* _body;
    QList<TabPage*> _pages;
    Filter _filter;
    QSet<TabPage*> _selected;
    TabPage* _current = nullptr;
    int _offset = 0;

    bool _layout_dirty = true;
    int _chip_w = chips::MIN_TAB;
    int _shown_count = 0;
    std::vector<std::pair<TabPage*, chips::Span>> _spans;
    std::vector<chips::Span> _bare_spans;  // the same edges, for the hit tests
    QHash<TabPage*, int> _shown_index;     // a shown page's place among the chips
    QPointer<InlineRename> _rename;
    QHash<QString, int> _width_cache;

    TabPage* _hover = nullptr;
    bool _hover_close = false;
    TabPage* _drag_from = nullptr;
    TabPage* _press_close = nullptr;
    Tooltip* tip;

public:
    // How a page's category becomes a bar colour (#rrggbb); set by the window,
    // which owns the category list.
    std::function<QString(TabPage*)> category_colour;
};

}  // namespace voskel
