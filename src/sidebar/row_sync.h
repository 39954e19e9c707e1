#pragma once
// Brings one sidebar list to a wanted set of rows with as little widget work
// as it can. It keeps a copy of the rows it last applied, so a refill that
// wants the same rows compares plain values and touches no row; rows that
// differ in text, style, image or fold are updated in place, and a different
// set of rows is built anew. It owns that copy, nothing else.

#include "sidebar/sidebar_tree.h"

#include <QString>

#include <functional>
#include <vector>

class QIcon;

namespace voskel {

// The one child of a folded notebook row, and of an unfolded one whose
// file is still being read.
inline const QString STAND_BY_TEXT = QStringLiteral("  Loading…");

struct WantedRow {
    RowKind kind;
    QString text;
    QString path;
    QString name;
    QString style;
    const QIcon* icon = nullptr;  // one of the theme's kept pictures
    bool expanded = false;
    std::vector<WantedRow> children;
    // A folded notebook: one stand-by child, so that it can be unfolded.
    bool stand_by = false;

    bool operator==(const WantedRow&) const = default;
};

class RowSync {
public:
    explicit RowSync(SidebarTree* tree) : _tree(tree) {}

    void apply(std::vector<WantedRow> specs);
    // Rows were changed behind its back (their children, their folds): the
    // next apply compares against the list itself.
    void invalidate() { _known = false; }

    // Runs when rows were destroyed: row pointers kept elsewhere are stale.
    std::function<void()> on_rows_replaced;

private:
    static bool _same_shape(const WantedRow& a, const WantedRow& b);
    static bool _same_shape(const QTreeWidgetItem* row, const WantedRow& spec);
    void _update_row(QTreeWidgetItem* row, const WantedRow& spec);
    void _update_changed(QTreeWidgetItem* row, const WantedRow& spec, const WantedRow& shown);
    void _rebuild(const std::vector<WantedRow>& specs);

    SidebarTree* _tree;
    std::vector<WantedRow> _shown;
    bool _known = false;
};

// Builds the row its description asks for, below `parent` (not added to the list when null).
QTreeWidgetItem* make_row(SidebarTree* tree, QTreeWidgetItem* parent, const WantedRow& spec);

}  // namespace voskel
