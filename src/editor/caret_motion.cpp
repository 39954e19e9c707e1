#include "editor/caret_motion.h"

#include "core/text.h"
#include "editor/words.h"

#include <tuple>
#include <utility>

namespace voskel {

CaretMotion::CaretMotion(const TextBuffer& text, ParagraphLayouts& layouts) : _text(text), _layouts(layouts)
{}

qsizetype CaretMotion::next_place(qsizetype offset, QTextLayout::CursorMode mode) const
{
    const Paragraph p = _layouts.paragraph_of(offset);
    const auto [start, end] = _layouts.range(p);
    if (offset >= end) {
        if (offset >= _text.size())
            return offset;
        return offset + 1;  // over the line feed
    }
    const int next = _layouts.layout(p)->nextCursorPosition(int(offset - start), mode);
    return start + next;
}

qsizetype CaretMotion::previous_place(qsizetype offset, QTextLayout::CursorMode mode) const
{
    Paragraph p = _layouts.paragraph_of(offset);
    auto [start, end] = _layouts.range(p);
    if (offset <= start) {
        if (offset == 0)
            return 0;
        if (_text.at(offset - 1) == u'\n')
            return offset - 1;
        _layouts.previous(p);
        std::tie(start, end) = _layouts.range(p);
    }
    return start + _layouts.layout(p)->previousCursorPosition(int(offset - start), mode);
}

qsizetype CaretMotion::vertical(qsizetype offset, int rows, bool stop_at_first_row)
{
    Paragraph p = _layouts.paragraph_of(offset);
    QTextLayout* layout = _layouts.layout(p);
    int at = int(offset - _layouts.range(p).first);
    QTextLine row = row_of(layout, at, true);
    if (!_goal_x)
        _goal_x = _layouts.x_of(p) + row.cursorToX(at);
    int index = row.lineNumber();
    if (!_layouts.wraps()) {
        // A line not wrapped is one row, whatever piece the caret is in.
        p = _layouts.row_paragraph(p);
        layout = _layouts.layout(p);
        index = 0;
    }
    while (rows != 0) {
        if (rows > 0) {
            if (index + 1 < layout->lineCount()) {
                ++index;
            } else if (_layouts.below(p)) {
                layout = _layouts.layout(p);
                index = 0;
            } else {
                return _text.size();
            }
            --rows;
        } else {
            if (index > 0) {
                --index;
            } else if (_layouts.above(p)) {
                layout = _layouts.layout(p);
                index = layout->lineCount() - 1;
            } else if (stop_at_first_row) {
                break;
            } else {
                return 0;
            }
            ++rows;
        }
    }
    if (!_layouts.wraps()) {
        const auto [piece, x] = _layouts.piece_at_x(p.line, *_goal_x);
        return _layouts.range(piece).first + _layouts.layout(piece)->lineAt(0).xToCursor(x);
    }
    return _layouts.range(p).first + layout->lineAt(index).xToCursor(*_goal_x);
}

qsizetype CaretMotion::row_edge(qsizetype offset, bool end) const
{
    const Paragraph p = _layouts.paragraph_of(offset);
    QTextLayout* layout = _layouts.layout(p);
    const auto [start, stop] = _layouts.range(p);
    const QTextLine row = row_of(layout, int(offset - start), true);
    if (!row.isValid())
        return offset;
    if (!end)
        return start + row.textStart();
    qsizetype at = start + row.textStart() + row.textLength();
    // A row wrapped at a space ends before that space; one wrapped inside a
    // run without spaces (digits, CJK) ends at its last character, after
    // which the caret is drawn at the start of the next row.
    if (at < stop && at > start + row.textStart() && is_white_unit(_text.at(at - 1)))
        at = previous_place(at, QTextLayout::SkipCharacters);
    return at;
}

QTextLine CaretMotion::row_of(QTextLayout* layout, int at, bool caret) const
{
    // The place between two rows of a wrapped paragraph is on the lower
    // one, unless End just put the caret at the end of the upper one.
    if (caret && _end_of_row && at > 0) {
        const QTextLine above = layout->lineForTextPosition(at - 1);
        if (above.isValid() && above.textStart() + above.textLength() == at)
            return above;
    }
    return layout->lineForTextPosition(at);
}

bool CaretMotion::right_to_left(qsizetype offset) const
{
    return _layouts.layout(_layouts.paragraph_of(offset))->textOption().textDirection() == Qt::RightToLeft;
}

qsizetype CaretMotion::visual(qsizetype offset, bool right) const
{
    // Left and Right go the way the characters are shown; at a row's edge
    // they go on to the next or previous line as the paragraph reads.
    const Paragraph p = _layouts.paragraph_of(offset);
    const qsizetype start = _layouts.range(p).first;
    QTextLayout* layout = _layouts.layout(p);
    const int at = int(offset - start);
    const int to = right ? layout->rightCursorPosition(at) : layout->leftCursorPosition(at);
    if (to != at)
        return start + to;
    const bool forward = right != (layout->textOption().textDirection() == Qt::RightToLeft);
    return forward ? next_place(offset, QTextLayout::SkipCharacters)
                   : previous_place(offset, QTextLayout::SkipCharacters);
}

qsizetype CaretMotion::word(qsizetype offset, bool right) const
{
    const bool forward = right != right_to_left(offset);
    return forward ? next_word(_text, offset) : previous_word(_text, offset);
}

}  // namespace voskel
