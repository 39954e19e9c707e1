/*
 * Brings a tree widget in line with a list of wanted rows, keeping the existing items where it
 * can. apply first compares shapes, against `_shown` when `_known` is set and against the widget's
 * own rows otherwise. If they match, texts, styles, icons and folding are patched in place by
 * _update_changed or _update_row; if not, _rebuild clears the tree and makes new rows through
 * make_row. `_shown` then takes over the list for the next call to compare with.
 */
#include "sidebar/row_sync.h"

#include <QIcon>
#include <QScrollBar>

#include <optional>
#include <tuple>

namespace voskel {

QTreeWidgetItem* make_row(SidebarTree* tree, QTreeWidgetItem* parent, const WantedRow& spec)
{
    QTreeWidgetItem* row =
        tree->make_row(parent, spec.kind, spec.text, spec.path, spec.kind == RowKind::Category ? spec.name : QString());
    tree->set_own_style(row, spec.style);
    if (spec.icon)
        row->setIcon(0, *spec.icon);
    for (const WantedRow& child : spec.children)
        make_row(tree, row, child);
    if (spec.stand_by) {
        QTreeWidgetItem* child = tree->make_row(row, RowKind::Placeholder, STAND_BY_TEXT, spec.path, QString());
        tree->set_own_style(child, QStringLiteral("placeholder"));
    }
    return row;
}

bool RowSync::_same_shape(const WantedRow& a, const WantedRow& b)
{
    // Text, style, icon and folding are no part of the shape, so a change in them alone does not
    // force a rebuild.
    if (a.kind != b.kind || a.stand_by != b.stand_by || a.path != b.path || a.name != b.name ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!_same_shape(a.children[i], b.children[i]))
            return false;
    return true;
}

bool RowSync::_same_shape(const QTreeWidgetItem* row, const WantedRow& spec)
{
    if (spec.stand_by)
        return SidebarTree::kind(row) == spec.kind && SidebarTree::path(row) == spec.path && row->childCount() == 1 &&
            SidebarTree::kind(row->child(0)) == RowKind::Placeholder;
    if (SidebarTree::kind(row) != spec.kind || SidebarTree::path(row) != spec.path ||
        SidebarTree::name(row) != spec.name || row->childCount() != int(spec.children.size()))
        return false;
    for (int i = 0; i < row->childCount(); ++i)
        if (!_same_shape(row->child(i), spec.children[std::size_t(i)]))
            return false;
    return true;
}

void RowSync::_update_row(QTreeWidgetItem* row, const WantedRow& spec)
{
    if (row->text(0) != spec.text)
        row->setText(0, spec.text);
    if (SidebarTree::own_style(row) != spec.style || SidebarTree::style(row) != spec.style)
        _tree->set_own_style(row, spec.style);
    // An empty QIcon has cache key 0, so a row without an icon compares equal to a spec without
    // one.
    const qint64 icon_key = spec.icon ? spec.icon->cacheKey() : 0;
    if (row->icon(0).cacheKey() != icon_key)
        row->setIcon(0, spec.icon ? *spec.icon : QIcon());
    for (std::size_t i = 0; i < spec.children.size(); ++i)
        _update_row(row->child(int(i)), spec.children[i]);
    if (row->childCount() > 0 && row->isExpanded() != spec.expanded)
        row->setExpanded(spec.expanded);
}

void RowSync::_update_changed(QTreeWidgetItem* row, const WantedRow& spec, const WantedRow& shown)
{
    if (spec == shown)
        return;
    if (spec.text != shown.text)
        row->setText(0, spec.text);
    if (spec.style != shown.style)
        _tree->set_own_style(row, spec.style);
    if (spec.icon != shown.icon)
        row->setIcon(0, spec.icon ? *spec.icon : QIcon());
    // The caller has matched the shapes, so each index exists in the widget and in both lists.
    for (std::size_t i = 0; i < spec.children.size(); ++i)
        _update_changed(row->child(int(i)), spec.children[i], shown.children[i]);
    // Folding is compared with the widget, not with `shown`, as a row can be folded in the view
    // without `_shown` changing.
    if (row->childCount() > 0 && row->isExpanded() != spec.expanded)
        row->setExpanded(spec.expanded);
}

void RowSync::apply(std::vector<WantedRow> specs)
{
    const int count = _tree->topLevelItemCount();
    bool same = count == int(specs.size());
    if (_known) {
        // Shapes are compared for the whole list before the first row is updated, so a late
        // mismatch leaves no half-patched tree. `_shown` must have an entry for each index used
        // here.
        for (std::size_t i = 0; same && i < specs.size(); ++i)
            same = _same_shape(specs[i], _shown[i]);
        if (same)
            for (std::size_t i = 0; i < specs.size(); ++i)
                _update_changed(_tree->topLevelItem(int(i)), specs[i], _shown[i]);
    } else {
        for (int i = 0; same && i < count; ++i)
            same = _same_shape(_tree->topLevelItem(i), specs[std::size_t(i)]);
        if (same)
            for (int i = 0; i < count; ++i)
                _update_row(_tree->topLevelItem(i), specs[std::size_t(i)]);
    }
    if (!same)
        _rebuild(specs);
    _shown = std::move(specs);
    _known = true;
}

void RowSync::_rebuild(const std::vector<WantedRow>& specs)
{
    // Keep the scroll position, and the selected row where it still exists.
    const int scrolled = _tree->verticalScrollBar()->value();
    std::optional<std::pair<RowKind, QString>> selected;
    // clear deletes the items, so the selection is remembered by kind and path instead of by
    // pointer.
    if (QTreeWidgetItem* was = _tree->currentItem())
        selected.emplace(SidebarTree::kind(was), SidebarTree::path(was));
    _tree->setUpdatesEnabled(false);
    _tree->clear();
    // The old items are gone here and the new ones not yet made, so pointers kept from before must
    // be dropped now.
    if (on_rows_replaced)
        on_rows_replaced();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(specs.size()));
    for (const WantedRow& spec : specs)
        rows.append(make_row(_tree, nullptr, spec));
    _tree->addTopLevelItems(rows);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Qt ignores setExpanded on an item that is in no tree, so unfolding waits until
        // addTopLevelItems has run.
        if (specs[i].expanded && rows[qsizetype(i)]->childCount() > 0)
            rows[qsizetype(i)]->setExpanded(true);
        if (selected && selected->first == specs[i].kind && selected->second == specs[i].path)
            _tree->setCurrentItem(rows[qsizetype(i)]);
    }
    // A scroll bar clamps its value to its range, so the old position goes back only after the
    // rows are in and unfolded.
    _tree->verticalScrollBar()->setValue(scrolled);
    _tree->setUpdatesEnabled(true);
}

}  // namespace voskel
