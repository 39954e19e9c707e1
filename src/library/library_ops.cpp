/*
 * Creates, renames, moves and deletes notebook folders and notebooks on disk, and words the
 * questions and error messages that go with these steps. An operation normalizes its paths, makes
 * its checks, changes the disk and returns a LibraryResult with either the resulting path or a
 * failure that message() turns into text. Where a notebook's name or place changes, the folder's
 * metadata is loaded, adjusted and saved after the disk change has succeeded. A failed metadata
 * save is not reported, since the notebook itself is already where it should be. Deleting a folder
 * starts with cabinet_leftovers, as the later steps do not count its contents.
 */
#include "library/library_ops.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/folder_work.h"
#include "core/folders.h"
#include "core/notebook_format.h"
#include "core/system_error.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/posix_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace voskel {
namespace {

// `subject` is a bare name that message() puts in quotes; `reason` is finished text that it
// inserts as it stands.
LibraryResult failed(LibraryFailure failure, const QString& subject = {}, const QString& reason = {})
{
    LibraryResult r;
    r.failure = failure;
    r.subject = subject;
    r.reason = reason;
    return r;
}

LibraryResult succeeded(const QString& path)
{
    LibraryResult r;
    r.path = path;
    return r;
}

bool exists(const QString& path)
{
    return platform::entry_exists(platform::encode_path(path));
}

QString parent_of(const QString& path)
{
    // Works on the text of the path without looking at the disk, so it still gives the folder of a
    // notebook that has just been deleted.
    return QFileInfo(path).path();
}

// The name a message quotes as %r: the rules of the messages put a name in
// double quotes only when it holds a single quote, which repr() does.
QString quoted(const QString& name)
{
    return repr(name);
}

// Drops every entry of `file`; true when there was one.
bool drop_entries(CabinetMeta& meta, const QString& file)
{
    return std::erase_if(meta.files, [&file](const CabinetEntry& e) { return e.file == file; }) > 0;
}

// The extension as it stands in the name (its letter case kept), or empty.
QString own_ext(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a name rather than an extension, so ".vsk" has none, while
    // "Old.QLM" gives ".QLM".
    return dot > 0 ? name.mid(dot) : QString();
}

}  // namespace

QString LibraryResult::message() const
{
    switch (failure) {
    case LibraryFailure::None:
    // Quiet marks an operation that ended without doing anything the user must hear about, such as
    // an empty name or a declined move. It has no text, just like success, so a caller must look
    // at `failure` to tell the two apart.
    case LibraryFailure::Quiet: return {};
    case LibraryFailure::CreateCabinet: return QStringLiteral("Could not create the folder:\n%1").arg(reason);
    case LibraryFailure::UseCabinet: return QStringLiteral("Could not use that folder:\n%1").arg(reason);
    case LibraryFailure::SaveNotebook: return QStringLiteral("Could not save file:\n%1").arg(reason);
    case LibraryFailure::ReadCabinet: return QStringLiteral("Could not read that folder:\n%1").arg(reason);
    case LibraryFailure::CabinetNotEmpty:
        return QStringLiteral("%1 still holds %2 item%3. Delete or move them first, then the folder can go.\n\n"
                              "To take it off the sidebar without deleting anything, use Remove from sidebar.")
            .arg(quoted(subject))
            .arg(count)
            .arg(count == 1 ? QString() : QStringLiteral("s"));
    case LibraryFailure::DeleteCabinet: return QStringLiteral("Could not delete the folder:\n%1").arg(reason);
    case LibraryFailure::CabinetNameChars: return QStringLiteral("A folder name cannot contain \\ / : * ? \" < > |");
    case LibraryFailure::CabinetNameTaken:
        return QStringLiteral("A folder called %1 is already there.").arg(quoted(subject));
    case LibraryFailure::RenameCabinet: return QStringLiteral("Could not rename the folder:\n%1").arg(reason);
    case LibraryFailure::NotebookNameTaken:
        return QStringLiteral("%1 already exists in that cabinet.").arg(quoted(subject));
    case LibraryFailure::RenameNotebook: return QStringLiteral("Could not rename the notebook:\n%1").arg(reason);
    case LibraryFailure::AlreadyInCabinet: return QStringLiteral("%1 is already in that folder.").arg(quoted(subject));
    case LibraryFailure::MoveNotebook: return QStringLiteral("Could not move the notebook:\n%1").arg(reason);
    case LibraryFailure::DeleteNotebook: return QStringLiteral("Could not delete the notebook:\n%1").arg(reason);
    }
    return {};
}

QString default_root()
{
    return user_notebook_folder();
}

QString first_free_name(const QString& parent, const QString& base, const QString& ext)
{
    QString name = base + ext;
    // Numbering starts at 2 because the plain name counts as the first: "Note.vsk", then "Note
    // 2.vsk", then "Note 3.vsk". The result is a name without its folder.
    for (int n = 2; exists(parent + u'/' + name); ++n)
        name = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(ext);
    return name;
}

LibraryResult create_cabinet(const QString& parent_folder, const QString& colour)
{
    const QString parent = platform::normalize_path(parent_folder);
    const QString folder = parent + u'/' + first_free_name(parent, NEW_CABINET_NAME);
    if (const int err = platform::make_folders(folder))
        return failed(LibraryFailure::CreateCabinet, {}, system_error(err, folder));
    CabinetMeta meta;
    meta.name = cabinet_name(folder);
    // A colour name that is not known turns into the default here, so the file written below holds
    // a known one.
    set_meta_color(meta, colour);
    // Housekeeping: a folder whose metadata cannot be written still works.
    save_cabinet(folder, meta);
    return succeeded(folder);
}

LibraryResult rename_cabinet_on_disk(const QString& folder_path, const QString& typed)
{
    QString name = strip(typed);
    // Trailing separators are cut before the check for forbidden characters, so "Work/" is
    // accepted as "Work" while "a/b" is still refused.
    while (name.endsWith(u'/') || name.endsWith(u'\\'))
        name.chop(1);
    // "." and ".." name the folder itself and its parent, so neither can serve as a new name.
    if (name.isEmpty() || name == u"." || name == u"..")
        return failed(LibraryFailure::Quiet);
    // A NUL would cut the name short on its way to the system, so the folder
    // would end up under another name than the one typed.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|") + QChar(0);
    for (const QChar c : name)
        if (forbidden.contains(c))
            return failed(LibraryFailure::CabinetNameChars);

    const QString folder = platform::normalize_path(folder_path);
    const QString target = parent_of(folder) + u'/' + name;
    // Must come before the check for an existing target: the folder's own name is always there,
    // and an unchanged name would be reported as taken.
    if (platform::same_path(target, folder))
        return succeeded(folder);
    if (exists(target))
        return failed(LibraryFailure::CabinetNameTaken, name);
    // The system refuses to replace anything, so a name taken since the
    // check above is reported the same way rather than overwritten.
    if (const int err = platform::rename_no_replace(platform::encode_path(folder), platform::encode_path(target)))
        return err == EEXIST ? failed(LibraryFailure::CabinetNameTaken, name)
                             : failed(LibraryFailure::RenameCabinet, {}, system_error(err, folder));
    // The metadata inside needs no change, as load_cabinet takes the name from the path.
    return succeeded(target);
}

LibraryResult cabinet_leftovers(const QString& folder)
{
    // What an unpacking that was cut short left here is no user's item and
    // must not keep the folder from being deleted.
    remove_folder_leftovers(folder);
    // Filled in by list_folder and read here only when the listing failed.
    int err = 0;
    const auto names = platform::list_folder(folder, &err);
    if (!names)
        return failed(LibraryFailure::ReadCabinet, {}, system_error(err, folder));
    int count = 0;
    for (const QString& name : *names)
        if (name != CABINET_FILE && !LEGACY_CABINET_FILES.contains(name))
            ++count;
    if (count == 0)
        return succeeded(folder);
    LibraryResult r = failed(LibraryFailure::CabinetNotEmpty, cabinet_name(folder));
    r.count = count;
    return r;
}

QString delete_cabinet_question(const QString& folder)
{
    // Calls the folder empty without looking, so it fits only after cabinet_leftovers has
    // succeeded.
    return QStringLiteral("Delete the empty folder %1?").arg(quoted(cabinet_name(folder)));
}

LibraryResult trash_cabinet(const QString& folder)
{
    const QString absolute = platform::normalize_path(folder);
    QString reason;
    // Hands over the folder with whatever it holds and makes no check of its own; the caller must
    // have made sure that nothing but metadata is left.
    if (!platform::recycle(absolute, &reason))
        return failed(LibraryFailure::DeleteCabinet, {}, QStringLiteral("%1: %2").arg(reason, quoted(absolute)));
    return succeeded(absolute);
}

LibraryResult delete_cabinet_for_good(const QString& folder)
{
    const QString absolute = platform::normalize_path(folder);
    // The metadata files have to go first, or the folder would not be empty and its removal below
    // would fail. One that does not exist is no error, since a folder seldom has both the current
    // and an older file. If a later step fails, the folder stays without its stored order and
    // colours.
    for (const QString& name : QStringList {CABINET_FILE} + LEGACY_CABINET_FILES) {
        const int err = platform::remove_path(platform::encode_path(absolute + u'/' + name));
        if (err != 0 && err != ENOENT)
            return failed(LibraryFailure::DeleteCabinet, {}, system_error(err, absolute + u'/' + name));
    }
    // Not a recursive removal: whatever came in since the check stays, and
    // the folder with it.
    if (const int err = platform::remove_empty_folder(platform::encode_path(absolute)))
        return failed(LibraryFailure::DeleteCabinet, {}, system_error(err, absolute));
    return succeeded(absolute);
}

LibraryResult create_notebook_file(const QString& folder_path)
{
    const QString folder = platform::normalize_path(folder_path);
    if (const int err = platform::make_folders(folder))
        return failed(LibraryFailure::UseCabinet, {}, system_error(err, folder));
    const QString path = folder + u'/' + first_free_name(folder, NEW_NOTEBOOK_NAME, NOTEBOOK_EXT);
    // A new notebook starts with one tab. It gets no metadata entry, so cabinet_files lists it
    // after the ordered notebooks.
    TabRecord tab;
    tab.name = QStringLiteral("Note1");
    if (const auto error = atomic_write(path, notebook_document({tab}, {}, 0)))
        return failed(LibraryFailure::SaveNotebook, {}, *error);
    return succeeded(path);
}

LibraryResult rename_notebook_on_disk(const QString& notebook, const QString& typed)
{
    const QString name = strip(typed);
    if (name.isEmpty())
        return failed(LibraryFailure::Quiet);
    const QString path = platform::normalize_path(notebook);
    const QString folder = parent_of(path);
    const QString old_name = file_name(path);
    const QString ext = lower_ext(name);
    // A typed notebook extension is kept; otherwise the old one is added in its own letter case.
    // For "Old.qlm", "Plan" gives "Plan.qlm" and "Plan.vsk" stays as typed. "v1.2" gives
    // "v1.2.qlm", because ".2" is not a notebook extension.
    const QString new_name = ext == NOTEBOOK_EXT || ext == LEGACY_EXT ? name : name + own_ext(old_name);
    const QString target = folder + u'/' + new_name;
    // A slash would make the rename a move into another folder, and a NUL
    // would cut the name short: neither names a file in this folder.
    if (new_name.contains(u'/') || new_name.contains(QChar(0)))
        return failed(LibraryFailure::RenameNotebook, {}, system_error(EINVAL, new_name));
    // As with folders, an unchanged name is a success and must be caught before the check for an
    // existing target finds the notebook itself.
    if (platform::same_path(target, path))
        return succeeded(path);
    if (exists(target))
        return failed(LibraryFailure::NotebookNameTaken, new_name);
    if (const int err = platform::rename_no_replace(platform::encode_path(path), platform::encode_path(target)))
        return err == EEXIST ? failed(LibraryFailure::NotebookNameTaken, new_name)
                             : failed(LibraryFailure::RenameNotebook, {}, system_error(err, path));

    // Reached only once the rename has succeeded, so a refused rename leaves the metadata as it
    // was.
    CabinetMeta meta = load_cabinet(folder);
    bool renamed = false;
    for (CabinetEntry& entry : meta.files)
        if (entry.file == old_name) {
            // The entry keeps its position and colour. The loop goes on after a match because a
            // name may be repeated, and a repeat left under the old name would survive in the
            // file.
            entry.file = new_name;
            renamed = true;
        }
    // A notebook without an entry causes no write, so renaming it does not create a metadata file
    // in a folder that had none.
    if (renamed)
        save_cabinet(folder, meta);
    return succeeded(target);
}

LibraryResult move_notebook_on_disk(const QString& notebook, const QString& folder_path,
                                    const std::function<bool()>& before_move)
{
    const QString path = platform::normalize_path(notebook);
    const QString folder = platform::normalize_path(folder_path);
    const QString source = parent_of(path);
    // Moving a notebook to the folder it is already in does nothing and shows no message.
    if (platform::same_path(source, folder))
        return failed(LibraryFailure::Quiet);
    const QString name = file_name(path);
    const QString target = folder + u'/' + name;
    if (exists(target))
        return failed(LibraryFailure::AlreadyInCabinet, name);
    // The caller's last step before the move, and its chance to call it off by returning false. It
    // runs after the checks above, so it is not called for a move already known to be impossible.
    // An empty function counts as consent.
    if (before_move && !before_move())
        return failed(LibraryFailure::Quiet);
    // A rename, never a copy: across file systems the system refuses, and the
    // notebook stays where it was.
    if (const int err = platform::rename_no_replace(platform::encode_path(path), platform::encode_path(target)))
        return err == EEXIST ? failed(LibraryFailure::AlreadyInCabinet, name)
                             : failed(LibraryFailure::MoveNotebook, {}, system_error(err, path));

    // The file has moved; the metadata follows it. Either write may fail
    // without harm to the notebook: an entry left in the source names a file
    // that is no longer there and is passed over, and a notebook missing from
    // the destination's entries is listed after the ordered ones, in teal.
    CabinetMeta from = load_cabinet(source);
    // Read before the entries are dropped; afterwards the lookup would find nothing and give the
    // default colour.
    const QString colour = meta_file_color(from, name);
    if (drop_entries(from, name))
        save_cabinet(source, from);
    CabinetMeta to = load_cabinet(folder);
    to.files.push_back({name, colour});
    save_cabinet(folder, to);
    return succeeded(target);
}

QString delete_notebook_question(const QString& path)
{
    QString holds;
    // The count is an extra: a file that cannot be read or parsed still gets the question, without
    // the sentence about tabs. A JSON object without a list of tabs reads "It holds 0 tabs."
    if (const auto bytes = read_whole_file(path))
        if (const auto doc = parse_json(decode_user_text(*bytes)); doc && doc->is_object()) {
            const auto tabs = doc->find("tabs");
            const int n = tabs != doc->end() && tabs->is_array() ? int(tabs->size()) : 0;
            holds = QStringLiteral(" It holds %1 tab%2.").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
        }
    return QStringLiteral("Delete the notebook %1?%2\n\nIt goes to the Recycle Bin, so it can be put back from there.")
        .arg(quoted(platform::shown_path(file_name(path))), holds);
}

LibraryResult trash_notebook(const QString& notebook)
{
    const QString path = platform::normalize_path(notebook);
    QString reason;
    // On a refusal the metadata is left alone, so a notebook that stays keeps its place and
    // colour.
    if (!platform::recycle(path, &reason))
        return failed(LibraryFailure::DeleteNotebook, {}, QStringLiteral("%1: %2").arg(reason, quoted(path)));
    const QString folder = parent_of(path);
    CabinetMeta meta = load_cabinet(folder);
    // The entry goes with the file. A notebook put back from the bin therefore has no entry, and
    // is listed after the ordered ones in the default colour.
    if (drop_entries(meta, file_name(path)))
        save_cabinet(folder, meta);
    return succeeded(path);
}

QString delete_for_good_question(const QString& path)
{
    // Meant for the case where trash_notebook has failed; the wording already tells the user so.
    return QStringLiteral("The Recycle Bin would not take %1. Delete it permanently instead?")
        .arg(quoted(file_name(path)));
}

LibraryResult delete_notebook_for_good(const QString& notebook)
{
    const QString path = platform::normalize_path(notebook);
    // Any error ends the operation here, even that the file is already gone, and the entry then
    // stays. This differs from delete_cabinet_for_good, which passes over missing metadata files.
    if (const int err = platform::remove_path(platform::encode_path(path)))
        return failed(LibraryFailure::DeleteNotebook, {}, system_error(err, path));
    const QString folder = parent_of(path);
    CabinetMeta meta = load_cabinet(folder);
    if (drop_entries(meta, file_name(path)))
        save_cabinet(folder, meta);
    return succeeded(path);
}

void set_meta_color(CabinetMeta& meta, const QString& colour)
{
    meta.color = is_category_color(colour) ? colour : DEFAULT_CATEGORY_COLOR;
}

void set_meta_file_color(CabinetMeta& meta, const QString& file, const QString& colour)
{
    const QString c = is_category_color(colour) ? colour : DEFAULT_CATEGORY_COLOR;
    // Changes the first entry of that name and stops, which is the one meta_file_color reads, so a
    // repeat further down has no effect on the colour shown.
    for (CabinetEntry& entry : meta.files)
        if (entry.file == file) {
            entry.color = c;
            return;
        }
    // A notebook without an entry gets one at the end. This also gives it a place in the stored
    // order, so cabinet_files then lists it ahead of the notebooks that have none.
    meta.files.push_back({file, c});
}

QString meta_file_color(const CabinetMeta& meta, const QString& file)
{
    for (const CabinetEntry& entry : meta.files)
        if (entry.file == file)
            return entry.color;
    return DEFAULT_CATEGORY_COLOR;
}

// Tells where a path leads once `from` has become `to`, whether it is `from` itself or something
// inside it. Nothing is returned for a path the change does not touch. The comparison is on the
// normalized text, and the disk is not asked.
std::optional<QString> moved_path(const QString& path, const QString& from, const QString& to)
{
    const QString p = platform::normalize_path(path);
    const QString f = platform::normalize_path(from);
    if (p == f)
        return platform::normalize_path(to);
    // The closing slash keeps a neighbour with a longer name out: with `from` "/a/Work", the path
    // "/a/Work2/x.vsk" does not match. A root already ends in a slash and must not get a second
    // one.
    const QString prefix = f.endsWith(u'/') ? f : f + u'/';
    if (!p.startsWith(prefix))
        return std::nullopt;
    // With "/a/Work" changed to "/a/Jobs", "/a/Work/x.vsk" loses the 8 characters of "/a/Work/"
    // and becomes "/a/Jobs/x.vsk".
    return platform::normalize_path(to) + u'/' + p.mid(prefix.size());
}

}  // namespace voskel
