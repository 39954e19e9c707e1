#include "editor/note_editor.h"

#include "core/text.h"
#include "editor/caret_motion.h"
#include "editor/editor_accessible.h"
#include "editor/editor_key_map.h"
#include "editor/words.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace voskel {
namespace {

// Pixels the view scrolls per step of the wheel: three rows, as elsewhere.
constexpr int WHEEL_ROWS = 3;
// Selecting past the view's edge scrolls a step every 100 ms, by more rows
// the further out the pointer is, so that a person can stop where they mean.
constexpr int AUTO_SCROLL_MS = 100;
constexpr int AUTO_SCROLL_MOST_ROWS = 3;
constexpr int AUTO_SCROLL_PIXELS_A_ROW = 40;

}  // namespace

NoteEditor::NoteEditor(QWidget* parent) : NoteEditor(nullptr, parent)
{}

NoteEditor::NoteEditor(EditSession& session, QWidget* parent) : NoteEditor(&session, parent)
{}

NoteEditor::NoteEditor(EditSession* session, QWidget* parent)
    : QAbstractScrollArea(parent), _own_session(session ? nullptr : std::make_unique<EditSession>()),
      _session(session ? *session : *_own_session), _buffer(_session.buffer()), _layouts(_buffer),
      _motion(_buffer, _layouts)
{
    EditorAccessible::install();
    setViewportMargins(10, 8, 10, 8);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    _session.add_listener(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_syncing)
            return;
        const auto [top, row] = _layouts.at_row(value);
        _top = top;
        _top_y = qreal(row) * _layouts.row_height();
        // The bar stays where it was dragged: only the view follows it.
        _scroll_by(0, false);
    });
    _relayout();
    _last_click.start();
}

NoteEditor::~NoteEditor()
{
    _session.remove_listener(this);
}

// ---- text -------------------------------------------------------------------

void NoteEditor::set_content(const QString& text)
{
    _session.set_content(text);
}

void NoteEditor::content_replaced()
{
    _layouts.reset();
    _motion.forget_column();
    _top = {};
    _top_y = 0;
    horizontalScrollBar()->setValue(0);
    _sync_scroll_bars();
    viewport()->update();
}

void NoteEditor::text_changed(const TextBuffer::Change& change, Caret before)
{
    const qsizetype line = _buffer.line_of(change.at);
    if (!_changed_at) {
        _changed_height = _layouts.cached_height(_layouts.paragraph_of(change.at));
        _changed_at = change.at;
    } else if (line != _buffer.line_of(*_changed_at)) {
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
    // The top of the view stays on its line unless that line went.
    _top.line = std::min(_top.line, _buffer.line_count() - 1);
    _top.piece = std::min(_top.piece, _layouts.piece_count(_top.line) - 1);
    _changed = true;
}

void NoteEditor::_edit(qsizetype from, qsizetype to, const QString& text, Run run)
{
    _session.edit(from, to, text, run);
}

void NoteEditor::edit_finished()
{
    _preedit.clear();
    _layouts.set_preedit(std::nullopt, 0, {});
    _sync_scroll_bars();
    const Paragraph top = _top;
    const qreal top_y = _top_y;
    const int scrolled = horizontalScrollBar()->value();
    ensure_cursor_visible();
    if (_changed_at && top == _top && top_y == _top_y && scrolled == horizontalScrollBar()->value()) {
        // Only what the change moved is painted again: a key in a line
        // leaves the other lines on screen as they were.
        const Paragraph first = _layouts.paragraph_of(*_changed_at);
        const auto y = _y_of(first);
        const qreal height = _layouts.height(first);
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
    if (std::exchange(_changed, false) && on_edited)
        on_edited();
}

void NoteEditor::insert_text(const QString& text)
{
    _session.insert_text(text);
}

void NoteEditor::replace_range(qsizetype from, qsizetype to, const QString& text, std::optional<Caret> after)
{
    _session.replace_range(from, to, text, after);
}

void NoteEditor::end_undo_step()
{
    _session.end_undo_step();
}

void NoteEditor::undo()
{
    _session.undo();
}

void NoteEditor::redo()
{
    _session.redo();
}

void NoteEditor::cut()
{
    if (_session.anchor() == _session.position())
        return;
    copy();
    end_undo_step();
    _edit(std::min(_session.anchor(), _session.position()), std::max(_session.anchor(), _session.position()), QString(),
          Run::none);
    end_undo_step();
}

void NoteEditor::copy()
{
    if (_session.anchor() != _session.position())
        QApplication::clipboard()->setText(text_cursor().selectedText());
}

void NoteEditor::paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime && mime->hasText())
        insert_text(normalize_line_ends(mime->text()));
}

// ---- cursor -----------------------------------------------------------------

TextCursor NoteEditor::text_cursor() const
{
    TextCursor cursor(&_buffer, _session.anchor());
    cursor.setPosition(_session.position(), QTextCursor::KeepAnchor);
    return cursor;
}

void NoteEditor::set_text_cursor(const TextCursor& cursor, bool reveal)
{
    end_undo_step();
    _set_caret(cursor.anchor(), cursor.position());
    if (reveal)
        ensure_cursor_visible();
}

void NoteEditor::move_cursor(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode)
{
    TextCursor cursor = text_cursor();
    if (!cursor.movePosition(op, mode))
        return;
    set_text_cursor(cursor);
}

void NoteEditor::_set_caret(qsizetype anchor, qsizetype position, bool keep_goal)
{
    _keep_goal = keep_goal;
    _session.set_caret(anchor, position);
    _keep_goal = false;
}

void NoteEditor::caret_set(Caret before)
{
    if (!_keep_goal)
        _motion.forget_column();
    if (_motion.leave_end_of_row() && _session.position() == before.position)
        viewport()->update();
    if (_session.caret() == before)
        return;
    const bool selection_changed = _session.anchor() != _session.position() || before.anchor != before.position;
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
    _laid_width = width;
    _layouts.set_format(font(), _tab_stop, _layouts.wraps(), width);
    _layouts.set_preedit(_preedit.isEmpty() ? std::nullopt : std::optional(_layouts.paragraph_of(_session.position())),
                         int(_session.position() - _layouts.range(_layouts.paragraph_of(_session.position())).first),
                         _preedit, _preedit_formats);
    _top_y = 0;
    _sync_scroll_bars();
    viewport()->update();
}

void NoteEditor::set_wrap(bool wrap)
{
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

std::optional<qreal> NoteEditor::_y_of(Paragraph p) const
{
    qreal y = -_top_y;
    Paragraph at = _top;
    const qreal bottom = viewport()->height();
    for (;;) {
        if (at == p)
            return y;
        if (y >= bottom)
            return std::nullopt;
        y += _layouts.height(at);
        if (!_layouts.next(at))
            return std::nullopt;
    }
}

QRect NoteEditor::cursor_rect(qsizetype offset) const
{
    return _caret_rect(offset, offset == _session.position());
}

QRect NoteEditor::_caret_rect(qsizetype offset, bool caret) const
{
    const Paragraph p = _layouts.paragraph_of(offset);
    const auto y = _y_of(p);
    if (!y)
        return {};
    QTextLayout* layout = _layout(p);
    int at = int(offset - _layouts.range(p).first);
    if (caret && !_preedit.isEmpty())
        at += _preedit_cursor;
    const QTextLine row = _motion.row_of(layout, at, caret);
    if (!row.isValid())
        return {};
    const qreal x = row.cursorToX(at) - horizontalScrollBar()->value();
    return QRect(QPoint(int(x), int(*y + row.y())), QSize(1, int(std::ceil(row.height()))));
}

qsizetype NoteEditor::offset_at(const QPoint& point) const
{
    qreal y = -_top_y;
    Paragraph p = _top;
    if (point.y() < 0) {
        // Above the view: the first row shown, at least partly.
        QTextLayout* layout = _layout(p);
        int first = 0;
        while (first + 1 < layout->lineCount() && layout->lineAt(first).y() + layout->lineAt(first).height() <= _top_y)
            ++first;
        return _layouts.range(p).first + layout->lineAt(first).xToCursor(point.x() + horizontalScrollBar()->value());
    }
    for (;;) {
        QTextLayout* layout = _layout(p);
        const qreal h = layout->boundingRect().height();
        Paragraph next = p;
        const bool more = _layouts.next(next);
        if (point.y() < y + h || !more) {
            const qreal local = point.y() - y;
            QTextLine row = layout->lineAt(layout->lineCount() - 1);
            for (int i = 0; i < layout->lineCount(); ++i)
                if (local < layout->lineAt(i).y() + layout->lineAt(i).height()) {
                    row = layout->lineAt(i);
                    break;
                }
            int at = row.xToCursor(point.x() + horizontalScrollBar()->value());
            if (!_preedit.isEmpty() && _layouts.paragraph_of(_session.position()) == p) {
                const int preedit_at = int(_session.position() - _layouts.range(p).first);
                if (at > preedit_at)
                    at = std::max(preedit_at, at - int(_preedit.size()));
            }
            return _layouts.range(p).first + at;
        }
        y += h;
        p = next;
    }
}

qsizetype NoteEditor::_last_top_index() const
{
    // The first paragraph from which the rest of the text fills the view.
    const qreal view = viewport()->height();
    Paragraph p = _layouts.last();
    qreal h = 0;
    for (int seen = 0; seen < 400; ++seen) {
        h += _layouts.height(p);
        if (h > view)
            return _layouts.index_of(p) + 1;
        if (!_layouts.previous(p))
            return 0;
    }
    return _layouts.index_of(p);
}

void NoteEditor::_sync_scroll_bars()
{
    _syncing = true;
    QScrollBar* v = verticalScrollBar();
    const qsizetype page = std::max(1, int(viewport()->height() / _layouts.row_height()));
    const qsizetype top_row = _layouts.rows_before(_top) + qsizetype(_top_y / _layouts.row_height());
    v->setRange(0, int(std::min<qsizetype>(std::max<qsizetype>(_layouts.total_rows() - page, top_row), INT_MAX)));
    v->setPageStep(int(page));
    v->setSingleStep(1);
    v->setValue(int(std::min<qsizetype>(top_row, INT_MAX)));
    QScrollBar* h = horizontalScrollBar();
    if (_layouts.wraps()) {
        h->setRange(0, 0);
    } else {
        h->setRange(0, std::max(0, int(std::ceil(_layouts.widest())) + 2 - viewport()->width()));
        h->setPageStep(viewport()->width());
        h->setSingleStep(int(_layouts.row_height()));
    }
    _syncing = false;
}

void NoteEditor::_scroll_by(qreal dy, bool sync)
{
    qreal y = _top_y + dy;
    while (y < 0) {
        if (!_layouts.previous(_top)) {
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
        if (!_layouts.next(next)) {
            y = std::max<qreal>(0, h - _layouts.row_height());
            break;
        }
        y -= h;
        _top = next;
    }
    _top_y = y;
    const qsizetype last = _last_top_index();
    if (_layouts.index_of(_top) > last) {
        _top = _layouts.at_index(last);
        _top_y = 0;
    }
    if (sync)
        _sync_scroll_bars();
    viewport()->update();
}

void NoteEditor::_update_rows_from(Paragraph p, qreal y, qsizetype changed_at)
{
    // A change in a paragraph that kept its height reflows its rows from the
    // one before the change's (a shorter first word may now fit there) on.
    QTextLayout* layout = _layout(p);
    const QTextLine row = layout->lineForTextPosition(int(changed_at - _layouts.range(p).first));
    const int from = row.isValid() ? std::max(0, row.lineNumber() - 1) : 0;
    const qreal top = layout->lineAt(from).y();
    const qreal height = layout->boundingRect().height();
    viewport()->update(QRect(0, int(y + top), viewport()->width(), int(std::ceil(height - top)) + 1));
}

void NoteEditor::ensure_cursor_visible()
{
    ensure_visible(_session.position());
}

void NoteEditor::ensure_visible(qsizetype offset)
{
    const Paragraph p = _layouts.paragraph_of(offset);
    QTextLayout* layout = _layout(p);
    const int at = int(offset - _layouts.range(p).first);
    const QTextLine row = _motion.row_of(layout, at, true);
    const qreal row_y = row.isValid() ? row.y() : 0;
    const qreal row_h = row.isValid() ? row.height() : _layouts.row_height();
    const qreal view = viewport()->height();
    const qsizetype index = _layouts.index_of(p);
    const qsizetype top = _layouts.index_of(_top);
    if (index < top || (index == top && row_y < _top_y)) {
        _top = p;
        _top_y = row_y;
        _scroll_by(0);
    } else if (const auto y = _y_of(p); !y || *y + row_y + row_h > view) {
        // Bring the row to the bottom of the view.
        _top = p;
        _top_y = row_y + row_h - view;
        _scroll_by(0);
    }
    if (!_layouts.wraps() && row.isValid()) {
        QScrollBar* h = horizontalScrollBar();
        const qreal x = row.cursorToX(at);
        const int width = viewport()->width();
        _sync_scroll_bars();
        if (x < h->value())
            h->setValue(std::max(0, int(x) - width / 4));
        else if (x > h->value() + width - 4)
            h->setValue(int(x) - width * 3 / 4);
    }
}

void NoteEditor::center_cursor()
{
    const QRect caret = cursor_rect();
    if (caret.isValid() && caret.top() >= 0 && caret.bottom() < viewport()->height()) {
        ensure_cursor_visible();
        return;
    }
    // The row goes to the middle of the view, whole.
    const Paragraph p = _layouts.paragraph_of(_session.position());
    const QTextLine row = _motion.row_of(_layout(p), int(_session.position() - _layouts.range(p).first), true);
    _top = p;
    _top_y = (row.isValid() ? row.y() + row.height() / 2 : 0) - viewport()->height() / 2;
    _scroll_by(0);
    ensure_cursor_visible();
}

void NoteEditor::scrollContentsBy(int, int)
{
    viewport()->update();
}

// ---- moves ------------------------------------------------------------------

qsizetype NoteEditor::delete_word_start() const
{
    return voskel::delete_word_start(_buffer, _session.position());
}

bool NoteEditor::_move(EditorKey key)
{
    using C = EditorCommand;
    if (key.command < C::next_char || key.command > C::previous_page)
        return false;
    end_undo_step();
    const qsizetype from = _session.position();
    const bool had_selection = _session.anchor() != _session.position();
    qsizetype to = from;
    bool keep_goal = false;
    const int page_rows = std::max(1, int(viewport()->height() / _layouts.row_height()) - 1);
    switch (key.command) {
    case C::next_char:
    case C::previous_char: {
        // Right and Left: the way the text is shown, so in a right-to-left
        // line Right goes back in the text.
        const bool right = key.command == C::next_char;
        const bool forward = right != _motion.right_to_left(from);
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
        _scroll_by(page_rows * _layouts.row_height());
        break;
    case C::previous_page:
        to = _motion.vertical(from, -page_rows, true);
        keep_goal = true;
        _scroll_by(-page_rows * _layouts.row_height());
        break;
    default: return false;
    }
    _set_caret(key.select ? _session.anchor() : to, to, keep_goal);
    if (key.command == C::row_end && to != _buffer.line_end(_buffer.line_of(to))) {
        // The end of a row wrapped inside a run without spaces is also the
        // start of the next one: the caret stays drawn on this row.
        _motion.stand_at_end_of_row();
        viewport()->update();
    }
    ensure_cursor_visible();
    if (key.select)
        _set_primary_selection();
    return true;
}

// ---- keys -------------------------------------------------------------------

bool NoteEditor::_edit_command(EditorCommand command, Run run)
{
    using C = EditorCommand;
    const qsizetype start = _session.selection_start();
    const qsizetype end = _session.selection_end();
    switch (command) {
    case C::undo: undo(); break;
    case C::redo: redo(); break;
    case C::cut: cut(); break;
    case C::copy: copy(); break;
    case C::paste: paste(); break;
    case C::new_line:
        end_undo_step();
        _edit(start, end, QStringLiteral("\n"), Run::none);
        end_undo_step();
        break;
    case C::delete_word_forward:
        end_undo_step();
        _edit(start, start == end ? next_word(_buffer, _session.position()) : end, QString(), Run::none);
        break;
    case C::backspace:
        run = run == Run::deleting ? Run::deleting : Run::none;
        if (start != end) {
            _edit(start, end, QString(), run);
        } else if (start > 0) {
            // One code point: a letter's marks go one at a time.
            const qsizetype width = start >= 2 && QChar::isLowSurrogate(_buffer.at(start - 1)) &&
                    QChar::isHighSurrogate(_buffer.at(start - 2))
                ? 2
                : 1;
            _edit(start - width, start, QString(), run);
        }
        break;
    case C::delete_forward:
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
    event->ignore();
}

bool NoteEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor acts on itself win over application shortcuts, as
        // in Qt's own text widgets; the window's keys are sorted out before.
        if (EditorKeyMap::editor_overrides_shortcut(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab types a tab here; QWidget would move the focus with it.
        auto* key = static_cast<QKeyEvent*>(event);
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
    if (_in_margin(event))
        return true;
    if (event->type() == QEvent::FontChange)
        _relayout();
    return QAbstractScrollArea::event(event);
}

bool NoteEditor::_in_margin(QEvent* event)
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
    const QPointF at = mouse->position() - QPointF(viewport()->pos());
    QMouseEvent moved(mouse->type(), at, mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                      mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    switch (event->type()) {
    case QEvent::MouseButtonPress: mousePressEvent(&moved); break;
    case QEvent::MouseButtonDblClick: mouseDoubleClickEvent(&moved); break;
    case QEvent::MouseMove: mouseMoveEvent(&moved); break;
    default: mouseReleaseEvent(&moved); break;
    }
    event->setAccepted(moved.isAccepted());
    return moved.isAccepted();
}

// ---- input methods ----------------------------------------------------------

void NoteEditor::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        qsizetype from = std::min(_session.anchor(), _session.position());
        qsizetype to = std::max(_session.anchor(), _session.position());
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = std::clamp<qsizetype>(_session.position() + event->replacementStart(), 0, _buffer.size());
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, _buffer.size());
        }
        // A committed text is typing, as a key with text is.
        _edit(from, to, commit, event->replacementLength() == 0 ? Run::typing : Run::none);
    }
    _preedit = event->preeditString();
    _preedit_cursor = int(_preedit.size());
    _preedit_caret_shown = true;
    _preedit_formats.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            // Where the input method puts the caret in what it composes, and
            // whether it shows one at all.
            _preedit_cursor = std::clamp(a.start, 0, int(_preedit.size()));
            _preedit_caret_shown = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid() && a.length > 0)
                _preedit_formats.append({a.start, a.length, format});
        }
    }
    const Paragraph p = _layouts.paragraph_of(_session.position());
    _layouts.set_preedit(_preedit.isEmpty() ? std::nullopt : std::optional(p),
                         int(_session.position() - _layouts.range(p).first), _preedit, _preedit_formats);
    _sync_scroll_bars();
    viewport()->update();
    event->accept();
}

QVariant NoteEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const Paragraph p = _layouts.paragraph_of(_session.position());
    const auto [start, end] = _layouts.range(p);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImFont: return font();
    case Qt::ImCursorRectangle: {
        const QRect r = cursor_rect();
        return QRectF(r.translated(viewport()->pos()));
    }
    case Qt::ImCursorPosition: return int(_session.position() - start);
    case Qt::ImAnchorPosition: return int(std::clamp(_session.anchor(), start, end) - start);
    case Qt::ImSurroundingText: return _buffer.text(start, end);
    case Qt::ImCurrentSelection: return text_cursor().selectedText();
    case Qt::ImAbsolutePosition: return qlonglong(_session.position());
    case Qt::ImTextBeforeCursor: return _buffer.text(start, _session.position());
    case Qt::ImTextAfterCursor: return _buffer.text(_session.position(), end);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- pointer ----------------------------------------------------------------

void NoteEditor::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!_preedit.isEmpty()) {
        // A press ends a composition, as in Qt's own editors: the input
        // method commits it if it will, and what it keeps is dropped, so
        // that it does not stay laid out where the caret no longer is.
        QGuiApplication::inputMethod()->commit();
        _preedit.clear();
        _layouts.set_preedit(std::nullopt, 0, {});
        viewport()->update();
    }
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                end_undo_step();
                _set_caret(offset_at(at), offset_at(at));
                insert_text(normalize_line_ends(text));
            }
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    end_undo_step();
    const bool again = _last_click.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (at - _last_click_at).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    _clicks = again && _clicks == 2 ? 3 : 1;
    _last_click.restart();
    _last_click_at = at;
    const qsizetype offset = offset_at(at);
    if (_clicks == 1 && !(event->modifiers() & Qt::ShiftModifier) && _session.anchor() != _session.position() &&
        offset >= std::min(_session.anchor(), _session.position()) &&
        offset < std::max(_session.anchor(), _session.position())) {
        _drag_pending = true;
        _drag_from = at;
        event->accept();
        return;
    }
    _selecting = true;
    if (_clicks == 3) {
        // The line with its line feed, as a line is copied and moved.
        const qsizetype line = _buffer.line_of(offset);
        _click_unit = {_buffer.line_start(line), std::min(_buffer.line_end(line) + 1, _buffer.size())};
        _set_caret(_click_unit.first, _click_unit.second);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        _click_unit = {offset, offset};
        _set_caret(_session.anchor(), offset);
    } else {
        _click_unit = {offset, offset};
        _set_caret(offset, offset);
    }
    ensure_cursor_visible();
    event->accept();
}

void NoteEditor::mouseDoubleClickEvent(QMouseEvent* event)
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
    _click_unit = word_at(_buffer, offset_at(at));
    _set_caret(_click_unit.first, _click_unit.second);
    event->accept();
}

void NoteEditor::mouseMoveEvent(QMouseEvent* event)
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
    const int h = viewport()->height();
    if (_drag_point.y() < 0 || _drag_point.y() > h) {
        // Outside the view the timer scrolls, however much the pointer moves.
        if (!_scroller.isActive()) {
            _scroller.start(AUTO_SCROLL_MS, this);
            _auto_scroll();
        }
    } else {
        _scroller.stop();
        _auto_scroll();
    }
    event->accept();
}

void NoteEditor::_auto_scroll()
{
    const int h = viewport()->height();
    // A row a step close to the view, up to three some way off.
    const int beyond = _drag_point.y() < 0 ? -_drag_point.y() : _drag_point.y() - h;
    const int rows = std::min(AUTO_SCROLL_MOST_ROWS, 1 + std::max(0, beyond) / AUTO_SCROLL_PIXELS_A_ROW);
    if (_drag_point.y() < 0)
        _scroll_by(-_layouts.row_height() * rows);
    else if (_drag_point.y() > h)
        _scroll_by(_layouts.row_height() * rows);
    // The place under the pointer, or past the view's edge the nearest row
    // shown: the timer brings in a few rows at a time, never the far row
    // the pointer happens to be level with.
    const QPoint inside(_drag_point.x(), std::clamp(_drag_point.y(), 0, std::max(0, h - 1)));
    const qsizetype offset = offset_at(inside);
    qsizetype from = _click_unit.first, to = _click_unit.second;
    if (_clicks == 2) {
        const auto word = word_at(_buffer, offset);
        from = std::min(from, word.first);
        to = std::max(to, word.second);
    } else if (_clicks == 3) {
        const qsizetype line = _buffer.line_of(offset);
        from = std::min(from, _buffer.line_start(line));
        to = std::max(to, std::min(_buffer.line_end(line) + 1, _buffer.size()));
    } else {
        from = to = offset;
    }
    // The unit first clicked stays selected; the selection grows the way
    // the pointer went.
    if (offset < _click_unit.first)
        _set_caret(_clicks == 1 ? _session.anchor() : _click_unit.second, from);
    else
        _set_caret(_clicks == 1 ? _session.anchor() : _click_unit.first, to);
    const QRect caret = cursor_rect();
    if (caret.isValid() && _drag_point.y() >= 0 && _drag_point.y() <= h)
        return;
    ensure_cursor_visible();
}

void NoteEditor::mouseReleaseEvent(QMouseEvent* event)
{
    _scroller.stop();
    if (event->button() == Qt::LeftButton && _drag_pending) {
        _drag_pending = false;
        const qsizetype offset = offset_at(_drag_from);
        _set_caret(offset, offset);
        _set_primary_selection();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && _selecting) {
        _selecting = false;
        _set_primary_selection();
        event->accept();
        return;
    }
    event->ignore();
}

void NoteEditor::_drag_selection()
{
    auto* data = new QMimeData;
    data->setText(text_cursor().selectedText());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Dropped here, the selection moves (dropEvent); dropped anywhere else,
    // it is copied: the text stays here whatever the target does with it.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void NoteEditor::select_all()
{
    end_undo_step();
    _set_caret(_buffer.size(), 0);
    _set_primary_selection();
}

void NoteEditor::_set_primary_selection()
{
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && _session.anchor() != _session.position())
        clipboard->setText(text_cursor().selectedText(), QClipboard::Selection);
}

void NoteEditor::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint degrees = event->angleDelta();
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
        dy = -degrees.y() / 120.0 * WHEEL_ROWS * _layouts.row_height();
        dx = -degrees.x() / 120.0 * WHEEL_ROWS * _layouts.row_height();
    }
    // Shift turns the wheel sideways, as in other programs (X servers send
    // a tilt as buttons 6 and 7, which Qt gives as a sideways wheel).
    if ((event->modifiers() & Qt::ShiftModifier) && dx == 0)
        std::swap(dx, dy);
    if (dx != 0 && !_layouts.wraps()) {
        _sync_scroll_bars();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(dx)));
    }
    if (dy != 0)
        _scroll_by(dy);
    event->accept();
}

void NoteEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void NoteEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void NoteEditor::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const qsizetype at = offset_at(event->position().toPoint());
    end_undo_step();
    const qsizetype from = std::min(_session.anchor(), _session.position());
    const qsizetype to = std::max(_session.anchor(), _session.position());
    if (event->source() == this && event->dropAction() == Qt::MoveAction && from != to &&
        _buffer.text(from, to) == event->mimeData()->text()) {
        // The selection dragged within the editor moves there, as one undo
        // step; dropped on itself, nothing moves.
        if (at < from || at > to) {
            const QString moved = _buffer.text(from, to);
            const qsizetype target = at > to ? at - (to - from) : at;
            _edit(from, to, {}, Run::moving);
            _edit(target, target, moved, Run::moving);
            end_undo_step();
            _set_caret(target, target + moved.size());
        }
        event->acceptProposedAction();
        setFocus(Qt::MouseFocusReason);
        return;
    }
    _set_caret(at, at);
    insert_text(normalize_line_ends(event->mimeData()->text()));
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

// ---- focus, caret, painting -------------------------------------------------

void NoteEditor::_restart_blink()
{
    _caret_on = true;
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
    if (event->reason() != Qt::PopupFocusReason)
        _set_primary_selection();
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
    if (event->timerId() == _scroller.timerId()) {
        _auto_scroll();
        return;
    }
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
    if (_layouts.wraps() && viewport()->width() != _laid_width)
        _relayout();
    else
        _sync_scroll_bars();
}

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
    const Paragraph caret_paragraph = _layouts.paragraph_of(_session.position());
    qreal y = -_top_y;
    Paragraph p = _top;
    painter.setPen(pal.color(QPalette::Text));
    for (;;) {
        QTextLayout* layout = _layout(p);
        const qreal h = layout->boundingRect().height();
        if (y + h >= clip.top()) {
            const auto [start, end] = _layouts.range(p);
            QList<QTextLayout::FormatRange> selections;
            if (sel_start < sel_end && sel_start <= end && sel_end > start) {
                const qsizetype from = std::max(sel_start, start) - start;
                const qsizetype to = std::min(sel_end, end) - start;
                if (to > from)
                    selections.append({int(from), int(to - from), selected});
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
            if (p == caret_paragraph && _caret_on && hasFocus() && (_preedit.isEmpty() || _preedit_caret_shown)) {
                int at = int(_session.position() - start);
                if (!_preedit.isEmpty())
                    at += _preedit_cursor;
                const QTextLine row = _motion.row_of(layout, at, true);
                if (row.isValid())
                    painter.fillRect(QRectF(x + row.cursorToX(at), y + row.y(), 1, row.height()),
                                     pal.color(QPalette::Text));
            }
        }
        y += h;
        if (y > clip.bottom() || !_layouts.next(p))
            break;
    }
    _layouts.trim(_top.line);
    // Rows laid out for this paint may be wider than any before: the
    // sideways bar gets its range as soon as they are.
    if (!_layouts.wraps() &&
        horizontalScrollBar()->maximum() < int(std::ceil(_layouts.widest())) + 2 - viewport()->width())
        _sync_scroll_bars();
}

}  // namespace voskel
