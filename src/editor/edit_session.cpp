/*
 * Sends each edit through the history into the buffer, whose change callback comes back to
 * `_on_change`, where the caret follows and listeners hear of the change. After that the caret is
 * placed and the end of the edit is told, so listeners get text_changed, caret_set and
 * edit_finished in that order. Edits share an undo step only when `_run` matches and the history's
 * group is still open; end_undo_step resets both.
 */
#include "editor/edit_session.h"

#include "editor/find.h"

#include <QChar>

#include <algorithm>

namespace voskel {

EditSession::EditSession()
{
    // The callback holds `this`, which is one reason a session cannot be copied.
    _buffer.on_change = [this](const TextBuffer::Change& change) { _on_change(change); };
}

EditSession::EditSession(const QString& text) : EditSession()
{
    _buffer.reset(text);
}

EditSession::~EditSession()
{
    _buffer.on_change = nullptr;
}

void EditSession::add_listener(EditListener* listener)
{
    if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void EditSession::remove_listener(EditListener* listener)
{
    std::erase(_listeners, listener);
}

void EditSession::set_content(const QString& text)
{
    _buffer.reset(text);
    _history.clear();
    _column_memo = {};
    _caret = {};
    _run = Run::none;
    // A copy: a listener may leave while it is told.
    for (EditListener* l : std::vector(_listeners))
        l->content_replaced();
}

void EditSession::_on_change(const TextBuffer::Change& change)
{
    // A change before the remembered place may alter its column or its line's start, and -1
    // matches no line. A change at or after that place leaves the count right.
    if (change.at < _column_memo.offset)
        _column_memo.line_start = -1;
    // Places after the change move with it; a place inside the replaced
    // characters goes to the end of the new ones.
    auto follow = [&change](qsizetype& at) {
        // A place right at an insertion moves behind it: 3 units put in at 5 take a caret at 5 to
        // 8. With 4 units at 5 replaced by 2, 7 stays 7 as the end of the new text, and 12 becomes
        // 10.
        if (at < change.at)
            return;
        if (at >= change.at + change.removed)
            at += change.added - change.removed;
        else
            at = change.at + change.added;
    };
    const Caret before = _caret;
    follow(_caret.anchor);
    follow(_caret.position);
    for (EditListener* l : std::vector(_listeners))
        l->text_changed(change, before);
}

void EditSession::set_caret(qsizetype anchor, qsizetype position)
{
    // Moving the caret does not end the run; a caller that wants the next key to be a step of its
    // own calls end_undo_step.
    const Caret before = _caret;
    _caret.anchor = std::clamp<qsizetype>(anchor, 0, _buffer.size());
    _caret.position = std::clamp<qsizetype>(position, 0, _buffer.size());
    for (EditListener* l : std::vector(_listeners))
        l->caret_set(before);
}

void EditSession::_finished()
{
    for (EditListener* l : std::vector(_listeners))
        l->edit_finished();
}

void EditSession::edit(qsizetype from, qsizetype to, const QString& text, Run run)
{
    from = std::clamp<qsizetype>(from, 0, _buffer.size());
    to = std::clamp<qsizetype>(to, from, _buffer.size());
    const bool join = run != Run::none && run == _run;
    const qsizetype end = from + text.size();
    // `_caret` is passed by value, so the history gets the place before the edit even though
    // `_on_change` moves the caret during this call.
    _history.apply(_buffer, from, to, text, join, _caret, Caret {end, end});
    // Set before listeners hear of the caret, so that one calling end_undo_step from there is not
    // overruled.
    _run = run;
    set_caret(end, end);
    _finished();
}

void EditSession::insert_text(const QString& text)
{
    end_undo_step();
    edit(selection_start(), selection_end(), text, Run::none);
    end_undo_step();
}

void EditSession::replace_range(qsizetype from, qsizetype to, const QString& text, std::optional<Caret> after)
{
    end_undo_step();
    // Clamped here as well as in the history, because `follow` works with these bounds.
    from = std::clamp<qsizetype>(from, 0, _buffer.size());
    to = std::clamp<qsizetype>(to, from, _buffer.size());
    // The caret follows the change as _on_change moves it.
    auto follow = [&](qsizetype at) {
        // With [4, 6) replaced by 5 units, a place at 10 goes to 13 and one at 5 goes to 9. This
        // has to agree with `_on_change`, or redo would put the caret elsewhere than the edit did.
        if (at < from)
            return at;
        return at >= to ? at + text.size() - (to - from) : from + text.size();
    };
    _history.apply(_buffer, from, to, text, false, _caret,
                   after.value_or(Caret {follow(_caret.anchor), follow(_caret.position)}));
    // The history leaves a group open after an edit, so it is closed here.
    _history.close_group();
    // Without `after` the caret has already followed the change, and listeners get no caret_set.
    if (after)
        set_caret(after->anchor, after->position);
    _finished();
}

void EditSession::replace_matches(const Replacement& replacement, Caret after)
{
    if (replacement.count() == 0)
        return;
    end_undo_step();
    _history.apply_matches(_buffer, replacement, _caret, after);
    // The text is replaced as a whole, so following the change cannot keep the caret's place;
    // `after` counts in the new text.
    set_caret(after.anchor, after.position);
    _finished();
}

bool EditSession::take_back()
{
    if (!_history.can_undo())
        return false;
    end_undo_step();
    const Caret caret = _history.take_back(_buffer);
    set_caret(caret.anchor, caret.position);
    _finished();
    return true;
}

void EditSession::end_undo_step()
{
    _run = Run::none;
    _history.close_group();
}

bool EditSession::undo()
{
    return _step_history(true);
}

bool EditSession::redo()
{
    return _step_history(false);
}

bool EditSession::_step_history(bool back)
{
    if (back ? !_history.can_undo() : !_history.can_redo())
        return false;
    // Typing after an undo or redo must not join a step made before it.
    end_undo_step();
    const Caret caret = back ? _history.undo(_buffer) : _history.redo(_buffer);
    set_caret(caret.anchor, caret.position);
    _finished();
    return true;
}

int EditSession::cursor_line() const
{
    return int(_buffer.line_of(_caret.position) + 1);
}

int EditSession::cursor_column() const
{
    const qsizetype position = _caret.position;
    const qsizetype start = _buffer.line_start(_buffer.line_of(position));
    // Code points in [from, to), a pair cut at `from` counted once.
    auto count = [this](qsizetype from, qsizetype to) {
        qsizetype n = 0;
        // Starts from the unit before the range, and `before` lives on across the visited parts,
        // so a pair split at either border counts once, with its high half.
        QChar before = from > 0 ? QChar(_buffer.at(from - 1)) : QChar();
        _buffer.visit(from, to, [&](QStringView part) {
            for (const QChar c : part) {
                if (!(c.isLowSurrogate() && before.isHighSurrogate()))
                    ++n;
                before = c;
            }
            return true;
        });
        return n;
    };
    ColumnMemo& memo = _column_memo;
    // Counts on from the last answer only when that is nearer than the line's start. With the line
    // at 1000 and the last answer at 5000, a caret at 5010 costs 10 units instead of 4010; going
    // back subtracts the same way.
    if (memo.line_start == start && memo.offset <= position && position - memo.offset < position - start)
        memo.column += count(memo.offset, position);
    else if (memo.line_start == start && memo.offset > position && memo.offset - position < position - start)
        memo.column -= count(position, memo.offset);
    else
        memo.column = count(start, position);
    memo.line_start = start;
    memo.offset = position;
    return int(memo.column);
}

qsizetype EditSession::position_at(int line, int column) const
{
    if (line > _buffer.line_count())
        return _buffer.size();
    const qsizetype l = std::max(line, 1) - 1;
    qsizetype at = _buffer.line_start(l);
    const qsizetype end = _buffer.line_end(l);
    // Steps by code points, as cursor_column counts them. In a line of "a", a surrogate pair and
    // "b", column 2 is 3 units in. A lone surrogate is one step, and a column of 0 or less stays
    // at the line's start.
    for (int c = 0; c < column && at < end; ++c)
        at +=
            at + 1 < end && QChar::isHighSurrogate(_buffer.at(at)) && QChar::isLowSurrogate(_buffer.at(at + 1)) ? 2 : 1;
    return at;
}

}  // namespace voskel
