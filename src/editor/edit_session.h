#pragma once
// One text being edited: owns its buffer, its undo history, its caret and
// where the current undo step ends. It is the one way the text changes, and
// it tells its listeners of each change; views show it, none owns it.

#include "editor/edit_history.h"
#include "editor/edit_listener.h"
#include "editor/text_buffer.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace voskel {

struct Replacement;

class EditSession {
public:
    // What a change is part of: edits of the same run (keys typed one after
    // another, deletions one after another, the two halves of a move) join
    // one undo step; `none` is a step of its own.
    enum class Run { none, typing, deleting, moving };

    EditSession();
    explicit EditSession(const QString& text);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;
    ~EditSession();

    // Listeners are told in the order they were added; a listener removes
    // itself before it goes.
    void add_listener(EditListener* listener);
    void remove_listener(EditListener* listener);

    // Replaces the whole text without recording undo steps; the history is
    // cleared and the caret goes to the start.
    void set_content(const QString& text);
    // The whole text exactly as given and typed.
    QString content() const { return _buffer.to_string(); }
    const TextBuffer& buffer() const { return _buffer; }
    // Code points and words of the text just set, when the caller counted
    // them already.
    void set_counts(qint64 chars, qint64 words) { _buffer.set_counts(chars, words); }
    qint64 char_count() const { return _buffer.code_points(); }
    qint64 word_count() const { return _buffer.words(); }

    // The selection: the anchor stays, the position is where the caret is.
    qsizetype anchor() const { return _caret.anchor; }
    qsizetype position() const { return _caret.position; }
    Caret caret() const { return _caret; }
    qsizetype selection_start() const { return std::min(_caret.anchor, _caret.position); }
    qsizetype selection_end() const { return std::max(_caret.anchor, _caret.position); }
    bool has_selection() const { return _caret.anchor != _caret.position; }
    // Moves the caret and anchor, each clamped to the text.
    void set_caret(qsizetype anchor, qsizetype position);
    // The caret's line (from 1) and column (from 0, in code points). Lines
    // end at line feeds only.
    int cursor_line() const;
    int cursor_column() const;
    // The offset of a line (from 1) and column, each moved back to the end
    // of its line or of the text when past it.
    qsizetype position_at(int line, int column) const;

    // Replaces [from, to) by `text` as part of `run`: joined with the step
    // before when that was the same run. The caret goes after the new text.
    void edit(qsizetype from, qsizetype to, const QString& text, Run run);
    // Inserts at the caret, over the selection, as one undo step.
    void insert_text(const QString& text);
    // Replaces [from, to) by `text` as one undo step of its own; the caret
    // and anchor follow the change (a place inside the replaced characters
    // goes to the end of the new ones), or go to `after` when given.
    void replace_range(qsizetype from, qsizetype to, const QString& text, std::optional<Caret> after = {});
    // Replaces every match of a replace-all of this text by the new text it
    // carries, as one undo step that holds only the matches; the caret goes
    // to `after`.
    void replace_matches(const Replacement& replacement, Caret after);
    // Undoes the last undo step and forgets it: nothing of it can be redone.
    // False when there was none.
    bool take_back();
    // The next change starts an undo step of its own. Edits outside a run
    // call it by themselves; a command that edits through several calls
    // calls it first.
    void end_undo_step();

    bool can_undo() const { return _history.can_undo(); }
    bool can_redo() const { return _history.can_redo(); }
    // Steps back or forward one undo step, the caret going where it was
    // around it; false when there was none.
    bool undo();
    bool redo();

private:
    void _on_change(const TextBuffer::Change& change);
    bool _step_history(bool back);
    void _finished();

    TextBuffer _buffer;
    EditHistory _history;
    Caret _caret;
    Run _run = Run::none;
    std::vector<EditListener*> _listeners;
    // The column of a place, kept so that the status bar's question after
    // each key in a long line costs the units since the last answer.
    struct ColumnMemo {
        qsizetype line_start = -1;
        qsizetype offset = 0;
        qsizetype column = 0;
    };
    mutable ColumnMemo _column_memo;
};

}  // namespace voskel
