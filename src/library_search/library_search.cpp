/*
 * Lists the notebooks to search and shares them out among threads that scan them and report
 * through the callbacks. The lead thread fills _items in _run() before it starts any helper, and
 * the list does not change after that, so the workers read it without a lock. Each worker, the
 * lead among them, claims the next index from _next in _work() and searches it with a collector of
 * its own. What they share is atomic: the cancel flag, the counters and the budget of listed
 * lines. found may run on several threads at once.
 */
#include "library_search/library_search.h"

#include "core/system_error.h"
#include "library/cabinet.h"
#include "library_search/notebook_scan.h"
#include "platform/posix_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace voskel {

SearchPacing& search_pacing()
{
    static SearchPacing pacing;
    return pacing;
}

LibrarySearch::LibrarySearch(const SearchOptions& options, SearchSources sources, SearchCallbacks callbacks,
                             int threads)
    : _query(options), _sources(std::move(sources)), _callbacks(std::move(callbacks))
{
    // Started in the body, when every member _run() uses has been initialised.
    _lead = std::thread([this, threads] { _run(std::max(1, threads)); });
}

LibrarySearch::~LibrarySearch()
{
    // Without the stop, join() would wait for the whole search. Destroying the search from one of
    // its own callbacks would make a thread wait for itself.
    stop();
    _lead.join();
}

// hardware_concurrency() may give 0 when it does not know, which the clamp turns into 1.
int LibrarySearch::default_threads()
{
    // Reading files from the page cache scales with the cores, as the
    // tools a user compares it with do.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

void LibrarySearch::_run(int threads)
{
    QSet<QString> open_paths;
    for (const OpenNotebookText& open : _sources.open) {
        // Points into _sources.open, which must not change while the search runs.
        _items.push_back({&open, open.path});
        if (!open.path.isEmpty())
            open_paths.insert(QDir::cleanPath(open.path));
    }
    QSet<QString> folders_seen;
    for (const QString& folder : _sources.folders) {
        if (_cancel.load())
            return;
        // Cleaned paths compare as text, so "/n/a/" and "/n/./a" count as one folder.
        const QString clean = QDir::cleanPath(folder);
        if (folders_seen.contains(clean))
            continue;
        folders_seen.insert(clean);
        for (const QString& name : cabinet_files(folder, load_cabinet(folder))) {
            const QString path = QDir::cleanPath(clean + u'/' + name);
            if (!open_paths.contains(path))
                _items.push_back({nullptr, path});
        }
    }
    _total.store(int(_items.size()));
    if (_callbacks.listed)
        _callbacks.listed(int(_items.size()));

    std::vector<std::thread> helpers;
    // The lead works too: 8 threads and 3 notebooks make 2 helpers. With no notebooks this is -1,
    // no helper starts, and finished is still called.
    const int extra = std::min(threads, int(_items.size())) - 1;
    for (int i = 0; i < extra; ++i)
        helpers.emplace_back([this] { _work(); });
    _work();
    // Joining first makes sure that finished comes after the last found.
    for (std::thread& helper : helpers)
        helper.join();
    if (!_cancel.load() && _callbacks.finished)
        _callbacks.finished();
}

void LibrarySearch::_work()
{
    // fetch_add gives each index to one worker only; a number past the end sends the worker home.
    for (int order = _next.fetch_add(1); order < int(_items.size()); order = _next.fetch_add(1)) {
        if (_cancel.load())
            return;
        if (search_pacing().before_notebook)
            search_pacing().before_notebook();
        _search_item(order);
        _searched.fetch_add(1);
    }
}

ScanResult LibrarySearch::_scan_file(const QString& path, HitCollector& collector)
{
    // Most notebooks cannot hold the query however they are read, which
    // their raw bytes tell at memory speed; the few that can are read
    // through. A small file is read once, into the thread's own buffer.
    const QByteArray native = platform::encode_path(path);
    // One buffer per thread, which keeps its room from file to file.
    thread_local QByteArray small;
    const int small_err = platform::read_file_into(native, KEEP_WHOLE, small);
    if (small_err == 0) {
        if (small.first(std::min(small.size(), TEXT_PROBE_BYTES)).contains('\0'))
            return {ScanOutcome::NotText, QStringLiteral("not a text file")};
        if (!_query.may_match_file(small))
            return {};
        return scan_notebook_bytes(small, path, collector);
    }
    // EFBIG is the one error that leads on to reading in chunks.
    if (small_err != EFBIG)
        return {ScanOutcome::Unreadable, system_error(small_err, path)};

    // A big file: the raw test chunk by chunk (a match may straddle two),
    // then the file read through when it may hold one.
    const qsizetype span = _query.raw_span() - 1;
    QByteArray carry;
    bool possible = false, binary = false, first = true;
    int err = 0;
    platform::read_file_chunks(native, -1, &err, [&](QByteArrayView chunk, qint64) {
        if (_cancel.load(std::memory_order_relaxed))
            return false;
        if (first && chunk.first(std::min(chunk.size(), TEXT_PROBE_BYTES)).contains('\0')) {
            binary = true;
            return false;
        }
        first = false;
        if (!carry.isEmpty())
            possible = _query.may_match_file(carry + chunk.first(std::min(chunk.size(), span)).toByteArray());
        possible = possible || _query.may_match_file(chunk);
        carry = chunk.last(std::min(chunk.size(), span)).toByteArray();
        // One possible place is enough to end the raw test.
        return !possible;
    });
    if (_cancel.load())
        return {ScanOutcome::Stopped, {}};
    if (binary)
        return {ScanOutcome::NotText, QStringLiteral("not a text file")};
    // ECANCELED is no failure of the file, so it is let through.
    if (err && err != ECANCELED)
        return {ScanOutcome::Unreadable, system_error(err, path)};
    if (!possible)
        return {};
    return scan_notebook_file(path, collector);
}

void LibrarySearch::_search_item(int order)
{
    const Item& item = _items[std::size_t(order)];
    CollectLimits limits;
    // One budget for all collectors, so the limit holds for the search as a whole.
    limits.lines_left = &_lines_left;
    HitCollector collector(_query, _cancel, limits);
    NotebookHits& hits = collector.hits;
    hits.order = order;
    hits.path = item.path;
    if (item.open) {
        hits.title = item.open->title;
        hits.origin = item.open->origin;
        int index = 0;
        for (const auto& [name, text] : item.open->tabs) {
            collector.begin_tab(index++);
            // False means a stop, and a half-searched notebook is not reported.
            if (!collector.text(QStringView(text)))
                return;
            collector.end_tab(name);
        }
    } else {
        hits.title = QFileInfo(item.path).fileName();
        const ScanResult result = _scan_file(item.path, collector);
        if (result.outcome == ScanOutcome::Stopped)
            return;
        if (result.outcome != ScanOutcome::Read) {
            // Matches gathered before the reading failed are dropped, leaving only the note.
            hits.tabs.clear();
            hits.matches = 0;
            hits.note = result.note;
        }
    }
    if (_cancel.load())
        return;
    // A notebook with neither matches nor a note goes unreported. The hits are moved out, as the
    // collector ends here.
    if ((hits.matches > 0 || !hits.note.isEmpty()) && _callbacks.found)
        _callbacks.found(std::move(hits));
}

}  // namespace voskel
