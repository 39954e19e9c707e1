/*
 * Builds one flat list, tabs first and notebook files after, and turns a chosen index back into a
 * note or a path. items() fills `_notes` and `_files` in the order of the entries it returns, and
 * activate() splits the index at the number of notes, so an index is only meaningful for the
 * latest items() call. A chosen note is looked up in the notebook again before its page is shown;
 * a chosen file is handed to the document to open.
 */
#include "switcher/go_to_source.h"

#include "categories/category_commands.h"
#include "core/window_settings.h"
#include "document/notebook_document.h"
#include "library/cabinet.h"
#include "notebook/notebook.h"
#include "platform/posix_file.h"
#include "tabs/deck_sync.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace voskel {
namespace {

// A folder as the user reads it: the home folder as "~".
QString shown_folder(const QString& folder)
{
    // The slash in the prefix test keeps sibling folders whole: with home `/home/u`,
    // `/home/u/notes` becomes `~/notes` but `/home/u2` stays as it is.
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + u'/'))
        return u'~' + folder.mid(home.size());
    return folder;
}

}  // namespace

GoToSource::GoToSource(TabDeck& deck, DeckSync& sync, CategoryCommands& categories, NotebookDocument& document,
                       const WindowSettings& settings)
    : _deck(deck), _sync(sync), _categories(categories), _document(document), _settings(settings)
{}

QString GoToSource::placeholder() const
{
    return QStringLiteral("Go to a tab or notebook");
}

QStringList GoToSource::library_notebooks(const QStringList& folders, const QStringList& recent,
                                          const QString& open_path)
{
    // Maps each recent path to its position, 0 being the most recent. Paths are cleaned here and
    // below because they are compared as text; links are not resolved.
    QHash<QString, int> recent_rank;
    for (qsizetype i = 0; i < recent.size(); ++i)
        recent_rank.insert(QDir::cleanPath(recent[i]), int(i));
    const QString open = open_path.isEmpty() ? QString() : QDir::cleanPath(open_path);
    struct Entry {
        QString path;
        int recent;
        qint64 mtime;
    };
    std::vector<Entry> entries;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QString clean_folder = QDir::cleanPath(folder);
        for (const QString& name : cabinet_files(clean_folder, load_cabinet(clean_folder))) {
            const QString path = clean_folder + u'/' + name;
            // `seen` keeps a notebook from being listed twice when its folder is named twice.
            if (path == open || seen.contains(path))
                continue;
            seen.insert(path);
            // A file whose stamp cannot be read counts as time 0 and so sorts behind the dated
            // ones of equal rank.
            const auto stamp = platform::file_stamp(platform::encode_path(path));
            // A file that is not recent gets the rank after the last one. With three recent paths
            // these rank 0 to 2 and all others 3, so the others are ordered among themselves by
            // time.
            entries.push_back({path, recent_rank.value(path, int(recent.size())), stamp ? stamp->mtime_ns : 0});
        }
    }
    // Stable, so files equal in rank and time keep the order of the folders and their listings.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.recent != b.recent ? a.recent < b.recent : a.mtime > b.mtime;
    });
    QStringList out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries)
        out.append(e.path);
    return out;
}

std::vector<SwitcherItem> GoToSource::items()
{
    std::vector<SwitcherItem> out;
    const Notebook& book = _document.notebook();
    // `_notes` must stay in step with the entries: the note at position i belongs to entry i.
    _notes.clear();
    _notes.reserve(std::size_t(book.size()));
    const CategoryModel& model = _document.categories();
    for (int i = 0; i < book.size(); ++i) {
        const Note& note = book.note(i);
        _notes.push_back(&note);
        out.push_back({note.name, model.passes(&note) ? QStringLiteral("tab") : QStringLiteral("hidden tab"), true});
    }
    _files = library_notebooks(_settings.cabinets(), _settings.recent(), _document.path().value_or(QString()));
    for (const QString& path : _files) {
        // Only the last suffix is dropped from the name, so `a.b.txt` shows as `a.b`.
        const QFileInfo info(path);
        out.push_back({info.completeBaseName(), shown_folder(info.absolutePath()), true});
    }
    return out;
}

void GoToSource::activate(int index)
{
    if (index < 0)
        return;
    if (std::size_t(index) < _notes.size()) {
        _go_to_tab(index);
        return;
    }
    // With 5 tabs listed, index 7 is file 2. An index past the last file does nothing.
    const qsizetype file = index - qsizetype(_notes.size());
    if (file < _files.size())
        _document.open_notebook(_files[file]);
}

void GoToSource::_go_to_tab(int index)
{
    // The note is found again by its identity: the notebook may have changed
    // while the box was open.
    const Notebook& book = _document.notebook();
    // The note may have been deleted since the list was made, so this pointer is only compared
    // until the notebook is found to hold it still. The old position is tried first, then every
    // note.
    const Note* wanted = _notes[std::size_t(index)];
    const Note* note = index < book.size() && &book.note(index) == wanted ? wanted : nullptr;
    for (int i = 0; !note && i < book.size(); ++i)
        if (&book.note(i) == wanted)
            note = wanted;
    if (!note)
        return;
    TabPage* page = _sync.page_of(*note);
    if (!page)
        return;
    _categories.show_page(page);
    _deck.select(page);
    page->focus_editor();
}

}  // namespace voskel
