#pragma once
// The categories of a notebook file that is not open, with how many tabs
// each holds, for the rows hung under an unfolded notebook. The reader owns
// what it last read of each file and the threads that read; a file is read
// again only when its size, change time or identity changed, and never on
// the window's thread: a notebook of hundreds of megabytes takes seconds.

#include "core/records.h"
#include "platform/posix_file.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace voskel {

struct NotebookCategories {
    // (name, colour) in list order, then names that tabs use but the list
    // lacks, coloured by position.
    CategoryRecords categories;
    QHash<QString, int> counts;

    bool operator==(const NotebookCategories&) const = default;
};

// From a notebook file's bytes: nothing when they are no JSON object; wrong
// types count as empty. Setting `cancel` stops the parse (nothing then).
std::optional<NotebookCategories> parse_notebook_categories(const QByteArray& bytes,
                                                            const std::atomic<bool>* cancel = nullptr);

// What the sidebar can say of a closed notebook's categories.
struct CategoryLookup {
    enum class State {
        Known,        // `categories` holds them (none for an unreadable file)
        Reading,      // a thread reads the file now
        TooBig,       // bigger than opening takes without asking; not read
        NotNotebook,  // no notebook document: text, damaged JSON, no object
    };
    State state = State::Known;
    NotebookCategories categories;
    qint64 size = 0;

    bool operator==(const CategoryLookup&) const = default;
};

// Which files the reader takes on. The owner hands in what opening a
// notebook allows, so that a list of names never reads what an open would
// ask about first; they are asked afresh for each file, so that limits
// changed meanwhile apply.
struct CategoryReadLimits {
    // Whether a file of that many bytes is read at all (TooBig otherwise).
    std::function<bool(qint64 size)> reads;
    // A file that grew past this since its stamp is refused as it is read.
    qint64 most = 0;
    // Runs on the reading thread between chunks (tests hold the reader here).
    std::function<void()> between_chunks;
};

class NotebookCategoryReader {
public:
    explicit NotebookCategoryReader(std::function<CategoryReadLimits()> limits);
    // A read still running is stopped and waited for (it stops within one
    // chunk of the file or one value of the parse).
    ~NotebookCategoryReader();
    NotebookCategoryReader(const NotebookCategoryReader&) = delete;
    NotebookCategoryReader& operator=(const NotebookCategoryReader&) = delete;

    // What is known of the file now. A file not read yet, or changed since,
    // is read on a thread of its own (one file at a time: a read of another
    // file is dropped), and `on_read` runs on this thread once it is known.
    CategoryLookup read(const QString& path);
    std::function<void(const QString& path)> on_read;
    // Whether a thread reads a file now.
    bool reading() const { return !_jobs.empty(); }
    // How many files were actually read and parsed (for the tests).
    int parses() const { return _parses; }

    struct Job;

private:
    struct Entry {
        platform::FileStamp stamp;
        // Taken when the stamp was settled: the same stamp then means the
        // same content. An unsettled one is read once more after it settles.
        bool settled = false;
        CategoryLookup lookup;
    };
    void _start(const QString& path, const platform::FileStamp& stamp, const CategoryReadLimits& limits);
    void _finished(const std::shared_ptr<Job>& job);

    std::function<CategoryReadLimits()> _limits;
    QHash<QString, Entry> _cache;
    std::vector<std::shared_ptr<Job>> _jobs;
    int _parses = 0;
    // Where the reading threads hand their results to this thread; gone
    // (with whatever is still queued for it) only after they were joined.
    QObject _context;
};

}  // namespace voskel
