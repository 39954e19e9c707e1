#pragma once
// The text of one editor: a piece table over the text it was loaded with
// (shared, never copied) and an append-only buffer of what was typed since,
// with the line feeds of both indexed, so that an edit copies nothing but
// what it inserts and a line is found in logarithmic time however big the
// text is. Offsets are UTF-16 units; lines are counted from 0 and end at
// line feeds only (every other character, U+2029 included, is part of its
// line). No character is ever rewritten.

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace voskel {

class TextBuffer {
public:
    TextBuffer();
    // Adopts the text: an unedited buffer shares it with the caller.
    explicit TextBuffer(QString text);

    // Replaces the whole text (no history here: that is EditHistory's).
    void reset(QString text);

    qsizetype size() const;
    bool empty() const { return size() == 0; }
    // Line feeds plus one.
    qsizetype line_count() const;
    // The offset of the first unit of a line; line_count() gives size().
    qsizetype line_start(qsizetype line) const;
    // The offset of the line's line feed, or size() for the last line.
    qsizetype line_end(qsizetype line) const;
    // The line holding an offset; size() is on the last line, and the offset
    // of a line feed is on the line the feed ends.
    qsizetype line_of(qsizetype offset) const;

    char16_t at(qsizetype offset) const;
    // The units [from, to), clamped to the text.
    QString text(qsizetype from, qsizetype to) const;
    QString line_text(qsizetype line) const { return text(line_start(line), line_end(line)); }
    // The whole text. Kept until the next edit, so asking again is free; an
    // unedited buffer gives back the text it adopted.
    const QString& to_string() const;
    // Calls `visit` with the units of [from, to) as consecutive views into
    // the buffers, copying nothing; stops early when `visit` returns false.
    void visit(qsizetype from, qsizetype to, const std::function<bool(QStringView)>& visit) const;

    // Replaces the units [from, to) by `text`. Offsets are clamped.
    void replace(qsizetype from, qsizetype to, QStringView text);
    // The same, but a long text is held as it is, shared with the caller,
    // instead of being copied into the add buffer; handing the same string
    // in again (an undo, then a redo, then an undo) holds nothing more.
    void replace(qsizetype from, qsizetype to, const QString& text);
    void insert(qsizetype at, QStringView text) { replace(at, at, text); }
    void remove(qsizetype from, qsizetype to) { replace(from, to, QStringView()); }

    // Code points and words (as word_count in core/text) of the whole text,
    // counted on first request and then kept up to date by each edit from
    // the few units around it, so a key in a 100 MB text costs no recount.
    qint64 code_points() const;
    qint64 words() const;
    // Counts the caller already made of the text it handed to reset(), so
    // that a big text is not counted twice on its way in.
    void set_counts(qint64 code_points, qint64 words);

    // The lines longer than `units` (line feed excluded), as (line, length),
    // read off the line index without looking at the text.
    std::vector<std::pair<qsizetype, qsizetype>> long_lines(qsizetype units) const;
    // Appends to `out` the lengths (line feed excluded) of `count` lines from
    // `first`, read off the index in one sequential pass.
    void line_lengths(qsizetype first, qsizetype count, std::vector<qsizetype>& out) const;

    // What one replace did, told after it: `removed` units holding
    // `removed_lines` line feeds were replaced at `at` by `added` units
    // holding `added_lines`. Views and counts follow the text through it.
    struct Change {
        qsizetype at = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
        qsizetype removed_lines = 0;
        qsizetype added_lines = 0;
    };
    std::function<void(const Change&)> on_change;

    // Pieces in the table; a measure of fragmentation for tests and benchmarks.
    qsizetype piece_count() const;
    // Units the buffers hold (the text a table of edits stands on, the add
    // buffer, the long texts it shares); what the text costs in memory.
    qsizetype held_units() const;

private:
    // Sorted offsets of the line feeds of one buffer, in 32 bits each (half
    // of what a text of short lines would otherwise spend on its index), with
    // where each 4 Gi-unit segment starts kept aside for texts beyond that.
    class LineFeeds {
    public:
        void clear();
        void index(const char16_t* units, qsizetype from, qsizetype to);
        void append(qsizetype offset);
        size_t size() const { return _low.size(); }
        qsizetype at(size_t i) const;
        // Line feeds at offsets below `offset`.
        size_t count_before(qsizetype offset) const;

    private:
        std::vector<quint32> _low;
        std::vector<size_t> _segment_first {0};
    };

    struct Piece {
        qsizetype start = 0;  // in its buffer
        qsizetype length = 0;
        qsizetype feeds = 0;
        quint32 store = ORIGINAL;  // which buffer holds it
    };
    // The buffers pieces point into: the text adopted, the add buffer that
    // typing appends to, and long texts shared with whoever handed them in.
    struct Store {
        QString text;
        LineFeeds feeds;
    };
    static constexpr quint32 ORIGINAL = 0;
    static constexpr quint32 ADD = 1;

    const QString& buffer_of(const Piece& p) const { return _stores[p.store].text; }
    const LineFeeds& feeds_of(const Piece& p) const { return _stores[p.store].feeds; }
    // The store holding `text`, shared; made if need be.
    quint32 _adopt(const QString& text);
    void _insert_piece(size_t at, Piece piece);
    void _replace(qsizetype from, qsizetype to, QStringView text, const QString* shared);
    // Lets go of every buffer but the one holding `keep`, when the table
    // has no piece left.
    void _release_stores(const QString* keep);
    qsizetype feeds_in(const Piece& p, qsizetype start, qsizetype length) const;
    void update_prefix() const;
    // The piece holding `offset`, or the piece count for size().
    size_t piece_at(qsizetype offset) const;
    // Splits the piece holding `offset` there; gives the index of the piece
    // starting at `offset` (the piece count for size()).
    size_t split_at(qsizetype offset);
    void count_all() const;
    void count_window(qsizetype from, qsizetype to, qint64& code_points, qint64& words) const;

    // The table is how the text is held, not what it is: to_string() lays it
    // again over the text it built, so that an edited text is held once and
    // the add buffer is let go.
    mutable std::vector<Store> _stores {2};
    mutable std::vector<Piece> _pieces;
    // Offset and line feeds before each piece (one entry more than pieces),
    // valid below _prefix_valid: an edit only marks them stale from the piece
    // it changed, and the next lookup brings them up to date.
    mutable std::vector<qsizetype> _offset_before {0};
    mutable std::vector<qsizetype> _feeds_before {0};
    mutable size_t _prefix_valid = 1;
    qsizetype _size = 0;
    qsizetype _feeds = 0;
    mutable QString _string;
    mutable bool _string_valid = true;
    mutable bool _counted = false;
    mutable qint64 _code_points = 0;
    mutable qint64 _words = 0;
};

}  // namespace voskel
