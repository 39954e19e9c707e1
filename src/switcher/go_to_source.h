#pragma once
// What Ctrl+P lists: the open notebook's tabs in strip order (those the
// category filter hides too, marked so), then the notebooks of the
// remembered folders, the most recently used first. The notebook model is
// read, never the strip's widgets; choosing a tab shows it, widening the
// filter when it hid the tab, and choosing a notebook opens it as the Open
// command would.

#include "switcher/switcher_source.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace voskel {

class CategoryCommands;
class DeckSync;
class Note;
class NotebookDocument;
class TabDeck;
class WindowSettings;

class GoToSource : public SwitcherSource {
public:
    GoToSource(TabDeck& deck, DeckSync& sync, CategoryCommands& categories, NotebookDocument& document,
               const WindowSettings& settings);

    QString placeholder() const override;
    std::vector<SwitcherItem> items() override;
    void activate(int index) override;

    // The notebook files of the remembered folders, the recent list's first
    // in its order, then the rest newest first; the open notebook's own file
    // is left out.
    static QStringList library_notebooks(const QStringList& folders, const QStringList& recent,
                                         const QString& open_path);

private:
    void _go_to_tab(int index);

    TabDeck& _deck;
    DeckSync& _sync;
    CategoryCommands& _categories;
    NotebookDocument& _document;
    const WindowSettings& _settings;
    // What each entry stands for: a note (and its place, checked again when
    // chosen) or a notebook file.
    std::vector<const Note*> _notes;
    QStringList _files;
};

}  // namespace voskel
