#pragma once
// The layouts of an editor's text, made only for what is shown. A paragraph
// is a line, or a piece of a line longer than a few thousand units: Qt lays a
// paragraph out whole, so a megabyte line is laid out a piece at a time, yet
// shown as one line. Under word wrap each piece starts where a row of the
// whole line starts, found from the piece before; without wrapping the
// pieces stand side by side in the line's one row. Each paragraph gets its
// own QTextLayout when first asked for, kept while it is near the view and
// dropped when its text changes; lines after an edit keep theirs and only
// change their numbers.

#include "editor/text_buffer.h"

#include <QFont>
#include <QTextLayout>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace voskel {

// A paragraph: a line (from 0) and a piece of it (from 0).
struct Paragraph {
    qsizetype line = 0;
    qsizetype piece = 0;
    bool operator==(const Paragraph&) const = default;
};

class ParagraphLayouts {
public:
    // Lines longer than this are laid out a piece at a time (a minified
    // file, a hex dump); a paragraph of prose, however long, or a line of
    // data or code is laid out whole, wrapped or not, as a few
    // milliseconds a key allow.
    static constexpr qsizetype LONG_LINE = 16384;
    // Units a piece of a long line holds at most.
    static constexpr qsizetype PIECE = 2048;

    explicit ParagraphLayouts(const TextBuffer& buffer);

    // Font, tab stops and wrap width (or none); drops every layout.
    void set_format(const QFont& font, qreal tab_stop, bool wrap, qreal width);
    bool wraps() const { return _wrap; }
    qreal row_height() const { return _row_height; }

    // Follows the text through a change; drops the layouts of changed lines.
    void on_change(const TextBuffer::Change& change);
    // After the whole text was replaced.
    void reset();

    qsizetype piece_count(qsizetype line) const;
    // [start, end) of a paragraph, in offsets of the text; the line feed is
    // in no paragraph.
    std::pair<qsizetype, qsizetype> range(Paragraph p) const;
    Paragraph paragraph_of(qsizetype offset) const;
    // The paragraph after or before in the text, if any.
    bool next(Paragraph& p) const;
    bool previous(Paragraph& p) const;

    // Paragraphs as they stand one above the other: under word wrap every
    // paragraph; without it a line's first piece stands for the line's row,
    // the others beside it.
    Paragraph row_paragraph(Paragraph p) const { return _wrap ? p : Paragraph {p.line, 0}; }
    bool below(Paragraph& p) const;
    bool above(Paragraph& p) const;
    Paragraph last() const;
    // Where a paragraph starts across its row: 0 but for the pieces after
    // the first of a line not wrapped.
    qreal x_of(Paragraph p) const;
    // The piece of a line not wrapped under `x`, and `x` in it.
    std::pair<Paragraph, qreal> piece_at_x(qsizetype line, qreal x) const;
    // The pieces of `line`'s row not wrapped that reach into [left, right),
    // with where each starts.
    std::vector<std::pair<Paragraph, qreal>> pieces_across(qsizetype line, qreal left, qreal right) const;

    // Paragraphs one above the other are numbered through the whole text
    // for the scroll bar.
    qsizetype index_of(Paragraph p) const;
    Paragraph at_index(qsizetype index) const;
    qsizetype total() const;

    // Rows of text on screen, for the scroll bar: counted for the paragraphs
    // laid out, estimated from their length for the others, so the count is
    // right where the user has been and close elsewhere.
    qsizetype total_rows() const;
    qsizetype rows_before(Paragraph p) const;
    // The paragraph holding a row, and the row within it.
    std::pair<Paragraph, qsizetype> at_row(qsizetype row) const;

    // The laid-out paragraph, made now if need be. `preedit` text being
    // composed by an input method shows at `preedit_at` of the paragraph.
    QTextLayout* layout(Paragraph p);
    qreal height(Paragraph p) { return layout(p)->boundingRect().height(); }
    // The height of a paragraph laid out already, without laying it out.
    std::optional<qreal> cached_height(Paragraph p) const;
    // The height, estimated for a piece of a wrapped line whose start is not
    // known yet (finding it lays out every piece before it).
    qreal height_if_near(Paragraph p);
    // The widest paragraph laid out so far (for the horizontal scroll bar).
    qreal widest() const { return _widest; }

    // `formats` are the input method's, from the start of `text`.
    void set_preedit(std::optional<Paragraph> p, int at, const QString& text,
                     const QList<QTextLayout::FormatRange>& formats = {});
    // Drops layouts far from `near` once many are kept.
    void trim(qsizetype near_line);

private:
    struct LineLayouts;
    // A line laid out in pieces: where each starts from the line's start,
    // whether under word wrap that start was found to be a row's start of
    // the whole line, and its width once measured without wrapping.
    struct Piece {
        qsizetype start = 0;
        bool checked = false;
        qreal width = -1;
    };
    using Pieces = std::vector<Piece>;
    // A cut near `cut`, after white space if there is some close before it,
    // never inside a character.
    qsizetype _cut_near(qsizetype line_start, qsizetype cut) const;
    // Pieces of PIECE units or so for [from, length) of a line.
    void _split(Pieces& pieces, qsizetype line_start, qsizetype from, qsizetype length) const;
    void _check_long(qsizetype line);
    // Follows a change inside one long line.
    void _change_in_line(qsizetype line, const TextBuffer::Change& change, Pieces pieces,
                         std::optional<LineLayouts> laid);
    // Under word wrap: makes the starts of the pieces up to `k` those of the
    // whole line's rows, each found from the one before.
    void _check_starts(qsizetype line, Pieces& pieces, qsizetype k) const;
    bool _starts_known(qsizetype line, qsizetype k) const;
    void _set_options(QTextLayout& layout) const;
    std::unique_ptr<QTextLayout> _build(Paragraph p, qsizetype start, qsizetype end) const;
    qreal _piece_width(qsizetype line, qsizetype k) const;
    qreal _line_width(qsizetype line) const;
    void _trim_pieces();

    // Rows are summed by blocks of consecutive lines, so a change or a new
    // layout recounts one block; the lines and rows before each block are
    // summed lazily from the first block that changed, so that finding a
    // line's or a row's block is a binary search.
    struct Block {
        qsizetype lines = 0;
        qsizetype rows = 0;
        bool stale = true;
    };
    qsizetype _estimate(qsizetype length) const;
    qsizetype _line_rows(qsizetype line, qsizetype length, const LineLayouts* laid_out) const;
    // The block holding a line, and its first line.
    size_t _block_of(qsizetype line, qsizetype& first) const;
    // The rows of `count` lines from `first` (into a buffer kept for it).
    const std::vector<qsizetype>& _rows_of_lines(qsizetype first, qsizetype count) const;
    void _recount(size_t block, qsizetype first) const;
    // Brings the rows before blocks up to `block` up to date.
    void _count_rows_before(size_t block) const;
    void _stale(qsizetype line) const;
    void _rebuild_blocks();

    const TextBuffer& _buffer;
    QFont _font;
    qreal _tab_stop = 40;
    bool _wrap = true;
    qreal _width = 100;
    qreal _row_height = 16;
    qreal _widest = 0;
    // Lines of more than one piece, with their pieces; filled in as they
    // are asked for.
    mutable std::map<qsizetype, Pieces> _long;
    struct LineLayouts {
        std::vector<std::unique_ptr<QTextLayout>> pieces;
        qsizetype last_used = 0;
    };
    mutable std::map<qsizetype, LineLayouts> _cache;
    qsizetype _chars_per_row = 80;
    qreal _char_width = 8;
    mutable std::vector<Block> _blocks;
    mutable std::vector<qsizetype> _lines_before {0};
    mutable std::vector<qsizetype> _rows_before {0};
    mutable size_t _lines_valid = 1;  // entries below are up to date
    mutable size_t _rows_valid = 1;
    mutable std::vector<qsizetype> _rows;
    std::optional<Paragraph> _preedit_paragraph;
    int _preedit_at = 0;
    QString _preedit;
    QList<QTextLayout::FormatRange> _preedit_formats;
};

}  // namespace voskel
