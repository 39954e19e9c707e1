#pragma once
// What a window's sidebar remembers: the folders it lists and the one in
// view, the folders' metadata as last read, the notebooks' fold states and
// export marks, and whether the folder list is folded away. It owns these
// for the window's life and writes the ones that are settings (`cabinets`,
// `open_folders`, `folders_hidden`) through the window's settings copy.

#include "library/cabinet.h"
#include "platform/posix_file.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace voskel {

class WindowSettings;

class SidebarState {
public:
    explicit SidebarState(WindowSettings& settings);

    // The remembered folders in sidebar order (the setting `cabinets`).
    QStringList cabinets;
    // The folder whose notebooks are in view; one at a time in practice.
    QStringList selected_folders;
    // What the user last did to each notebook row, by absolute path.
    QHash<QString, bool> _file_expanded;
    // Export marks: notebook marks and category marks (`_cat_export_key`).
    QSet<QString> _export_marked;
    bool _folders_hidden = false;
    std::optional<int> _sash_before;

    WindowSettings& settings() { return _settings; }

    // The remembered folders, then the open notebook's folder when it is not
    // among them; a folder named twice is listed once.
    QStringList sidebar_cabinets(const std::optional<QString>& notebook_path) const;
    bool is_selected(const QString& folder) const { return selected_folders.contains(folder); }

    // The folder's metadata, read on first use.
    CabinetMeta& meta(const QString& folder);
    // Forgets one folder's metadata (it is read again on next use).
    void forget_meta(const QString& folder) { _meta.remove(folder); }
    // The folder's colour; a folder without a metadata file is given the
    // colour of its position and the file is written (failures ignored).
    QString folder_colour(const QString& folder, int position = 0);
    // A notebook's colour from its folder's metadata; teal when unnamed.
    QString _file_colour(const QString& folder, const QString& file);
    // The folder's notebooks in display order. The listing is read again
    // only when the folder changed on disk or its metadata order did.
    QStringList notebooks_of(const QString& folder);

    // Adds an absolute folder to `cabinets` unless there, and saves it.
    void remember_cabinet(const QString& folder);
    // The folder becomes the only one in view; saved as `open_folders`.
    void show_only_cabinet(const QString& folder);
    void save_cabinets();

    // Forgets every folder's metadata and listing, drops the folders that
    // are gone (saving `cabinets` when any was remembered).
    void forget_disk();

    // The key of a notebook's export mark and of a category's.
    static QString notebook_mark(const QString& path);
    static QString _cat_export_key(const QString& name, const QString& notebook_path);
    void toggle_mark(const QString& mark);
    bool is_marked(const QString& mark) const { return _export_marked.contains(mark); }
    // The notebooks ticked for export, in no particular order.
    QStringList marked_notebooks() const;

private:
    struct Listing {
        platform::FileStamp stamp;
        std::vector<CabinetEntry> order;
        QStringList names;
    };

    WindowSettings& _settings;
    QHash<QString, CabinetMeta> _meta;
    QHash<QString, Listing> _listings;
};

// Is this folder a directory now (through links)?
bool is_folder(const QString& path);

}  // namespace voskel
