#pragma once
// Where a result of the library search lies, and showing it in a window.

#include "library_search/search_query.h"

#include <QString>

namespace voskel {

class NotebookDocument;
class TabDeck;
class WindowServices;

struct ResultPlace {
    QString path;         // empty for an untitled notebook
    quintptr origin = 0;  // the window that held it open when searched
    int tab = 0;
    QString tab_name;
    qsizetype line = 0;  // from 0
    qsizetype column = 0;
    qsizetype length = 0;
};

// Shows the result in the window of `document`: opens its notebook there
// unless it is the one shown (through open_notebook, so leaving the current
// notebook follows its rule), makes the tab current (the category filter
// widened when it hid the tab), selects the match and gives the editor the
// focus. A text changed since the search gets the query's match nearest to
// the place instead. Gives what the user should be told, or nothing.
QString show_search_result(NotebookDocument& document, TabDeck& deck, WindowServices& services,
                           const ResultPlace& place, const SearchOptions& query);

}  // namespace voskel
