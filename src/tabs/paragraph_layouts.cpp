/*
 * Lays out the text of a buffer on demand, one QTextLayout per paragraph, where a paragraph is a
 * line or, for a line longer than PIECE units, one of the pieces it is cut into. _long holds the
 * piece count of such lines alone, and stepping, counting and offset lookups are all worked out
 * from it and the buffer. _cache holds the finished layouts by line number. Both maps go stale
 * when the buffer changes, so on_change has to run after each edit, with the new text already in
 * the buffer, before other calls.
 */
#include "tabs/paragraph_layouts.h"

#include "core/text.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace voskel {
namespace {

// A piece ends after white space when there is some this close to its end,
// so that under word wrap the piece's end looks like any other wrap.
constexpr qsizetype PIECE_SLACK = 256;
// Layouts kept before those far from the view are dropped.
constexpr size_t KEPT_LINES = 1500;

}  // namespace

ParagraphLayouts::ParagraphLayouts(const TextBuffer& buffer) : _buffer(buffer)
{
    reset();
}

// Layouts carry the font, tab stop, wrap mode and width they were made with, so all are dropped
// here. _long stays, since the cuts depend on the text alone.
void ParagraphLayouts::set_format(const QFont& font, qreal tab_stop, bool wrap, qreal width)
{
    _font = font;
    _tab_stop = tab_stop;
    _wrap = wrap;
    _width = std::max<qreal>(width, 1);
    _row_height = QFontMetricsF(font).lineSpacing();
    _cache.clear();
    _widest = 0;
}

void ParagraphLayouts::reset()
{
    _cache.clear();
    _long.clear();
    _widest = 0;
    _preedit_paragraph.reset();
    // A text of short lines has no entry.
    for (const auto& [line, length] : _buffer.long_lines(PIECE))
        _long.emplace_hint(_long.end(), line, (length + PIECE - 1) / PIECE);
}

// Rounds up: a line of 2 * PIECE + 1 units gets 3 pieces. One of exactly PIECE units is not long
// and loses its entry.
void ParagraphLayouts::_check_long(qsizetype line)
{
    const qsizetype length = _buffer.line_end(line) - _buffer.line_start(line);
    if (length > PIECE)
        _long[line] = (length + PIECE - 1) / PIECE;
    else
        _long.erase(line);
}

void ParagraphLayouts::on_change(const TextBuffer::Change& change)
{
    const qsizetype first = _buffer.line_of(change.at);
    const qsizetype shift = change.added_lines - change.removed_lines;
    auto renumber = [&](auto& map) {
        // Lines that held the change go; the ones after it move.
        map.erase(map.lower_bound(first), map.upper_bound(first + change.removed_lines));
        if (shift == 0)
            return;
        // Map keys cannot be changed in place, and a shifted entry could meet one not moved yet,
        // so the whole tail is taken out before it is put back.
        auto it = map.upper_bound(first + change.removed_lines);
        std::vector<std::pair<qsizetype, typename std::decay_t<decltype(map)>::mapped_type>> moved;
        for (auto at = it; at != map.end(); ++at)
            moved.emplace_back(at->first + shift, std::move(at->second));
        map.erase(it, map.end());
        for (auto& [line, value] : moved)
            map.emplace(line, std::move(value));
    };
    renumber(_long);
    renumber(_cache);
    for (qsizetype line = first; line <= first + change.added_lines; ++line)
        _check_long(line);
}

qsizetype ParagraphLayouts::piece_count(qsizetype line) const
{
    const auto it = _long.find(line);
    return it == _long.end() ? 1 : it->second;
}

// Gives the start of piece k, or the line's end when k is the piece count, so range() can ask for
// k and k + 1 and neighbouring pieces meet without gap or overlap.
qsizetype ParagraphLayouts::_boundary(qsizetype line_start, qsizetype length, qsizetype k) const
{
    if (k <= 0)
        return line_start;
    const qsizetype pieces = (length + PIECE - 1) / PIECE;
    if (k >= pieces)
        return line_start + length;
    // Decided from the units near the cut alone, so a piece's start never
    // depends on the pieces before it.
    const qsizetype cut = line_start + k * PIECE;
    // The nearest white space before the cut stays with the earlier piece. A boundary can
    // therefore lie before k * PIECE, never after it.
    for (qsizetype i = cut; i > cut - PIECE_SLACK; --i)
        if (is_white(_buffer.at(i - 1)))
            return i;
    // Without white space near, the cut moves back so that it splits neither a surrogate pair nor
    // a letter from its combining marks. The limit of 32 bounds a long run of marks; the last line
    // still keeps a pair whole if the limit was reached.
    qsizetype at = cut;
    for (int back = 0; back < 32 && (QChar::isLowSurrogate(_buffer.at(at)) || QChar(_buffer.at(at)).isMark()); ++back)
        --at;
    return QChar::isLowSurrogate(_buffer.at(at)) ? at - 1 : at;
}

std::pair<qsizetype, qsizetype> ParagraphLayouts::range(Paragraph p) const
{
    const qsizetype start = _buffer.line_start(p.line);
    const qsizetype end = _buffer.line_end(p.line);
    if (piece_count(p.line) == 1)
        return {start, end};
    return {_boundary(start, end - start, p.piece), _boundary(start, end - start, p.piece + 1)};
}

// An offset on a boundary belongs to the piece that starts there.
Paragraph ParagraphLayouts::paragraph_of(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, _buffer.size());
    Paragraph p {_buffer.line_of(offset), 0};
    const qsizetype pieces = piece_count(p.line);
    if (pieces == 1)
        return p;
    const qsizetype start = _buffer.line_start(p.line);
    // The division is a first guess. If piece 1 starts at PIECE - 10, offset PIECE - 5 gives 0 and
    // the loop below moves it on to 1. The minimum is for the end of a line of exactly 2 * PIECE
    // units, which would give 2.
    p.piece = std::min((offset - start) / PIECE, pieces - 1);
    while (p.piece > 0 && offset < range(p).first)
        --p.piece;
    while (p.piece + 1 < pieces && offset >= range({p.line, p.piece + 1}).first)
        ++p.piece;
    return p;
}

// Returns false at the last paragraph and leaves p as it was; previous() does the same at the
// first.
bool ParagraphLayouts::next(Paragraph& p) const
{
    if (p.piece + 1 < piece_count(p.line)) {
        ++p.piece;
        return true;
    }
    if (p.line + 1 >= _buffer.line_count())
        return false;
    p = {p.line + 1, 0};
    return true;
}

bool ParagraphLayouts::previous(Paragraph& p) const
{
    if (p.piece > 0) {
        --p.piece;
        return true;
    }
    if (p.line == 0)
        return false;
    p.line -= 1;
    p.piece = piece_count(p.line) - 1;
    return true;
}

Paragraph ParagraphLayouts::last() const
{
    const qsizetype line = _buffer.line_count() - 1;
    return {line, piece_count(line) - 1};
}

qsizetype ParagraphLayouts::index_of(Paragraph p) const
{
    qsizetype index = p.line + p.piece;
    for (auto it = _long.begin(); it != _long.end() && it->first < p.line; ++it)
        index += it->second - 1;
    return index;
}

Paragraph ParagraphLayouts::at_index(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, total() - 1);
    qsizetype extra = 0;  // pieces beyond the first of the long lines passed
    for (const auto& [line, pieces] : _long) {
        if (line + extra > index)
            break;
        if (index < line + extra + pieces)
            return {line, index - line - extra};
        extra += pieces - 1;
    }
    return {index - extra, 0};
}

qsizetype ParagraphLayouts::total() const
{
    qsizetype total = _buffer.line_count();
    for (const auto& entry : _long)
        total += entry.second - 1;
    return total;
}

// The cache owns the result. The pointer holds only until set_format, reset, on_change,
// set_preedit or trim drops that layout.
QTextLayout* ParagraphLayouts::layout(Paragraph p)
{
    LineLayouts& line = _cache[p.line];
    const qsizetype pieces = piece_count(p.line);
    if (qsizetype(line.pieces.size()) != pieces)
        line.pieces.resize(size_t(pieces));
    std::unique_ptr<QTextLayout>& slot = line.pieces[size_t(p.piece)];
    if (slot)
        return slot.get();
    const auto [start, end] = range(p);
    slot = std::make_unique<QTextLayout>(_buffer.text(start, end), _font);
    QTextOption option;
    // A paragraph whose first strong character is right-to-left reads from
    // the right edge, as in any editor.
    const bool rtl = slot->text().isRightToLeft();
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rtl && _wrap ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(_tab_stop);
    slot->setTextOption(option);
    slot->setCacheEnabled(true);
    // Has to come before beginLayout, so that the rows are broken with the preedit text in them.
    if (_preedit_paragraph == p)
        slot->setPreeditArea(_preedit_at, _preedit);
    slot->beginLayout();
    qreal y = 0;
    for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
        if (_wrap)
            row.setLineWidth(_width);
        row.setPosition(QPointF(0, y));
        y += std::max(row.height(), _row_height);
        // Grows as paragraphs are laid out, so it covers those seen since set_format or reset, not
        // the whole text.
        _widest = std::max(_widest, row.naturalTextWidth());
    }
    slot->endLayout();
    if (slot->lineCount() == 0) {
        // An empty paragraph still takes a row.
        slot->beginLayout();
        slot->createLine().setPosition(QPointF(0, 0));
        slot->endLayout();
    }
    return slot.get();
}

// Makes no layout: nullopt means that the paragraph is not laid out at present.
std::optional<qreal> ParagraphLayouts::cached_height(Paragraph p) const
{
    const auto it = _cache.find(p.line);
    if (it == _cache.end() || size_t(p.piece) >= it->second.pieces.size() || !it->second.pieces[size_t(p.piece)])
        return std::nullopt;
    return it->second.pieces[size_t(p.piece)]->boundingRect().height();
}

// Preedit text enters a layout only when it is made, so both the paragraph that had it and the one
// that gets it are dropped. Empty text ends the preedit.
void ParagraphLayouts::set_preedit(std::optional<Paragraph> p, int at, const QString& text)
{
    auto drop = [this](const std::optional<Paragraph>& q) {
        if (!q)
            return;
        if (auto it = _cache.find(q->line); it != _cache.end() && size_t(q->piece) < it->second.pieces.size())
            it->second.pieces[size_t(q->piece)].reset();
    };
    drop(_preedit_paragraph);
    _preedit_paragraph = text.isEmpty() ? std::nullopt : p;
    _preedit_at = at;
    _preedit = text;
    drop(_preedit_paragraph);
}

void ParagraphLayouts::trim(qsizetype near_line)
{
    if (_cache.size() <= KEPT_LINES)
        return;
    const qsizetype keep = qsizetype(KEPT_LINES / 4);
    _cache.erase(_cache.begin(), _cache.lower_bound(near_line - keep));
    _cache.erase(_cache.upper_bound(near_line + keep), _cache.end());
}

}  // namespace voskel
