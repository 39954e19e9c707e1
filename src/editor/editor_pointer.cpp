#include "editor/editor_pointer.h"

#include "core/text.h"
#include "editor/editor_composition.h"
#include "editor/editor_scroller.h"
#include "editor/note_editor.h"
#include "editor/words.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace voskel {
namespace {

// Selecting past the view's edge scrolls a step every 100 ms, by more rows
// the further out the pointer is, so that a person can stop where they mean.
constexpr int AUTO_SCROLL_MS = 100;
constexpr int AUTO_SCROLL_MOST_ROWS = 3;
constexpr int AUTO_SCROLL_PIXELS_A_ROW = 40;

}  // namespace

EditorPointer::EditorPointer(NoteEditor& editor, EditorScroller& scroller, EditorComposition& composition)
    : _editor(editor), _scroller(scroller), _composition(composition)
{
    _last_click.start();
}

void EditorPointer::press(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    _composition.end();
    EditSession& session = _editor.session();
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                _editor.end_undo_step();
                session.set_caret(_editor.offset_at(at), _editor.offset_at(at));
                _editor.insert_text(normalize_line_ends(text));
            }
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _editor.end_undo_step();
    const bool again = _last_click.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (at - _last_click_at).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    _clicks = again && _clicks == 2 ? 3 : 1;
    _last_click.restart();
    _last_click_at = at;
    const qsizetype offset = _editor.offset_at(at);
    if (_clicks == 1 && !(event->modifiers() & Qt::ShiftModifier) && session.anchor() != session.position() &&
        offset >= std::min(session.anchor(), session.position()) &&
        offset < std::max(session.anchor(), session.position())) {
        _drag_pending = true;
        _drag_from = at;
        event->accept();
        return;
    }
    _selecting = true;
    const TextBuffer& buffer = _editor.buffer();
    if (_clicks == 3) {
        // The line with its line feed, as a line is copied and moved.
        const qsizetype line = buffer.line_of(offset);
        _click_unit = {buffer.line_start(line), std::min(buffer.line_end(line) + 1, buffer.size())};
        session.set_caret(_click_unit.first, _click_unit.second);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        _click_unit = {offset, offset};
        session.set_caret(session.anchor(), offset);
    } else {
        _click_unit = {offset, offset};
        session.set_caret(offset, offset);
    }
    _editor.ensure_cursor_visible();
    event->accept();
}

void EditorPointer::double_click(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    _clicks = 2;
    _last_click.restart();
    _last_click_at = at;
    _selecting = true;
    _click_unit = word_at(_editor.buffer(), _editor.offset_at(at));
    _editor.session().set_caret(_click_unit.first, _click_unit.second);
    event->accept();
}

void EditorPointer::move(QMouseEvent* event)
{
    if (_drag_pending && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - _drag_from).manhattanLength() >= QApplication::startDragDistance()) {
            _drag_pending = false;
            _drag_selection();
        }
        event->accept();
        return;
    }
    if (!_selecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    _drag_point = event->position().toPoint();
    const int h = _editor.viewport()->height();
    if (_drag_point.y() < 0 || _drag_point.y() > h) {
        // Outside the view the timer scrolls, however much the pointer moves.
        if (!_scroll_timer.isActive()) {
            _scroll_timer.start(AUTO_SCROLL_MS, &_editor);
            _auto_scroll();
        }
    } else {
        _scroll_timer.stop();
        _auto_scroll();
    }
    event->accept();
}

bool EditorPointer::timer_fired(int timer_id)
{
    if (timer_id != _scroll_timer.timerId())
        return false;
    _auto_scroll();
    return true;
}

void EditorPointer::_auto_scroll()
{
    const int h = _editor.viewport()->height();
    // A row a step close to the view, up to three some way off.
    const int beyond = _drag_point.y() < 0 ? -_drag_point.y() : _drag_point.y() - h;
    const int rows = std::min(AUTO_SCROLL_MOST_ROWS, 1 + std::max(0, beyond) / AUTO_SCROLL_PIXELS_A_ROW);
    if (_drag_point.y() < 0)
        _scroller.scroll_rows(-rows);
    else if (_drag_point.y() > h)
        _scroller.scroll_rows(rows);
    // The place under the pointer, or past the view's edge the nearest row
    // shown: the timer brings in a few rows at a time, never the far row
    // the pointer happens to be level with.
    const QPoint inside(_drag_point.x(), std::clamp(_drag_point.y(), 0, std::max(0, h - 1)));
    const qsizetype offset = _editor.offset_at(inside);
    const TextBuffer& buffer = _editor.buffer();
    EditSession& session = _editor.session();
    qsizetype from = _click_unit.first, to = _click_unit.second;
    if (_clicks == 2) {
        const auto word = word_at(buffer, offset);
        from = std::min(from, word.first);
        to = std::max(to, word.second);
    } else if (_clicks == 3) {
        const qsizetype line = buffer.line_of(offset);
        from = std::min(from, buffer.line_start(line));
        to = std::max(to, std::min(buffer.line_end(line) + 1, buffer.size()));
    } else {
        from = to = offset;
    }
    // The unit first clicked stays selected; the selection grows the way
    // the pointer went.
    if (offset < _click_unit.first)
        session.set_caret(_clicks == 1 ? session.anchor() : _click_unit.second, from);
    else
        session.set_caret(_clicks == 1 ? session.anchor() : _click_unit.first, to);
    const QRect caret = _editor.cursor_rect();
    if (caret.isValid() && _drag_point.y() >= 0 && _drag_point.y() <= h)
        return;
    _editor.ensure_cursor_visible();
}

void EditorPointer::release(QMouseEvent* event)
{
    _scroll_timer.stop();
    if (event->button() == Qt::LeftButton && _drag_pending) {
        _drag_pending = false;
        const qsizetype offset = _editor.offset_at(_drag_from);
        _editor.session().set_caret(offset, offset);
        set_primary_selection();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && _selecting) {
        _selecting = false;
        set_primary_selection();
        event->accept();
        return;
    }
    event->ignore();
}

bool EditorPointer::in_margin(QEvent* event)
{
    // The margins around the text belong to the frame, not the viewport:
    // a press there acts as one at the nearest place in the view, and a
    // drag begun there goes on as a drag in it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: break;
    default: return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = mouse->position() - QPointF(_editor.viewport()->pos());
    QMouseEvent moved(mouse->type(), at, mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                      mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    switch (event->type()) {
    case QEvent::MouseButtonPress: press(&moved); break;
    case QEvent::MouseButtonDblClick: double_click(&moved); break;
    case QEvent::MouseMove: move(&moved); break;
    default: release(&moved); break;
    }
    event->setAccepted(moved.isAccepted());
    return moved.isAccepted();
}

void EditorPointer::_drag_selection()
{
    auto* data = new QMimeData;
    data->setText(_editor.text_cursor().selected_text());
    auto* drag = new QDrag(&_editor);
    drag->setMimeData(data);
    // Dropped here, the selection moves (drop); dropped anywhere else, it is
    // copied: the text stays here whatever the target does with it.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void EditorPointer::set_primary_selection()
{
    QClipboard* clipboard = QApplication::clipboard();
    const EditSession& session = _editor.session();
    if (clipboard->supportsSelection() && session.anchor() != session.position())
        clipboard->setText(_editor.text_cursor().selected_text(), QClipboard::Selection);
}

void EditorPointer::drag_over(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EditorPointer::drop(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const qsizetype at = _editor.offset_at(event->position().toPoint());
    _editor.end_undo_step();
    EditSession& session = _editor.session();
    const TextBuffer& buffer = _editor.buffer();
    const qsizetype from = std::min(session.anchor(), session.position());
    const qsizetype to = std::max(session.anchor(), session.position());
    if (event->source() == &_editor && event->dropAction() == Qt::MoveAction && from != to &&
        buffer.text(from, to) == event->mimeData()->text()) {
        // The selection dragged within the editor moves there, as one undo
        // step; dropped on itself, nothing moves.
        if (at < from || at > to) {
            const QString moved = buffer.text(from, to);
            const qsizetype target = at > to ? at - (to - from) : at;
            session.edit(from, to, {}, EditSession::Run::moving);
            session.edit(target, target, moved, EditSession::Run::moving);
            _editor.end_undo_step();
            session.set_caret(target, target + moved.size());
        }
        event->acceptProposedAction();
        _editor.setFocus(Qt::MouseFocusReason);
        return;
    }
    session.set_caret(at, at);
    _editor.insert_text(normalize_line_ends(event->mimeData()->text()));
    event->acceptProposedAction();
    _editor.setFocus(Qt::MouseFocusReason);
}

}  // namespace voskel
