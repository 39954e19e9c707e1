/*
 * Shows a text buffer in a scrolling viewport and turns keys, pointer, input-method and clipboard
 * events into edits and caret moves on an edit session. Edits go through `_edit` and caret moves
 * through `_set_caret`; the session answers by way of the listener methods `text_changed`,
 * `edit_finished` and `caret_set`. `text_changed` notes where the text changed, and
 * `edit_finished` turns that note into the smallest repaint it can and clears it. Offsets count
 * from the start of the buffer, while layout and painting work by `Paragraph`: a line, or one
 * piece of a line not wrapped. Painting and hit testing both walk down from the scroller's top
 * paragraph, adding up heights.
 */
#include "editor/note_editor.h"

#include "core/text.h"
#include "editor/caret_motion.h"
#include "editor/editor_accessible.h"
#include "editor/editor_key_map.h"
#include "editor/words.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace voskel {

NoteEditor::NoteEditor(QWidget* parent) : NoteEditor(nullptr, parent)
{}

NoteEditor::NoteEditor(EditSession& session, QWidget* parent) : NoteEditor(&session, parent)
{}

// Without a session the editor makes and owns one. With one passed in it only refers to it, and
// the destructor still calls it, so that session has to outlive the editor.
NoteEditor::NoteEditor(EditSession* session, QWidget* parent)
    : QAbstractScrollArea(parent), _own_session(session ? nullptr : std::make_unique<EditSession>()),
      _session(session ? *session : *_own_session), _buffer(_session.buffer()), _layouts(_buffer),
      _motion(_buffer, _layouts), _scroller(*this, _layouts, _motion), _composition(*this, _layouts, _scroller),
      _pointer(*this, _scroller, _composition), _spelling(_buffer, *viewport())
{
    EditorAccessible::install();
    setViewportMargins(10, 8, 10, 8);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    // Registered only now that the members the listener methods use are built.
    _session.add_listener(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { _scroller.follow_bar(value); });
    _relayout();
}

NoteEditor::~NoteEditor()
{
    _session.remove_listener(this);
}

// ---- text -------------------------------------------------------------------

void NoteEditor::content_replaced()
{
    // Cached layouts, the goal column and the scroll position all describe the old text, so they
    // are dropped before anything is painted from the new one.
    _layouts.reset();
    _motion.forget_column();
    _scroller.to_start();
    viewport()->update();
}

// Gathers what `edit_finished` needs for its repaint. Several changes may come before it, so the
// notes add up: the place of the change, the old height there, and whether rows further down are
// touched.
void NoteEditor::text_changed(const TextBuffer::Change& change, Caret before)
{
    const qsizetype line = _buffer.line_of(change.at);
    if (!_changed_at) {
        // Asked before `on_change` brings the layouts up to date, since this is the old height the
        // new one is compared with later.
        _changed_height = _layouts.cached_height(_layouts.paragraph_of(change.at));
        _changed_at = change.at;
    } else if (line != _buffer.line_of(*_changed_at)) {
        // Changes on two lines are repainted as one area from the upper one down: with one at
        // offset 500 and then one at 20 on another line, `_changed_at` becomes 20.
        _changed_below = true;
        _changed_at = std::min(*_changed_at, change.at);
    }
    // A change over several lines repaints from its first line down, even
    // when as many line feeds came as went.
    if (change.added_lines > 0 || change.removed_lines > 0 || _layouts.piece_count(line) > 1)
        _changed_below = true;
    _layouts.on_change(change);
    EditorAccessible::text_changed(this, change);
    if (before.anchor != before.position && on_selection_changed)
        on_selection_changed();
    // The change may have removed the lines the view started at, and the drawing and hit testing
    // loops need a top paragraph that exists.
    _scroller.keep_top_in_text(_buffer.line_count());
    _changed = true;
}

void NoteEditor::_edit(qsizetype from, qsizetype to, const QString& text, Run run)
{
    _session.edit(from, to, text, run);
}

// Reveals the caret, then repaints. Three outcomes: the whole viewport if it scrolled, everything
// from the changed paragraph down if what follows may have moved, or just some rows of that
// paragraph.
void NoteEditor::edit_finished()
{
    _composition.clear();
    _scroller.sync_scroll_bars();
    // The scroll position is taken before the caret is revealed and compared after. If it differs,
    // every row on screen has moved and a partial repaint would leave old pixels behind.
    const Paragraph top = _scroller.top();
    const qreal top_y = _scroller.top_y();
    const int scrolled = horizontalScrollBar()->value();
    ensure_cursor_visible();
    if (_changed_at && top == _scroller.top() && top_y == _scroller.top_y() &&
        scrolled == horizontalScrollBar()->value()) {
        // Only what the change moved is painted again: a key in a line
        // leaves the other lines on screen as they were.
        const Paragraph first = _layouts.paragraph_of(*_changed_at);
        const auto y = _scroller.y_of(first);
        const qreal height = _layouts.height(first);
        // With no old height known the two cannot be compared, which counts as a change. Say a
        // paragraph at y 100 in a viewport 400 high grows from 20 to 40: the 300 pixels from y 100
        // down are painted again, as all below it has shifted.
        const bool same_height = _changed_height && *_changed_height == height;
        if (!y)
            viewport()->update();
        else if (_changed_below || !same_height)
            viewport()->update(QRect(0, int(*y), viewport()->width(), viewport()->height() - int(*y)));
        else
            _update_rows_from(first, *y, *_changed_at);
    } else {
        viewport()->update();
    }
    _changed_at.reset();
    _changed_below = false;
    _changed_height.reset();
    // The flag and the notes above are cleared before the callback runs, so an edit made from
    // inside it starts with a clean record.
    if (std::exchange(_changed, false) && on_edited)
        on_edited();
}

void NoteEditor::cut()
{
    if (_session.anchor() == _session.position())
        return;
    // Copied first, because the edit below takes the selection away.
    copy();
    // Closing the undo step on both sides keeps the cut from being merged with typing before or
    // after it.
    end_undo_step();
    _edit(std::min(_session.anchor(), _session.position()), std::max(_session.anchor(), _session.position()), QString(),
          Run::none);
    end_undo_step();
}

void NoteEditor::copy()
{
    // With nothing selected the clipboard keeps what it had.
    if (_session.anchor() != _session.position())
        QApplication::clipboard()->setText(text_cursor().selected_text());
}

void NoteEditor::paste()
{
    // The clipboard may offer no data or no text, and then nothing happens. Line ends are
    // normalized because the buffer counts a line end as one character.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime && mime->hasText())
        insert_text(normalize_line_ends(mime->text()));
}

// ---- cursor -----------------------------------------------------------------

TextCursor NoteEditor::text_cursor() const
{
    // Built from the anchor first and then moved with the anchor kept, so the direction survives:
    // anchor 8 and position 3 give a selection running backwards from 8 to 3.
    TextCursor cursor(&_buffer, _session.anchor());
    cursor.set_position(_session.position(), QTextCursor::KeepAnchor);
    return cursor;
}

void NoteEditor::set_text_cursor(const TextCursor& cursor, bool reveal)
{
    // Typing after the caret was placed anew must not join the undo step from before.
    end_undo_step();
    _set_caret(cursor.anchor(), cursor.position());
    if (reveal)
        ensure_cursor_visible();
}

void NoteEditor::move_cursor(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode)
{
    // A move that cannot be made returns early, so it neither ends the undo step nor scrolls.
    TextCursor cursor = text_cursor();
    if (!cursor.move_position(op, mode))
        return;
    set_text_cursor(cursor);
}

// `caret_set` gets only the old caret from the session, so the wish to keep the goal column
// reaches it through `_keep_goal`. The flag is lowered again at once, so that a caret set any
// other way forgets the column.
void NoteEditor::_set_caret(qsizetype anchor, qsizetype position, bool keep_goal)
{
    _keep_goal = keep_goal;
    _session.set_caret(anchor, position);
    _keep_goal = false;
}

// Repaints after the caret or the selection changed. The goal column and the end-of-row state are
// dealt with before the early return, because they can change while the offsets stay the same.
void NoteEditor::caret_set(Caret before)
{
    if (!_keep_goal)
        _motion.forget_column();
    // A caret drawn at the end of a wrapped row moves to the start of the next row when that state
    // ends, though its offset is the same. The comparison below would not notice it.
    if (_motion.leave_end_of_row() && _session.position() == before.position)
        viewport()->update();
    if (_session.caret() == before)
        return;
    // Either the old or the new caret having a selection is enough, since a selection that goes
    // away has to be painted over too. Without one, just the two caret places are repainted.
    const bool selection_changed = _session.anchor() != _session.position() || before.anchor != before.position;
    // The session already holds the new position, so `cursor_rect` would not treat the old offset
    // as the caret's; it is asked for as such here.
    const QRect old_caret = _caret_rect(before.position, true);
    _restart_blink();
    if (selection_changed)
        viewport()->update();
    else
        viewport()->update(old_caret.adjusted(-2, 0, 2, 0));
    viewport()->update(cursor_rect(_session.position()).adjusted(-2, 0, 2, 0));
    if (selection_changed && on_selection_changed)
        on_selection_changed();
    EditorAccessible::caret_moved(this, selection_changed);
    if (QGuiApplication::inputMethod() && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                                               Qt::ImSurroundingText | Qt::ImCurrentSelection);
}

// ---- layout -----------------------------------------------------------------

QTextLayout* NoteEditor::_layout(Paragraph p) const
{
    return _layouts.layout(p);
}

void NoteEditor::_relayout()
{
    const qreal width = viewport()->width();
    // Remembered so that `resizeEvent` can tell a new width from a mere change of height.
    _laid_width = width;
    _layouts.set_format(font(), _tab_stop, _layouts.wraps(), width);
    _composition.lay_out();
    // The scroll distance into the top paragraph was measured in the old rows and means nothing in
    // the new ones.
    _scroller.to_top_of_paragraph();
    _scroller.sync_scroll_bars();
    viewport()->update();
}

void NoteEditor::set_wrap(bool wrap)
{
    // The wrap mode has to be set before `_relayout`, which reads it back from the layouts.
    _layouts.set_format(font(), _tab_stop, wrap, viewport()->width());
    if (wrap)
        horizontalScrollBar()->setValue(0);
    _relayout();
}

void NoteEditor::set_tab_stop(qreal distance)
{
    _tab_stop = distance;
    _relayout();
}

QRect NoteEditor::cursor_rect(qsizetype offset) const
{
    return _caret_rect(offset, offset == _session.position());
}

// The caret's rectangle in viewport coordinates, one pixel wide, or an empty one when the
// paragraph is not among those shown. `caret` tells whether text being composed and the end-of-row
// state count for this offset.
QRect NoteEditor::_caret_rect(qsizetype offset, bool caret) const
{
    const Paragraph p = _layouts.paragraph_of(offset);
    const auto y = _scroller.y_of(p);
    if (!y)
        return {};
    QTextLayout* layout = _layout(p);
    int at = int(offset - _layouts.range(p).first);
    // Composed text is in the layout but not in the buffer. With the caret 5 characters into the
    // paragraph and the composition's own cursor at 2, the place in the layout is 7.
    if (caret && !_composition.text().isEmpty())
        at += _composition.cursor();
    const QTextLine row = _motion.row_of(layout, at, caret);
    if (!row.isValid())
        return {};
    const qreal x = _layouts.x_of(p) + row.cursorToX(at) - horizontalScrollBar()->value();
    return QRect(QPoint(int(x), int(*y + row.y())), QSize(1, int(std::ceil(row.height()))));
}

// The offset nearest to a viewport point. It walks down from the top paragraph until one reaches
// below the point; a point under the text ends up in the last row.
qsizetype NoteEditor::offset_at(const QPoint& point) const
{
    // The place under `point` in row `index` of paragraph `p`; a line not
    // wrapped is one row, found in the piece under it.
    const auto in_row = [&](Paragraph p, int index) {
        qreal x = point.x() + horizontalScrollBar()->value();
        if (!_layouts.wraps()) {
            std::tie(p, x) = _layouts.piece_at_x(p.line, x);
            index = 0;
        }
        int at = _layout(p)->lineAt(index).xToCursor(x);
        // Takes composed text out of the layout's position again. With 3 characters composed at 5,
        // a hit at 10 becomes 7, and a hit at 7 inside the composition becomes 5, where the caret
        // is in the buffer.
        if (!_composition.text().isEmpty() && _layouts.paragraph_of(_session.position()) == p) {
            const int preedit_at = int(_session.position() - _layouts.range(p).first);
            if (at > preedit_at)
                at = std::max(preedit_at, at - int(_composition.text().size()));
        }
        return _layouts.range(p).first + at;
    };
    const qreal top_y = _scroller.top_y();
    qreal y = -top_y;
    Paragraph p = _scroller.top();
    if (point.y() < 0) {
        // Above the view: the first row shown, at least partly.
        QTextLayout* layout = _layout(p);
        int first = 0;
        // Skips rows scrolled out entirely. With rows 20 high and `top_y` 45, rows 0 and 1 end at
        // 20 and 40 and are passed, so row 2 is the first shown.
        while (first + 1 < layout->lineCount() && layout->lineAt(first).y() + layout->lineAt(first).height() <= top_y)
            ++first;
        return in_row(p, first);
    }
    for (;;) {
        QTextLayout* layout = _layout(p);
        const qreal h = layout->boundingRect().height();
        Paragraph next = p;
        // `below` moves `next` on to the following paragraph, or answers false at the end of the
        // text, which ends the loop for a point below everything.
        const bool more = _layouts.below(next);
        if (point.y() < y + h || !more) {
            const qreal local = point.y() - y;
            // The last row stands in when the point lies below all of them.
            int index = layout->lineCount() - 1;
            for (int i = 0; i < layout->lineCount(); ++i)
                if (local < layout->lineAt(i).y() + layout->lineAt(i).height()) {
                    index = i;
                    break;
                }
            return in_row(p, index);
        }
        y += h;
        p = next;
    }
}

void NoteEditor::_update_rows_from(Paragraph p, qreal y, qsizetype changed_at)
{
    // A change in a paragraph that kept its height reflows its rows from the
    // one before the change's (a shorter first word may now fit there) on.
    QTextLayout* layout = _layout(p);
    const QTextLine row = layout->lineForTextPosition(int(changed_at - _layouts.range(p).first));
    // A change in row 3 repaints from row 2, one in row 0 from row 0. When no row is found the
    // whole paragraph is painted.
    const int from = row.isValid() ? std::max(0, row.lineNumber() - 1) : 0;
    const qreal top = layout->lineAt(from).y();
    const qreal height = layout->boundingRect().height();
    // The extra pixel makes up for the fraction cut off the top: an area from 10.6 to 30.6 starts
    // at 10 and needs 21 pixels to be covered.
    viewport()->update(QRect(0, int(y + top), viewport()->width(), int(std::ceil(height - top)) + 1));
}

void NoteEditor::center_cursor()
{
    _scroller.center(_session.position(), cursor_rect());
}

void NoteEditor::scrollContentsBy(int, int)
{
    // Painting reads the scroll position afresh, so a repaint is all that scrolling needs.
    viewport()->update();
}

// ---- moves ------------------------------------------------------------------

qsizetype NoteEditor::delete_word_start() const
{
    // Qualified because this method hides the free function of the same name.
    return voskel::delete_word_start(_buffer, _session.position());
}

bool NoteEditor::_move(EditorKey key)
{
    using C = EditorCommand;
    // Relies on the order of the enum: the move commands have to lie together from `next_char` to
    // `previous_page`. False lets `keyPressEvent` try the key as an edit.
    if (key.command < C::next_char || key.command > C::previous_page)
        return false;
    end_undo_step();
    const qsizetype from = _session.position();
    const bool had_selection = _session.anchor() != _session.position();
    qsizetype to = from;
    bool keep_goal = false;
    // One row less than fits, so a row of the old page stays in view: 410 pixels with rows of 20
    // hold 20 rows and move by 19. A tiny viewport still moves by one.
    const int page_rows = std::max(1, int(viewport()->height() / _layouts.row_height()) - 1);
    switch (key.command) {
    case C::next_char:
    case C::previous_char: {
        // Right and Left: the way the text is shown, so in a right-to-left
        // line Right goes back in the text.
        const bool right = key.command == C::next_char;
        // Right in left-to-right text and Left in right-to-left text both go forward.
        const bool forward = right != _motion.right_to_left(from);
        // An arrow without selecting drops the selection at the edge it points to instead of
        // moving a character. For a selection from 3 to 8, Right gives 8 in a left-to-right line
        // and 3 in a right-to-left one.
        if (had_selection && !key.select)
            to = forward ? std::max(_session.anchor(), _session.position())
                         : std::min(_session.anchor(), _session.position());
        else
            to = _motion.visual(from, right);
        break;
    }
    case C::next_word:
    case C::previous_word: to = _motion.word(from, key.command == C::next_word); break;
    case C::next_row:
        to = _motion.vertical(from, 1);
        keep_goal = true;
        break;
    case C::previous_row:
        to = _motion.vertical(from, -1);
        keep_goal = true;
        break;
    // Without wrapping a line is one row, however many pieces it is laid
    // out in.
    case C::row_start:
        to = _layouts.wraps() ? _motion.row_edge(from, false) : _buffer.line_start(_buffer.line_of(from));
        break;
    case C::row_end:
        to = _layouts.wraps() ? _motion.row_edge(from, true) : _buffer.line_end(_buffer.line_of(from));
        break;
    case C::line_start: to = _buffer.line_start(_buffer.line_of(from)); break;
    case C::line_end: to = _buffer.line_end(_buffer.line_of(from)); break;
    case C::text_start: to = 0; break;
    case C::text_end: to = _buffer.size(); break;
    case C::next_page:
        to = _motion.vertical(from, page_rows);
        keep_goal = true;
        // The view moves by as many rows as the caret, so the caret keeps about the same height on
        // screen.
        _scroller.scroll_by(page_rows * _layouts.row_height());
        break;
    case C::previous_page:
        to = _motion.vertical(from, -page_rows, true);
        keep_goal = true;
        _scroller.scroll_by(-page_rows * _layouts.row_height());
        break;
    default: return false;
    }
    _set_caret(key.select ? _session.anchor() : to, to, keep_goal);
    // Has to come after `_set_caret`, because `caret_set` ends this state whenever the caret is
    // set.
    if (key.command == C::row_end && to != _buffer.line_end(_buffer.line_of(to))) {
        // The end of a row wrapped inside a run without spaces is also the
        // start of the next one: the caret stays drawn on this row.
        _motion.stand_at_end_of_row();
        viewport()->update();
    }
    ensure_cursor_visible();
    if (key.select)
        _pointer.set_primary_selection();
    return true;
}

// ---- keys -------------------------------------------------------------------

bool NoteEditor::_edit_command(EditorCommand command, Run run)
{
    using C = EditorCommand;
    // The edits below replace the range from `start` to `end`, so a selection is overwritten, and
    // with no selection the range is empty.
    const qsizetype start = _session.selection_start();
    const qsizetype end = _session.selection_end();
    switch (command) {
    case C::undo: undo(); break;
    case C::redo: redo(); break;
    case C::cut: cut(); break;
    case C::copy: copy(); break;
    case C::paste: paste(); break;
    case C::new_line:
        // A line break is an undo step of its own, cut off from the typing on both sides.
        end_undo_step();
        _edit(start, end, QStringLiteral("\n"), Run::none);
        end_undo_step();
        break;
    case C::delete_word_forward:
        end_undo_step();
        _edit(start, start == end ? next_word(_buffer, _session.position()) : end, QString(), Run::none);
        break;
    case C::backspace:
        // Only a run of deleting is kept. Any other becomes none, so a backspace never joins a run
        // of typing.
        run = run == Run::deleting ? Run::deleting : Run::none;
        if (start != end) {
            _edit(start, end, QString(), run);
        } else if (start > 0) {
            // One code point: a letter's marks go one at a time.
            const qsizetype width = start >= 2 && QChar::isLowSurrogate(_buffer.at(start - 1)) &&
                    QChar::isHighSurrogate(_buffer.at(start - 2))
                ? 2
                : 1;
            // After "a" and a character of two UTF-16 units the caret is at 3, and units 1 and 2
            // go together. After "e" and a combining accent it is at 2, and just the accent goes.
            _edit(start - width, start, QString(), run);
        }
        break;
    case C::delete_forward:
        // At the end of the text with no selection nothing is deleted, yet the key still counts as
        // handled.
        if (start != end)
            _edit(start, end, QString(), Run::deleting);
        else if (start < _buffer.size())
            _edit(start, _motion.next_place(start, QTextLayout::SkipCharacters), QString(), Run::deleting);
        break;
    case C::tab: _edit(start, end, QStringLiteral("\t"), Run::typing); break;
    default: return false;
    }
    return true;
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    const EditorKey key = EditorKeyMap::editor_key(event);
    if (key.command == EditorCommand::type) {
        _edit(_session.selection_start(), _session.selection_end(), event->text(), Run::typing);
        event->accept();
        return;
    }
    if (_move(key) || _edit_command(key.command, EditorKeyMap::run_of(event))) {
        event->accept();
        return;
    }
    // Ignored keys travel on to the parent widget.
    event->ignore();
}

bool NoteEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor acts on itself win over application shortcuts, as
        // in Qt's own text widgets; the window's keys are sorted out before.
        if (EditorKeyMap::editor_overrides_shortcut(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering the shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab types a tab here; QWidget would move the focus with it.
        auto* key = static_cast<QKeyEvent*>(event);
        // Only these four modifiers count; others, such as the keypad's, do not stop Tab from
        // typing a tab.
        const auto mods =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Tab && !mods) {
            keyPressEvent(key);
            return true;
        }
        // Shift+Tab does nothing here rather than take the focus away, so
        // that what is typed next still lands in the text.
        if (key->key() == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
            key->accept();
            return true;
        }
    }
    if (_pointer.in_margin(event))
        return true;
    // The layouts were made with the old font. The event still goes on to the base class.
    if (event->type() == QEvent::FontChange)
        _relayout();
    return QAbstractScrollArea::event(event);
}

// ---- input methods ----------------------------------------------------------

void NoteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    _composition.input(event);
}

QVariant NoteEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The composition answers the queries it knows; the rest fall to the base class.
    if (auto answer = _composition.query(query))
        return *answer;
    return QAbstractScrollArea::inputMethodQuery(query);
}

// ---- pointer ----------------------------------------------------------------

void NoteEditor::mousePressEvent(QMouseEvent* event)
{
    _pointer.press(event);
}

void NoteEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    _pointer.double_click(event);
}

void NoteEditor::mouseMoveEvent(QMouseEvent* event)
{
    _pointer.move(event);
}

void NoteEditor::mouseReleaseEvent(QMouseEvent* event)
{
    _pointer.release(event);
}

void NoteEditor::select_all()
{
    end_undo_step();
    // The caret goes to the start and the anchor to the end. Nothing reveals the caret here, so
    // the view stays where the reader had it.
    _set_caret(_buffer.size(), 0);
    _pointer.set_primary_selection();
}

void NoteEditor::wheelEvent(QWheelEvent* event)
{
    _scroller.wheel(event);
}

void NoteEditor::dragEnterEvent(QDragEnterEvent* event)
{
    _pointer.drag_over(event);
}

void NoteEditor::dragMoveEvent(QDragMoveEvent* event)
{
    _pointer.drag_over(event);
}

void NoteEditor::dropEvent(QDropEvent* event)
{
    _pointer.drop(event);
}

// ---- focus, caret, painting -------------------------------------------------

void NoteEditor::_restart_blink()
{
    // Showing the caret at once keeps it visible while it is being moved, rather than in whatever
    // phase the blinking was.
    _caret_on = true;
    // The flash time covers a full cycle of on and off, so the timer runs at half of it: 1000 ms
    // toggles every 500. With zero or less the caret stays on without blinking.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        _blink.start(flash / 2, this);
    else
        _blink.stop();
}

void NoteEditor::focusInEvent(QFocusEvent* event)
{
    _restart_blink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void NoteEditor::focusOutEvent(QFocusEvent* event)
{
    _blink.stop();
    _caret_on = false;
    viewport()->update(cursor_rect().adjusted(-2, 0, 2, 0));
    // A popup, such as a context menu, takes the focus only for a while, so it does not count as
    // leaving the editor.
    if (event->reason() != Qt::PopupFocusReason)
        _pointer.set_primary_selection();
    QAbstractScrollArea::focusOutEvent(event);
}

void NoteEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == _blink.timerId()) {
        _caret_on = !_caret_on;
        // Only the caret's own rectangle is painted again.
        viewport()->update(cursor_rect().adjusted(-2, 0, 2, 0));
        return;
    }
    if (_pointer.timer_fired(event->timerId()))
        return;
    QAbstractScrollArea::timerEvent(event);
}

void NoteEditor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void NoteEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows depend on the width only when wrapped, so a change of height alone, or any resize
    // without wrapping, just adjusts the scroll bars and spares a new layout.
    if (_layouts.wraps() && viewport()->width() != _laid_width)
        _relayout();
    else
        _scroller.sync_scroll_bars();
}

// Walks down from the top paragraph to the bottom of the clip and draws what falls inside it.
// Selection, spelling marks and caret are placed paragraph by paragraph in the `draw` lambda.
void NoteEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPalette& pal = palette();
    const qsizetype sel_start = std::min(_session.anchor(), _session.position());
    const qsizetype sel_end = std::max(_session.anchor(), _session.position());
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::HighlightedText));
    const qreal x = -horizontalScrollBar()->value();
    const qsizetype caret = _session.position();
    qreal y = -_scroller.top_y();
    Paragraph p = _scroller.top();
    painter.setPen(pal.color(QPalette::Text));
    // One paragraph, or one piece of a line not wrapped, drawn at (x, y).
    const auto draw = [&](Paragraph p, qreal x, qreal y) {
        QTextLayout* layout = _layout(p);
        const auto [start, end] = _layouts.range(p);
        QList<QTextLayout::FormatRange> selections;
        // A selection starting right at the paragraph's end is let in for its line feed. In a
        // paragraph from 10 to 15, a selection from 15 to 20 marks no characters, but the block
        // for the line feed is still painted.
        if (sel_start < sel_end && sel_start <= end && sel_end > start) {
            const qsizetype from = std::max(sel_start, start) - start;
            const qsizetype to = std::min(sel_end, end) - start;
            if (to > from)
                selections.append({int(from), int(to - from), selected});
            // Where a line not wrapped is merely split into pieces no line feed follows, so no
            // block appears between them.
            if (sel_end > end && end < _buffer.size() && _buffer.at(end) == u'\n') {
                // The selected line feed: a space's width after the row's
                // last character, which in a right-to-left row is on its left.
                const QTextLine last = layout->lineAt(layout->lineCount() - 1);
                const qreal w = QFontMetricsF(font()).horizontalAdvance(u' ');
                const qreal end = last.cursorToX(last.textStart() + last.textLength());
                const bool rtl = layout->textOption().textDirection() == Qt::RightToLeft;
                painter.fillRect(QRectF(x + (rtl ? end - w : end), y + last.y(), w, last.height()),
                                 pal.brush(QPalette::Highlight));
            }
        }
        layout->draw(&painter, QPointF(x, y), selections, clip);
        // Text being composed shifts the paragraph's offsets; its words are
        // looked at once it is in.
        if (_composition.text().isEmpty() || caret < start || caret > end)
            _spelling.draw(painter, *layout, p.line, start, QPointF(x, y), clip);
        // The caret's paragraph is looked for only among those shown: far
        // into a long line, finding it lays out the line up to there.
        if (caret >= start && caret <= end && _caret_on && hasFocus() && _layouts.paragraph_of(caret) == p &&
            (_composition.text().isEmpty() || _composition.caret_shown())) {
            // The same shift as in `_caret_rect`, so that the bar lies within the rectangle the
            // blinking repaints.
            int at = int(_session.position() - start);
            if (!_composition.text().isEmpty())
                at += _composition.cursor();
            const QTextLine row = _motion.row_of(layout, at, true);
            if (row.isValid())
                painter.fillRect(QRectF(x + row.cursorToX(at), y + row.y(), 1, row.height()),
                                 pal.color(QPalette::Text));
        }
    };
    for (;;) {
        const qreal h = _layout(p)->boundingRect().height();
        // Paragraphs above the clip are only measured, as their heights are needed to place those
        // below.
        if (y + h >= clip.top()) {
            if (_layouts.wraps() || _layouts.piece_count(p.line) == 1) {
                draw(p, x, y);
            } else {
                // Only the pieces crossing the clip are drawn. The bounds are turned into the
                // line's own coordinates: scrolled 300 to the right, a clip over pixels 0 to 99
                // asks for 300 to 400.
                for (const auto& [piece, piece_x] :
                     _layouts.pieces_across(p.line, clip.left() - x, clip.right() + 1 - x))
                    draw(piece, x + piece_x, y);
            }
        }
        y += h;
        // `below` also moves `p` on to the next paragraph, so it comes last and is not called once
        // the clip's bottom is passed.
        if (y > clip.bottom() || !_layouts.below(p))
            break;
    }
    _layouts.trim(_scroller.top().line);
    // Rows laid out for this paint may be wider than any before: the
    // sideways bar gets its range as soon as they are.
    if (!_layouts.wraps() &&
        horizontalScrollBar()->maximum() < int(std::ceil(_layouts.widest())) + 2 - viewport()->width())
        _scroller.sync_scroll_bars();
}

}  // namespace voskel
