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
// Units after a piece's start that the layout finding the rows before it
// sees, so that the break there is decided as in the whole line: more than
// a row holds.
constexpr qsizetype ROW_LOOKAHEAD = 1024;
// Layouts kept before those far from the view are dropped.
constexpr size_t KEPT_LINES = 1500;
// Pieces of one line kept laid out around the last one asked for.
constexpr qsizetype KEPT_PIECES = 48;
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
    _char_width = std::max<qreal>(metrics.averageCharWidth(), 1);
    _chars_per_row = std::max<qsizetype>(1, qsizetype(_width / _char_width));
    _cache.clear();
    // Rows fall elsewhere, and pieces are as wide as the font makes them.
    for (auto& [line, pieces] : _long)
        for (Piece& piece : pieces)
            piece = {piece.start, piece.start == 0, -1};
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
    for (const auto& [line, length] : _buffer.long_lines(LONG_LINE)) {
        Pieces pieces;
        _split(pieces, _buffer.line_start(line), 0, length);
        _long.emplace_hint(_long.end(), line, std::move(pieces));
    }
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

void ParagraphLayouts::_check_long(qsizetype line)
{
    const qsizetype start = _buffer.line_start(line);
    const qsizetype length = _buffer.line_end(line) - start;
    if (length <= LONG_LINE) {
        _long.erase(line);
        return;
    }
    Pieces pieces;
    _split(pieces, start, 0, length);
    _long[line] = std::move(pieces);
}

void ParagraphLayouts::_split(Pieces& pieces, qsizetype line_start, qsizetype from, qsizetype length) const
{
    if (pieces.empty())
        pieces.push_back({0, true, -1});
    const qsizetype count = std::max<qsizetype>(1, (length - from + PIECE / 2) / PIECE);
    for (qsizetype k = 1; k < count; ++k) {
        const qsizetype at = _cut_near(line_start, line_start + from + k * (length - from) / count) - line_start;
        if (at > pieces.back().start && at < length)
            pieces.push_back({at, false, -1});
    }
}

void ParagraphLayouts::_change_in_line(qsizetype line, const TextBuffer::Change& change, Pieces pieces,
                                       std::optional<LineLayouts> laid)
{
    const qsizetype line_start = _buffer.line_start(line);
    const qsizetype length = _buffer.line_end(line) - line_start;
    if (length <= LONG_LINE)
        return;
    // Where each piece laid out before the change began and ended, moved
    // as the text after the change moved.
    std::map<std::pair<qsizetype, qsizetype>, std::unique_ptr<QTextLayout>> layouts;
    if (laid) {
        const qsizetype old_length = length - change.added + change.removed;
        const qsizetype at = change.at - line_start;
        for (size_t k = 0; k < laid->pieces.size() && k < pieces.size(); ++k) {
            if (!laid->pieces[k])
                continue;
            qsizetype start = pieces[k].start;
            qsizetype end = k + 1 < pieces.size() ? pieces[k + 1].start : old_length;
            if (end <= at) {
                layouts[{start, end}] = std::move(laid->pieces[k]);
            } else if (start > at + change.removed) {
                start += change.added - change.removed;
                end += change.added - change.removed;
                layouts[{start, end}] = std::move(laid->pieces[k]);
            }
        }
    }
    // Pieces after the change keep their text, so they move with it; the
    // one holding it is measured again, and under word wrap its start and
    // the next one's are found again from the rows before them.
    const qsizetype at = change.at - line_start;
    const qsizetype shift = change.added - change.removed;
    Pieces moved;
    moved.reserve(pieces.size());
    qsizetype changed = 0;
    for (const Piece& piece : pieces) {
        if (piece.start <= at) {
            moved.push_back(piece);
            changed = qsizetype(moved.size()) - 1;
        } else if (piece.start > at + change.removed) {
            moved.push_back({piece.start + shift, piece.checked, piece.width});
        }
    }
    const auto piece_end = [&](qsizetype k) {
        return k + 1 < qsizetype(moved.size()) ? moved[size_t(k) + 1].start : length;
    };
    // A piece the change left too small goes into the one before it; one it
    // made too big is cut again.
    if (changed > 0 && piece_end(changed) - moved[size_t(changed)].start < PIECE / 4) {
        moved.erase(moved.begin() + changed);
        --changed;
    }
    if (changed + 1 < qsizetype(moved.size()) && piece_end(changed + 1) - moved[size_t(changed) + 1].start < PIECE / 4)
        moved.erase(moved.begin() + changed + 1);
    if (piece_end(changed) - moved[size_t(changed)].start > 2 * PIECE) {
        Pieces rest(moved.begin() + changed + 1, moved.end());
        const qsizetype base = moved[size_t(changed)].start;
        const qsizetype end = piece_end(changed);
        moved.resize(size_t(changed) + 1);
        Pieces cut;
        _split(cut, line_start + base, 0, end - base);
        for (size_t i = 1; i < cut.size(); ++i)
            moved.push_back({base + cut[i].start, false, -1});
        moved.insert(moved.end(), rest.begin(), rest.end());
    }
    moved[size_t(changed)].width = -1;
    // The piece's own start moves only if the change was close enough to
    // it to decide the row before it.
    const qsizetype from_start = at - moved[size_t(changed)].start;
    if (changed > 0 && from_start < ROW_LOOKAHEAD)
        moved[size_t(changed)].checked = false;
    if (changed + 1 < qsizetype(moved.size()))
        moved[size_t(changed) + 1].checked = false;
    if (!layouts.empty()) {
        // Pieces the change did not touch keep their layouts.
        LineLayouts& kept = _cache[line];
        kept.pieces.resize(moved.size());
        kept.last_used = changed;
        for (size_t k = 0; k < moved.size(); ++k) {
            if (qsizetype(k) == changed)
                continue;
            const qsizetype end = k + 1 < moved.size() ? moved[k + 1].start : length;
            if (auto it = layouts.find({moved[k].start, end}); it != layouts.end())
                kept.pieces[k] = std::move(it->second);
        }
    }
    _long[line] = std::move(moved);
}

void ParagraphLayouts::on_change(const TextBuffer::Change& change)
{
    const qsizetype first = _buffer.line_of(change.at);
    const qsizetype shift = change.added_lines - change.removed_lines;
    std::optional<Pieces> kept;
    std::optional<LineLayouts> kept_layouts;
    if (shift == 0 && change.added_lines == 0)
        if (const auto it = _long.find(first); it != _long.end()) {
            kept = std::move(it->second);
            if (const auto laid = _cache.find(first); laid != _cache.end())
                kept_layouts = std::move(laid->second);
        }
    auto renumber = [&](auto& map) {
        // Lines that held the change go; the ones after it move.
        map.erase(map.lower_bound(first), map.upper_bound(first + change.removed_lines));
        if (shift == 0)
            return;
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
    if (kept)
        _change_in_line(first, change, std::move(*kept), std::move(kept_layouts));
    else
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
    // Without wrapping a long line is one row; wrapped it is estimated
    // whole, and corrected by its pieces laid out.
    if (!_wrap)
        return 1;
    const Pieces& starts = _long.at(line);
    const qsizetype pieces = qsizetype(starts.size());
    qsizetype rows = std::max(pieces, (length + _chars_per_row - 1) / _chars_per_row);
    if (laid_out) {
        for (size_t k = 0; k < laid_out->pieces.size() && k < starts.size(); ++k) {
            if (const auto& layout = laid_out->pieces[k]) {
                const qsizetype end = k + 1 < starts.size() ? starts[k + 1].start : length;
                rows += layout->lineCount() - _estimate(end - starts[k].start);
            }
        }
    }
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

void ParagraphLayouts::_stale(qsizetype line) const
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

qsizetype ParagraphLayouts::rows_before(Paragraph p) const
{
    qsizetype first = 0;
    const size_t b = _block_of(p.line, first);
    _count_rows_before(b);
    const std::vector<qsizetype>& rows = _rows_of_lines(first, p.line - first + 1);
    const qsizetype before = std::accumulate(rows.begin(), rows.end() - 1, _rows_before[b]);
    // Pieces of a long line take its rows in proportion.
    return _wrap ? before + p.piece * rows.back() / piece_count(p.line) : before;
}

std::pair<Paragraph, qsizetype> ParagraphLayouts::at_row(qsizetype row) const
{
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
    const qsizetype pieces = _wrap ? piece_count(line) : 1;
    if (pieces == 1)
        return {{line, 0}, row};
    return {{line, std::min(pieces - 1, row * pieces / rows[i])}, 0};
}

qsizetype ParagraphLayouts::piece_count(qsizetype line) const
{
    const auto it = _long.find(line);
    return it == _long.end() ? 1 : qsizetype(it->second.size());
}

qsizetype ParagraphLayouts::_cut_near(qsizetype line_start, qsizetype cut) const
{
    // Decided from the units near the cut alone, so that a piece's first
    // start never depends on the pieces before it.
    for (qsizetype i = cut; i > cut - PIECE_SLACK && i > line_start; --i)
        if (is_white(_buffer.at(i - 1)))
            return i;
    qsizetype at = cut;
    for (int back = 0; back < 32 && (QChar::isLowSurrogate(_buffer.at(at)) || QChar(_buffer.at(at)).isMark()); ++back)
        --at;
    return QChar::isLowSurrogate(_buffer.at(at)) ? at - 1 : at;
}

void ParagraphLayouts::_set_options(QTextLayout& layout) const
{
    QTextOption option;
    // A paragraph whose first strong character is right-to-left reads from
    // the right edge, as in any editor.
    const bool rtl = layout.text().isRightToLeft();
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rtl && _wrap ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(_tab_stop);
    layout.setTextOption(option);
}

bool ParagraphLayouts::_starts_known(qsizetype line, qsizetype k) const
{
    if (!_wrap)
        return true;
    const auto it = _long.find(line);
    if (it == _long.end())
        return true;
    const Pieces& pieces = it->second;
    for (qsizetype i = std::min(k, qsizetype(pieces.size()) - 1); i > 0; --i)
        if (!pieces[size_t(i)].checked)
            return false;
    return true;
}

void ParagraphLayouts::_check_starts(qsizetype line, Pieces& pieces, qsizetype k) const
{
    if (!_wrap)
        return;
    const qsizetype line_start = _buffer.line_start(line);
    const qsizetype length = _buffer.line_end(line) - line_start;
    k = std::min(k, qsizetype(pieces.size()) - 1);
    qsizetype i = 1;
    while (i <= k && pieces[size_t(i)].checked)
        ++i;
    for (; i <= k && i < qsizetype(pieces.size()); ++i) {
        Piece& piece = pieces[size_t(i)];
        if (piece.checked)
            continue;
        // Lay the piece before out from its start, which is a row's start,
        // and a little past this one: this start is where the last row that
        // starts at or before it starts. When the piece before is laid out
        // already, its rows but the last two stand, so its end is laid out
        // again from there.
        qsizetype from = pieces[size_t(i) - 1].start;
        if (const auto laid = _cache.find(line); laid != _cache.end()) {
            LineLayouts& near = laid->second;
            if (near.pieces.size() != pieces.size())
                near.pieces.resize(pieces.size());
            std::unique_ptr<QTextLayout>& before = near.pieces[size_t(i) - 1];
            // A piece near the view (the one just typed in) is laid out now
            // as it is, to be shown if its end stays.
            if (!before && std::abs(i - 1 - near.last_used) <= KEPT_PIECES) {
                before = _build({line, i - 1}, line_start + from, line_start + piece.start);
                _stale(line);
            }
            if (before && before->lineCount() > 2)
                from += before->lineAt(before->lineCount() - 3).textStart();
        }
        const qsizetype lookahead = std::min(ROW_LOOKAHEAD, 4 * _chars_per_row + 64);
        QTextLayout rows(_buffer.text(line_start + from, line_start + std::min(length, piece.start + lookahead)),
                         _font);
        _set_options(rows);
        rows.beginLayout();
        qsizetype start = from;
        for (QTextLine row = rows.createLine(); row.isValid(); row = rows.createLine()) {
            row.setLineWidth(_width);
            if (from + row.textStart() > piece.start)
                break;
            start = from + row.textStart();
        }
        rows.endLayout();
        if (start > pieces[size_t(i) - 1].start && start != piece.start) {
            piece.start = start;
            piece.width = -1;
            pieces[size_t(i) - 1].width = -1;
            if (i + 1 < qsizetype(pieces.size()))
                pieces[size_t(i) + 1].checked = false;
            // The two pieces on either side hold other text now.
            if (const auto laid = _cache.find(line); laid != _cache.end()) {
                for (qsizetype k = i - 1; k <= i && k < qsizetype(laid->second.pieces.size()); ++k)
                    laid->second.pieces[size_t(k)].reset();
                _stale(line);
            }
        }
        // A row longer than the piece before (a run of marks on one letter)
        // keeps the cut, which was made between characters.
        piece.checked = true;
        if (i + 1 < qsizetype(pieces.size()) && pieces[size_t(i) + 1].start <= piece.start) {
            pieces.erase(pieces.begin() + i + 1);
            if (const auto laid = _cache.find(line); laid != _cache.end()) {
                laid->second.pieces.clear();
                _stale(line);
            }
            --k;
            if (i + 1 < qsizetype(pieces.size()))
                pieces[size_t(i) + 1].checked = false;
        }
    }
}

std::pair<qsizetype, qsizetype> ParagraphLayouts::range(Paragraph p) const
{
    const qsizetype start = _buffer.line_start(p.line);
    const qsizetype end = _buffer.line_end(p.line);
    const auto it = _long.find(p.line);
    if (it == _long.end())
        return {start, end};
    Pieces& pieces = it->second;
    _check_starts(p.line, pieces, p.piece + 1);
    const qsizetype k = std::min(p.piece, qsizetype(pieces.size()) - 1);
    return {start + pieces[size_t(k)].start,
            k + 1 < qsizetype(pieces.size()) ? start + pieces[size_t(k) + 1].start : end};
}

Paragraph ParagraphLayouts::paragraph_of(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, _buffer.size());
    Paragraph p {_buffer.line_of(offset), 0};
    const auto it = _long.find(p.line);
    if (it == _long.end())
        return p;
    Pieces& pieces = it->second;
    const qsizetype at = offset - _buffer.line_start(p.line);
    const auto holding = [&] {
        const auto after = std::upper_bound(pieces.begin(), pieces.end(), at,
                                            [](qsizetype a, const Piece& piece) { return a < piece.start; });
        return qsizetype(after - pieces.begin()) - 1;
    };
    // Finding a start under word wrap may move it by a row.
    for (qsizetype k = holding();; k = holding()) {
        if (_starts_known(p.line, k + 1)) {
            p.piece = std::max<qsizetype>(k, 0);
            return p;
        }
        _check_starts(p.line, pieces, k + 1);
    }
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

bool ParagraphLayouts::below(Paragraph& p) const
{
    if (_wrap)
        return next(p);
    if (p.line + 1 >= _buffer.line_count())
        return false;
    p = {p.line + 1, 0};
    return true;
}

bool ParagraphLayouts::above(Paragraph& p) const
{
    if (_wrap)
        return previous(p);
    if (p.line == 0)
        return false;
    p = {p.line - 1, 0};
    return true;
}

Paragraph ParagraphLayouts::last() const
{
    const qsizetype line = _buffer.line_count() - 1;
    return {line, _wrap ? piece_count(line) - 1 : 0};
}

qsizetype ParagraphLayouts::index_of(Paragraph p) const
{
    if (!_wrap)
        return p.line;
    qsizetype index = p.line + p.piece;
    for (auto it = _long.begin(); it != _long.end() && it->first < p.line; ++it)
        index += qsizetype(it->second.size()) - 1;
    return index;
}

Paragraph ParagraphLayouts::at_index(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, total() - 1);
    if (!_wrap)
        return {index, 0};
    qsizetype extra = 0;  // pieces beyond the first of the long lines passed
    for (const auto& [line, pieces] : _long) {
        const qsizetype count = qsizetype(pieces.size());
        if (line + extra > index)
            break;
        if (index < line + extra + count)
            return {line, index - line - extra};
        extra += count - 1;
    }
    return {index - extra, 0};
}

qsizetype ParagraphLayouts::total() const
{
    qsizetype total = _buffer.line_count();
    if (!_wrap)
        return total;
    for (const auto& entry : _long)
        total += qsizetype(entry.second.size()) - 1;
    return total;
}

qreal ParagraphLayouts::_piece_width(qsizetype line, qsizetype k) const
{
    Piece& piece = _long.at(line)[size_t(k)];
    if (piece.width >= 0)
        return piece.width;
    const auto laid = _cache.find(line);
    if (laid != _cache.end() && size_t(k) < laid->second.pieces.size() && laid->second.pieces[size_t(k)]) {
        piece.width = laid->second.pieces[size_t(k)]->lineAt(0).naturalTextWidth();
    } else {
        // Measured without keeping the layout: a line scrolled along from
        // its start measures every piece it passes.
        const auto [start, end] = range({line, k});
        QTextLayout measure(_buffer.text(start, end), _font);
        _set_options(measure);
        measure.beginLayout();
        const QTextLine row = measure.createLine();
        measure.endLayout();
        piece.width = row.isValid() ? row.naturalTextWidth() : 0;
    }
    return piece.width;
}

qreal ParagraphLayouts::_line_width(qsizetype line) const
{
    // Pieces not measured yet count as their units of the average width.
    const Pieces& pieces = _long.at(line);
    const qsizetype length = _buffer.line_end(line) - _buffer.line_start(line);
    qreal width = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const qsizetype end = k + 1 < pieces.size() ? pieces[k + 1].start : length;
        width += pieces[k].width >= 0 ? pieces[k].width : qreal(end - pieces[k].start) * _char_width;
    }
    return width;
}

qreal ParagraphLayouts::x_of(Paragraph p) const
{
    if (_wrap || p.piece == 0)
        return 0;
    qreal x = 0;
    for (qsizetype k = 0; k < p.piece; ++k)
        x += _piece_width(p.line, k);
    return x;
}

std::pair<Paragraph, qreal> ParagraphLayouts::piece_at_x(qsizetype line, qreal x) const
{
    const qsizetype pieces = piece_count(line);
    qreal left = 0;
    for (qsizetype k = 0; k + 1 < pieces && !_wrap; ++k) {
        const qreal width = _piece_width(line, k);
        if (x < left + width)
            return {{line, k}, x - left};
        left += width;
    }
    return {{line, _wrap ? 0 : pieces - 1}, x - left};
}

std::vector<std::pair<Paragraph, qreal>> ParagraphLayouts::pieces_across(qsizetype line, qreal left, qreal right) const
{
    std::vector<std::pair<Paragraph, qreal>> shown;
    const qsizetype pieces = _wrap ? 1 : piece_count(line);
    qreal x = 0;
    for (qsizetype k = 0; k < pieces && x < right; ++k) {
        const qreal width = pieces == 1 ? 0 : _piece_width(line, k);
        if (x + width >= left || k + 1 == pieces)
            shown.emplace_back(Paragraph {line, k}, x);
        x += width;
    }
    return shown;
}

qreal ParagraphLayouts::height_if_near(Paragraph p)
{
    if (const auto known = cached_height(p))
        return *known;
    if (_starts_known(p.line, p.piece + 1))
        return height(p);
    const qsizetype length = _buffer.line_end(p.line) - _buffer.line_start(p.line);
    return qreal(_estimate(length / piece_count(p.line))) * _row_height;
}

QTextLayout* ParagraphLayouts::layout(Paragraph p)
{
    if (const auto it = _cache.find(p.line); it != _cache.end() && size_t(p.piece) < it->second.pieces.size())
        if (QTextLayout* laid = it->second.pieces[size_t(p.piece)].get()) {
            it->second.last_used = p.piece;
            return laid;
        }
    // First, since finding a piece's start may move it and drop the line's
    // layouts.
    const auto [start, end] = range(p);
    LineLayouts& line = _cache[p.line];
    const qsizetype pieces = piece_count(p.line);
    if (qsizetype(line.pieces.size()) != pieces)
        line.pieces.resize(size_t(pieces));
    line.last_used = p.piece;
    std::unique_ptr<QTextLayout>& slot = line.pieces[size_t(p.piece)];
    slot = _build(p, start, end);
    // Measured once laid out: a row without a width set (no wrap) is laid
    // out only when the layout ends.
    for (int i = 0; i < slot->lineCount(); ++i)
        _widest = std::max(_widest, slot->lineAt(i).naturalTextWidth());
    if (!_wrap && pieces > 1 && slot->lineCount() > 0) {
        _long.at(p.line)[size_t(p.piece)].width = slot->lineAt(0).naturalTextWidth();
        _widest = std::max(_widest, _line_width(p.line));
    }
    _stale(p.line);
    return slot.get();
}

std::unique_ptr<QTextLayout> ParagraphLayouts::_build(Paragraph p, qsizetype start, qsizetype end) const
{
    auto layout = std::make_unique<QTextLayout>(_buffer.text(start, end), _font);
    _set_options(*layout);
    layout->setCacheEnabled(true);
    if (_preedit_paragraph == p) {
        layout->setPreeditArea(_preedit_at, _preedit);
        // The input method's underlines and colours, over the composed text
        // where it stands in the paragraph.
        QList<QTextLayout::FormatRange> formats = _preedit_formats;
        for (QTextLayout::FormatRange& range : formats)
            range.start += _preedit_at;
        layout->setFormats(formats);
    }
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        if (_wrap)
            row.setLineWidth(_width);
        row.setPosition(QPointF(0, y));
        y += std::max(row.height(), _row_height);
    }
    layout->endLayout();
    if (layout->lineCount() == 0) {
        // An empty paragraph still takes a row.
        layout->beginLayout();
        layout->createLine().setPosition(QPointF(0, 0));
        layout->endLayout();
    }
    return layout;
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

void ParagraphLayouts::trim(qsizetype near_line)
{
    if (!_long.empty())
        _trim_pieces();
    if (_cache.size() <= KEPT_LINES)
        return;
    const qsizetype keep = qsizetype(KEPT_LINES / 4);
    auto drop = [this](auto from, auto to) {
        for (auto it = from; it != to; ++it)
            _stale(it->first);
        _cache.erase(from, to);
    };
    drop(_cache.begin(), _cache.lower_bound(near_line - keep));
    drop(_cache.upper_bound(near_line + keep), _cache.end());
}

void ParagraphLayouts::_trim_pieces()
{
    // A long line scrolled along keeps only the pieces around where it is;
    // only lines laid out in pieces can hold that many.
    for (const auto& [line, pieces] : _long) {
        const auto cached = _cache.find(line);
        if (qsizetype(pieces.size()) <= 2 * KEPT_PIECES || cached == _cache.end())
            continue;
        LineLayouts& laid = cached->second;
        bool dropped = false;
        for (qsizetype k = 0; k < qsizetype(laid.pieces.size()); ++k)
            if (std::abs(k - laid.last_used) > KEPT_PIECES && laid.pieces[size_t(k)]) {
                laid.pieces[size_t(k)].reset();
                dropped = true;
            }
        if (dropped)
            _stale(line);
    }
}

}  // namespace voskel
