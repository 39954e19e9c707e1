/*
 * Runs one library search at a time and turns what it reports into a tree of notebook, tab and
 * line rows. start_search() drops the previous search, gathers the sources through the hooks and
 * gives the new search two callbacks that post into a mailbox. _take_results() empties that
 * mailbox into rows and refreshes the status line, while a timer refreshes the counts in between.
 * _shown mirrors the top-level rows in the same order, so that a line row can be led back to its
 * notebook's path and origin. Walking, activating and copying need only the rows and _shown, so
 * they also work after a search was stopped.
 */
#include "search_ui/library_search_panel.h"

#include "search_ui/result_delegate.h"
#include "search_ui/result_mailbox.h"
#include "theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace voskel {

namespace {

// Progress is read off the running search this often.
constexpr int PROGRESS_MS = 100;
// Far beyond anything typed; a pasted text of a megabyte still fits.
constexpr int LONGEST_QUERY = 4 << 20;

QString count_text(qint64 n)
{
    // Digits are grouped the English way whatever the system's locale, to go with the English
    // words around them: 12345 gives "12,345".
    return QLocale(QLocale::English).toString(n);
}

// Only 1 takes the singular, so 0 gives "0 matches" and 1234 gives "1,234 matches".
QString plural(qint64 n, const char* one, const char* many)
{
    return count_text(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

}  // namespace

// The theme is kept by reference, so it must outlive the panel. The widgets and the timer are
// children of the panel and are deleted with it.
LibrarySearchPanel::LibrarySearchPanel(QWidget* parent, const Theme& theme, SearchPanelHooks hooks)
    : QWidget(parent), _theme(theme), _hooks(std::move(hooks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _query = new QLineEdit(this);
    _query->setPlaceholderText(QStringLiteral("Search all notebooks"));
    _query->setAccessibleName(QStringLiteral("Search all notebooks"));
    _query->setMaxLength(LONGEST_QUERY);
    _query->setClearButtonEnabled(true);
    _case = new QCheckBox(QStringLiteral("Match case"), this);
    _word = new QCheckBox(QStringLiteral("Whole word"), this);
    _regex = new QCheckBox(QStringLiteral("Regular expression"), this);
    _scope = new QComboBox(this);
    _scope->addItem(QStringLiteral("All folders"));
    _scope->addItem(QStringLiteral("Folder in view"));
    _scope->setAccessibleName(QStringLiteral("Folders to search"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setAutoRaise(true);
    row->addWidget(_query, 1);
    row->addWidget(_case);
    row->addWidget(_word);
    row->addWidget(_regex);
    row->addWidget(_scope);
    row->addWidget(close);
    column->addLayout(row);

    _status = new QLabel(this);
    _theme.style_muted(_status);
    column->addWidget(_status);

    _tree = new QTreeWidget(this);
    _tree->setHeaderHidden(true);
    _tree->setColumnCount(1);
    // Lets the tree measure one row for all; this holds because ResultDelegate gives every row the
    // same height.
    _tree->setUniformRowHeights(true);
    _tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tree->setContextMenuPolicy(Qt::CustomContextMenu);
    _tree->setAccessibleName(QStringLiteral("Search results"));
    _theme.style_tree(_tree);
    // A view does not own its delegate, so the tree is made its parent to have it deleted along
    // with the tree.
    _tree->setItemDelegate(new ResultDelegate(_tree));
    column->addWidget(_tree, 1);

    // The keyboard walks the panel as it is laid out.
    setTabOrder(_query, _case);
    setTabOrder(_case, _word);
    setTabOrder(_word, _regex);
    setTabOrder(_regex, _scope);
    setTabOrder(_scope, _tree);

    _progress = new QTimer(this);
    _progress->setInterval(PROGRESS_MS);
    connect(_progress, &QTimer::timeout, this, [this] { _update_status(); });
    // close_panel() does not call the closed hook itself, so the button calls it here, as Escape
    // does in eventFilter().
    connect(close, &QToolButton::clicked, this, [this] {
        close_panel();
        if (_hooks.closed)
            _hooks.closed();
    });
    connect(_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { _activate(item); });
    connect(_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { _context_menu(at); });
    // A changed option searches again what is shown.
    for (QCheckBox* box : {_case, _word, _regex})
        connect(box, &QCheckBox::toggled, this, [this] {
            // _search is kept after a search finishes but dropped when it is stopped, so this
            // reruns a running or finished search and does nothing before the first one or after a
            // stop.
            if (!_query->text().isEmpty() && _search)
                start_search();
        });
    connect(_scope, &QComboBox::currentIndexChanged, this, [this] {
        if (!_query->text().isEmpty() && _search)
            start_search();
    });
    // The filter reads _scope and _tree, so it is installed once all the widgets exist.
    for (QWidget* w : std::initializer_list<QWidget*> {_query, _case, _word, _regex, _scope, _tree})
        w->installEventFilter(this);
    hide();
}

LibrarySearchPanel::~LibrarySearchPanel()
{
    // Ends the search while the tree and the other members are still there, rather than leaving it
    // to the order in which members are destroyed.
    _discard_search();
}

void LibrarySearchPanel::open_panel()
{
    show();
    _query->setFocus(Qt::ShortcutFocusReason);
    _query->selectAll();
}

// The rows stay in the tree, so reopening the panel shows them again.
void LibrarySearchPanel::close_panel()
{
    stop_search();
    hide();
}

bool LibrarySearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Escape belongs to the panel wherever its focus is.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, handled
            // below, instead of firing a shortcut bound to it elsewhere.
            event->accept();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() == Qt::Key_Escape) {
        // While the scope's list is open, Escape is left to the list, which closes without
        // touching the search.
        if (_scope->view()->isVisible())
            return false;
        // The first Escape stops a running search and keeps the panel open; the next one closes
        // it.
        if (is_searching()) {
            stop_search();
        } else {
            close_panel();
            if (_hooks.closed)
                _hooks.closed();
        }
        return true;
    }
    if (watched == _tree) {
        if (enter) {
            // There may be no current item; _activate() accepts null. Consuming the key also keeps
            // the tree from emitting itemActivated for the same press.
            _activate(_tree->currentItem());
            return true;
        }
        // Taken before the tree sees it, since the view's own copy would put just the current
        // cell's text on the clipboard.
        if (key->matches(QKeySequence::Copy)) {
            copy_results(true);
            return true;
        }
        return false;
    }
    // Return starts a search from the query, the boxes and the scope, except while the scope's
    // list is open, where it picks an entry.
    if (enter && !(watched == _scope && _scope->view()->isVisible())) {
        start_search();
        return true;
    }
    if (watched == _query && key->key() == Qt::Key_Down && _tree->topLevelItemCount() > 0) {
        const std::vector<QTreeWidgetItem*> rows = _line_rows();
        // Goes straight to the first matching line. With no line rows, as when every notebook so
        // far was skipped, the first notebook row is taken instead.
        _tree->setCurrentItem(rows.empty() ? _tree->topLevelItem(0) : rows.front());
        _tree->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// Leaves the rows, _shown and the counts alone, so stop_search() can still report them. It may be
// called with nothing running.
void LibrarySearchPanel::_discard_search()
{
    // The mailbox is closed before the search is destroyed. The callbacks hold shares of it, so a
    // post made during the teardown still finds a living object.
    if (_mailbox)
        _mailbox->close();
    _search.reset();
    _mailbox.reset();
    _progress->stop();
    _done = true;
}

// The old search and its rows go first, even if the new query proves invalid. Each early return
// leaves _search null, which keeps is_searching() false and stops _update_status() from replacing
// the message just set.
void LibrarySearchPanel::start_search()
{
    _discard_search();
    // Clearing the tree deletes its items, and _shown holds plain pointers to them, so the two
    // must be emptied together.
    _tree->clear();
    _shown.clear();
    _matches = 0;
    _notebooks_with_matches = _skipped = 0;
    _stopped = false;
    // A copy of the options is kept because _activate() must pass on the query the rows came from,
    // not what has been typed since.
    _options = {_query->text(), _case->isChecked(), _word->isChecked(), _regex->isChecked()};
    const SearchQuery probe(_options);
    if (!probe.valid()) {
        _status->setText(_options.text.isEmpty() ? QStringLiteral("Type what to search for, then press Return")
                                                 : QStringLiteral("Invalid pattern: ") + probe.error());
        return;
    }
    SearchSources sources;
    if (_scope->currentIndex() == 0) {
        // A missing hook means no folders; the search still starts and can cover the open
        // notebooks.
        sources.folders = _hooks.all_folders ? _hooks.all_folders() : QStringList();
    } else {
        const QString folder = _hooks.folder_in_view ? _hooks.folder_in_view() : QString();
        if (folder.isEmpty()) {
            _status->setText(QStringLiteral("No folder is in view"));
            return;
        }
        sources.folders = {folder};
    }
    // Paths are cleaned so that they compare equal to a notebook's parent: "/notes/" becomes
    // "/notes", which matches "/notes/a" but not "/notes/sub/a", whose parent is "/notes/sub".
    QSet<QString> folders;
    for (const QString& folder : sources.folders)
        folders.insert(QDir::cleanPath(folder));
    if (_hooks.open_notebooks) {
        for (OpenNotebookText& open : _hooks.open_notebooks()) {
            // A notebook without a path lies in no folder, so it is searched only when the scope
            // is all folders.
            const bool inside = open.path.isEmpty() ? _scope->currentIndex() == 0
                                                    : folders.contains(QFileInfo(open.path).absolutePath());
            if (inside)
                sources.open.push_back(std::move(open));
        }
    }

    // Must be set before the search is created, as _take_results() returns at once when there is
    // no mailbox.
    _mailbox = ResultMailbox::create(this, [this] { _take_results(); });
    SearchCallbacks callbacks;
    // The callbacks capture the mailbox and not the panel, so they never hold a pointer to a panel
    // that is gone.
    callbacks.found = [box = _mailbox](NotebookHits hits) { box->post(std::move(hits)); };
    callbacks.finished = [box = _mailbox] { box->post_finished(); };
    // Cleared before the search is created; clearing it afterwards could undo a finish that was
    // already taken.
    _done = false;
    _search = std::make_unique<LibrarySearch>(_options, std::move(sources), std::move(callbacks));
    _progress->start();
    _update_status();
}

void LibrarySearchPanel::stop_search()
{
    if (!is_searching())
        return;
    // Read now, because _discard_search() destroys the search that holds these numbers. Hits still
    // waiting in the mailbox are dropped with it and are not counted.
    const int searched = _search->searched(), total = _search->total();
    _discard_search();
    // Freezes the status line, so the text set next stays until another search starts.
    _stopped = true;
    _status->setText(
        QStringLiteral("Stopped: searched %1 of %2 notebooks").arg(count_text(searched), count_text(total)) +
        (_matches ? QStringLiteral(" \u00b7 ") + plural(_matches, "match", "matches") : QString()));
}

void LibrarySearchPanel::_take_results()
{
    // The mailbox is gone once a search was discarded, and a late call then has nothing to take.
    if (!_mailbox)
        return;
    // Rows are added before the finish is looked at, so that the final status counts them.
    for (NotebookHits& hits : _mailbox->take())
        _add(std::move(hits));
    if (_mailbox->finished() && !_done)
        _finish();
    _update_status();
}

// _search is kept on purpose: the final status reads its total, and a changed option takes it as
// the sign that there is something to search again.
void LibrarySearchPanel::_finish()
{
    _done = true;
    _progress->stop();
}

// Notebooks may arrive in any order; each is placed by its order number. With orders 0, 2 and 5
// shown, 3 goes to position 2, both in the tree and in _shown.
void LibrarySearchPanel::_add(NotebookHits&& hits)
{
    const auto at = std::lower_bound(_shown.begin(), _shown.end(), hits.order,
                                     [](const Shown& s, int order) { return s.order < order; });
    const int position = int(at - _shown.begin());
    auto* top = new QTreeWidgetItem;
    top->setData(0, result_roles::KIND, NOTEBOOK_ROW);
    top->setData(0, result_roles::NOTEBOOK, hits.order);
    top->setToolTip(0, hits.path.isEmpty() ? QStringLiteral("An unsaved notebook") : hits.path);
    const QString title = hits.title + (hits.origin ? QStringLiteral(" (open)") : QString());
    // A note on the notebook means it was skipped: its row gets no children and adds nothing to
    // the match counts.
    if (!hits.note.isEmpty()) {
        ++_skipped;
        top->setText(0, title + QStringLiteral(" \u2014 skipped: ") + hits.note);
        top->setForeground(0, palette_color("muted"));
    } else {
        ++_notebooks_with_matches;
        _matches += hits.matches;
        // Both values go into one arg() call, so a "%2" inside a title is left as it is instead of
        // being filled in.
        top->setText(0, QStringLiteral("%1 \u2014 %2").arg(title, plural(hits.matches, "match", "matches")));
        for (const TabHits& tab : hits.tabs) {
            auto* tab_row = new QTreeWidgetItem(top);
            tab_row->setData(0, result_roles::KIND, TAB_ROW);
            tab_row->setData(0, result_roles::TAB, tab.index);
            tab_row->setData(0, result_roles::TAB_NAME, tab.name);
            QString text = QStringLiteral("%1 \u2014 %2").arg(tab.name, plural(tab.matches, "match", "matches"));
            if (!tab.note.isEmpty())
                text += QStringLiteral(" (") + tab.note + u')';
            tab_row->setText(0, text);
            for (const LineHit& line : tab.lines) {
                auto* line_row = new QTreeWidgetItem(tab_row);
                line_row->setData(0, result_roles::KIND, LINE_ROW);
                line_row->setData(0, result_roles::TAB, tab.index);
                line_row->setData(0, result_roles::TAB_NAME, tab.name);
                line_row->setData(0, result_roles::LINE, qlonglong(line.line));
                // Every line hit must bring at least one span, as front() on an empty list is
                // undefined. The column kept here counts from the start of the real line, for
                // _activate().
                line_row->setData(0, result_roles::COLUMN, qlonglong(line.spans.front().column));
                line_row->setData(0, result_roles::LENGTH, qlonglong(line.spans.front().length));
                QVariantList spans;
                for (const MatchSpan& span : line.spans)
                    spans.push_back(QPoint(int(span.column - line.text_column), int(span.length)));
                line_row->setData(0, result_roles::SPANS, spans);
                line_row->setText(0, line.text);
                line_row->setToolTip(0, QStringLiteral("Line %1").arg(line.line + 1));
            }
        }
        if (hits.unlisted > 0) {
            auto* more = new QTreeWidgetItem(top);
            // Matches no ResultKind, so this row is painted plainly and never taken for a line. It
            // sits beside the tabs without children, so _line_rows() finds nothing under it.
            more->setData(0, result_roles::KIND, -1);
            more->setText(
                0, QStringLiteral("%1 more not listed").arg(plural(hits.unlisted, "matching line", "matching lines")));
            more->setForeground(0, palette_color("muted"));
        }
    }
    // The whole subtree is built before it goes in, but expanding has to wait until now, since it
    // has no effect on an item outside a tree.
    _tree->insertTopLevelItem(position, top);
    top->setExpanded(true);
    for (int i = 0; i < top->childCount(); ++i)
        top->child(i)->setExpanded(true);
    // "at" is still valid because nothing has changed _shown since it was found.
    _shown.insert(at, Shown {hits.path, hits.title, hits.origin, hits.order, top});
}

void LibrarySearchPanel::_update_status()
{
    // Keeps a stop message or a note from the activate hook from being overwritten by the timer or
    // by new results.
    if (_stopped || !_search)
        return;
    QString found = _matches == 0
        ? QStringLiteral("no matches")
        : QStringLiteral("%1 in %2")
              .arg(plural(_matches, "match", "matches"), plural(_notebooks_with_matches, "notebook", "notebooks"));
    if (_skipped)
        found += QStringLiteral(", %1 skipped").arg(count_text(_skipped));
    const int total = _search->total();
    if (!_done) {
        // A negative total means the number of notebooks is not known yet.
        _status->setText(total < 0 ? QStringLiteral("Listing the folders\u2026")
                                   : QStringLiteral("Searched %1 of %2 notebooks \u00b7 %3")
                                         .arg(count_text(_search->searched()), count_text(total), found));
        return;
    }
    // Opens the final sentence with a capital, as in "No matches (searched 12 notebooks)"; a
    // leading digit is unchanged.
    found[0] = found[0].toUpper();
    _status->setText(QStringLiteral("%1 (searched %2)").arg(found, plural(total, "notebook", "notebooks")));
}

// Looks exactly two levels below each notebook, where only line rows are put, and gives them in
// the order displayed.
std::vector<QTreeWidgetItem*> LibrarySearchPanel::_line_rows() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < _tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = _tree->topLevelItem(i);
        for (int t = 0; t < top->childCount(); ++t)
            for (int l = 0; l < top->child(t)->childCount(); ++l)
                rows.push_back(top->child(t)->child(l));
    }
    return rows;
}

QTreeWidgetItem* LibrarySearchPanel::_first_line_under(QTreeWidgetItem* item) const
{
    // Follows first children down, so a notebook row gives the first line of its first tab. A
    // skipped notebook, or null, gives null.
    while (item && item->data(0, result_roles::KIND).toInt() != LINE_ROW)
        item = item->childCount() > 0 ? item->child(0) : nullptr;
    return item;
}

void LibrarySearchPanel::_activate(QTreeWidgetItem* item)
{
    item = _first_line_under(item);
    if (!item || !_hooks.activate)
        return;
    // A line row always sits under a tab row under a notebook row, so neither parent can be null.
    QTreeWidgetItem* top = item->parent()->parent();
    const auto shown = std::find_if(_shown.begin(), _shown.end(), [top](const Shown& s) { return s.item == top; });
    if (shown == _shown.end())
        return;
    // Moves from a notebook or tab row to the line it stands for, so that the next walk goes on
    // from there.
    _tree->setCurrentItem(item);
    ResultPlace place;
    place.path = shown->path;
    place.origin = shown->origin;
    place.tab = item->data(0, result_roles::TAB).toInt();
    place.tab_name = item->data(0, result_roles::TAB_NAME).toString();
    place.line = item->data(0, result_roles::LINE).toLongLong();
    place.column = item->data(0, result_roles::COLUMN).toLongLong();
    place.length = item->data(0, result_roles::LENGTH).toLongLong();
    const QString note = _hooks.activate(place, _options);
    if (!note.isEmpty()) {
        _stopped = true;  // the note stays until the next search
        _status->setText(note);
    }
}

void LibrarySearchPanel::walk_results(int step)
{
    const std::vector<QTreeWidgetItem*> rows = _line_rows();
    if (rows.empty())
        return;
    QTreeWidgetItem* current = _tree->currentItem();
    const auto here = std::find(rows.begin(), rows.end(), current);
    qsizetype next;
    if (here != rows.end()) {
        // Adding the size keeps a step back from going negative: with 5 rows, going back from 0
        // gives (0 - 1 + 5) % 5 = 4, and going on from 4 gives 10 % 5 = 0. The step must not be
        // below minus the number of rows.
        next = ((here - rows.begin()) + step + qsizetype(rows.size())) % qsizetype(rows.size());
    } else {
        // From a notebook or tab row: its first line going on, the line
        // before it going back.
        QTreeWidgetItem* first = _first_line_under(current);
        // If the current tab's first line is row 3, going on gives 3 and going back gives 2. A row
        // with no line under it counts as standing at row 0.
        const auto from = first ? std::find(rows.begin(), rows.end(), first) : rows.begin();
        next = step > 0 ? (from - rows.begin())
                        : ((from - rows.begin()) - 1 + qsizetype(rows.size())) % qsizetype(rows.size());
        if (!current)
            next = step > 0 ? 0 : qsizetype(rows.size()) - 1;
    }
    _tree->setCurrentItem(rows[std::size_t(next)]);
    _tree->scrollToItem(rows[std::size_t(next)]);
    _activate(rows[std::size_t(next)]);
}

QString LibrarySearchPanel::results_text(bool selected_only) const
{
    QStringList out;
    for (QTreeWidgetItem* row : _line_rows()) {
        QTreeWidgetItem* tab = row->parent();
        QTreeWidgetItem* top = tab->parent();
        // Tested line by line, so a line selected together with its tab or notebook comes out
        // once, and the order is the tree's, not that of the clicks.
        if (selected_only && !row->isSelected() && !tab->isSelected() && !top->isSelected())
            continue;
        const auto shown = std::find_if(_shown.begin(), _shown.end(), [top](const Shown& s) { return s.item == top; });
        // An unsaved notebook has no path and is named by its title.
        const QString notebook =
            shown == _shown.end() ? QString() : (shown->path.isEmpty() ? shown->title : shown->path);
        out.append(QStringLiteral("%1\t%2\t%3\t%4")
                       .arg(notebook, row->data(0, result_roles::TAB_NAME).toString(),
                            QString::number(row->data(0, result_roles::LINE).toLongLong() + 1), row->text(0)));
    }
    return out.isEmpty() ? QString() : out.join(u'\n') + u'\n';
}

void LibrarySearchPanel::copy_results(bool selected_only) const
{
    const QString text = results_text(selected_only);
    // With nothing to copy, as when just a skipped notebook is selected, the clipboard keeps what
    // it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void LibrarySearchPanel::_context_menu(const QPoint& at)
{
    QMenu* menu = _theme.styled_menu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(!_tree->selectedItems().isEmpty());
    connect(copy, &QAction::triggered, this, [this] { copy_results(true); });
    QAction* all = menu->addAction(QStringLiteral("Copy all results"));
    all->setEnabled(!_line_rows().empty());
    connect(all, &QAction::triggered, this, [this] { copy_results(false); });
    // The position comes in the viewport's coordinates, not the tree's.
    menu->popup(_tree->viewport()->mapToGlobal(at));
}

}  // namespace voskel
