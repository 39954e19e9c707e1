#pragma once
// One search over the notebooks of the library, run on a few worker
// threads of its own from construction until it is done, stopped or
// destroyed (which stops it and waits for its threads). The folders are
// listed on a worker too; notebooks open in a window are searched in the
// text they hold now, in place of their files. Results go to the callbacks
// on the worker threads, notebook by notebook as each is done: the caller
// hands them on to its own thread.

#include "library_search/hit_collector.h"
#include "library_search/notebook_scan.h"
#include "library_search/search_hits.h"
#include "library_search/search_query.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace voskel {

// A notebook open in a window, as its tabs are now. The texts are shared
// copies of the notes' strings, so taking them copies nothing.
struct OpenNotebookText {
    QString path;  // empty for an untitled notebook
    QString title;
    quintptr origin = 0;
    std::vector<std::pair<QString, QString>> tabs;  // name, text
};

struct SearchSources {
    QStringList folders;
    // Searched first, in this order; a file of the folders with one of these
    // paths is not read.
    std::vector<OpenNotebookText> open;
};

struct SearchCallbacks {
    // The number of notebooks to search, once the folders are listed.
    std::function<void(int total)> listed;
    // A notebook with matches, or one that could not be searched.
    std::function<void(NotebookHits hits)> found;
    // Everything was searched (not called after a stop).
    std::function<void()> finished;
};

// Runs on the workers before each notebook; tests slow a search down with
// it to catch it running. Set only while no search runs.
struct SearchPacing {
    std::function<void()> before_notebook;
};
SearchPacing& search_pacing();

class LibrarySearch {
public:
    LibrarySearch(const SearchOptions& options, SearchSources sources, SearchCallbacks callbacks,
                  int threads = default_threads());
    ~LibrarySearch();
    LibrarySearch(const LibrarySearch&) = delete;
    LibrarySearch& operator=(const LibrarySearch&) = delete;

    static int default_threads();
    // Matching lines listed in one search at most; the rest are counted.
    static constexpr qsizetype MOST_LINES = 20000;

    // Stops soon; the callbacks may still be running until destruction.
    void stop() { _cancel.store(true); }
    int searched() const { return _searched.load(); }
    // -1 until the folders are listed.
    int total() const { return _total.load(); }

private:
    struct Item {
        const OpenNotebookText* open = nullptr;
        QString path;
    };

    void _run(int threads);
    void _work();
    void _search_item(int order);
    ScanResult _scan_file(const QString& path, HitCollector& collector);
    // Files up to this size are read whole into a buffer of the worker's.
    static constexpr qint64 KEEP_WHOLE = qint64(1) << 20;

    SearchQuery _query;
    SearchSources _sources;
    SearchCallbacks _callbacks;
    std::vector<Item> _items;
    std::atomic<bool> _cancel {false};
    std::atomic<int> _next {0};
    std::atomic<int> _searched {0};
    std::atomic<int> _total {-1};
    std::atomic<int> _working {0};
    std::atomic<qsizetype> _lines_left {MOST_LINES};
    std::thread _lead;
};

}  // namespace voskel
