/*
 * Keeps one QTextLayout per paragraph of a TextBuffer, built on first request, and a row count for
 * the whole text that mixes real counts with estimates. Rows are summed per block of lines, with
 * prefix sums refreshed on demand from the first block that changed. Making or dropping a layout
 * marks its block stale, so the next row query recounts it. on_change() has to run once after each
 * change of the buffer, because the maps and blocks are renumbered against the new text; replacing
 * the whole text calls for reset() instead.
 */
#include "editor/paragraph_layouts.h"

#include "core/text.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace voskel {
namespace {

// A piece ends after white space when there is some this close to its end,
// so that under word wrap the piece's end looks like any other wrap.
constexpr qsizetype PIECE_SLACK = 256;
// Layouts kept before those far from the view are dropped.
constexpr size_t KEPT_LINES = 1500;
// Lines a block of row counts holds, and most it holds before it is split.
constexpr qsizetype BLOCK_LINES = 128;
constexpr qsizetype MOST_BLOCK_LINES = 2 * BLOCK_LINES;

}  // namespace

ParagraphLayouts::ParagraphLayouts(const TextBuffer& buffer) : _buffer(buffer)
{
    reset();
}

void ParagraphLayouts::set_format(const QFont& font, qreal tab_stop, bool wrap, qreal width)
{
    _font = font;
    _tab_stop = tab_stop;
    _wrap = wrap;
    _width = std::max<qreal>(width, 1);
    const QFontMetricsF metrics(font);
    _row_height = metrics.lineSpacing();
    _chars_per_row = std::max<qsizetype>(1, qsizetype(_width / std::max<qreal>(metrics.averageCharWidth(), 1)));
    _cache.clear();
    _widest = 0;
    for (Block& block : _blocks)
        block.stale = true;
    _rows_valid = 1;
}

void ParagraphLayouts::reset()
{
    _cache.clear();
    _long.clear();
    _widest = 0;
    _preedit_paragraph.reset();
    // A text of short lines has no entry.
    for (const auto& [line, length] : _buffer.long_lines(LONG_LINE))
        _long.emplace_hint(_long.end(), line, (length + PIECE - 1) / PIECE);
    _rebuild_blocks();
}

// Cuts the lines into blocks of 128, the last one taking the rest: 300 lines give 128, 128 and 44.
// The prefix arrays have one entry more than there are blocks, the last being the total.
void ParagraphLayouts::_rebuild_blocks()
{
    _blocks.clear();
    for (qsizetype left = _buffer.line_count(); left > 0; left -= BLOCK_LINES)
        _blocks.push_back({std::min(left, BLOCK_LINES), 0, true});
    _lines_before.assign(_blocks.size() + 1, 0);
    _rows_before.assign(_blocks.size() + 1, 0);
    _lines_valid = _rows_valid = 1;
}

// Sets or clears the line's entry in _long, so that a line has one exactly when it is over
// LONG_LINE. The piece count is rounded up: 16385 units make 9 pieces.
void ParagraphLayouts::_check_long(qsizetype line)
{
    const qsizetype length = _buffer.line_end(line) - _buffer.line_start(line);
    if (length > LONG_LINE)
        _long[line] = (length + PIECE - 1) / PIECE;
    else
        _long.erase(line);
}

// Expects the buffer to hold the new text already. The text before change.at is untouched, so the
// first changed line has the same number before and after, while the map keys and the blocks still
// count lines the old way until they are shifted here.
void ParagraphLayouts::on_change(const TextBuffer::Change& change)
{
    const qsizetype first = _buffer.line_of(change.at);
    const qsizetype shift = change.added_lines - change.removed_lines;
    auto renumber = [&](auto& map) {
        // Lines that held the change go; the ones after it move.
        map.erase(map.lower_bound(first), map.upper_bound(first + change.removed_lines));
        if (shift == 0)
            return;
        // The entries to shift are all taken out before they go back under new numbers; moving
        // them one at a time could meet a key still held by a line not yet moved.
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

    // The block holding the first changed line takes in the blocks the
    // removed lines reached into, then holds the new lines.
    qsizetype block_first = 0;
    const size_t b = _block_of(first, block_first);
    size_t merged = b + 1;
    qsizetype lines = _blocks[b].lines;
    while (first + change.removed_lines >= block_first + lines && merged < _blocks.size())
        lines += _blocks[merged++].lines;
    _blocks.erase(_blocks.begin() + qsizetype(b) + 1, _blocks.begin() + qsizetype(merged));
    lines += shift;
    if (lines > MOST_BLOCK_LINES) {
        std::vector<Block> split;
        for (qsizetype left = lines; left > 0; left -= BLOCK_LINES)
            split.push_back({std::min(left, BLOCK_LINES), 0, true});
        _blocks.erase(_blocks.begin() + qsizetype(b));
        _blocks.insert(_blocks.begin() + qsizetype(b), split.begin(), split.end());
    } else {
        _blocks[b] = {lines, 0, true};
    }
    _lines_before.resize(_blocks.size() + 1);
    _rows_before.resize(_blocks.size() + 1);
    _lines_valid = std::min(_lines_valid, b + 1);
    _rows_valid = std::min(_rows_valid, b + 1);
}

qsizetype ParagraphLayouts::_estimate(qsizetype length) const
{
    return _wrap ? std::max<qsizetype>(1, (length + _chars_per_row - 1) / _chars_per_row) : 1;
}

qsizetype ParagraphLayouts::_line_rows(qsizetype line, qsizetype length, const LineLayouts* laid_out) const
{
    if (length <= LONG_LINE) {
        if (laid_out && !laid_out->pieces.empty() && laid_out->pieces[0])
            return laid_out->pieces[0]->lineCount();
        return _estimate(length);
    }
    // A long line is estimated whole, and corrected by its pieces laid out.
    const qsizetype pieces = (length + PIECE - 1) / PIECE;
    // For 20480 units at 80 a row this gives 256 rows over 10 pieces. A piece of 2048 units was
    // estimated at 26 rows; if its layout has 30, the total rises to 260.
    qsizetype rows = _wrap ? std::max(pieces, (length + _chars_per_row - 1) / _chars_per_row) : pieces;
    if (laid_out) {
        for (size_t k = 0; k < laid_out->pieces.size(); ++k) {
            if (const auto& layout = laid_out->pieces[k]) {
                const auto [start, end] = range({line, qsizetype(k)});
                rows += layout->lineCount() - _estimate(end - start);
            }
        }
    }
    // At least one row per piece, so that at_row() does not divide by zero and can reach each
    // piece.
    return std::max(rows, pieces);
}

// Binary search in the lines before each block, which are first summed up to date. The total at
// the end is left out of the search, so a line past the end falls in the last block.
size_t ParagraphLayouts::_block_of(qsizetype line, qsizetype& first) const
{
    if (_lines_valid <= _blocks.size()) {
        for (size_t b = _lines_valid; b <= _blocks.size(); ++b)
            _lines_before[b] = _lines_before[b - 1] + _blocks[b - 1].lines;
        _lines_valid = _blocks.size() + 1;
    }
    const auto end = _lines_before.begin() + qsizetype(_blocks.size());
    const size_t b = size_t(std::upper_bound(_lines_before.begin(), end, line) - _lines_before.begin() - 1);
    first = _lines_before[b];
    return b;
}

void ParagraphLayouts::_count_rows_before(size_t block) const
{
    if (_rows_valid > block)
        return;
    qsizetype first = 0;
    _block_of(0, first);  // brings the lines before each block up to date
    for (size_t b = _rows_valid - 1; b < block; ++b) {
        if (_blocks[b].stale)
            _recount(b, _lines_before[b]);
        _rows_before[b + 1] = _rows_before[b] + _blocks[b].rows;
    }
    _rows_valid = block + 1;
}

// The lengths are read into _rows, then each is replaced by its row count. Lines and cached
// entries both ascend, so one iterator walks the cache alongside. The next call overwrites the
// result, and a recount is such a call.
const std::vector<qsizetype>& ParagraphLayouts::_rows_of_lines(qsizetype first, qsizetype count) const
{
    _rows.clear();
    _buffer.line_lengths(first, count, _rows);
    auto laid_out = _cache.lower_bound(first);
    for (size_t i = 0; i < _rows.size(); ++i) {
        const qsizetype line = first + qsizetype(i);
        const LineLayouts* layouts = nullptr;
        if (laid_out != _cache.end() && laid_out->first == line)
            layouts = &(laid_out++)->second;
        _rows[i] = _line_rows(line, _rows[i], layouts);
    }
    return _rows;
}

void ParagraphLayouts::_recount(size_t block, qsizetype first) const
{
    Block& b = _blocks[block];
    const std::vector<qsizetype>& rows = _rows_of_lines(first, b.lines);
    b.rows = std::accumulate(rows.begin(), rows.end(), qsizetype(0));
    b.stale = false;
}

// Has to go with each making or dropping of a layout outside on_change(), set_format() and
// reset(), as the line then goes from an estimate to a real count or back.
void ParagraphLayouts::_stale(qsizetype line)
{
    qsizetype first = 0;
    const size_t b = _block_of(line, first);
    _blocks[b].stale = true;
    _rows_valid = std::min(_rows_valid, b + 1);
}

qsizetype ParagraphLayouts::total_rows() const
{
    _count_rows_before(_blocks.size());
    return _rows_before[_blocks.size()];
}

// Adds the rows before the line's block, those of the lines before it in the block, and a share of
// its own: piece 3 of 10 in a line of 256 rows starts 76 rows in.
qsizetype ParagraphLayouts::rows_before(Paragraph p) const
{
    qsizetype first = 0;
    const size_t b = _block_of(p.line, first);
    // Comes before _rows_of_lines(), because a recount in here writes to the same _rows buffer.
    _count_rows_before(b);
    const std::vector<qsizetype>& rows = _rows_of_lines(first, p.line - first + 1);
    const qsizetype before = std::accumulate(rows.begin(), rows.end() - 1, _rows_before[b]);
    // Pieces of a long line take its rows in proportion.
    return before + p.piece * rows.back() / piece_count(p.line);
}

std::pair<Paragraph, qsizetype> ParagraphLayouts::at_row(qsizetype row) const
{
    // total_rows() also brings both prefix arrays up to date, which the direct reads below depend
    // on.
    row = std::clamp<qsizetype>(row, 0, std::max<qsizetype>(total_rows() - 1, 0));
    const auto end = _rows_before.begin() + qsizetype(_blocks.size());
    const size_t b = size_t(std::upper_bound(_rows_before.begin(), end, row) - _rows_before.begin() - 1);
    const qsizetype first = _lines_before[b];
    row -= _rows_before[b];
    const std::vector<qsizetype>& rows = _rows_of_lines(first, _blocks[b].lines);
    size_t i = 0;
    for (; row >= rows[i] && i + 1 < rows.size(); ++i)
        row -= rows[i];
    const qsizetype line = first + qsizetype(i);
    row = std::min(row, rows[i] - 1);
    const qsizetype pieces = piece_count(line);
    if (pieces == 1)
        return {{line, 0}, row};
    // Scales the row to a piece, the reverse of rows_before(): row 100 of 256 in a line of 10
    // pieces falls in piece 3. The row within the piece is given as 0.
    return {{line, std::min(pieces - 1, row * pieces / rows[i])}, 0};
}

qsizetype ParagraphLayouts::piece_count(qsizetype line) const
{
    const auto it = _long.find(line);
    return it == _long.end() ? 1 : it->second;
}

// Gives the offset where piece k starts, which is also where the piece before it ends, so pieces
// meet without gap or overlap. The cut moves back to just after the nearest white space: in a line
// at offset 0, with the last white space before 2048 at 2040, piece 1 starts at 2041.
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
    for (qsizetype i = cut; i > cut - PIECE_SLACK; --i)
        if (is_white(_buffer.at(i - 1)))
            return i;
    // With no white space near, the cut steps back so that a character keeps its combining marks.
    // The steps stop at 32 units, and the check after the loop still keeps a surrogate pair whole.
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

Paragraph ParagraphLayouts::paragraph_of(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, _buffer.size());
    Paragraph p {_buffer.line_of(offset), 0};
    const qsizetype pieces = piece_count(p.line);
    if (pieces == 1)
        return p;
    const qsizetype start = _buffer.line_start(p.line);
    // A first guess by division, then corrected against the real boundaries. Cuts move back, so
    // the guess can be too low: offset 2045 gives piece 0, but if piece 1 starts at 2041 the
    // second loop moves on to it. The cap serves the end of a line of exactly 20480 units, where
    // the division gives 10 and the last piece is 9.
    p.piece = std::min((offset - start) / PIECE, pieces - 1);
    while (p.piece > 0 && offset < range(p).first)
        --p.piece;
    while (p.piece + 1 < pieces && offset >= range({p.line, p.piece + 1}).first)
        ++p.piece;
    return p;
}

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

// The cache owns the layout. The pointer is good until that layout is dropped by a change to its
// line, trim(), set_format(), set_preedit() or reset().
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
    if (_preedit_paragraph == p) {
        slot->setPreeditArea(_preedit_at, _preedit);
        // The input method's underlines and colours, over the composed text
        // where it stands in the paragraph.
        QList<QTextLayout::FormatRange> formats = _preedit_formats;
        for (QTextLayout::FormatRange& range : formats)
            range.start += _preedit_at;
        slot->setFormats(formats);
    }
    slot->beginLayout();
    qreal y = 0;
    for (QTextLine row = slot->createLine(); row.isValid(); row = slot->createLine()) {
        if (_wrap)
            row.setLineWidth(_width);
        row.setPosition(QPointF(0, y));
        y += std::max(row.height(), _row_height);
    }
    slot->endLayout();
    // Measured once laid out: a row without a width set (no wrap) is laid
    // out only when the layout ends.
    for (int i = 0; i < slot->lineCount(); ++i)
        _widest = std::max(_widest, slot->lineAt(i).naturalTextWidth());
    if (slot->lineCount() == 0) {
        // An empty paragraph still takes a row.
        slot->beginLayout();
        slot->createLine().setPosition(QPointF(0, 0));
        slot->endLayout();
    }
    _stale(p.line);
    return slot.get();
}

std::optional<qreal> ParagraphLayouts::cached_height(Paragraph p) const
{
    const auto it = _cache.find(p.line);
    if (it == _cache.end() || size_t(p.piece) >= it->second.pieces.size() || !it->second.pieces[size_t(p.piece)])
        return std::nullopt;
    return it->second.pieces[size_t(p.piece)]->boundingRect().height();
}

// The layouts of both the old and the new paragraph are dropped, since one has to lose the
// composed text and the other to gain it; layout() builds them again on request. An empty text
// ends the composition, whatever p is.
void ParagraphLayouts::set_preedit(std::optional<Paragraph> p, int at, const QString& text,
                                   const QList<QTextLayout::FormatRange>& formats)
{
    auto drop = [this](const std::optional<Paragraph>& q) {
        if (!q)
            return;
        if (auto it = _cache.find(q->line); it != _cache.end() && size_t(q->piece) < it->second.pieces.size())
            it->second.pieces[size_t(q->piece)].reset();
        _stale(q->line);
    };
    drop(_preedit_paragraph);
    _preedit_paragraph = text.isEmpty() ? std::nullopt : p;
    _preedit_at = at;
    _preedit = text;
    _preedit_formats = text.isEmpty() ? QList<QTextLayout::FormatRange>() : formats;
    drop(_preedit_paragraph);
}

// Does nothing up to 1500 cached lines, then keeps those within 375 lines of near_line, which is
// 751 at most.
void ParagraphLayouts::trim(qsizetype near_line)
{
    if (_cache.size() <= KEPT_LINES)
        return;
    const qsizetype keep = qsizetype(KEPT_LINES / 4);
    auto drop = [this](auto from, auto to) {
        // The blocks are marked first, while the line numbers can still be read from the entries.
        for (auto it = from; it != to; ++it)
            _stale(it->first);
        _cache.erase(from, to);
    };
    drop(_cache.begin(), _cache.lower_bound(near_line - keep));
    drop(_cache.upper_bound(near_line + keep), _cache.end());
}

}  // namespace voskel
