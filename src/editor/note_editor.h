#pragma once
// The plain-text editor of one tab, on an engine of our own: a view of an
// edit session (editor/edit_session) it is given, or owns when it is not,
// that lays out only the paragraphs on screen (editor/paragraph_layouts) and
// turns keys into the session's edits, and the pointer (editor/editor_pointer)
// input methods (editor/editor_composition) and spelling (editor/editor_spelling)
// through helpers of their own;
// where the view stands is its scroller's (editor/editor_scroller). It stores
// exactly what it was given; no character is turned into another.

#include "editor/caret_motion.h"
#include "editor/edit_history.h"
#include "editor/edit_listener.h"
#include "editor/edit_session.h"
#include "editor/editor_composition.h"
#include "editor/editor_key_map.h"
#include "editor/editor_pointer.h"
#include "editor/editor_scroller.h"
#include "editor/editor_spelling.h"
#include "editor/paragraph_layouts.h"
#include "editor/text_buffer.h"
#include "editor/text_cursor.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <functional>
#include <memory>
#include <optional>

namespace voskel {

class NoteEditor : public QAbstractScrollArea, private EditListener {
public:
    // A view of a session of its own.
    explicit NoteEditor(QWidget* parent = nullptr);
    // A view of `session`, which outlives it.
    explicit NoteEditor(EditSession& session, QWidget* parent = nullptr);
    ~NoteEditor() override;

    EditSession& session() { return _session; }
    const EditSession& session() const { return _session; }

    // Replaces the whole text without recording undo steps; the cursor goes
    // to the start and the view to the top.
    void set_content(const QString& text) { _session.set_content(text); }
    // The whole text exactly as given and typed.
    QString content() const { return _session.content(); }
    const TextBuffer& buffer() const { return _session.buffer(); }
    // Code points and words of the text just set, when the caller counted
    // them already.
    void set_counts(qint64 chars, qint64 words) { _session.set_counts(chars, words); }
    // Inserts at the cursor, over the selection, as one undo step.
    void insert_text(const QString& text) { _session.insert_text(text); }
    // Replaces the characters [from, to) by `text` as one undo step of its
    // own; the cursor and anchor follow the change (a place inside the
    // replaced characters goes to the end of the new ones), or go to
    // `after` when given.
    void replace_range(qsizetype from, qsizetype to, const QString& text, std::optional<Caret> after = {})
    {
        _session.replace_range(from, to, text, after);
    }
    // The next change starts an undo step of its own. Typing calls it by
    // itself; a command that edits through its own means calls it first.
    void end_undo_step() { _session.end_undo_step(); }

    // Called after every change of the text, undo and redo included, but
    // not for set_content.
    std::function<void()> on_edited;
    // Called when the selection changes (not for a plain cursor move).
    std::function<void()> on_selection_changed;

    qint64 char_count() const { return _session.char_count(); }
    qint64 word_count() const { return _session.word_count(); }
    // The insertion cursor's line (from 1) and column (from 0, in code
    // points). Lines end at line feeds only.
    int cursor_line() const { return _session.cursor_line(); }
    int cursor_column() const { return _session.cursor_column(); }
    // The offset of a line (from 1) and column, each moved back to the end
    // of its line or of the text when past it.
    qsizetype position_at(int line, int column) const { return _session.position_at(line, column); }

    TextCursor text_cursor() const;
    // Moves the cursor and selection and, with `reveal`, scrolls the cursor
    // into view.
    void set_text_cursor(const TextCursor& cursor, bool reveal = true);
    void move_cursor(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    void ensure_cursor_visible() { _scroller.ensure_visible(_session.position()); }
    // Scrolls as ensure_cursor_visible would for a caret at `offset`.
    void ensure_visible(qsizetype offset) { _scroller.ensure_visible(offset); }
    // Shows the cursor's row whole: where it is if it is on screen, else in
    // the middle of the view (a match found far away).
    void center_cursor();
    // Where the cursor would be drawn at an offset, in viewport coordinates;
    // empty when that place is not on screen.
    QRect cursor_rect(qsizetype offset) const;
    QRect cursor_rect() const { return cursor_rect(_session.position()); }
    // The offset under a viewport point (the nearest place in the text).
    qsizetype offset_at(const QPoint& point) const;

    // Where Ctrl+Backspace deletes back to from the cursor (editor/words).
    qsizetype delete_word_start() const;
    // Selects the whole text (the cursor at its start) without scrolling,
    // and offers it as the primary selection as a mouse selection is.
    void select_all();

    bool is_undo_available() const { return _session.can_undo(); }
    bool is_redo_available() const { return _session.can_redo(); }
    void undo() { _session.undo(); }
    void redo() { _session.redo(); }
    void cut();
    void copy();
    void paste();

    void set_wrap(bool wrap);
    bool wraps() const { return _layouts.wraps(); }
    void set_tab_stop(qreal distance);

    // The layouts of the text as shown: a cache that queries fill as they
    // go (so open to them on a const view), and the text an input method
    // is composing at the caret, laid out with the caret's paragraph.
    ParagraphLayouts& layouts() const { return _layouts; }
    const QString& preedit() const { return _composition.text(); }
    // The misspelled words shown, and the speller they are found with.
    EditorSpelling& spelling() { return _spelling; }
    const EditorSpelling& spelling() const { return _spelling; }
    // Drops the layouts of paragraphs far from the view, as a repaint does.
    void trim_layouts() const { _layouts.trim(_scroller.top().line); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using Run = EditSession::Run;
    NoteEditor(EditSession* session, QWidget* parent);
    // Carry out a key's command (editor/editor_key_map); false when it is
    // none of theirs.
    bool _move(EditorKey key);
    bool _edit_command(EditorCommand command, Run run);
    // Replaces [from, to) by `text` through the session as part of `run`.
    void _edit(qsizetype from, qsizetype to, const QString& text, Run run);
    void _set_caret(qsizetype anchor, qsizetype position, bool keep_goal = false);
    // EditListener: the view follows its session.
    void text_changed(const TextBuffer::Change& change, Caret before) override;
    void caret_set(Caret before) override;
    void edit_finished() override;
    void content_replaced() override;
    // Where a caret at `offset` is drawn; `caret` for the session's own.
    QRect _caret_rect(qsizetype offset, bool caret) const;
    QTextLayout* _layout(Paragraph p) const;
    // Repaints paragraph `p`, at `y` in the view, from the rows a change at
    // `changed_at` may have moved.
    void _update_rows_from(Paragraph p, qreal y, qsizetype changed_at);
    void _relayout();
    void _restart_blink();

    std::unique_ptr<EditSession> _own_session;  // when none was given
    EditSession& _session;
    const TextBuffer& _buffer;  // the session's
    // Mutable: layouts are a cache that drawing and hit tests fill.
    mutable ParagraphLayouts _layouts;
    CaretMotion _motion;
    bool _keep_goal = false;  // the caret being set keeps the column of up and down moves
    EditorScroller _scroller;
    EditorComposition _composition;
    EditorPointer _pointer;
    EditorSpelling _spelling;

    bool _changed = false;  // the text changed since on_edited was last called
    // What the edits since the last repaint touched: the first place, and
    // whether lines came or went or a paragraph changed its height (then
    // everything below moves).
    std::optional<qsizetype> _changed_at;
    bool _changed_below = false;
    std::optional<qreal> _changed_height;  // of the first changed paragraph before the change

    bool _caret_on = true;
    QBasicTimer _blink;
    qreal _tab_stop = 40;
    qreal _laid_width = -1;
};

}  // namespace voskel
