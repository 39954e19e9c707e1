#pragma once
// Fills the sidebar's lists and the loose row from the window's state and
// the disk, and keeps the notebook rows' folds. It owns the `_syncing_tree`
// flag and the reader of closed notebooks' categories; the rows themselves
// belong to the lists. A fill changes only the rows that differ from what
// the list shows, so a refill that finds nothing new costs no widget work.

#include "sidebar/notebook_categories.h"
#include "sidebar/sidebar_tree.h"

#include <QString>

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
    // pages (an empty path stands for the unsaved notebook), others from disk.
    NotebookCategories _read_notebook_categories(const QString& path);
    // A notebook row was unfolded or folded by the user.
    void _remember_file_fold(QTreeWidgetItem* row, bool opened);
    bool syncing() const { return _syncing_tree; }
    // Runs when a fill replaced rows: row pointers kept elsewhere are stale.
    std::function<void()> on_rows_replaced;

    // The window's notebook path made absolute, or nothing.
    std::optional<QString> notebook_path() const;
    bool is_window_notebook(const QString& path) const;

    // "no folder ticked", a folder's short name, or "%d folders".
    static QString _shorten(const QString& path, int limit = 26);
    // Reads of closed notebooks so far (tests count re-reads with it).
    int notebook_parses() const { return _reader.parses(); }

private:
    struct RowSpec {
        RowKind kind;
        QString text;
        QString path;
        QString name;
        QString style;
        const QIcon* icon = nullptr;
        bool expanded = false;
        std::vector<RowSpec> children;
    };
    std::vector<RowSpec> _category_specs(const QString& path);
    void _apply(SidebarTree* tree, const std::vector<RowSpec>& specs);
    static bool _same_shape(const QTreeWidgetItem* row, const RowSpec& spec);
    void _update_row(SidebarTree* tree, QTreeWidgetItem* row, const RowSpec& spec);
    QTreeWidgetItem* _make(SidebarTree* tree, QTreeWidgetItem* parent, const RowSpec& spec);

    SidebarPanel& _panel;
    SidebarState& _state;
    NotebookDocument& _document;
    TabDeck& _deck;
    const Theme& _theme;
    NotebookCategoryReader _reader;
    bool _syncing_tree = false;
};

}  // namespace voskel
