/*
 * Brings a stored search hit up in the window in three stages: get its notebook open, find its
 * tab, then find the match in the text as it is now. The first two can end the work early, with a
 * message or silently when the notebook was not opened. From the third on the tab is shown in any
 * case, and the returned text tells only whether the match moved or is gone.
 */
#include "search_ui/result_place.h"

#include "core/text.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "editor/text_cursor.h"
#include "platform/posix_file.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

namespace voskel {

namespace {

// The first match of the query in `text` at or after `from`, else the
// first one before it.
std::optional<std::pair<qsizetype, qsizetype>> nearest_match(const SearchQuery& query, QStringView text, qsizetype from)
{
    // With matches reported at 2, 9 and 15, a `from` of 8 gives 9, while a `from` of 20 gives 2.
    std::optional<std::pair<qsizetype, qsizetype>> first, after;
    query.find(text, [&](qsizetype start, qsizetype length) {
        if (!first)
            first = {start, length};
        if (start >= from) {
            after = {start, length};
            return false;
        }
        return true;
    });
    return after ? after : first;
}

// Tries the remembered index first, which tells tabs of the same name apart. Only when it is out
// of range or holds another name does the first page with the wanted name win.
TabPage* page_for(const TabDeck& deck, const ResultPlace& place)
{
    const QList<TabPage*>& pages = deck.pages();
    if (place.tab >= 0 && place.tab < pages.size() && pages[place.tab]->note().name == place.tab_name)
        return pages[place.tab];
    for (TabPage* page : pages)
        if (page->note().name == place.tab_name)
            return page;
    return nullptr;
}

}  // namespace

QString show_search_result(NotebookDocument& document, TabDeck& deck, WindowServices& services,
                           const ResultPlace& place, const SearchOptions& options)
{
    if (!place.path.isEmpty()) {
        const QString wanted = QDir::cleanPath(place.path);
        const bool shown = document.path() && QDir::cleanPath(*document.path()) == wanted;
        if (!shown) {
            // Checked before the open, so that a missing file or a directory is reported while the
            // current notebook is still in place.
            const auto stamp = platform::file_stamp(platform::encode_path(wanted));
            if (!stamp || stamp->is_dir)
                return QStringLiteral("%1 is no longer there").arg(repr(QFileInfo(wanted).fileName()));
            document.open_notebook(wanted);
            if (!document.path() || QDir::cleanPath(*document.path()) != wanted)
                return QString();  // not opened: the open said why, or the user chose so
        }
    }
    TabPage* page = page_for(deck, place);
    if (!page)
        return QStringLiteral("The tab %1 is no longer in the notebook").arg(repr(place.tab_name));

    // The match where it was, else the nearest one: the text may have
    // changed since the search.
    const TextBuffer& buffer = page->note().session().buffer();
    QString note;
    qsizetype at = 0, length = 0;
    const SearchQuery query(options);
    if (place.line < buffer.line_count()) {
        const qsizetype start = buffer.line_start(place.line);
        const QString line = buffer.line_text(place.line);
        // Only a match starting exactly at the old column counts here. Its length is taken from
        // this match, not from place.length, as the text may differ.
        if (const auto m = nearest_match(query, line, place.column); m && m->first == place.column) {
            at = start + m->first;
            length = m->second;
        }
    }
    if (length == 0) {
        // If the line starts at 120 and the column is 7, the search begins at 127. If the text no
        // longer has that line, it begins at the end and so falls back to the first match.
        const qsizetype from =
            place.line < buffer.line_count() ? buffer.line_start(place.line) + place.column : buffer.size();
        if (const auto m = nearest_match(query, buffer.to_string(), from)) {
            at = m->first;
            length = m->second;
            note = QStringLiteral("The text changed since the search: showing the nearest match");
        } else {
            // Both `at` and `length` stay 0, so the tab still opens, with the cursor at the start
            // of the text and nothing selected.
            note = QStringLiteral("The text changed since the search: the match is no longer there");
        }
    }

    if (!deck.visible().contains(page))
        services.show_all_categories();
    if (deck.current() != page)
        deck.select(page);
    NoteEditor* editor = page->text();
    TextCursor cursor(&editor->buffer(), at);
    // The anchor stays at `at` while the cursor moves, so the match is selected with the cursor at
    // its end.
    cursor.set_position(at + length, QTextCursor::KeepAnchor);
    editor->set_text_cursor(cursor, false);
    editor->center_cursor();
    page->focus_editor();
    // Once the key or click that asked for this is done with, the editor
    // keeps the focus whatever that event's widget did with it.
    QTimer::singleShot(0, editor, [guard = QPointer<NoteEditor>(editor)] {
        if (guard)
            guard->setFocus(Qt::OtherFocusReason);
    });
    services.refresh_status();
    return note;
}

}  // namespace voskel
