#include "tabs/deck_sync.h"

#include "editor/note_editor.h"
#include "notebook/notebook.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <memory>

namespace voskel {

DeckSync::DeckSync(TabDeck& deck, Notebook& notebook, WindowServices& services)
    : _deck(deck), _notebook(notebook), _services(services)
{
    _notebook.add_listener(this);
}

DeckSync::~DeckSync()
{
    // The notebook must still be alive here, as it was handed this object as a listener.
    _notebook.remove_listener(this);
}

TabPage* DeckSync::add_note(const std::optional<QString>& name, const QString& content, bool select,
                            std::optional<int> position, const std::optional<QString>& category, const TextTally* tally)
{
    auto note = std::make_unique<Note>(name ? *name : _notebook.next_untitled_name(), content, category);
    if (tally)
        note->take_tally(*tally);
    TabPage* page = page_of(_notebook.insert_note(position, std::move(note)));
    // note_added has already selected the page if none was current, so it is not selected twice.
    if (select && page != _deck.current()) {
        _deck.select(page);
        page->focus_editor();
    }
    return page;
}

TabPage* DeckSync::page_of(const Note& note) const
{
    // The page usually sits where its note does.
    const QList<TabPage*>& pages = _deck.pages();
    const int index = _notebook.index_of(note);
    if (index >= 0 && index < pages.size() && &pages[index]->note() == &note)
        return pages[index];
    // The scan covers moments when deck and notebook orders differ, such as a page dragged before
    // its note moves.
    for (TabPage* page : pages)
        if (&page->note() == &note)
            return page;
    return nullptr;
}

void DeckSync::note_added(Note& note, int index)
{
    auto* page = new TabPage(_deck.body(), &_services, note, _wrap, _font);
    page->apply_speller(_speller);
    _deck.insert(index, page, true);
    if (!_deck.current()) {
        _deck.select(page);
        page->focus_editor();
    }
}

void DeckSync::note_removed(Note& note, int)
{
    if (TabPage* page = page_of(note)) {
        // The deck must drop the page before it is deleted, or it would be left holding a dead
        // pointer.
        _deck.forget(page);
        delete page;
    }
}

void DeckSync::note_moved(Note& note, int, int to)
{
    // A page dragged along the strip is there already.
    if (TabPage* page = page_of(note); page && _deck.index(page) != to)
        _deck.insert(to, page);
}

void DeckSync::notes_cleared()
{
    for (TabPage* page : _deck.take_all())
        delete page;
}

void DeckSync::note_renamed(Note& note)
{
    if (TabPage* page = page_of(note); page && page->has_editor())
        page->text()->setAccessibleName(note.name);
    _deck.refresh();
}

void DeckSync::note_dirty_changed(Note&)
{
    _deck.refresh();
}

void DeckSync::apply_wrap(const QString& wrap)
{
    // Kept for pages made later too: note_added passes it to each new page.
    _wrap = wrap;
    for (TabPage* page : _deck.pages())
        page->apply_wrap(wrap);
}

void DeckSync::apply_font(const QFont& font)
{
    _font = font;
    for (TabPage* page : _deck.pages())
        page->apply_font(font);
}

void DeckSync::apply_speller(const std::shared_ptr<Speller>& speller)
{
    _speller = speller;
    for (TabPage* page : _deck.pages())
        page->apply_speller(speller);
}

}  // namespace voskel
