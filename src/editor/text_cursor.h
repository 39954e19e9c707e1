#pragma once
// A selection in an editor's text: an anchor and a position, in UTF-16
// offsets of the text. A value, like QTextCursor, and moved with the same
// vocabulary for the moves that need no layout; an editor applies it with
// set_text_cursor.

#include "editor/text_buffer.h"

#include <QTextCursor>

#include <algorithm>

namespace voskel {

class TextCursor {
public:
    TextCursor() = default;
    explicit TextCursor(const TextBuffer* buffer, qsizetype position = 0)
        : _buffer(buffer), _anchor(position), _position(position)
    {}

    qsizetype position() const { return _position; }
    qsizetype anchor() const { return _anchor; }
    qsizetype selection_start() const { return std::min(_anchor, _position); }
    qsizetype selection_end() const { return std::max(_anchor, _position); }
    bool has_selection() const { return _anchor != _position; }
    void clear_selection() { _anchor = _position; }
    QString selected_text() const;

    void set_position(qsizetype position, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // Start, End, StartOfLine/StartOfBlock, EndOfLine/EndOfBlock,
    // Left/PreviousCharacter and Right/NextCharacter (a code point at a
    // time); false for any other move, which needs the editor's layout.
    bool move_position(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor, int n = 1);

    // The line (from 0) and the units from its start.
    qsizetype block_number() const;
    qsizetype position_in_block() const;

private:
    const TextBuffer* _buffer = nullptr;
    qsizetype _anchor = 0;
    qsizetype _position = 0;
};

}  // namespace voskel
