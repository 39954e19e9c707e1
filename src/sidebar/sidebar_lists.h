#pragma once
// Fills the sidebar's lists and the loose row from the window's state and
// the disk, and keeps the notebook rows' folds. It owns the `_syncing_tree`
// flag and the reader of closed notebooks' categories; the rows themselves
// belong to the lists. A fill changes only the rows that differ from what
// the list shows, so a refill that finds nothing new costs no widget work.

#include "library/cabinet.h"
#include "library/notebook_categories.h"
#include "sidebar/row_sync.h"
#include "sidebar/sidebar_tree.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QIcon;

namespace voskel {

class NotebookDocument;
class SidebarPanel;
class SidebarState;
class TabDeck;
class Theme;

class SidebarLists {
public:
    SidebarLists(SidebarPanel& panel, SidebarState& state, NotebookDocument& document, TabDeck& deck,
                 const Theme& theme);

    void refresh_sidebar();
    void _fill_folders();
    void _fill_notebooks();
    // The notebook list alone, as a fill (export marks change nothing else).
    void refill_notebooks();
    void _refresh_loose_row();
    // Categories and tab counts of any notebook: the window's own from its
    // pages (an empty path stands for the unsaved notebook), others from disk
    // as far as they are known yet (they are read off the window's thread).
    CategoryLookup _read_notebook_categories(const QString& path);
    // A notebook row was unfolded or folded by the user.
    void _remember_file_fold(QTreeWidgetItem* row, bool opened);
    bool syncing() const { return _syncing_tree; }
    // Runs when a fill replaced rows: row pointers kept elsewhere are stale.
    std::function<void()> on_rows_replaced;
    // Rows were changed outside a fill: the next fill checks every row.
    void invalidate_rows()
    {
        _folder_rows.invalidate();
        _file_rows.invalidate();
        _last_inputs.reset();
    }

    // The window's notebook path made absolute, or nothing.
    std::optional<QString> notebook_path() const;
    bool is_window_notebook(const QString& path) const;

    // "no folder ticked", a folder's short name, or "%d folders".
    static QString _shorten(const QString& path, int limit = 26);
    // Reads of closed notebooks so far (tests count re-reads with it).
    int notebook_parses() const { return _reader.parses(); }
    // Whether a closed notebook's file is being read for its categories.
    bool reading_categories() const { return _reader.reading(); }

private:
    // Everything a fill reads: when none of it changed, neither would the
    // rows, and a refill is skipped. The disk part is the stamps of what was
    // read; a stamp too recent to be trusted makes the inputs unknown.
    struct FillInputs {
        QStringList folders;
        QStringList selected;
        std::optional<QString> own;
        qsizetype pages = 0;
        QHash<QString, bool> expanded;
        QSet<QString> marks;
        std::vector<CabinetMeta> metas;
        std::vector<bool> meta_files;
        std::vector<std::optional<platform::FileStamp>> stamps;
        NotebookCategories live;
        std::vector<bool> live_selected;
        bool loose_selected = false;
        bool all_on = false;

        bool operator==(const FillInputs&) const = default;
    };
    std::optional<FillInputs> _inputs();
    std::vector<WantedRow> _category_specs(const QString& path);
    // A closed notebook's categories came in from its file.
    void _categories_read(const QString& path);

    SidebarPanel& _panel;
    SidebarState& _state;
    NotebookDocument& _document;
    TabDeck& _deck;
    const Theme& _theme;
    NotebookCategoryReader _reader;
    bool _syncing_tree = false;
    RowSync _folder_rows;
    RowSync _file_rows;
    std::optional<FillInputs> _last_inputs;
    // Closed notebooks whose files the last fill read.
    QStringList _read_from_disk;
};

}  // namespace voskel
