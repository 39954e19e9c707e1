#pragma once
// The notebook a window shows. It owns the notebook model (notes, path,
// dirty and structural flags, untitled-note counter, categories) and the
// commands that replace, read and write it (new, open, save, save as,
// `_write`, and the questions before work is discarded). The deck owns the
// pages that show the notes; the document reads the notes, never the pages.

#include "core/notebook_format.h"
#include "document/disk_merge.h"
#include "notebook/notebook.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace voskel {

class TabDeck;
class TabPage;
class WindowServices;

// How opening treats big files. Tests lower the limits.
struct OpenLimits {
    // Bigger files are opened only after the user agrees (also any file over
    // a quarter of the memory available).
    qint64 ask_above = qint64(512) << 20;
    // An open that takes longer shows its progress and a Cancel button.
    int progress_after_ms = 500;
    // Runs on the reading thread between chunks (tests hold the reader here).
    std::function<void()> between_chunks;
};
OpenLimits& open_limits();
// Whether a file of `size` bytes is read without asking first: not above
// `ask_above`, nor above a quarter of the memory available.
bool opens_without_asking(qint64 size);
// A file size as the questions about big files give it: "3 MB", "2.1 GB".
QString size_words(qint64 size);

// Starts reading `path` on a thread of its own before any window exists, so
// that at program start the reading overlaps the toolkit's own start; the
// first open of that path takes what was read. Files that an open would ask
// about first are left alone.
void read_ahead(const QString& path);

class NotebookDocument {
public:
    // The deck follows the notebook's notes (the window keeps it so); the
    // document reads it for the current page.
    NotebookDocument(TabDeck& deck, WindowServices& services);

    Notebook& notebook() { return _notebook; }
    const Notebook& notebook() const { return _notebook; }
    const std::optional<QString>& path() const { return _notebook.path(); }
    CategoryModel& categories() { return _notebook.categories(); }
    const CategoryModel& categories() const { return _notebook.categories(); }

    QString next_untitled_name();
    bool is_dirty() const;
    void clear_dirty();
    // "*name - Voskel", "Untitled - Voskel".
    QString title() const;

    // Leaving the notebook: a dirty notebook with a path is written back
    // without asking, a dirty untitled one asks.
    bool save_before_switch();
    // Asks before dirty work is dropped; false when the user cancels.
    bool confirm_discard();
    // Runs when the user chose to drop the unsaved work.
    std::function<void()> on_discard;
    void new_notebook();
    // Leaves the notebook file for a fresh untitled notebook, writing
    // pending changes first; false (and nothing changed) when that fails.
    bool close_file();
    // The notebook's file now lives at `path` (renamed or moved elsewhere);
    // nothing is written.
    void retarget(const QString& path);
    // The notebook's file is gone (sent to the trash elsewhere): the window
    // keeps the tabs without a file, marked changed, so that closing asks and
    // saving asks where, and nothing is written to the old place.
    void detach_file();
    // Opens `path`, or asks for a file when none is given. The file is read
    // and parsed off the GUI thread; an open that takes long shows progress
    // and can be cancelled, which leaves the notebook as it was.
    void open_notebook(const std::optional<QString>& path = std::nullopt);
    // True while an open reads its file (the window defers closing meanwhile).
    bool is_opening() const { return _opening; }
    // True while an open or a merge reads the file.
    bool is_reading() const { return _opening || _disk.is_merging(); }
    // Stops the running open or merge, if any, as its Cancel button would.
    void cancel_open();
    // Looks whether the file changed on disk and merges the change (the
    // window got the focus).
    void check_disk() { _disk.check(); }
    DiskMerge& disk() { return _disk; }
    // Opens running in this process, in every window.
    static int opens_in_progress();
    bool save();
    bool save_as();
    // Writes the notebook in the form the target's extension asks for.
    bool _write(const QString& target);
    bool _atomic_write(const QString& target, const std::function<void(ChunkedOutput&)>& write);

    // Where file dialogs start: the notebook's folder, else the user's.
    QString dialog_folder() const;

    // What the reading thread and the GUI thread share during one open.
    struct OpenJob;

    // Asks before a file too big for comfort is read; true to go on.
    bool confirm_size(const QString& target);

private:
    void _start_untitled();
    std::optional<DiskVersion> _read_notebook(const QString& target);

    TabDeck& _deck;
    WindowServices& _services;
    Notebook _notebook;
    bool _opening = false;
    std::shared_ptr<OpenJob> _job;
    DiskMerge _disk;
};

}  // namespace voskel
