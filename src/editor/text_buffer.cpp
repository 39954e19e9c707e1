/*
 * Holds a text as a piece table: an ordered list of pieces, each a stretch of one of several
 * stores, with the line feeds of each store indexed. An edit splits pieces at its ends, drops
 * those between and points a piece at text appended to the add store or at a shared string.
 * Lookups by offset or line search prefix sums over the pieces, which are summed again lazily from
 * the first piece that changed. Code point and word counts, once known, follow edits by recounting
 * a window around them. to_string() folds the table back into a single store, even though it is
 * const.
 */
#include "editor/text_buffer.h"

#include "core/text.h"
#include "platform/platform.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace voskel {

namespace {

// Line feed offsets are stored as their low 32 bits, four bytes each, and grouped by segments of
// 2^32 units that supply the high part.
constexpr int segment_bits = 32;
// Texts at least this long are shared with the caller rather than copied.
constexpr qsizetype SHARED_MIN = 4096;
// Shared texts kept before those no piece uses are let go.
constexpr size_t SHARED_KEPT = 8;

const char16_t* units_of(const QString& s)
{
    return reinterpret_cast<const char16_t*>(s.constData());
}

// Code points and words over text seen in consecutive views. Both are
// decided by a unit and the one before it (a pair is a high surrogate then a
// low one; a word starts where a unit that is not white follows white space
// or the start), so counting a window one unit wider than an edit on each
// side gives exactly how the edit changed them.
struct Counter {
    qint64 units = 0;
    qint64 pairs = 0;
    qint64 words = 0;
    // Carried from one view to the next, so that a pair or word lying across two pieces is counted
    // once.
    char16_t previous = 0;
    bool previous_white = true;

    void add(QStringView view)
    {
        for (QChar ch : view) {
            const char16_t unit = ch.unicode();
            if (QChar::isHighSurrogate(previous) && QChar::isLowSurrogate(unit))
                ++pairs;
            const bool white = is_white_unit(unit);
            if (!white && previous_white)
                ++words;
            previous_white = white;
            previous = unit;
        }
        units += view.size();
    }
    qint64 code_points() const { return units - pairs; }
};

// Calls `found` with the offset of each line feed in units [from, to).
template <class Found>
void for_each_feed(const char16_t* units, qsizetype from, qsizetype to, Found&& found)
{
    qsizetype i = from;
#if defined(__SSE2__)
    // Sixteen units a step: loading a big text is mostly this loop.
    const __m128i feed = _mm_set1_epi16(u'\n');
    for (; i + 16 <= to; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        // A unit equal to the line feed compares to all ones, which packing keeps as one 0xFF
        // byte, so the mask has one bit per unit in text order. Clearing the lowest set bit each
        // time reports the feeds in ascending order, as the index needs.
        const auto hits =
            unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, feed), _mm_cmpeq_epi16(b, feed))));
        for (unsigned m = hits; m != 0; m &= m - 1)
            found(i + std::countr_zero(m));
    }
#endif
    for (; i < to; ++i)
        if (units[i] == u'\n')
            found(i);
}

}  // namespace

void TextBuffer::LineFeeds::clear()
{
    _low = {};
    _segment_first = {0};
}

// Adds the feeds of units [from, to) after those held, so ranges must be indexed in ascending
// order. The work is cut at segment borders, since a low half has meaning just within its segment.
void TextBuffer::LineFeeds::index(const char16_t* units, qsizetype from, qsizetype to)
{
    // A big text is counted first, so that the index is allocated once
    // rather than copied as it grows: cheaper than the copies and the page
    // faults of fresh memory.
    if (to - from >= (qsizetype(1) << 20)) {
        size_t count = 0;
        for_each_feed(units, from, to, [&count](qsizetype) { ++count; });
        _low.reserve(_low.size() + count);
    }
    while (from < to) {
        const qint64 segment = qint64(from) >> segment_bits;
        while (_segment_first.size() <= size_t(segment))
            _segment_first.push_back(_low.size());
        const qsizetype end = qsizetype(std::min<qint64>(to, (segment + 1) << segment_bits));
        for_each_feed(units, from, end, [this](qsizetype i) { _low.push_back(quint32(i)); });
        from = end;
    }
}

void TextBuffer::LineFeeds::append(qsizetype offset)
{
    const qint64 segment = qint64(offset) >> segment_bits;
    while (_segment_first.size() <= size_t(segment))
        _segment_first.push_back(_low.size());
    _low.push_back(quint32(offset));
}

// The segment is the last one that starts at or before i. With _segment_first of 0, 5, 5 the
// middle segment is empty, and feed 5 is found in the third.
qsizetype TextBuffer::LineFeeds::at(size_t i) const
{
    const auto segment = std::upper_bound(_segment_first.begin(), _segment_first.end(), i) - _segment_first.begin() - 1;
    return qsizetype((qint64(segment) << segment_bits) + _low[i]);
}

// Counts the feeds strictly before offset, which is also the index of the first feed at or after
// it: with feeds at 3 and 9, offset 9 gives 1 and offset 10 gives 2. The search stays inside one
// segment, where the low halves are sorted.
size_t TextBuffer::LineFeeds::count_before(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    const auto segment = size_t(qint64(offset) >> segment_bits);
    if (segment >= _segment_first.size())
        return _low.size();
    const auto first = _low.begin() + qsizetype(_segment_first[segment]);
    const auto last =
        segment + 1 < _segment_first.size() ? _low.begin() + qsizetype(_segment_first[segment + 1]) : _low.end();
    return size_t(std::lower_bound(first, last, quint32(offset)) - _low.begin());
}

TextBuffer::TextBuffer() = default;

TextBuffer::TextBuffer(QString text)
{
    reset(std::move(text));
}

// Starts over with the text as one piece of the original store, or with no piece when it is empty.
// on_change is not called, so whoever follows the text has to be told separately, as with
// ParagraphLayouts::reset().
void TextBuffer::reset(QString text)
{
    _stores.resize(2);
    _stores[ADD] = {};
    Store& original = _stores[ORIGINAL];
    original.text = std::move(text);
    original.feeds.clear();
    original.feeds.index(units_of(original.text), 0, original.text.size());
    _size = original.text.size();
    _feeds = qsizetype(original.feeds.size());
    _pieces.clear();
    if (_size > 0)
        _pieces.push_back(Piece {0, _size, _feeds, ORIGINAL});
    _prefix_valid = 1;
    _string = QString();
    _string_valid = false;
    _counted = false;
}

// The numbers are taken as given and later edits add differences to them, so they must match the
// text held now.
void TextBuffer::set_counts(qint64 code_points, qint64 words)
{
    _code_points = code_points;
    _words = words;
    _counted = true;
}

std::vector<std::pair<qsizetype, qsizetype>> TextBuffer::long_lines(qsizetype units) const
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    qsizetype line = 0;
    qsizetype line_start = 0;
    qsizetype offset = 0;  // of the piece's start in the text
    for (const Piece& p : _pieces) {
        const LineFeeds& f = feeds_of(p);
        for (size_t i = f.count_before(p.start), n = i + size_t(p.feeds); i < n; ++i) {
            // From a place in the store to one in the text: for a piece that starts at 100 in its
            // store and at 40 in the text, a feed at 130 stands at 70.
            const qsizetype feed = offset + (f.at(i) - p.start);
            if (feed - line_start > units)
                out.emplace_back(line, feed - line_start);
            ++line;
            line_start = feed + 1;
        }
        offset += p.length;
    }
    if (_size - line_start > units)
        out.emplace_back(line, _size - line_start);
    return out;
}

// Appends to `out` without clearing it. Gives what line_end() minus line_start() would, but walks
// the pieces once instead of searching for each line.
void TextBuffer::line_lengths(qsizetype first, qsizetype count, std::vector<qsizetype>& out) const
{
    first = std::clamp<qsizetype>(first, 0, line_count());
    count = std::min(count, line_count() - first);
    if (count <= 0)
        return;
    update_prefix();
    qsizetype start = line_start(first);
    // The piece holding the line feed that ends `first`, if it has one.
    const auto end = _feeds_before.begin() + qsizetype(_pieces.size()) + 1;
    size_t i = size_t(std::upper_bound(_feeds_before.begin(), end, first) - _feeds_before.begin() - 1);
    qsizetype line = first;
    for (; count > 0 && i < _pieces.size(); ++i) {
        const Piece& p = _pieces[i];
        const LineFeeds& f = feeds_of(p);
        const size_t base = f.count_before(p.start);
        for (size_t k = base + size_t(line - _feeds_before[i]), n = base + size_t(p.feeds); k < n && count > 0; ++k) {
            const qsizetype feed = _offset_before[i] + (f.at(k) - p.start);
            out.push_back(feed - start);
            start = feed + 1;
            ++line;
            --count;
        }
    }
    // What is left can be just the last line, which no line feed ends.
    if (count > 0)
        out.push_back(_size - start);
}

qsizetype TextBuffer::size() const
{
    return _size;
}

qsizetype TextBuffer::line_count() const
{
    return _feeds + 1;
}

qsizetype TextBuffer::piece_count() const
{
    return qsizetype(_pieces.size());
}

qsizetype TextBuffer::held_units() const
{
    qsizetype units = 0;
    for (const Store& s : _stores)
        units += s.text.size();
    if (_string_valid && std::none_of(_stores.begin(), _stores.end(), [this](const Store& s) {
            return s.text.constData() == _string.constData();
        }))
        units += _string.size();
    return units;
}

qsizetype TextBuffer::feeds_in(const Piece& p, qsizetype start, qsizetype length) const
{
    const LineFeeds& f = feeds_of(p);
    return qsizetype(f.count_before(start + length) - f.count_before(start));
}

// Entries below _prefix_valid hold; the rest are summed from there. The entry after the last piece
// is the size or feed count of the whole text.
void TextBuffer::update_prefix() const
{
    const size_t n = _pieces.size();
    _offset_before.resize(n + 1);
    _feeds_before.resize(n + 1);
    for (size_t i = _prefix_valid; i <= n; ++i) {
        _offset_before[i] = _offset_before[i - 1] + _pieces[i - 1].length;
        _feeds_before[i] = _feeds_before[i - 1] + _pieces[i - 1].feeds;
    }
    _prefix_valid = n + 1;
}

// An offset where two pieces meet belongs to the right one, and the end of the text gives
// _pieces.size(), which is no piece.
size_t TextBuffer::piece_at(qsizetype offset) const
{
    update_prefix();
    const auto end = _offset_before.begin() + qsizetype(_pieces.size()) + 1;
    return size_t(std::upper_bound(_offset_before.begin(), end, offset) - _offset_before.begin() - 1);
}

// Makes a piece start at offset and returns its index, or _pieces.size() at the end of the text. A
// piece of 100 units from 50 in its store, cut after 30, becomes 50 to 80 and 80 to 150; no text
// moves.
size_t TextBuffer::split_at(qsizetype offset)
{
    const size_t i = piece_at(offset);
    if (i == _pieces.size() || _offset_before[i] == offset)
        return i;
    Piece& left = _pieces[i];
    const qsizetype cut = offset - _offset_before[i];
    // Built as a value before the insert below, which may move the pieces and leave `left`
    // dangling. Feeds are counted in the left part and subtracted for the right.
    Piece right {left.start + cut, left.length - cut, 0, left.store};
    left.length = cut;
    const qsizetype left_feeds = feeds_in(left, left.start, cut);
    right.feeds = left.feeds - left_feeds;
    left.feeds = left_feeds;
    _pieces.insert(_pieces.begin() + qsizetype(i) + 1, right);
    _prefix_valid = std::min(_prefix_valid, i + 1);
    return i + 1;
}

qsizetype TextBuffer::line_start(qsizetype line) const
{
    if (line <= 0)
        return 0;
    if (line > _feeds)
        return _size;
    update_prefix();
    const auto end = _feeds_before.begin() + qsizetype(_pieces.size()) + 1;
    const size_t i = size_t(std::lower_bound(_feeds_before.begin(), end, line) - _feeds_before.begin() - 1);
    const Piece& p = _pieces[i];
    const LineFeeds& f = feeds_of(p);
    const size_t feed = f.count_before(p.start) + size_t(line - _feeds_before[i]) - 1;
    return _offset_before[i] + (f.at(feed) - p.start) + 1;
}

qsizetype TextBuffer::line_end(qsizetype line) const
{
    if (line >= _feeds)
        return _size;
    return line_start(std::max<qsizetype>(line, 0) + 1) - 1;
}

// A line feed belongs to the line it ends, because just the feeds before the offset are counted.
qsizetype TextBuffer::line_of(qsizetype offset) const
{
    if (offset >= _size)
        return _feeds;
    if (offset <= 0)
        return 0;
    const size_t i = piece_at(offset);
    const Piece& p = _pieces[i];
    return _feeds_before[i] + feeds_in(p, p.start, offset - _offset_before[i]);
}

char16_t TextBuffer::at(qsizetype offset) const
{
    if (offset < 0 || offset >= _size)
        return 0;
    const size_t i = piece_at(offset);
    const Piece& p = _pieces[i];
    return buffer_of(p).at(p.start + offset - _offset_before[i]).unicode();
}

// Hands over the range as views into the stores, in order, until a call returns false. A range
// with its ends swapped counts as empty. The views must not be kept over a change of the buffer.
void TextBuffer::visit(qsizetype from, qsizetype to, const std::function<bool(QStringView)>& visit) const
{
    from = std::clamp<qsizetype>(from, 0, _size);
    to = std::clamp<qsizetype>(to, from, _size);
    if (from == to)
        return;
    size_t i = piece_at(from);
    while (from < to) {
        const Piece& p = _pieces[i];
        const qsizetype skip = from - _offset_before[i];
        const qsizetype n = std::min(p.length - skip, to - from);
        if (!visit(QStringView(buffer_of(p)).mid(p.start + skip, n)))
            return;
        from += n;
        ++i;
    }
}

QString TextBuffer::text(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, _size);
    to = std::clamp<qsizetype>(to, from, _size);
    if (from < to) {
        // A whole buffer is given as it is, shared: undoing the removal of
        // an unedited text holds it once.
        const size_t i = piece_at(from);
        const Piece& p = _pieces[i];
        if (_offset_before[i] == from && p.length == to - from && p.start == 0 && p.length == buffer_of(p).size())
            return buffer_of(p);
    }
    QString out;
    out.reserve(to - from);
    visit(from, to, [&out](QStringView v) {
        out.append(v);
        return true;
    });
    return out;
}

// The string is kept until the next edit. When it has to be built, the pieces and stores are
// replaced too, so views taken earlier from visit() no longer hold.
const QString& TextBuffer::to_string() const
{
    if (_string_valid)
        return _string;
    _string_valid = true;
    if (_pieces.size() == 1 && _pieces[0].start == 0 && _pieces[0].length == buffer_of(_pieces[0]).size()) {
        _string = buffer_of(_pieces[0]);
        return _string;
    }
    QString whole(_size, Qt::Uninitialized);
    platform::prefer_large_pages(whole.data(), _size * qsizetype(sizeof(QChar)));
    LineFeeds feeds;
    if (_size > 0) {
        update_prefix();
        char16_t* out = reinterpret_cast<char16_t*>(whole.data());
        for (size_t i = 0; i < _pieces.size(); ++i) {
            const Piece& p = _pieces[i];
            std::copy_n(units_of(buffer_of(p)) + p.start, p.length, out + _offset_before[i]);
            const LineFeeds& f = feeds_of(p);
            // The feeds of each piece are known, so they are shifted to their new places instead
            // of searching the text again. Pieces are taken in order, which keeps the offsets
            // ascending as append() needs.
            const size_t first = f.count_before(p.start);
            for (qsizetype k = 0; k < p.feeds; ++k)
                feeds.append(_offset_before[i] + f.at(first + size_t(k)) - p.start);
        }
    }
    // Held once from here on: the text just built becomes the original of a
    // table of one piece, and what both buffers held goes.
    _string = whole;
    _stores.resize(2);
    _stores[ORIGINAL] = {std::move(whole), std::move(feeds)};
    _stores[ADD] = {};
    _pieces.clear();
    if (_size > 0)
        _pieces.push_back(Piece {0, _size, _feeds, ORIGINAL});
    _prefix_valid = 1;
    return _string;
}

void TextBuffer::count_window(qsizetype from, qsizetype to, qint64& code_points, qint64& words) const
{
    Counter c;
    visit(from, to, [&c](QStringView v) {
        c.add(v);
        return true;
    });
    code_points = c.code_points();
    words = c.words;
}

void TextBuffer::count_all() const
{
    if (_counted)
        return;
    count_window(0, _size, _code_points, _words);
    _counted = true;
}

qint64 TextBuffer::code_points() const
{
    count_all();
    return _code_points;
}

qint64 TextBuffer::words() const
{
    count_all();
    return _words;
}

void TextBuffer::replace(qsizetype from, qsizetype to, QStringView text)
{
    _replace(from, to, text, nullptr);
}

void TextBuffer::replace(qsizetype from, qsizetype to, const QString& text)
{
    _replace(from, to, text, text.size() >= SHARED_MIN ? &text : nullptr);
}

// Gives the index of a store holding the string. A store is reused when it shares the very same
// data, told by address and size rather than by comparing the text, so putting the same string
// back costs no new index.
quint32 TextBuffer::_adopt(const QString& text)
{
    for (quint32 i = 0; i < _stores.size(); ++i)
        if (i != ADD && _stores[i].text.constData() == text.constData() && _stores[i].text.size() == text.size())
            return i;
    // Buffers no piece points into any more (an edit undone and dropped)
    // are let go before another is added.
    if (_stores.size() > ADD + 1 + SHARED_KEPT) {
        // Stores are emptied in place, not removed, because pieces refer to them by index.
        // _replace() has dropped the removed pieces by now, so those do not keep a store in use.
        std::vector<bool> used(_stores.size());
        for (const Piece& p : _pieces)
            used[p.store] = true;
        for (quint32 i = ADD + 1; i < _stores.size(); ++i)
            if (!used[i])
                _stores[i] = {};
    }
    // The original's place is free once the whole text was replaced.
    quint32 slot = ORIGINAL;
    while (slot < _stores.size() && (slot == ADD || !_stores[slot].text.isNull()))
        ++slot;
    if (slot == _stores.size())
        _stores.emplace_back();
    _stores[slot].text = text;
    _stores[slot].feeds.clear();
    _stores[slot].feeds.index(units_of(text), 0, text.size());
    return slot;
}

// Called when no piece is left. The cached string goes too, as it could keep the old text alive.
void TextBuffer::_release_stores(const QString* keep)
{
    for (quint32 i = 0; i < _stores.size(); ++i) {
        Store& s = _stores[i];
        if (i == ADD || !keep || s.text.constData() != keep->constData() || s.text.size() != keep->size())
            s = {};
    }
    while (_stores.size() > ADD + 1 && _stores.back().text.isNull())
        _stores.pop_back();
    _string = QString();
}

void TextBuffer::_replace(qsizetype from, qsizetype to, QStringView text, const QString* shared)
{
    from = std::clamp<qsizetype>(from, 0, _size);
    to = std::clamp<qsizetype>(to, from, _size);
    if (from == to && text.isEmpty())
        return;
    // Replacing the whole text leaves every buffer without a piece: they go
    // (all but the one the new text is), so the old text is held no longer
    // than others share it.
    const bool whole = from == 0 && to == _size;
    // The text may be a view into the add buffer, which the append below can
    // move, or into a buffer about to go.
    QString own;
    if (!shared && !text.isEmpty()) {
        const auto inside = [&text](const QString& buffer) {
            const char16_t* data = units_of(buffer);
            return text.utf16() >= data && text.utf16() < data + buffer.capacity();
        };
        bool copy = inside(_stores[ADD].text);
        for (quint32 i = 0; whole && !copy && i < _stores.size(); ++i)
            copy = inside(_stores[i].text);
        if (copy) {
            own = text.toString();
            text = own;
        }
    }

    qint64 old_points = 0, old_words = 0;
    // One unit more on each side shows whether words join or part: turning the space of "a b" into
    // c takes the window from 2 words to 1. A word cut by the window's start counts both times and
    // cancels out.
    const qsizetype window_from = std::max<qsizetype>(from - 1, 0);
    // Removing most of the text: counting what stays, when asked, is cheaper
    // than counting what goes.
    if (to - from > _size - (to - from) + text.size())
        _counted = false;
    if (_counted)
        count_window(window_from, to + 1, old_points, old_words);

    // The split at `from` comes first: a split at `to` can add a piece after `first` but not
    // before it, so that index holds.
    const size_t first = split_at(from);
    const size_t last = split_at(to);
    qsizetype removed_feeds = 0;
    for (size_t i = first; i < last; ++i)
        removed_feeds += _pieces[i].feeds;
    _pieces.erase(_pieces.begin() + qsizetype(first), _pieces.begin() + qsizetype(last));
    if (whole)
        _release_stores(shared);

    qsizetype added_feeds = 0;
    if (shared) {
        const quint32 store = _adopt(*shared);
        added_feeds = qsizetype(_stores[store].feeds.size());
        _pieces.insert(_pieces.begin() + qsizetype(first), Piece {0, text.size(), added_feeds, store});
    } else if (!text.isEmpty()) {
        Store& add = _stores[ADD];
        const qsizetype add_start = add.text.size();
        add.text.append(text);
        const size_t before = add.feeds.size();
        add.feeds.index(units_of(add.text), add_start, add.text.size());
        added_feeds = qsizetype(add.feeds.size() - before);
        // Typing right after the last insert grows its piece rather than
        // adding one per key.
        Piece* previous = first > 0 ? &_pieces[first - 1] : nullptr;
        // True when the piece before ends where the add store ended: typing a, b and c in a row
        // leaves one piece of 3 units.
        if (previous && previous->store == ADD && previous->start + previous->length == add_start) {
            previous->length += text.size();
            previous->feeds += added_feeds;
        } else {
            _pieces.insert(_pieces.begin() + qsizetype(first), Piece {add_start, text.size(), added_feeds, ADD});
        }
    }
    // The piece before `first` may have grown, which changes entry `first`, so the entries kept
    // are those below it, and at least entry 0.
    _prefix_valid = std::max<size_t>(1, std::min(_prefix_valid, first));
    _size += text.size() - (to - from);
    _feeds += added_feeds - removed_feeds;
    _string = QString();
    _string_valid = false;

    // Needs the new size, pieces and prefix mark set above, since visit() clamps to the size and
    // searches the sums.
    if (_counted) {
        qint64 new_points = 0, new_words = 0;
        count_window(window_from, from + text.size() + 1, new_points, new_words);
        _code_points += new_points - old_points;
        _words += new_words - old_words;
    }
    // Called last, when pieces, sizes and counts agree: ParagraphLayouts::on_change() reads line
    // numbers and lengths from the new text.
    if (on_change)
        on_change(Change {from, to - from, text.size(), removed_feeds, added_feeds});
}

}  // namespace voskel
