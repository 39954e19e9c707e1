#pragma once
// Bringing single files in as new tabs and sending tabs out as files. None
// of it touches the notebook's own path, dirty state (an imported tab marks
// the notebook changed, as any new tab does) or the recent files.

#include <QString>

#include <functional>
#include <optional>

namespace voskel {

class NotebookDocument;
class TabCommands;
class TabDeck;
class TabHost;

class ImportExport {
public:
    // `show_status` puts a one-off text in the status bar.
    ImportExport(NotebookDocument& document, TabDeck& deck, TabCommands& tabs, TabHost& host,
                 std::function<void(const QString&)> show_status);

    void import_text();
    void import_markdown_split();
    void export_markdown();
    void export_tab();

private:
    std::optional<QString> _read(const QString& path);

    NotebookDocument& _document;
    TabDeck& _deck;
    TabCommands& _tabs;
    TabHost& _host;
    std::function<void(const QString&)> _show_status;
};

}  // namespace voskel
