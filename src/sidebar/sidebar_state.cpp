/*
 * Remembers which folders the sidebar lists, which one is in view and what is marked for export,
 * and caches what was read from each folder. The lists come from the window settings and are
 * written back when they change, while marks stay in memory. Metadata is read once per folder and
 * kept until forget_disk(), and a folder's notebook names are reused only while both its disk
 * stamp and its metadata order are unchanged. The caches use the folder path as their key, so
 * callers should pass the normalized spelling.
 */
#include "sidebar/sidebar_state.h"

#include "core/constants.h"
#include "core/window_settings.h"
#include "library/disk_stamp.h"
#include "library/library_ops.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace voskel {
namespace {

// Marks are kept in one set: a notebook's mark is its absolute path, a
// category's starts with a character that begins no absolute path.
constexpr QChar SEPARATOR = u'\u001f';

}  // namespace

bool is_folder(const QString& path)
{
    // A path that cannot be looked up gives no stamp and counts as no folder.
    const auto stamp = platform::file_stamp(platform::encode_path(path));
    return stamp && stamp->is_dir;
}

SidebarState::SidebarState(WindowSettings& settings) : _settings(settings)
{
    // Paths are made one spelling where they come in ("/a/Work/", "/a/Work"
    // and "/a/./Work" are one folder), so that the exact comparisons of the
    // lists hold; a folder written twice into the settings is remembered once.
    for (const QString& folder : settings.cabinets()) {
        const QString path = platform::normalize_path(folder);
        if (!cabinets.contains(path))
            cabinets.append(path);
    }
    const QStringList open = settings.open_folders();
    // Only the first saved folder is taken, matching show_only_cabinet(), which saves a list of
    // one.
    if (!open.isEmpty())
        selected_folders = {platform::normalize_path(open.constFirst())};
    _folders_hidden = settings.folders_hidden();
}

QStringList SidebarState::sidebar_cabinets(const std::optional<QString>& notebook_path) const
{
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const QString& folder) {
        const QString key = platform::normalize_path(folder);
        if (seen.contains(key))
            return;
        seen.insert(key);
        out.append(folder);
    };
    for (const QString& folder : cabinets)
        add(folder);
    // The open notebook's folder is shown even if it was never remembered: with /a listed and
    // /b/one open the result is /a, /b. It is not added to cabinets.
    if (notebook_path)
        add(QFileInfo(*notebook_path).absolutePath());
    return out;
}

// Returns the cached entry itself, so a change made through the reference is seen by later calls.
CabinetMeta& SidebarState::meta(const QString& folder)
{
    auto found = _meta.find(folder);
    if (found == _meta.end())
        found = _meta.insert(folder, load_cabinet(folder));
    return *found;
}

QString SidebarState::folder_colour(const QString& folder, int position)
{
    CabinetMeta& m = meta(folder);
    // A cabinet file on disk means the folder has its colour. Otherwise the position picks one,
    // with negative positions taken as 0.
    if (!platform::entry_exists(platform::encode_path(folder + u'/' + CABINET_FILE))) {
        m.color = category_color_at(std::size_t(std::max(position, 0)));
        // A folder the user cannot write to still shows; its colour is
        // simply given again next time.
        save_cabinet(folder, m);
    }
    return m.color;
}

QString SidebarState::_file_colour(const QString& folder, const QString& file)
{
    return meta_file_color(meta(folder), file);
}

QStringList SidebarState::notebooks_of(const QString& folder)
{
    const CabinetMeta& m = meta(folder);
    // The stamp is taken before the listing, so a change in between leaves an old stamp with the
    // names, and the next call lists again.
    const auto stamp = platform::file_stamp(platform::encode_path(folder));
    if (!stamp || !stamp->is_dir) {
        _listings.remove(folder);
        return {};
    }
    auto found = _listings.find(folder);
    // The stamp shows changes on disk; the order shows a rearrangement made in memory, even one
    // that could not be saved.
    if (found != _listings.end() && found->stamp == *stamp && found->order == m.files)
        return found->names;
    QStringList names = cabinet_files(folder, m);
    // A stamp that is not settled yet is not relied on, and the next call reads the folder again.
    if (is_settled(*stamp))
        _listings.insert(folder, Listing {*stamp, m.files, names});
    else
        _listings.remove(folder);
    return names;
}

void SidebarState::remember_cabinet(const QString& folder)
{
    const QString absolute = platform::normalize_path(folder);
    if (!cabinets.contains(absolute))
        cabinets.append(absolute);
    save_cabinets();
}

void SidebarState::save_cabinets()
{
    _settings.set_cabinets(cabinets);
}

void SidebarState::show_only_cabinet(const QString& folder)
{
    selected_folders = {platform::normalize_path(folder)};
    _settings.set_open_folders(selected_folders);
}

void SidebarState::forget_disk()
{
    _meta.clear();
    _listings.clear();
    QStringList kept;
    for (const QString& folder : cabinets)
        if (is_folder(folder))
            kept.append(folder);
    // The settings are written only if a folder has gone. The folder in view is dropped in memory
    // alone.
    if (kept.size() != cabinets.size()) {
        cabinets = kept;
        save_cabinets();
    }
    selected_folders.erase(std::remove_if(selected_folders.begin(), selected_folders.end(),
                                          [](const QString& folder) { return !is_folder(folder); }),
                           selected_folders.end());
}

QString SidebarState::notebook_mark(const QString& path)
{
    return path;
}

QString SidebarState::_cat_export_key(const QString& name, const QString& notebook_path)
{
    // The leading separator tells marked_notebooks() that this is no notebook. For an unsaved
    // notebook the path is empty and two separators stand side by side.
    return SEPARATOR + notebook_path + SEPARATOR + name;
}

void SidebarState::toggle_mark(const QString& mark)
{
    // remove() reports whether the mark was there, so one lookup decides between clearing and
    // setting it.
    if (!_export_marked.remove(mark))
        _export_marked.insert(mark);
}

QStringList SidebarState::marked_notebooks() const
{
    QStringList out;
    for (const QString& mark : _export_marked)
        if (!mark.startsWith(SEPARATOR))
            out.append(mark);
    return out;
}

}  // namespace voskel
