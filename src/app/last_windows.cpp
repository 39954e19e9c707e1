/*
 * Turns the open windows into path and tab records in the settings, and those records back into
 * windows at start. A tab is recorded by its position, so reopening tests the file and limits the
 * position to the pages it finds.
 */
#include "app/last_windows.h"

#include "app/notebook_window.h"
#include "core/text.h"
#include "core/window_settings.h"
#include "tabs/tab_deck.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace voskel {

void remember_last_windows(const QList<NotebookWindow*>& windows, WindowSettings& settings)
{
    QList<LastWindow> named;
    // A window without a path leaves no record, and a negative index is stored as 0.
    for (NotebookWindow* window : windows)
        if (const std::optional<QString>& path = window->document().path())
            named.append({*path, std::max(0, window->deck().index(window->current_page()))});
    settings.set_last_windows(named);
}

QList<NotebookWindow*> reopen_last_windows(QWidget* root, const Settings& settings)
{
    QList<NotebookWindow*> opened;
    if (!setting::flag(settings, setting::REOPEN_LAST, false))
        return opened;
    QStringList gone;
    QSet<QString> seen;
    for (const LastWindow& last : setting::last_windows(settings)) {
        if (seen.contains(last.path))
            continue;
        seen.insert(last.path);
        const QFileInfo file(last.path);
        if (!file.isFile() || !file.isReadable()) {
            gone.append(file_name(last.path));
            continue;
        }
        auto* window = new NotebookWindow(root, last.path);
        // A notebook with fewer tabs than before opens on its last one: a recorded 5 with three
        // pages selects index 2.
        if (const QList<TabPage*> pages = window->pages(); !pages.isEmpty())
            window->deck().select(pages[std::min(last.tab, int(pages.size()) - 1)]);
        opened.append(window);
    }
    if (!gone.isEmpty()) {
        if (opened.isEmpty())
            opened.append(new NotebookWindow(root));
        opened.constFirst()->show_status_message(
            QStringLiteral("Could not reopen %1: no longer there").arg(gone.join(QStringLiteral(", "))));
    }
    return opened;
}

}  // namespace voskel
