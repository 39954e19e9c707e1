#pragma once
// Merges into the window's notebook what others change in its file on disk,
// so that neither side's words are lost: it owns the watch on the file and
// keeps the notebook's base (in the model) in step with each read, save and
// merge. The document calls it around its own reads and writes.

#include "core/notebook_format.h"
#include "core/text_key.h"
#include "document/disk_watch.h"

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace voskel {

class NotebookDocument;
class TabDeck;
class WindowServices;

// The file as read: what it holds, each tab's key and the file's stamp
// before the read.
struct DiskVersion {
    ParsedNotebook parsed;
    std::vector<TextKey> keys;
    std::optional<platform::FileStamp> stamp;
    // The file kept its stamp while it was read: not caught half written.
    bool steady = false;
};
// Reads a notebook file on the calling thread (a worker's), and keys its
// texts when `keyed`.
std::optional<DiskVersion> read_disk_version(const QString& path, QString* error, const ReadProgress& progress = {},
                                             bool keyed = true);
// The key of each parsed tab's text.
std::vector<TextKey> tab_keys(const TabRecords& tabs);

class DiskMerge {
public:
    DiskMerge(NotebookDocument& document, TabDeck& deck, WindowServices& services);

    // The notebook was read from `path`: `texts` are the notes' texts as
    // read, `stamp` the file's before the read. The texts are keyed on a
    // thread of their own, so that opening does not wait for it; whatever
    // needs the keys waits for them then.
    void opened(const QString& path, std::vector<QString> texts, const std::optional<platform::FileStamp>& stamp);
    // The notebook was written to `path` just now, in a form that keeps every
    // text exactly or not.
    void saved(const QString& path, bool exact);
    // The notebook of `path` was brought back from a journal: the file as it
    // is now is the base, matched to the notes by name, and is watched.
    // `known` is the file as read just now, when it was.
    void restored(const QString& path, std::optional<DiskVersion> known = std::nullopt);
    // The notebook has no file any more.
    void untracked();
    // The notebook's file was moved to `path` by this program.
    void moved(const QString& path);

    // Looks at the file now (the window got the focus, or the watch saw a
    // change) and merges a change made on disk.
    void check();
    // Before the notebook is written to `target`: a change made on disk
    // since it was read is merged first. False when the write must not go
    // on (the merge failed, or there is no file to write over any more:
    // then the notebook has no path, and the caller asks where).
    bool before_write(const QString& target);

    // Merges the file as it is now; false (with the reason in the status
    // bar) when it could not be read.
    bool merge();
    // True while a merge reads the file (the window defers closing meanwhile).
    bool is_merging() const { return _merging; }
    // Stops the read of a running merge, which then merges nothing.
    void cancel();
    // How many times a merge read the file.
    int reads() const { return _reads; }
    // Hands the keys of the texts read to the notebook's base when they are
    // known by now; never waits for them.
    void take_keys_if_known();

    // Told once a change to the file (rewritten, gone or replaced on disk,
    // or moved by this program) has been dealt with: what leans on the file
    // as it was read must lean on it as it is now, or not at all.
    std::function<void()> on_file_changed;

private:
    // The keys of the texts read, once the thread that keys them is done.
    void _take_keys();
    // Reads and keys the file off the GUI thread, with progress when it takes
    // long; nothing when it failed or was cancelled.
    std::optional<DiskVersion> _read(const QString& path, const QString& label, QString* error);
    bool _handle(DiskWatch::State state);
    bool _handle_change(DiskWatch::State state);
    bool _busy() const;
    void _apply(DiskVersion& version);

    NotebookDocument& _document;
    TabDeck& _deck;
    WindowServices& _services;
    DiskWatch _watch;
    bool _merging = false;
    int _reads = 0;
    std::future<std::vector<TextKey>> _keys;
    std::atomic<bool> _cancel {false};
};

}  // namespace voskel
