/*
 * Moves a selection through a buffer it only points to, and reads it back as text or as a line and
 * an offset in it. A move works out its target from the position, then hands it to set_position,
 * which clamps it and decides whether the anchor follows. With no buffer, moves return false and
 * the readers give zero or an empty string.
 */
#include "editor/text_cursor.h"

namespace voskel {

QString TextCursor::selected_text() const
{
    return _buffer ? _buffer->text(selection_start(), selection_end()) : QString();
}

void TextCursor::set_position(qsizetype position, QTextCursor::MoveMode mode)
{
    _position = std::clamp<qsizetype>(position, 0, _buffer ? _buffer->size() : 0);
    if (mode == QTextCursor::MoveAnchor)
        _anchor = _position;
}

bool TextCursor::move_position(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode, int n)
{
    if (!_buffer)
        return false;
    const TextBuffer& b = *_buffer;
    qsizetype to = _position;
    switch (op) {
    case QTextCursor::Start: to = 0; break;
    case QTextCursor::End: to = b.size(); break;
    case QTextCursor::StartOfLine:
    case QTextCursor::StartOfBlock: to = b.line_start(b.line_of(to)); break;
    case QTextCursor::EndOfLine:
    case QTextCursor::EndOfBlock: to = b.line_end(b.line_of(to)); break;
    case QTextCursor::Left:
    case QTextCursor::PreviousCharacter:
        // With a surrogate pair at 5 and 6, one step takes 7 to 5; an unpaired half counts as one.
        for (int i = 0; i < n && to > 0; ++i)
            to -= to >= 2 && QChar::isLowSurrogate(b.at(to - 1)) && QChar::isHighSurrogate(b.at(to - 2)) ? 2 : 1;
        break;
    case QTextCursor::Right:
    case QTextCursor::NextCharacter:
        for (int i = 0; i < n && to < b.size(); ++i)
            to += to + 1 < b.size() && QChar::isHighSurrogate(b.at(to)) && QChar::isLowSurrogate(b.at(to + 1)) ? 2 : 1;
        break;
    // Returns before set_position, so a refused move leaves the selection intact.
    default: return false;
    }
    set_position(to, mode);
    return true;
}

qsizetype TextCursor::block_number() const
{
    return _buffer ? _buffer->line_of(_position) : 0;
}

qsizetype TextCursor::position_in_block() const
{
    return _buffer ? _position - _buffer->line_start(_buffer->line_of(_position)) : 0;
}

}  // namespace voskel
