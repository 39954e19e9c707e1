/*
 * Replaces, reads and writes the notebook of one window. Leaving a notebook passes a save or a
 * question first, and an open changes the notes only after the whole file has been read. The
 * reading runs on its own thread, which shares an OpenJob with the GUI thread; that one keeps
 * handling events until the job is finished. A read begun by read_ahead() waits in a process-wide
 * slot for the first open. Saving goes through _write(), where the disk merge sees the target
 * before the tabs are written.
 */
#include "document/notebook_document.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/folders.h"
#include "core/markdown.h"
#include "core/notebook_format.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "platform/platform.h"
#include "platform/posix_file.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <thread>

namespace voskel {

NotebookDocument::NotebookDocument(TabDeck& deck, WindowServices& services)
    : _deck(deck), _services(services), _disk(*this, deck, services)
{}

QString NotebookDocument::next_untitled_name()
{
    return _notebook.next_untitled_name();
}

bool NotebookDocument::is_dirty() const
{
    return _notebook.is_dirty();
}

void NotebookDocument::clear_dirty()
{
    _notebook.set_save_point();
}

QString NotebookDocument::title() const
{
    const std::optional<QString>& path = _notebook.path();
    return (is_dirty() ? QStringLiteral("*") : QString()) +
        (path ? platform::shown_path(file_name(*path)) : QStringLiteral("Untitled")) + QStringLiteral(" - ") + APP_NAME;
}

bool NotebookDocument::save_before_switch()
{
    if (!is_dirty())
        return true;
    if (_notebook.path())
        return _write(*_notebook.path());
    return confirm_discard();
}

bool NotebookDocument::confirm_discard()
{
    if (!is_dirty())
        return true;
    QWidget* window = _services.host_widget();
    window->raise();
    window->activateWindow();
    const QString what = _notebook.path() ? file_name(*_notebook.path()) : QStringLiteral("this notebook");
    switch (_services.prompter().ask_yes_no_cancel(window, APP_NAME, QStringLiteral("Save changes to %1?").arg(what))) {
    case Answer::Cancel: return false;
    // A save that fails, or whose file dialog is cancelled, counts as Cancel: the callers then
    // leave the notebook as it is.
    case Answer::Yes: return save();
    case Answer::No:
        if (on_discard)
            on_discard();
        return true;
    }
    return false;
}

// Asks even when the notebook has a file, whereas close_file() and open_notebook() write such a
// notebook back without a question.
void NotebookDocument::new_notebook()
{
    if (!confirm_discard())
        return;
    _start_untitled();
}

bool NotebookDocument::close_file()
{
    if (!save_before_switch())
        return false;
    _start_untitled();
    _services.show_all_categories();
    return true;
}

void NotebookDocument::retarget(const QString& path)
{
    _notebook.set_path(path);
    _disk.moved(path);
    _services.refresh_status();
}

void NotebookDocument::detach_file()
{
    _notebook.set_path(std::nullopt);
    _disk.untracked();
    _notebook.mark_structural();
    _services.refresh_status();
}

void NotebookDocument::_start_untitled()
{
    // The counter is reset further down before the new note draws its name, so a fresh notebook
    // starts the untitled names over.
    _notebook.clear_notes();
    _notebook.set_path(std::nullopt);
    _disk.untracked();
    _notebook.reset_untitled_counter();
    _notebook.categories().categories.clear();
    // Its page, the only one, becomes current.
    _notebook.insert_note(std::nullopt, std::make_unique<Note>(_notebook.next_untitled_name()));
    clear_dirty();
    _services.refresh_status();
}

QString NotebookDocument::dialog_folder() const
{
    if (_notebook.path())
        return QFileInfo(*_notebook.path()).absolutePath();
    return user_notebook_folder();
}

OpenLimits& open_limits()
{
    static OpenLimits limits;
    return limits;
}

namespace {
std::atomic<int> opens_running {0};
}  // namespace

int NotebookDocument::opens_in_progress()
{
    return opens_running.load();
}

// Held by shared_ptr on both sides, so it lives until the reader and the waiting open have both
// let go. The reader learns of a cancel through the flag alone. The result and the error are plain
// fields, and the store to `finished` is what publishes them to the GUI thread.
struct NotebookDocument::OpenJob {
    std::atomic<bool> cancel {false};
    std::atomic<bool> finished {false};
    // The GUI thread's event loop while it waits, woken when the reader ends.
    std::atomic<QAbstractEventDispatcher*> waiting {nullptr};
    std::atomic<qint64> done {0};
    std::atomic<qint64> size {0};
    // Written by the reader before `finished`, read by the GUI thread after.
    std::optional<DiskVersion> parsed;
    QString error;
};

namespace {

// Asked by the path's bytes (QFileInfo would ask about another file for a
// name that is not valid UTF-8); 0 when nothing can be asked there.
qint64 file_size(const QString& path)
{
    const auto stamp = platform::file_stamp(platform::encode_path(path));
    return stamp ? stamp->size : 0;
}

}  // namespace

// With 1 GB available a 300 MB file asks, being over the 256 MB quarter although below the default
// limit of 512 MB. When the available memory is unknown, the fixed limit alone decides.
bool opens_without_asking(qint64 size)
{
    const std::optional<qint64> memory = platform::available_memory();
    return size <= open_limits().ask_above && !(memory && size > *memory / 4);
}

// A GB is 2^30 bytes here: 1536 MB reads "1.5 GB", while one byte less than 1 GB reads "1023 MB",
// because the shift rounds down.
QString size_words(qint64 size)
{
    return size >= (qint64(1) << 30) ? QStringLiteral("%1 GB").arg(double(size) / double(qint64(1) << 30), 0, 'f', 1)
                                     : QStringLiteral("%1 MB").arg(size >> 20);
}

namespace {

// Reads `target` for `job`, on the calling thread.
void read_for(const std::shared_ptr<NotebookDocument::OpenJob>& job, const QString& target,
              const std::function<void()>& pause)
{
    auto parsed = read_disk_version(
        target, &job->error,
        [&job, &pause](qint64 done, qint64 size) {
            job->done = done;
            job->size = size;
            if (pause)
                pause();
            return !job->cancel.load();
        },
        false);
    if (parsed && !job->cancel)
        job->parsed = std::move(parsed);
    // Set after the result and the error, since the GUI thread reads both once it sees this flag.
    // The loop is woken after that, so its next look at the flag ends the wait.
    job->finished = true;
    if (QAbstractEventDispatcher* loop = job->waiting.load())
        loop->wakeUp();
}

// The one read started ahead of its window, until an open takes it; at exit
// an untaken read is stopped and waited for.
struct ReadAhead {
    QString target;
    std::shared_ptr<NotebookDocument::OpenJob> job;
    std::thread reader;
    ~ReadAhead()
    {
        // Destroying a thread that is still joinable ends the program, so the reader is joined
        // here; the cancel lets it stop at its next report.
        if (reader.joinable()) {
            job->cancel = true;
            reader.join();
        }
    }
};

ReadAhead& read_ahead_slot()
{
    static ReadAhead slot;
    return slot;
}

}  // namespace

void read_ahead(const QString& path)
{
    ReadAhead& slot = read_ahead_slot();
    // The slot counts as taken until its reader is joined or moved out, even if the reading is
    // long over. A path that cannot be examined has size 0 and passes, so its error waits in the
    // job for the open to show.
    if (slot.reader.joinable() || !opens_without_asking(file_size(path)))
        return;
    slot.target = path;
    slot.job = std::make_shared<NotebookDocument::OpenJob>();
    slot.reader =
        std::thread([job = slot.job, path, pause = open_limits().between_chunks] { read_for(job, path, pause); });
}

bool NotebookDocument::confirm_size(const QString& target)
{
    const qint64 size = file_size(target);
    if (opens_without_asking(size))
        return true;
    const QString amount = size_words(size);
    return _services.prompter().ask_yes_no(
        _services.host_widget(), APP_NAME,
        QStringLiteral("%1 is %2. Opening it takes a while and needs several times that much memory. Open it anyway?")
            .arg(file_name(target), amount));
}

void NotebookDocument::cancel_open()
{
    if (_job)
        _job->cancel = true;
    _disk.cancel();
}

// Waits for the reader in a nested event loop and hands back the version, or nothing after a
// cancel or an error already shown. The notes are not touched here, so the caller can still give
// up.
std::optional<DiskVersion> NotebookDocument::_read_notebook(const QString& target)
{
    std::shared_ptr<OpenJob> job;
    std::thread reader;
    // A read started ahead serves the first open only, and only of its file.
    if (ReadAhead& ahead = read_ahead_slot(); ahead.reader.joinable()) {
        // Paths are compared as text, so another spelling of the same file does not match, and the
        // early read is dropped for a new one.
        if (ahead.target == target) {
            job = std::move(ahead.job);
            reader = std::move(ahead.reader);
        } else {
            ahead.job->cancel = true;
            ahead.reader.join();
            ahead.job.reset();
        }
    }
    if (!job) {
        job = std::make_shared<OpenJob>();
        reader = std::thread([job, target, pause = open_limits().between_chunks] { read_for(job, target, pause); });
    }
    // Set before the loop runs events, so that cancel_open() finds the job and an open arriving
    // through those events returns at its guard.
    _job = job;
    _opening = true;
    ++opens_running;

    // Until the progress window shows, nothing the user types or clicks is
    // taken: it would land in a notebook about to be replaced. Once it
    // shows, it is modal to this window.
    job->waiting = QAbstractEventDispatcher::instance();
    QTimer tick;
    // With no other events WaitForMoreEvents would sleep on; the tick brings the loop round about
    // every 20 ms, so the progress window appears on time and its figures move.
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progress;
    while (!job->finished) {
        if (!progress && clock.elapsed() >= open_limits().progress_after_ms) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Opening %1...").arg(file_name(target)),
                                                         QStringLiteral("Cancel"), 0, 0, _services.host_widget());
            progress->setWindowTitle(APP_NAME);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->setAutoReset(false);
            progress->setAutoClose(false);
            // Cancel (or Escape) hides the window at once; the reader stops at
            // its next chunk, or drops its result once parsed.
            QObject::connect(progress.get(), &QProgressDialog::canceled, progress.get(), [this] { cancel_open(); });
            QObject::connect(progress.get(), &QDialog::rejected, progress.get(), [this] { cancel_open(); });
            progress->show();
        }
        if (progress && !job->cancel) {
            // Both are read once, because the reader may move them between the test and the use.
            // For a 700 MB file the range is 0 to 701 and the value at most 699, so the bar cannot
            // look complete while bytes are still being read.
            const qint64 size = job->size, done = job->done;
            if (size > 0 && done < size) {
                // Megabytes keep the range within an int for any file.
                progress->setMaximum(int(size >> 20) + 1);
                progress->setValue(int(done >> 20));
            } else {
                progress->setMaximum(0);  // parsing: busy, no figure
            }
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    reader.join();
    progress.reset();
    --opens_running;
    _opening = false;
    _job.reset();

    // Checked before the error, so a cancelled read ends silently whatever the reader left behind.
    if (job->cancel)
        return std::nullopt;
    if (!job->parsed) {
        _services.prompter().error(_services.host_widget(), APP_NAME,
                                   QStringLiteral("Could not open file:\n%1").arg(job->error));
        return std::nullopt;
    }
    return std::move(job->parsed);
}

void NotebookDocument::open_notebook(const std::optional<QString>& given)
{
    if (_opening)
        return;
    QString target;
    if (given) {
        target = *given;
    } else {
        const auto chosen = _services.prompter().open_file(_services.host_widget(), QStringLiteral("Open notebook"),
                                                           dialog_folder(), NOTEBOOK_TYPES);
        if (!chosen)
            return;
        target = *chosen;
    }
    // Comes before the read, so pending work is already written or given up even if the open is
    // then cancelled or fails.
    if (!save_before_switch())
        return;
    if (!confirm_size(target))
        return;
    std::optional<DiskVersion> version = _read_notebook(target);
    if (!version)
        return;
    std::optional<ParsedNotebook> parsed = std::move(version->parsed);

    // The file is in hand from here on and no step below returns early, so the old notes are
    // dropped only for a complete replacement.
    _notebook.clear_notes();
    _notebook.reset_untitled_counter();
    _notebook.categories().categories = std::move(parsed->categories);
    std::vector<QString> texts;
    texts.reserve(parsed->tabs.size());
    for (TabRecord& record : parsed->tabs) {
        auto note = std::make_unique<Note>(record.name, record.content, record.category);
        if (parsed->plain_tally)
            note->take_tally(*parsed->plain_tally);
        // Moved only after the note was built from it. These texts go to the disk merge together
        // with the stamp, as the version just read.
        texts.push_back(std::move(record.content));
        _notebook.insert_note(std::nullopt, std::move(note));
        // The deck follows the notebook: the note's page is the last. The
        // page places the caret so that its editor shows it once built.
        if (record.cursor)
            _deck.pages().constLast()->set_cursor(*record.cursor);
    }
    if (!_deck.pages().isEmpty())
        _deck.select(_deck.pages().constFirst());
    _notebook.set_path(target);
    _disk.opened(target, std::move(texts), version->stamp);
    version.reset();
    _services.notebook_opened(target);
    _services.show_all_categories();
    // Adding notes marks the notebook changed, so the save point is set after the last one;
    // otherwise a file just opened would show as unsaved.
    clear_dirty();
    _services.remember_recent(target);
    _services.refresh_status();
    parsed.reset();
    platform::release_free_memory();
}

bool NotebookDocument::save()
{
    return _notebook.path() ? _write(*_notebook.path()) : save_as();
}

bool NotebookDocument::save_as()
{
    const std::optional<QString>& path = _notebook.path();
    const QString initial = path ? *path : dialog_folder() + QStringLiteral("/notebook") + NOTEBOOK_EXT;
    const auto chosen = _services.prompter().save_file(_services.host_widget(), QStringLiteral("Save notebook"),
                                                       initial, NOTEBOOK_EXT, NOTEBOOK_TYPES);
    if (!chosen)
        return false;
    return _write(*chosen);
}

bool NotebookDocument::_write(const QString& target)
{
    // A change made on disk since the file was read is merged before the
    // file is written over; a file that is gone is not written back there.
    if (!_disk.before_write(target))
        return _notebook.path() ? false : save_as();
    // Counted after before_write(), because a merge may have changed the tabs.
    const int count = _notebook.size();
    TabsToWrite tabs;
    tabs.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        tabs.push_back(_notebook.note(i).to_write());
    // Each form is written as it is made, so a big text is never copied
    // whole on its way to the disk.
    std::function<void(ChunkedOutput&)> write;
    // The closures hold the tabs by reference, so they may run only while this function does,
    // within _atomic_write().
    switch (write_form_for(target)) {
    case WriteForm::Markdown: write = [&tabs](ChunkedOutput& out) { write_markdown(out, tabs); }; break;
    case WriteForm::PlainText:
        if (count > 1) {
            _services.prompter().info(
                _services.host_widget(), APP_NAME,
                QStringLiteral("A %1 file holds one tab only. This notebook has %2 tabs, so save it "
                               "as %3 or .md instead - both keep every tab.")
                    .arg(lower_ext(target))
                    .arg(count)
                    .arg(NOTEBOOK_EXT));
            // Lets the user pick another form; choosing a plain text name again brings the same
            // message back, and cancelling the dialog ends the save with false.
            return save_as();
        }
        write = [&tabs](ChunkedOutput& out) { write_text(out, tabs); };
        break;
    case WriteForm::Notebook: {
        // A negative index, like a deck without a current page, becomes 0, the first tab.
        const int active = _deck.current() ? std::max(0, _notebook.index_of(_deck.current()->note())) : 0;
        const CategoryRecords categories = _notebook.categories().used_categories(_notebook.filed());
        write = [&tabs, categories, active](ChunkedOutput& out) {
            write_notebook_document(out, tabs, categories, active);
        };
        break;
    }
    }
    if (!_atomic_write(target, write))
        return false;
    // Path, save point and recent files move only after a successful write, so a failed one leaves
    // the changes marked unsaved.
    _notebook.set_path(target);
    _disk.saved(target, write_form_for(target) == WriteForm::Notebook);
    clear_dirty();
    _services.remember_recent(target);
    _services.refresh_status();
    return true;
}

// Shows the failure itself, so callers only pass the false on and need no second message.
bool NotebookDocument::_atomic_write(const QString& target, const std::function<void(ChunkedOutput&)>& write)
{
    if (const auto error = atomic_write(target, write)) {
        _services.prompter().error(_services.host_widget(), APP_NAME,
                                   QStringLiteral("Could not save file:\n%1").arg(*error));
        return false;
    }
    return true;
}

}  // namespace voskel
