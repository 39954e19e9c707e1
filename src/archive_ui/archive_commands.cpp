/*
 * Takes each archive command from its questions through the work to its outcome: the prompter
 * asks, run_archive_job does the slow part, and the sidebar, document or status line shows the
 * result. While a job runs, _progress points at an ArchiveProgress on the running command's stack;
 * this makes a second command return at once and lets cancel() reach the worker. The pointer has
 * to be cleared as soon as the job returns, since the object dies with the command. Results
 * captured by reference are read only after run_archive_job has returned, so they need no lock.
 */
#include "archive_ui/archive_commands.h"

#include "archive/archive.h"
#include "archive_ui/archive_job.h"
#include "archive_ui/export_chooser.h"
#include "commands/command_table.h"
#include "core/constants.h"
#include "core/system_error.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "library/cabinet.h"
#include "platform/platform.h"
#include "platform/posix_file.h"
#include "sidebar/sidebar.h"
#include "theme/theme.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace voskel {

// A const at namespace scope would be private to this file; the extern declaration in the header,
// seen first, is what lets other files link to it.
const QStringList ARCHIVE_TYPES = {
    QStringLiteral("Voskel archive (*.vsx)"),
    QStringLiteral("Zip archive (*.zip)"),
    QStringLiteral("Archives (*.vsx *.zip)"),
    QStringLiteral("All files (*)"),
};

ArchiveCommands::ArchiveCommands(NotebookDocument& document, Sidebar& sidebar, WindowServices& services,
                                 std::function<void(const QString&)> set_status)
    : _document(document), _sidebar(sidebar), _services(services), _set_status(std::move(set_status))
{}

void ArchiveCommands::cancel()
{
    // Does nothing when no job runs. The flag only asks the worker to stop at its next step, so
    // the job may still be running when this returns; the waiting command cleans up once
    // run_archive_job comes back.
    if (_progress)
        _progress->cancel = true;
}

QStringList ArchiveCommands::all_known_notebooks()
{
    SidebarState& state = _sidebar.state();
    QStringList out;
    for (const QString& folder : state.sidebar_cabinets(_document.path()))
        for (const QString& file : state.notebooks_of(folder))
            out.append(folder + u'/' + file);
    return out;
}

QStringList ArchiveCommands::choose_notebooks_to_export()
{
    const QStringList known = all_known_notebooks();
    if (known.isEmpty()) {
        _services.prompter().info(_services.host_widget(), APP_NAME,
                                  QStringLiteral("There are no notebooks to package yet."));
        return {};
    }
    SidebarState& state = _sidebar.state();
    // Matched to `known` by index, which is also how ExportChooser pairs ticks with paths, so the
    // two lists must keep the same order and length.
    std::vector<bool> ticks(size_t(known.size()), false);
    bool any_marked = false;
    for (qsizetype i = 0; i < known.size(); ++i) {
        ticks[size_t(i)] = state.is_marked(SidebarState::notebook_mark(known[i]));
        any_marked = any_marked || ticks[size_t(i)];
    }
    // Marks take precedence over the open notebook. With A and C marked and B open, A and C start
    // ticked; with nothing marked, only B does. A document without a path leaves every box empty.
    if (!any_marked && _document.path()) {
        for (qsizetype i = 0; i < known.size(); ++i)
            ticks[size_t(i)] = platform::same_path(known[i], *_document.path());
    }
    ExportChooser chooser(_services.host_widget(), Theme::ensure(), known, ticks);
    // Cancel gives an empty list, just as Export with nothing ticked does, and export_archive ends
    // without a message on both.
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.ticked();
}

bool ArchiveCommands::export_archive()
{
    if (_progress)
        return false;
    QStringList kept;
    // A notebook the sidebar lists may no longer be a file on disk. Such paths are left out here,
    // so the count in the final status text covers only what was packed.
    for (const QString& path : choose_notebooks_to_export())
        if (QFileInfo(path).isFile())
            kept.append(path);
    if (kept.isEmpty())
        return false;

    // Named as the sidebar names the first notebook's folder; the root of the
    // file system has no such name (cabinet_name then gives the path itself).
    QString suggested = cabinet_name(QFileInfo(kept.first()).path());
    // A slash would turn the suggested file name into a path. A notebook in the root is therefore
    // offered as "archive.vsx", and "archive" is also the name the manifest gets.
    if (suggested.contains(u'/'))
        suggested = QStringLiteral("archive");

    const auto target = _services.prompter().save_file(
        _services.host_widget(), QStringLiteral("Export selected notebooks"),
        _document.dialog_folder() + u'/' + suggested + ARCHIVE_EXT, ARCHIVE_EXT, ARCHIVE_TYPES);
    if (!target)
        return false;

    SidebarState& state = _sidebar.state();
    QHash<QString, QString> colors;
    for (const QString& path : kept) {
        const QFileInfo info(path);
        colors.insert(info.fileName(), state._file_colour(info.path(), info.fileName()));
    }
    // Sorted by whole path without regard to case, so "/a/Zeta.vsk" comes before "/b/alpha.vsk".
    // The order matters beyond looks: of two notebooks with the same file name, write_archive lets
    // the earlier keep it and numbers the later.
    QStringList sorted = kept;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });

    ArchiveProgress progress;
    _progress = &progress;
    QString error;
    bool written = false;
    // The manifest gets the suggested name even when the user saves the archive under another file
    // name.
    run_archive_job(_services.host_widget(), QStringLiteral("Packing"), progress,
                    [&] { written = bool(write_archive(*target, sorted, suggested, colors, &error, &progress)); });
    _progress = nullptr;
    if (!written) {
        // write_archive also gives nothing after a cancel, so the flag tells a wanted stop from a
        // failure. A cancel that comes too late to stop the write still counts as success, because
        // `written` is tested first.
        if (!progress.cancel)
            _services.prompter().error(_services.host_widget(), APP_NAME,
                                       QStringLiteral("Could not write the archive:\n%1").arg(error));
        return false;
    }
    const qsizetype n = kept.size();
    _set_status(QStringLiteral("Packaged %1 notebook%2 into %3")
                    .arg(n)
                    .arg(n == 1 ? QString() : QStringLiteral("s"))
                    .arg(file_name(*target)));
    return true;
}

QString ArchiveCommands::unpack_cabinet(const QString& parent, const QString& name, const QStringList& names)
{
    // Usable: nothing there yet, or a folder where no notebook of the
    // archive would land on a file of the same name.
    const auto usable = [&names](const QString& candidate) {
        // No stamp does not yet prove that the name is free, so entry_exists has the last word: an
        // entry that is there but gives no stamp makes the candidate unusable.
        const auto stamp = platform::file_stamp(platform::encode_path(candidate));
        if (!stamp)
            return !platform::entry_exists(platform::encode_path(candidate));
        // Accepting a plain file here ends the search, so open_archive reports the failed mkdir
        // instead of moving on to "name (2)".
        if (!stamp->is_dir)
            return true;  // creating it fails and says so
        // An existing folder is shared as long as no name clashes: if "Work" holds only Ideas.vsk,
        // an archive with Plans.vsk unpacks into it. With no names at all, any existing folder
        // will do.
        return std::none_of(names.begin(), names.end(), [&candidate](const QString& file) {
            return platform::entry_exists(platform::encode_path(candidate + u'/' + file));
        });
    };
    const QString first = parent + u'/' + name;
    if (usable(first))
        return first;
    // Numbered folders pass the same test and need not be new. If "Work" and "Work (2)" both hold
    // Plans.vsk, an archive with that notebook goes to "Work (3)".
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1/%2 (%3)").arg(parent, name).arg(n);
        if (usable(candidate))
            return candidate;
    }
}

bool ArchiveCommands::open_archive(const std::optional<QString>& given)
{
    if (_progress)
        return false;
    QString archive;
    if (given) {
        archive = *given;
    } else {
        const auto chosen = _services.prompter().open_file(_services.host_widget(), QStringLiteral("Open archive"),
                                                           _document.dialog_folder(), ARCHIVE_TYPES);
        if (!chosen)
            return false;
        archive = *chosen;
    }

    const auto manifest = read_archive_manifest(archive);
    // A ZIP without a usable manifest is still accepted; it is then named after its file. Only
    // something that is neither is turned away, before a folder is asked for.
    if (!manifest && !is_zip_file(archive)) {
        _services.prompter().error(_services.host_widget(), APP_NAME,
                                   QStringLiteral("That file is not a Voskel archive."));
        return false;
    }
    const auto parent = _services.prompter().choose_folder(
        _services.host_widget(), QStringLiteral("Unpack the archive into which folder?"), _document.dialog_folder());
    if (!parent)
        return false;

    // The manifest's name where the folder can take it as a folder name;
    // otherwise, as for any other name it refuses, the archive's own.
    QString name = file_stem(archive);
    if (manifest) {
        // A NUL would cut the path short when it reaches mkdir as a C string. Length is measured
        // on the encoded bytes, since outside ASCII these can outnumber the characters.
        if (const auto flat = safe_member_name(manifest->name()); flat && !flat->contains(QChar(0)) &&
            platform::encode_path(*flat).size() <= platform::longest_name(platform::encode_path(*parent)))
            name = *flat;
    }
    const auto report = [this](const QString& reason) {
        _services.prompter().error(_services.host_widget(), APP_NAME,
                                   QStringLiteral("Could not unpack the archive:\n%1").arg(reason));
    };
    // If the names cannot be read, the list counts as empty and no existing folder is ruled out;
    // the unpacking still runs, and its own error is what the user sees.
    const auto names = archive_notebook_names(archive);
    const QString folder = unpack_cabinet(*parent, name, names.value_or(QStringList()));
    bool created = false;
    if (!QFileInfo(folder).isDir()) {
        // extract_archive needs an existing folder, so it is made first. Only the last level is
        // created, and the umask narrows the 0777.
        if (::mkdir(platform::encode_path(folder).constData(), 0777) != 0) {
            report(system_error(errno, folder));
            return false;
        }
        created = true;
    }
    // A folder made for an archive that yielded nothing goes again; one that
    // was there before, or that holds anything else, stays.
    const auto drop_if_unused = [&folder, created] {
        if (!created)
            return;
        const QByteArray path = platform::encode_path(folder);
        const auto names = platform::list_folder(folder);
        // The metadata file alone would keep the folder from being empty, so it is removed first,
        // but only as the sole entry. With a notebook beside it, both stay.
        if (names && names->size() == 1 && names->first() == CABINET_FILE)
            platform::remove_path(platform::encode_path(folder + u'/' + CABINET_FILE));
        platform::remove_empty_folder(path);
    };

    ArchiveProgress progress;
    _progress = &progress;
    QString error;
    std::optional<QStringList> written;
    run_archive_job(_services.host_widget(), QStringLiteral("Unpacking"), progress,
                    [&] { written = extract_archive(archive, folder, &error, &progress); });
    _progress = nullptr;
    SidebarState& state = _sidebar.state();
    // The unpacking writes the folder's metadata itself, after a cancel too, so what the state
    // holds of it may be stale. This comes before the outcome is examined, so that it covers every
    // path below.
    state.forget_meta(folder);
    if (!written) {
        if (!progress.cancel) {
            drop_if_unused();
            report(error);
            return false;
        }
        // What came in before the cancel is in the folder and filed in its
        // metadata; the folder joins the library so that it can be found.
        if (progress.files_done > 0) {
            // The worker has ended, so files_done is final. The command still gives false, because
            // no notebook is opened after a cancel.
            _sidebar.remember_cabinet(QFileInfo(folder).absoluteFilePath());
            _sidebar.refresh_sidebar();
        } else {
            drop_if_unused();
        }
        return false;
    }
    if (written->isEmpty()) {
        _services.prompter().info(_services.host_widget(), APP_NAME,
                                  QStringLiteral("That archive holds no notebooks."));
        return false;
    }
    // The folder has to be remembered before the refresh for the sidebar to list it. The path is
    // made absolute so that the entry does not depend on the working directory.
    _sidebar.remember_cabinet(QFileInfo(folder).absoluteFilePath());
    _sidebar.refresh_sidebar();
    _document.open_notebook(written->first());
    return true;
}

void ArchiveCommands::declare_commands(CommandTable& table)
{
    using namespace archive_ids;
    // clang-format off
    table.add({.id = ARCHIVE, .label = "Archive (.vsx)", .submenu = {EXPORT_ARCHIVE, OPEN_ARCHIVE}});
    // Both lambdas hold `this`, so this object must outlive the table's use of them. The bool
    // results are dropped.
    table.add({.id = EXPORT_ARCHIVE, .label = "Export notebooks...", .run = [this] { export_archive(); }});
    table.add({.id = OPEN_ARCHIVE, .label = "Open archive...", .run = [this] { open_archive(); }});
    // clang-format on
}

}  // namespace voskel
