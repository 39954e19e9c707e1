#include "document/import_export.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/markdown.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "document/notebook_document.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_host.h"
#include "tabs/tab_page.h"

#include <QFileInfo>

namespace voskel {

ImportExport::ImportExport(NotebookDocument& document, TabDeck& deck, TabCommands& tabs, TabHost& host,
                           std::function<void(const QString&)> show_status)
    : _document(document), _deck(deck), _tabs(tabs), _host(host), _show_status(std::move(show_status))
{}

std::optional<QString> ImportExport::_read(const QString& path)
{
    // The same reader as opening: regular files only, so a pipe or device
    // cannot hang the window.
    if (!_document.confirm_size(path))
        return std::nullopt;
    QString error;
    const auto bytes = read_whole_file(path, &error);
    if (!bytes) {
        _host.prompter().error(_host.host_widget(), APP_NAME, QStringLiteral("Could not read file:\n%1").arg(error));
        return std::nullopt;
    }
    return decode_user_text(*bytes);
}

void ImportExport::import_text()
{
    const auto path = _host.prompter().open_file(_host.host_widget(), QStringLiteral("Import file as new tab"),
                                                 _document._dialog_folder(), TEXT_TYPES);
    if (!path)
        return;
    const auto text = _read(*path);
    if (!text)
        return;
    TabPage* page = _host.add_page(_tabs._unique_name(file_stem(*path)), *text, true, std::nullopt, std::nullopt);
    page->dirty = false;
    _host.refresh_tab_label(page);
    _host.mark_dirty(true);
    _host.update_status();
}

void ImportExport::import_markdown_split()
{
    const auto path =
        _host.prompter().open_file(_host.host_widget(), QStringLiteral("Import markdown, split by headings"),
                                   _document._dialog_folder(), MARKDOWN_TYPES);
    if (!path)
        return;
    const auto text = _read(*path);
    if (!text)
        return;
    TabRecords sections;
    if (auto marked = tabs_from_markdown(*text))
        sections = std::move(*marked);
    else
        sections = split_markdown_by_headings(*text, file_stem(*path));
    if (sections.size() == 1)
        _host.prompter().info(_host.host_widget(), APP_NAME,
                              QStringLiteral("No headings found to split on, so this came in as a single tab."));
    TabCommands::Namer names = _tabs.namer();
    for (const TabRecord& section : sections) {
        // Categories named in markers stay behind: the tabs come in loose.
        TabPage* page = _host.add_page(names.unique(section.name), section.content, false, std::nullopt, std::nullopt);
        page->dirty = false;
        _host.refresh_tab_label(page);
    }
    _host.mark_dirty(true);
    _host.update_status();
}

void ImportExport::export_markdown()
{
    const auto& own = _document.path();
    const QString stem = own ? file_stem(*own) : QStringLiteral("notebook");
    const auto target = _host.prompter().save_file(_host.host_widget(), QStringLiteral("Export notebook as markdown"),
                                                   _document._dialog_folder() + u'/' + stem + QStringLiteral(".md"),
                                                   QStringLiteral(".md"), MARKDOWN_TYPES);
    if (!target)
        return;
    TabsToWrite tabs;
    for (const TabPage* page : _deck.pages())
        tabs.push_back(page->to_write());
    if (!_document._atomic_write(*target, [&tabs](ChunkedOutput& out) { write_markdown(out, tabs); }))
        return;
    const qsizetype count = qsizetype(tabs.size());
    _show_status(QStringLiteral("Exported %1 tab%2 to %3")
                     .arg(count)
                     .arg(count == 1 ? QString() : QStringLiteral("s"))
                     .arg(file_name(*target)));
}

void ImportExport::export_tab()
{
    TabPage* page = _deck.current();
    if (!page)
        return;
    const auto target = _host.prompter().save_file(_host.host_widget(), QStringLiteral("Export current tab"),
                                                   _document._dialog_folder() + u'/' + file_name_from(page->name) +
                                                       QStringLiteral(".txt"),
                                                   QStringLiteral(".txt"), TEXT_TYPES);
    if (!target)
        return;
    const TabsToWrite tab {page->to_write()};
    _document._atomic_write(*target, [&tab](ChunkedOutput& out) { write_text(out, tab); });
}

}  // namespace voskel
