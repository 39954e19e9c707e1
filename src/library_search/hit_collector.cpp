/*
 * Runs the query over one notebook's text block by block and keeps the matching lines with their
 * spans. A reader calls begin_tab(), then text() for each block, then end_tab(); both text()
 * overloads lead to _search(), which finds the line of each match and passes it to _add(). _line
 * and _column_base carry the position from one block to the next, so a block ruled out early must
 * still go through _skip(). text() gives false only on a cancel, while a tab that takes too long
 * gets a note and its later blocks are ignored.
 */
#include "library_search/hit_collector.h"

#include <algorithm>

namespace voskel {

namespace {

// An open tab is searched in slices of about this many units, so that a
// stop is heard soon.
constexpr qsizetype SLICE = qsizetype(256) << 10;

}  // namespace

HitCollector::HitCollector(const SearchQuery& query, const std::atomic<bool>& cancel, const CollectLimits& limits)
    : _query(query), _cancel(cancel), _limits(limits),
      _decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{}

// The lines kept so far go back to the shared budget, or a notebook read a second time would be
// charged twice.
void HitCollector::restart()
{
    const NotebookHits keep {hits.order, hits.path, hits.title, hits.origin, {}, 0, 0, {}};
    if (_limits.lines_left)
        _limits.lines_left->fetch_add(_kept);
    hits = keep;
    _kept = 0;
}

void HitCollector::begin_tab(int index)
{
    _tab = TabHits {};
    _tab.index = index;
    _tab_stopped = false;
    _line = 0;
    _column_base = 0;
    _clock.start();
}

void HitCollector::end_tab(const QString& name)
{
    // A tab without matches is still kept when its note has to tell that the search broke off.
    if (_tab.matches == 0 && _tab.note.isEmpty())
        return;
    _tab.name = name;
    hits.matches += _tab.matches;
    hits.tabs.push_back(std::move(_tab));
    _tab = TabHits {};
}

// The clock runs from begin_tab(), so time the reader spends between blocks counts too.
bool HitCollector::_over_time()
{
    if (_clock.elapsed() <= _limits.tab_ms)
        return false;
    _tab_stopped = true;
    _tab.note = QStringLiteral("search of this tab stopped after %1 seconds").arg(_limits.tab_ms / 1000);
    return true;
}

void HitCollector::_skip(QByteArrayView lines)
{
    const qsizetype feeds = std::count(lines.begin(), lines.end(), '\n');
    const qsizetype last = lines.lastIndexOf('\n');
    const QByteArrayView tail = lines.sliced(last + 1);
    const qsizetype tail_units = tail.isEmpty() ? 0 : QString::fromUtf8(tail).size();
    // Columns count UTF-16 units, not bytes: after "ab\ncdé" the next block starts at column 3,
    // though the tail has 4 bytes. Without a line feed the tail only lengthens the line already
    // begun.
    _column_base = feeds > 0 ? tail_units : _column_base + tail_units;
    _line += feeds;
}

bool HitCollector::text(QByteArrayView lines)
{
    if (_cancel.load(std::memory_order_relaxed))
        return false;
    // True, because false would end the reading of the whole notebook and not just of this tab.
    if (_tab_stopped)
        return true;
    if (!_query.may_match(lines)) {
        _skip(lines);
        return true;
    }
    // Into the collector's own buffer, which keeps its room from block to
    // block. A byte-order mark stays a character, as when the file opens.
    _decoded.resize(lines.size());
    // One unit per byte is room enough, since UTF-8 never decodes to more UTF-16 units than it has
    // bytes.
    QChar* end = _decoder.appendToBuffer(_decoded.data(), lines);
    _decoded.resize(end - _decoded.constData());
    return _search(_decoded);
}

bool HitCollector::text(QStringView lines)
{
    while (!lines.isEmpty()) {
        if (_cancel.load(std::memory_order_relaxed))
            return false;
        if (_tab_stopped)
            return true;
        qsizetype cut = lines.size();
        if (cut > SLICE) {
            // A slice ends after its last line feed. A longer line is cut at SLICE, one unit
            // earlier if that would split a surrogate pair, and _column_base carries the column
            // on.
            const qsizetype feed = lines.first(SLICE).lastIndexOf(u'\n');
            cut = feed >= 0 ? feed + 1 : SLICE;
            if (lines[cut - 1].isHighSurrogate())
                --cut;
        }
        if (!_search(lines.first(cut)))
            return false;
        lines = lines.sliced(cut);
    }
    return true;
}

bool HitCollector::_search(QStringView text)
{
    // The line of the last match, by number and by its span in `text`.
    qsizetype line = _line;
    qsizetype line_from = 0;
    qsizetype line_to = text.indexOf(u'\n');
    if (line_to < 0)
        line_to = text.size();
    qsizetype count = 0;
    const bool whole = _query.find(text, [&](qsizetype start, qsizetype length) {
        // Only moves forward, so matches must come in ascending order. A match that starts on the
        // line feed itself belongs to the line it ends.
        while (start > line_to && line_to < text.size()) {
            line_from = line_to + 1;
            ++line;
            line_to = text.indexOf(u'\n', line_from);
            if (line_to < 0)
                line_to = text.size();
        }
        // A match over a line end is shown on the line it starts on.
        const qsizetype shown = std::min(length, std::max<qsizetype>(line_to - start, 1));
        _add(text, line, line_from, line_to, start, shown);
        // The cancel flag and the clock are looked at on every 256th match only.
        return (++count & 255) != 0 || !(_cancel.load(std::memory_order_relaxed) || _over_time());
    });
    if (_cancel.load(std::memory_order_relaxed))
        return false;
    if (!whole && !_tab_stopped) {
        _tab_stopped = true;
        _tab.note = QStringLiteral("search of this tab stopped: the pattern takes too long here");
    }
    // Where the next block starts.
    const qsizetype last = text.lastIndexOf(u'\n');
    if (last >= 0) {
        _line += std::count(text.begin(), text.end(), u'\n');
        _column_base = text.size() - (last + 1);
    } else {
        _column_base += text.size();
    }
    if (!_tab_stopped)
        _over_time();
    return true;
}

void HitCollector::_add(QStringView text, qsizetype line, qsizetype line_from, qsizetype line_to, qsizetype start,
                        qsizetype length)
{
    ++_tab.matches;
    // The block's first line may have begun in the block before.
    const qsizetype offset = line_from == 0 ? _column_base : 0;
    const MatchSpan span {start - line_from + offset, length};
    // A further match on a listed line adds a span only if it lies wholly within the excerpt
    // shown.
    if (!_tab.lines.empty() && _tab.lines.back().line == line) {
        LineHit& hit = _tab.lines.back();
        if (span.column + span.length <= hit.text_column + hit.text.size())
            hit.spans.push_back(span);
        return;
    }
    bool room = _kept < _limits.lines_per_notebook;
    // Takes first and gives back on failure, so that two workers cannot both get the last line.
    if (room && _limits.lines_left && _limits.lines_left->fetch_sub(1) <= 0) {
        _limits.lines_left->fetch_add(1);
        room = false;
    }
    if (!room) {
        ++hits.unlisted;
        return;
    }
    ++_kept;
    LineHit hit;
    hit.line = line;
    const QStringView whole = text.sliced(line_from, line_to - line_from);
    qsizetype from = 0;
    if (whole.size() > _limits.shown_line) {
        // With shown_line 400, a match at 1000 in a line of 5000 shows units 900 to 1299, a
        // quarter of the room going before the match.
        from = std::max<qsizetype>(0, (start - line_from) - _limits.shown_line / 4);
        if (from > 0 && whole[from].isLowSurrogate())
            --from;
    }
    hit.text = whole.sliced(from, std::min(_limits.shown_line, whole.size() - from)).toString();
    hit.text_column = offset + from;
    hit.spans.push_back(span);
    _tab.lines.push_back(std::move(hit));
}

}  // namespace voskel
