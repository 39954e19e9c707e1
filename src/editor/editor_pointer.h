#pragma once
// What the mouse does in an editor: the clicks it counts (double clicks
// select words, triple clicks lines), the selection a drag makes and the
// scrolling past the view's edge while it lasts, the selection dragged out
// and text dropped in, and presses on the frame around the text.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QtGlobal>

#include <utility>

class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QMouseEvent;

namespace voskel {

class EditorComposition;
class EditorScroller;
class NoteEditor;

class EditorPointer {
public:
    // The pointer of `editor`, which scrolls with `scroller` and ends a
    // `composition` on a press; all three outlive it.
    EditorPointer(NoteEditor& editor, EditorScroller& scroller, EditorComposition& composition);

    // The editor's mouse and drag-and-drop events, in viewport coordinates.
    void press(QMouseEvent* event);
    void double_click(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void drag_over(QDragMoveEvent* event);
    void drop(QDropEvent* event);
    // Hands a mouse event on the frame around the view to the handlers
    // above; true when it was taken.
    bool in_margin(QEvent* event);
    // Scrolls on when `timer_id` is the timer of a drag past the view's
    // edge (the editor receives it); false for any other timer.
    bool timer_fired(int timer_id);
    // Offers the selection, when there is one, as the primary selection
    // (what a middle click pastes).
    void set_primary_selection();

private:
    void _auto_scroll();
    void _drag_selection();

    NoteEditor& _editor;
    EditorScroller& _scroller;
    EditorComposition& _composition;
    QBasicTimer _scroll_timer;
    QPoint _drag_point;
    int _clicks = 0;
    QElapsedTimer _last_click;
    QPoint _last_click_at;
    std::pair<qsizetype, qsizetype> _click_unit {0, 0};  // word or line a drag selects by
    bool _selecting = false;
    // A press inside the selection: a drag moves the selection, a release
    // without one puts the caret there.
    bool _drag_pending = false;
    QPoint _drag_from;
};

}  // namespace voskel
