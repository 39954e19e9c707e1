#include "sidebar/sidebar_lists.h"

#include "categories/category_model.h"
#include "core/constants.h"
#include "document/notebook_document.h"
#include "platform/platform.h"
#include "sidebar/sidebar_panel.h"
#include "sidebar/sidebar_state.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>

namespace voskel {
namespace {

// Line breaks in a file name would make a row of several lines.
QString shown_name(QString name)
{
    for (QChar& c : name)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return name;
}

class Syncing {
public:
    explicit Syncing(bool& flag) : _flag(flag), _was(flag) { _flag = true; }
    ~Syncing() { _flag = _was; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

private:
    bool& _flag;
    bool _was;
};

}  // namespace

SidebarLists::SidebarLists(SidebarPanel& panel, SidebarState& state, NotebookDocument& document, TabDeck& deck,
                           const Theme& theme)
    : _panel(panel), _state(state), _document(document), _deck(deck), _theme(theme)
{}

std::optional<QString> SidebarLists::notebook_path() const
{
    const auto& path = _document.path();
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}

bool SidebarLists::is_window_notebook(const QString& path) const
{
    const auto own = notebook_path();
    if (!own)
        return path.isEmpty();
    return !path.isEmpty() && platform::same_path(path, *own);
}

QString SidebarLists::_shorten(const QString& path, int limit)
{
    qsizetype end = path.size();
    while (end > 0 && (path[end - 1] == u'/' || path[end - 1] == u'\\'))
        --end;
    const QStringView trimmed = QStringView(path).left(end);
    qsizetype cut = trimmed.size();
    while (cut > 0 && trimmed[cut - 1] != u'/' && trimmed[cut - 1] != u'\\')
        --cut;
    QString name = trimmed.mid(cut).toString();
    if (name.isEmpty())
        name = path;
    if (name.size() <= limit)
        return name;
    return QStringLiteral("...") + name.right(limit - 3);
}

void SidebarLists::refresh_sidebar()
{
    {
        Syncing guard(_syncing_tree);
        _fill_folders();
        _fill_notebooks();
    }
    _refresh_loose_row();
}

void SidebarLists::refill_notebooks()
{
    Syncing guard(_syncing_tree);
    _fill_notebooks();
}

void SidebarLists::_fill_folders()
{
    const QStringList folders = _state.sidebar_cabinets(notebook_path());
    std::vector<RowSpec> specs;
    specs.reserve(std::size_t(folders.size()));
    for (int i = 0; i < folders.size(); ++i) {
        const QString& folder = folders[i];
        const QString colour = _state.folder_colour(folder, i);
        specs.push_back({RowKind::Folder,
                         QStringLiteral("  ") + shown_name(_state.meta(folder).name),
                         folder,
                         QString(),
                         QStringLiteral("tint_") + colour,
                         &_theme.images().folder_icon(colour, _state.is_selected(folder)),
                         false,
                         {}});
    }
    _apply(_panel.folder_tree, specs);
}

std::vector<SidebarLists::RowSpec> SidebarLists::_category_specs(const QString& path)
{
    const NotebookCategories read = _read_notebook_categories(path);
    const bool current = notebook_path() && is_window_notebook(path);
    const CategoryModel& model = _document.categories();
    std::vector<RowSpec> out;
    out.reserve(read.categories.size());
    for (const CategoryRecord& c : read.categories) {
        const bool marked = _state.is_marked(SidebarState::_cat_export_key(c.name, path));
        out.push_back(
            {RowKind::Category,
             QStringLiteral("  %1 (%2)").arg(shown_name(c.name)).arg(read.counts.value(c.name, 0)),
             path,
             c.name,
             current && model.is_selected(c.name) ? QStringLiteral("viewed") : QStringLiteral("tint_") + c.color,
             &_theme.images().check_icon(c.color, marked),
             false,
             {}});
    }
    return out;
}

void SidebarLists::_fill_notebooks()
{
    const auto own = notebook_path();
    const QStringList folders = _state.sidebar_cabinets(own);
    std::vector<RowSpec> specs;
    int in_view = 0;
    QString only;
    for (const QString& folder : folders) {
        if (!_state.is_selected(folder))
            continue;
        ++in_view;
        only = folder;
        const CabinetMeta& meta = _state.meta(folder);
        const QString colour = _state.folder_colour(folder, 0);
        const QStringList names = _state.notebooks_of(folder);
        specs.push_back({RowKind::Heading,
                         QStringLiteral("  %1  (%2)").arg(shown_name(meta.name)).arg(names.size()),
                         folder,
                         QString(),
                         QStringLiteral("head_") + colour,
                         nullptr,
                         false,
                         {}});
        const QString body = QStringLiteral("body_") + colour;
        const QString base = QFileInfo(folder).absoluteFilePath() + u'/';
        for (const QString& name : names) {
            const QString path = base + name;
            const bool open = own && platform::same_path(path, *own);
            QString text = QStringLiteral("  ") + shown_name(name);
            if (open)
                text += QStringLiteral("  (%1)").arg(_deck.pages().size());
            const auto fold = _state._file_expanded.constFind(path);
            const bool expanded = fold != _state._file_expanded.constEnd() ? *fold : open;
            RowSpec row {RowKind::Notebook,
                         text,
                         path,
                         QString(),
                         body,
                         &_theme.images().check_icon(_state._file_colour(folder, name),
                                                     _state.is_marked(SidebarState::notebook_mark(path))),
                         expanded,
                         {}};
            if (expanded)
                row.children = _category_specs(path);
            else
                row.children.push_back({RowKind::Placeholder,
                                        QStringLiteral("  Loading…"),
                                        path,
                                        QString(),
                                        QStringLiteral("placeholder"),
                                        nullptr,
                                        false,
                                        {}});
            specs.push_back(std::move(row));
        }
    }
    if (!own && !_deck.pages().isEmpty()) {
        const bool all_on = _document.categories()._all_categories_on(as_filed(_deck.pages()));
        RowSpec row {RowKind::Unsaved,
                     QStringLiteral("  Unsaved notebook  (%1)").arg(_deck.pages().size()),
                     QString(),
                     QString(),
                     QString(),
                     &_theme.images().check_icon(std::nullopt, all_on),
                     true,
                     _category_specs(QString())};
        specs.push_back(std::move(row));
    }
    _apply(_panel.file_tree, specs);
    if (in_view == 0)
        _panel.path_label->setText(QStringLiteral("no folder ticked"));
    else if (in_view == 1)
        _panel.path_label->setText(_shorten(only));
    else
        _panel.path_label->setText(QStringLiteral("%1 folders").arg(in_view));
}

NotebookCategories SidebarLists::_read_notebook_categories(const QString& path)
{
    if (!is_window_notebook(path))
        return _reader.read(path);
    NotebookCategories out;
    const QList<Filed*> pages = as_filed(_deck.pages());
    out.categories = _document.categories().used_categories(pages);
    for (const Filed* page : pages)
        if (page->has_category())
            out.counts[*page->category] += 1;
    return out;
}

void SidebarLists::_refresh_loose_row()
{
    int loose = 0;
    for (const TabPage* page : _deck.pages())
        if (!page->has_category())
            ++loose;
    QLabel* row = _panel.loose_row;
    const QString text = QStringLiteral("  Loose notes (%1)").arg(loose);
    if (row->text() != text)
        row->setText(text);
    const bool lit = loose > 0 && _document.categories().is_selected(std::nullopt);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, palette_color(lit ? "accent_soft" : "sidebar"));
    pal.setColor(QPalette::WindowText, palette_color(lit ? "on_accent" : "muted"));
    if (pal != row->palette())
        row->setPalette(pal);
}

void SidebarLists::_remember_file_fold(QTreeWidgetItem* row, bool opened)
{
    if (_syncing_tree || !row || SidebarTree::kind(row) != RowKind::Notebook)
        return;
    _state._file_expanded[SidebarTree::path(row)] = opened;
    if (!opened)
        return;
    Syncing guard(_syncing_tree);
    SidebarTree* tree = _panel.file_tree;
    if (row->childCount() == 1 && SidebarTree::kind(row->child(0)) == RowKind::Placeholder) {
        delete row->takeChild(0);
        for (const RowSpec& spec : _category_specs(SidebarTree::path(row)))
            _make(tree, row, spec);
        if (on_rows_replaced)
            on_rows_replaced();
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = tree->topLevelItem(i);
        if (other == row || SidebarTree::kind(other) != RowKind::Notebook)
            continue;
        if (other->isExpanded())
            other->setExpanded(false);
        _state._file_expanded[SidebarTree::path(other)] = false;
    }
}

// ---- applying the rows -------------------------------------------------------

bool SidebarLists::_same_shape(const QTreeWidgetItem* row, const RowSpec& spec)
{
    if (SidebarTree::kind(row) != spec.kind || SidebarTree::path(row) != spec.path ||
        SidebarTree::name(row) != spec.name || row->childCount() != int(spec.children.size()))
        return false;
    for (int i = 0; i < row->childCount(); ++i)
        if (!_same_shape(row->child(i), spec.children[std::size_t(i)]))
            return false;
    return true;
}

void SidebarLists::_update_row(SidebarTree* tree, QTreeWidgetItem* row, const RowSpec& spec)
{
    if (row->text(0) != spec.text)
        row->setText(0, spec.text);
    if (SidebarTree::own_style(row) != spec.style || SidebarTree::style(row) != spec.style)
        tree->set_own_style(row, spec.style);
    const qint64 icon_key = spec.icon ? spec.icon->cacheKey() : 0;
    if (row->icon(0).cacheKey() != icon_key)
        row->setIcon(0, spec.icon ? *spec.icon : QIcon());
    for (int i = 0; i < row->childCount(); ++i)
        _update_row(tree, row->child(i), spec.children[std::size_t(i)]);
    if (row->childCount() > 0 && row->isExpanded() != spec.expanded)
        row->setExpanded(spec.expanded);
}

QTreeWidgetItem* SidebarLists::_make(SidebarTree* tree, QTreeWidgetItem* parent, const RowSpec& spec)
{
    QTreeWidgetItem* row =
        tree->make_row(parent, spec.kind, spec.text, spec.path, spec.kind == RowKind::Category ? spec.name : QString());
    tree->set_own_style(row, spec.style);
    if (spec.icon)
        row->setIcon(0, *spec.icon);
    for (const RowSpec& child : spec.children)
        _make(tree, row, child);
    return row;
}

void SidebarLists::_apply(SidebarTree* tree, const std::vector<RowSpec>& specs)
{
    bool same = tree->topLevelItemCount() == int(specs.size());
    for (int i = 0; same && i < tree->topLevelItemCount(); ++i)
        same = _same_shape(tree->topLevelItem(i), specs[std::size_t(i)]);
    if (same) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            _update_row(tree, tree->topLevelItem(i), specs[std::size_t(i)]);
        return;
    }
    // A different set of rows: build them all again, keeping the scroll
    // position and the selected row where it still exists.
    const int scrolled = tree->verticalScrollBar()->value();
    QTreeWidgetItem* was = tree->currentItem();
    std::optional<std::tuple<RowKind, QString, QString>> selected;
    if (was)
        selected.emplace(SidebarTree::kind(was), SidebarTree::path(was), SidebarTree::name(was));
    tree->setUpdatesEnabled(false);
    tree->clear();
    if (on_rows_replaced)
        on_rows_replaced();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(specs.size()));
    for (const RowSpec& spec : specs)
        rows.append(_make(tree, nullptr, spec));
    tree->addTopLevelItems(rows);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].expanded && rows[qsizetype(i)]->childCount() > 0)
            rows[qsizetype(i)]->setExpanded(true);
        if (selected && std::get<0>(*selected) == specs[i].kind && std::get<1>(*selected) == specs[i].path &&
            specs[i].kind != RowKind::Category)
            tree->setCurrentItem(rows[qsizetype(i)]);
    }
    tree->verticalScrollBar()->setValue(scrolled);
    tree->setUpdatesEnabled(true);
}

}  // namespace voskel
