/*
 * Turns the window's state, its open pages and the disk into descriptions of rows, and hands these
 * to one `RowSync` per list. A refresh first compares a snapshot of everything the rows depend on
 * with the one kept from the last fill, and skips the fill when they are equal. Categories of
 * closed notebooks arrive later through the reader, which swaps a waiting row for the real ones.
 * Code that changes rows outside a fill must invalidate both the row copy and the snapshot, and
 * `_syncing_tree` keeps fold signals from such changes from being taken for the user's.
 */
#include "sidebar/sidebar_lists.h"

#include "core/constants.h"
#include "document/notebook_document.h"
#include "library/disk_stamp.h"
#include "notebook/category_model.h"
#include "platform/platform.h"
#include "sidebar/sidebar_panel.h"
#include "sidebar/sidebar_state.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>

namespace voskel {
namespace {

// Line breaks in a file name would make a row of several lines, and bytes
// that are no text show as \xHH, so that names that differ only there
// still look different.
QString shown_name(const QString& raw)
{
    // Each break or tab becomes one space, so "a\nb" shows as "a b". The result is for display
    // only; rows carry the raw path and name beside it.
    QString name = platform::shown_path(raw);
    for (QChar& c : name)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return name;
}

// Holds the flag up for one scope and then restores its earlier value rather than false, so an
// inner guard cannot lower it for an outer one still at work.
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
    : _panel(panel), _state(state), _document(document), _deck(deck), _theme(theme),
      // A list of names reads no file that opening would ask about first.
      _reader([] {
          return CategoryReadLimits {opens_without_asking, open_limits().ask_above, open_limits().between_chunks};
      }),
      _folder_rows(panel.folder_tree), _file_rows(panel.file_tree)
{
    // Tests the callback at each call, because the owner sets `on_rows_replaced` only after this
    // constructor has run.
    auto replaced = [this] {
        if (on_rows_replaced)
            on_rows_replaced();
    };
    _folder_rows.on_rows_replaced = replaced;
    _file_rows.on_rows_replaced = replaced;
    _reader.on_read = [this](const QString& path) { _categories_read(path); };
}

std::optional<QString> SidebarLists::notebook_path() const
{
    const auto& path = _document.path();
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}

// An empty path stands for the unsaved notebook, so it matches only while the window has no path;
// once saved, an empty path matches nothing.
bool SidebarLists::is_window_notebook(const QString& path) const
{
    const auto own = notebook_path();
    if (!own)
        return path.isEmpty();
    return !path.isEmpty() && platform::same_path(path, *own);
}

// Takes the last part of the path, ignoring separators at its end: "/home/notes/" gives "notes". A
// path of separators alone has no last part and is shown whole. Names over the limit keep their
// end: with 26, a name of 30 characters becomes "..." and its last 23.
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
        // Unknown inputs never equal a kept snapshot, so a file changed a moment ago leads to a
        // fill each time until its stamp settles. The comparison still needs the list of files
        // read by the last fill, which is why that list is cleared only once a fill is certain.
        if (!_last_inputs || _inputs() != _last_inputs) {
            _read_from_disk.clear();
            _fill_folders();
            _fill_notebooks();
            // The fill itself settles colours and completes category lists.
            _last_inputs = _inputs();
        }
    }
    // Outside the skip, since this row makes its own comparison and costs little.
    _refresh_loose_row();
}

void SidebarLists::refill_notebooks()
{
    Syncing guard(_syncing_tree);
    _read_from_disk.clear();
    _fill_notebooks();
    // The folder list was not filled here, so a new snapshot would vouch for rows nobody checked.
    // Without one, the next refresh fills both lists.
    _last_inputs.reset();
}

// Gathers the snapshot a refresh is judged by; the result is empty as soon as one stamp is not
// settled yet. Whatever a fill newly depends on has to be added here and to `FillInputs`, or its
// changes will not show until something else changes.
std::optional<SidebarLists::FillInputs> SidebarLists::_inputs()
{
    FillInputs in;
    in.own = notebook_path();
    in.folders = _state.sidebar_cabinets(in.own);
    in.selected = _state.selected_folders;
    in.pages = _deck.pages().size();
    in.expanded = _state._file_expanded;
    in.marks = _state._export_marked;
    auto stamp_of = [&in](const QString& path) {
        const auto stamp = platform::file_stamp(platform::encode_path(path));
        in.stamps.push_back(stamp);
        // A path without a stamp is no obstacle: the missing stamp is recorded as such, and
        // getting one later makes the snapshots differ.
        return !stamp || is_settled(*stamp);
    };
    for (const QString& folder : in.folders) {
        in.metas.push_back(_state.meta(folder));
        in.meta_files.push_back(platform::entry_exists(platform::encode_path(folder + u'/' + CABINET_FILE)));
        // Only ticked folders have their notebooks listed, so only their stamps matter. The name
        // and colours of the others are covered by the metadata above.
        if (_state.is_selected(folder) && !stamp_of(folder))
            return std::nullopt;
    }
    for (const QString& path : _read_from_disk)
        if (!stamp_of(path))
            return std::nullopt;
    // The own path, or an empty one when unsaved, takes the branch that counts open pages, so this
    // call reads no file and adds nothing to `_read_from_disk`.
    in.live = _read_notebook_categories(in.own.value_or(QString())).categories;
    const CategoryModel& model = _document.categories();
    // One flag per category, in the same order as `in.live`, as the category being viewed has a
    // style of its own.
    for (const CategoryRecord& c : in.live.categories)
        in.live_selected.push_back(model.is_selected(c.name));
    in.loose_selected = model.is_selected(std::nullopt);
    in.all_on = _document.categories()._all_categories_on(as_filed(_deck.pages()));
    return in;
}

void SidebarLists::_fill_folders()
{
    const QStringList folders = _state.sidebar_cabinets(notebook_path());
    std::vector<WantedRow> specs;
    specs.reserve(std::size_t(folders.size()));
    for (int i = 0; i < folders.size(); ++i) {
        const QString& folder = folders[i];
        // The position in the list is passed along, so the colour may depend on the order of the
        // folders.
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
    _folder_rows.apply(std::move(specs));
    // After a refill the focus row is the folder in view (none without one).
    // A row focused before, say a folder clicked long ago, would otherwise
    // still decide where new folders and notebooks go.
    SidebarTree* tree = _panel.folder_tree;
    QTreeWidgetItem* in_view = nullptr;
    // Stops at the first ticked folder: with the second and third of three ticked, the second gets
    // the focus.
    for (int i = 0; i < tree->topLevelItemCount() && !in_view; ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        if (SidebarTree::kind(row) == RowKind::Folder && _state.is_selected(SidebarTree::path(row)))
            in_view = row;
    }
    if (tree->currentItem() == in_view)
        return;
    // `NoUpdate` moves the current row without touching the selection. With no ticked folder the
    // current index is cleared through the selection model in the same way.
    if (in_view)
        tree->setCurrentItem(in_view, 0, QItemSelectionModel::NoUpdate);
    else
        tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Gives the rows below one notebook: its categories, or a single placeholder with the reason there
// are none. A notebook that is read but has no categories gives an empty list. For a closed
// notebook this call may start a read, whose result comes in through `_categories_read`.
std::vector<WantedRow> SidebarLists::_category_specs(const QString& path)
{
    const CategoryLookup lookup = _read_notebook_categories(path);
    // Until the file is read, and for a file whose categories cannot be
    // listed, one row under the notebook says why none are shown.
    QString why;
    switch (lookup.state) {
    case CategoryLookup::State::Known: break;
    case CategoryLookup::State::Reading: why = STAND_BY_TEXT; break;
    case CategoryLookup::State::TooBig:
        why = QStringLiteral("  Too big to list (%1)").arg(size_words(lookup.size));
        break;
    case CategoryLookup::State::NotNotebook: why = QStringLiteral("  Not a notebook file"); break;
    }
    if (!why.isEmpty())
        return {
            WantedRow {RowKind::Placeholder, why, path, QString(), QStringLiteral("placeholder"), nullptr, false, {}}};
    const NotebookCategories& read = lookup.categories;
    // The path test keeps the unsaved notebook out, so its categories keep their tint even when
    // selected.
    const bool current = notebook_path() && is_window_notebook(path);
    const CategoryModel& model = _document.categories();
    std::vector<WantedRow> out;
    out.reserve(read.categories.size());
    for (const CategoryRecord& c : read.categories) {
        // The key joins name and notebook, so equal category names in two notebooks are marked
        // separately.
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

// Lists each ticked folder as a heading followed by its notebooks, then the unsaved notebook if
// there is one. Headings and notebooks are all top-level rows; only categories and placeholders
// are children.
void SidebarLists::_fill_notebooks()
{
    const auto own = notebook_path();
    const std::optional<QString> own_normal = own ? std::optional(platform::normalize_path(*own)) : std::nullopt;
    const QStringList folders = _state.sidebar_cabinets(own);
    std::vector<WantedRow> specs;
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
        const QString base = platform::normalize_path(folder) + u'/';
        // Each notebook's colour: the first entry of its name.
        QHash<QString, QString> colours;
        colours.reserve(qsizetype(meta.files.size()));
        // Walks backwards because `insert` overwrites: with entries red and then blue for one
        // name, blue goes in first and red replaces it, so the first entry wins.
        for (auto entry = meta.files.rbegin(); entry != meta.files.rend(); ++entry)
            colours.insert(entry->file, entry->color);
        specs.reserve(specs.size() + std::size_t(names.size()) + 1);
        for (const QString& name : names) {
            // File names hold no separator, so the path is normalised as it is.
            const QString path = base + name;
            const bool open = own_normal && path == *own_normal;
            QString text = QStringLiteral("  ") + shown_name(name);
            if (open)
                text += QStringLiteral("  (%1)").arg(_deck.pages().size());
            // A fold the user chose wins over the default, which unfolds only the window's own
            // notebook.
            const auto fold = _state._file_expanded.constFind(path);
            const bool expanded = fold != _state._file_expanded.constEnd() ? *fold : open;
            const QString file_colour = colours.value(name, DEFAULT_CATEGORY_COLOR);
            WantedRow row {RowKind::Notebook,
                           std::move(text),
                           path,
                           QString(),
                           body,
                           &_theme.images().check_icon(file_colour, _state.is_marked(path)),
                           expanded,
                           {},
                           !expanded};
            // Folded notebooks are not asked for their categories, so their files are neither read
            // nor stamped; they get the stand-by child instead.
            if (expanded)
                row.children = _category_specs(path);
            specs.push_back(std::move(row));
        }
    }
    // An unsaved notebook without pages gets no row. This one has an empty path, which
    // `_read_notebook_categories` takes as the window's own.
    if (!own && !_deck.pages().isEmpty()) {
        const bool all_on = _document.categories()._all_categories_on(as_filed(_deck.pages()));
        WantedRow row {RowKind::Unsaved,
                       QStringLiteral("  Unsaved notebook  (%1)").arg(_deck.pages().size()),
                       QString(),
                       QString(),
                       QString(),
                       &_theme.images().check_icon(std::nullopt, all_on),
                       true,
                       _category_specs(QString())};
        specs.push_back(std::move(row));
    }
    _file_rows.apply(std::move(specs));
    // `only` holds the last ticked folder, so it is used just when there is exactly one.
    if (in_view == 0)
        _panel.path_label->setText(QStringLiteral("no folder ticked"));
    else if (in_view == 1)
        _panel.path_label->setText(_shorten(only));
    else
        _panel.path_label->setText(QStringLiteral("%1 folders").arg(in_view));
}

CategoryLookup SidebarLists::_read_notebook_categories(const QString& path)
{
    if (!is_window_notebook(path)) {
        // Noted before the read, so that the next snapshot includes this file's stamp and a later
        // change to it leads to a fill.
        _read_from_disk.append(path);
        return _reader.read(path);
    }
    CategoryLookup lookup;
    NotebookCategories& out = lookup.categories;
    const QList<Filed*> pages = as_filed(_deck.pages());
    // Counted from the open pages, so unsaved changes show at once. Pages without a category are
    // left out here and counted by the loose row.
    out.categories = _document.categories().used_categories(pages);
    for (const Filed* page : pages)
        if (page->has_category())
            out.counts[*page->category] += 1;
    return lookup;
}

// Runs when the reader has finished a file. If no row has this path any more, say because its
// folder was unticked, nothing happens.
void SidebarLists::_categories_read(const QString& path)
{
    SidebarTree* tree = _panel.file_tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        if (SidebarTree::kind(row) != RowKind::Notebook || SidebarTree::path(row) != path)
            continue;
        // A folded row shows nothing of its categories: its next unfold
        // finds them known.
        if (!row->isExpanded())
            return;
        if (row->childCount() == 1 && SidebarTree::kind(row->child(0)) == RowKind::Placeholder) {
            // Only the waiting row is replaced, and the rest of the list stays
            // as it is; the pointer lets go of rows it held, as that row may
            // be one of them.
            Syncing guard(_syncing_tree);
            // `takeChild` hands the row over to the caller, so it has to be deleted here.
            delete row->takeChild(0);
            for (const WantedRow& spec : _category_specs(path))
                make_row(tree, row, spec);
            if (on_rows_replaced)
                on_rows_replaced();
            // The row copy still holds the waiting row; without this the next fill would compare
            // against children that are gone.
            _file_rows.invalidate();
            _last_inputs.reset();
        } else {
            // Shown from a read made while the file was still changing.
            _last_inputs.reset();
            refresh_sidebar();
        }
        // The refresh above may have destroyed `row` and its neighbours, so the walk must not go
        // on.
        return;
    }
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
    // Needs at least one loose note: with a count of 0 the row stays muted even while loose notes
    // are the selected view.
    const bool lit = loose > 0 && _document.categories().is_selected(std::nullopt);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, palette_color(lit ? "accent_soft" : "sidebar"));
    pal.setColor(QPalette::WindowText, palette_color(lit ? "on_accent" : "muted"));
    // Text and palette are set only when they differ, which spares the label needless repaints.
    if (pal != row->palette())
        row->setPalette(pal);
}

// Keeps one notebook unfolded at a time: opening a row fills in its categories and folds the
// others in the list. Folding only records the choice and leaves the children in place until the
// next fill.
void SidebarLists::_remember_file_fold(QTreeWidgetItem* row, bool opened)
{
    if (_syncing_tree || !row || SidebarTree::kind(row) != RowKind::Notebook)
        return;
    _state._file_expanded[SidebarTree::path(row)] = opened;
    if (!opened)
        return;
    // Folding the other rows below raises the collapse signal, which would otherwise come back
    // into this method.
    Syncing guard(_syncing_tree);
    SidebarTree* tree = _panel.file_tree;
    // The stand-by child is swapped for what is known now. If the file is still to be read, that
    // is again a placeholder, which `_categories_read` replaces later.
    if (row->childCount() == 1 && SidebarTree::kind(row->child(0)) == RowKind::Placeholder) {
        delete row->takeChild(0);
        for (const WantedRow& spec : _category_specs(SidebarTree::path(row)))
            make_row(tree, row, spec);
        if (on_rows_replaced)
            on_rows_replaced();
    }
    _file_rows.invalidate();
    _last_inputs.reset();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = tree->topLevelItem(i);
        if (other == row || SidebarTree::kind(other) != RowKind::Notebook)
            continue;
        if (other->isExpanded())
            other->setExpanded(false);
        // Recorded even for rows already folded, because a missing entry means the default: the
        // window's own notebook would unfold again at the next fill. Notebooks of folders not in
        // view keep their entries.
        _state._file_expanded[SidebarTree::path(other)] = false;
    }
}

}  // namespace voskel
