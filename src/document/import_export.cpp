/*
 * Brings text and markdown files in as new tabs and writes tabs out to files. Both imports go
 * through _read, which loads the file on a worker thread, and then add notes through the DeckSync
 * and mark the notebook as structurally changed. Both exports ask for a target, collect the notes
 * in the form the writers take and hand a writing function to the document's _atomic_write. A
 * refused size, a cancelled dialog or a failed read ends an operation before it changes the
 * notebook.
 */
#include "document/import_export.h"

#include "commands/command_table.h"
#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/markdown.h"
#include "core/text.h"
#include "dialogs/long_work.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

namespace voskel {

// Keeps references to its collaborators and owns none of them, so they must outlive this object.
ImportExport::ImportExport(NotebookDocument& document, TabDeck& deck, DeckSync& sync, TabCommands& tabs,
                           WindowServices& services, std::function<void(const QString&)> show_status)
    : _document(document), _deck(deck), _sync(sync), _tabs(tabs), _services(services),
      _show_status(std::move(show_status))
{}

// Gives nullopt when the size is refused, the read is cancelled or the read fails, and shows a
// message for the failure only. The optional `then` runs on the worker thread after a good read,
// so it must not touch widgets or the notebook.
std::optional<UserText> ImportExport::_read(const QString& path, const std::function<void(UserText&)>& then)
{
    // The same reader and limits as opening: regular files only, so a pipe
    // or device cannot hang the window, and a big file only after asking.
    if (!_document.confirm_size(path))
        return std::nullopt;
    // The flag is a member and keeps its value between calls: left set by an earlier cancel, it
    // would end this import too.
    _cancel = false;
    // Written by the worker and read by per_mille on the GUI thread, hence atomic.
    std::atomic<qint64> done {0}, size {0};
    LongWork how;
    how.progress_after_ms = open_limits().progress_after_ms;
    how.cancel = &_cancel;
    how.label = [name = file_name(path)] { return QStringLiteral("Importing %1...").arg(name); };
    how.per_mille = [&done, &size] {
        const qint64 total = size.load();
        // Multiplies before dividing, as whole numbers would otherwise give 0 until the end: 512
        // of 2048 bytes is 512000 / 2048 = 250. A total of 0, as before the first report, gives 0,
        // and the minimum holds the figure at 1000 if more arrives than was announced.
        return total > 0 ? int(std::min<qint64>(1000, 1000 * done.load() / total)) : 0;
    };
    std::optional<UserText> read;
    QString error;
    QWidget* window = _services.host_widget();
    const bool was_active = window->isActiveWindow();
    _reading = true;
    // Capturing locals by reference works because run_long_work joins the worker before it
    // returns; `read` and `error` are looked at only after that.
    run_long_work(window, how, [&, pause = open_limits().between_chunks] {
        read = read_user_text(path, &error, [&](qint64 got, qint64 total) {
            done = got;
            size = total;
            if (pause)
                pause();
            return !_cancel.load();
        });
        if (read && then && !_cancel)
            then(*read);
    });
    _reading = false;
    // The progress window, when it showed, took the focus, and the window
    // is not always given it back when it goes: the keys return to the editor.
    if (was_active && !QApplication::activeWindow())
        window->activateWindow();
    if (TabPage* page = _deck.current())
        page->focus_editor();
    // Checked before the error, so a cancelled read brings up no failure message. A cancel that
    // comes after the last byte still discards the text.
    if (_cancel)
        return std::nullopt;
    if (!read) {
        _services.prompter().error(window, APP_NAME, QStringLiteral("Could not read file:\n%1").arg(error));
        return std::nullopt;
    }
    return read;
}

void ImportExport::import_text()
{
    const auto path = _services.prompter().open_file(_services.host_widget(), QStringLiteral("Import file as new tab"),
                                                     _document.dialog_folder(), TEXT_TYPES);
    if (!path)
        return;
    const auto read = _read(*path);
    if (!read)
        return;
    // The tally is passed as a pointer into `read`, which stays alive until this method ends;
    // nullptr says that no counts were taken.
    TabPage* page = _sync.add_note(_tabs._unique_name(file_stem(*path)), read->text, true, std::nullopt, std::nullopt,
                                   read->tally ? &*read->tally : nullptr);
    // The note itself starts as unedited, while the new tab is recorded as a change of the
    // notebook.
    page->note().set_dirty(false);
    _document.notebook().mark_structural();
    _services.refresh_status();
}

void ImportExport::import_markdown_split()
{
    const auto path =
        _services.prompter().open_file(_services.host_widget(), QStringLiteral("Import markdown, split by headings"),
                                       _document.dialog_folder(), MARKDOWN_TYPES);
    if (!path)
        return;
    // Splitting a big file takes a while too: it is done where it is read.
    TabRecords sections;
    // Runs on the worker and fills `sections`, which this thread reads only once _read has
    // returned. The stem is worked out beforehand and copied into the lambda.
    const auto read = _read(*path, [&sections, stem = file_stem(*path)](UserText& got) {
        // Tab markers win over headings: the text is split by headings only when no marked tabs
        // are found.
        if (auto marked = tabs_from_markdown(got.text))
            sections = std::move(*marked);
        else
            sections = split_markdown_by_headings(got.text, stem);
        // The sections now hold the content, so the whole text is not kept a second time.
        got.text.clear();
    });
    if (!read)
        return;
    // Only informs: the single section is still added below.
    if (sections.size() == 1)
        _services.prompter().info(_services.host_widget(), APP_NAME,
                                  QStringLiteral("No headings found to split on, so this came in as a single tab."));
    // One namer serves the whole batch, so sections that share a heading are named with each other
    // in view.
    TabCommands::Namer names = _tabs.namer();
    for (const TabRecord& section : sections) {
        // Categories named in markers stay behind: the tabs come in loose.
        TabPage* page = _sync.add_note(names.unique(section.name), section.content, false);
        page->note().set_dirty(false);
    }
    _document.notebook().mark_structural();
    _services.refresh_status();
}

void ImportExport::export_markdown()
{
    const auto& own = _document.path();
    // A notebook at "plan.v2.json" suggests "plan.v2.md", as only the last extension goes; one
    // without a path yet suggests "notebook.md".
    const QString stem = own ? file_stem(*own) : QStringLiteral("notebook");
    const auto target = _services.prompter().save_file(
        _services.host_widget(), QStringLiteral("Export notebook as markdown"),
        _document.dialog_folder() + u'/' + stem + QStringLiteral(".md"), QStringLiteral(".md"), MARKDOWN_TYPES);
    if (!target)
        return;
    const Notebook& notebook = _document.notebook();
    TabsToWrite tabs;
    tabs.reserve(std::size_t(notebook.size()));
    for (int i = 0; i < notebook.size(); ++i)
        tabs.push_back(notebook.note(i).to_write());
    // A write that reports failure returns here, so the status never announces an export that did
    // not happen.
    if (!_document._atomic_write(*target, [&tabs](ChunkedOutput& out) { write_markdown(out, tabs); }))
        return;
    const qsizetype count = qsizetype(tabs.size());
    // The file name is filled in last on purpose: each arg() replaces the lowest marker left, so a
    // name containing "%2" would be altered by a later call. One tab reads "Exported 1 tab to",
    // three read "Exported 3 tabs to".
    _show_status(QStringLiteral("Exported %1 tab%2 to %3")
                     .arg(count)
                     .arg(count == 1 ? QString() : QStringLiteral("s"))
                     .arg(file_name(*target)));
}

void ImportExport::export_tab()
{
    TabPage* page = _deck.current();
    if (!page)
        return;
    // The tab's name goes through file_name_from because a slash in it would read as a folder:
    // "a/b" suggests "a_b.txt".
    const auto target = _services.prompter().save_file(_services.host_widget(), QStringLiteral("Export current tab"),
                                                       _document.dialog_folder() + u'/' + file_name_from(page->name) +
                                                           QStringLiteral(".txt"),
                                                       QStringLiteral(".txt"), TEXT_TYPES);
    if (!target)
        return;
    // A list of one, as the writers take a list of tabs.
    const TabsToWrite tab {page->note().to_write()};
    _document._atomic_write(*target, [&tab](ChunkedOutput& out) { write_text(out, tab); });
}

void ImportExport::declare_commands(CommandTable& table)
{
    using namespace import_export_ids;
    // clang-format off
    table.add({.id = MARKDOWN, .label = "Markdown", .submenu = {EXPORT_MARKDOWN, IMPORT_MARKDOWN_SPLIT}});
    // The submenu above refers to this command and the next by id, so the ids must match. The
    // lambdas hold `this`, which must outlive their use by the table.
    table.add({.id = EXPORT_MARKDOWN, .label = "Export notebook as Markdown...", .run = [this] { export_markdown(); }});
    table.add({.id = IMPORT_MARKDOWN_SPLIT, .label = "Import Markdown, split by headings...",
               .run = [this] { import_markdown_split(); }});
    table.add({.id = IMPORT_TEXT, .label = "Import file as new tab...", .run = [this] { import_text(); }});
    table.add({.id = EXPORT_TAB, .label = "Export current tab...", .run = [this] { export_tab(); }});
    // clang-format on
}

}  // namespace voskel
