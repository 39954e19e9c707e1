#pragma once
// The panel under the editor that searches every notebook of the library:
// the query and its options, the folders to search, and the results as
// notebook > tab > matching line. It owns the running search (one at a
// time: a new one stops the old) and the results shown; what it needs of
// the window comes through its hooks.

#include "library_search/library_search.h"
#include "search_ui/result_place.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace voskel {

class ResultMailbox;
class Theme;

struct SearchPanelHooks {
    // The remembered folders, and the one in view (empty when none is).
    std::function<QStringList()> all_folders;
    std::function<QString()> folder_in_view;
    // Every window's notebook as it is now.
    std::function<std::vector<OpenNotebookText>()> open_notebooks;
    // Shows a result; gives what to tell the user, or nothing.
    std::function<QString(const ResultPlace& place, const SearchOptions& query)> activate;
    // The panel was closed from the keyboard: the editor takes the focus.
    std::function<void()> closed;
};

class LibrarySearchPanel : public QWidget {
public:
    LibrarySearchPanel(QWidget* parent, const Theme& theme, SearchPanelHooks hooks);
    ~LibrarySearchPanel() override;

    // Shows the panel with the query field focused and selected.
    void open_panel();
    void close_panel();

    void start_search();
    // Stops the running search; its results so far stay.
    void stop_search();
    bool is_searching() const { return _search != nullptr && !_done; }

    // F4 and Shift+F4: the next or previous matching line after the current
    // row (round the end), shown.
    void walk_results(int step);
    // The rows' results as text, one line each: notebook, tab, line number
    // and line, separated by tabs; the selected rows (with everything under
    // them), or all.
    QString results_text(bool selected_only) const;
    void copy_results(bool selected_only) const;

    // For tests: the widgets.
    QLineEdit* query_field() const { return _query; }
    QCheckBox* match_case_box() const { return _case; }
    QCheckBox* whole_word_box() const { return _word; }
    QCheckBox* regex_box() const { return _regex; }
    QComboBox* scope_box() const { return _scope; }
    QTreeWidget* results() const { return _tree; }
    QLabel* status() const { return _status; }
    qsizetype total_matches() const { return _matches; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        QString path;
        QString title;
        quintptr origin = 0;
        int order = 0;
        QTreeWidgetItem* item = nullptr;
    };

    void _take_results();
    void _add(NotebookHits&& hits);
    void _update_status();
    void _finish();
    void _activate(QTreeWidgetItem* item);
    QTreeWidgetItem* _first_line_under(QTreeWidgetItem* item) const;
    std::vector<QTreeWidgetItem*> _line_rows() const;
    void _discard_search();
    void _context_menu(const QPoint& at);

    const Theme& _theme;
    SearchPanelHooks _hooks;
    QLineEdit* _query = nullptr;
    QCheckBox* _case = nullptr;
    QCheckBox* _word = nullptr;
    QCheckBox* _regex = nullptr;
    QComboBox* _scope = nullptr;
    QLabel* _status = nullptr;
    QTreeWidget* _tree = nullptr;
    QTimer* _progress = nullptr;

    SearchOptions _options;  // of the results shown
    std::shared_ptr<ResultMailbox> _mailbox;
    std::unique_ptr<LibrarySearch> _search;
    bool _done = true;
    bool _stopped = false;
    std::vector<Shown> _shown;
    qsizetype _matches = 0;
    int _notebooks_with_matches = 0;
    int _skipped = 0;
};

}  // namespace voskel
