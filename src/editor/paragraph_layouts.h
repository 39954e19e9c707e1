#pragma once
// The layouts of an editor's text, made only for what is shown. A paragraph
// is a line, or a piece of a line longer than a few thousand units: Qt lays a
// paragraph out whole, so a megabyte line is laid out a piece at a time. Each
// paragraph gets its own QTextLayout when first asked for, kept while it is
// near the view and dropped when its text changes; lines after an edit keep
// theirs and only change their numbers.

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
    // The paragraph after or before, if any.
    bool next(Paragraph& p) const;
    bool previous(Paragraph& p) const;
    Paragraph last() const;

    // Paragraphs are numbered through the whole text for the scroll bar.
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
    // The widest paragraph laid out so far (for the horizontal scroll bar).
    qreal widest() const { return _widest; }

    // `formats` are the input method's, from the start of `text`.
    void set_preedit(std::optional<Paragraph> p, int at, const QString& text,
                     const QList<QTextLayout::FormatRange>& formats = {});
    // Drops layouts far from `near` once many are kept.
    void trim(qsizetype near_line);

private:
    struct LineLayouts;
    qsizetype _boundary(qsizetype line_start, qsizetype length, qsizetype k) const;
    void _check_long(qsizetype line);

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
    void _stale(qsizetype line);
    void _rebuild_blocks();

    const TextBuffer& _buffer;
    QFont _font;
    qreal _tab_stop = 40;
    bool _wrap = true;
    qreal _width = 100;
    qreal _row_height = 16;
    qreal _widest = 0;
    // Lines of more than one piece, with their piece counts.
    std::map<qsizetype, qsizetype> _long;
    struct LineLayouts {
        std::vector<std::unique_ptr<QTextLayout>> pieces;
    };
    std::map<qsizetype, LineLayouts> _cache;
    qsizetype _chars_per_row = 80;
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
