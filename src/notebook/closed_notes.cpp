/*
 * Keeps closed notes in a vector, oldest first. Eviction by push goes through take, so a note
 * pushed out and a note handed back are announced by the same code. Calls to listeners run while
 * references into the vector are in use, so a listener must not add or take entries from inside
 * one.
 */
#include "notebook/closed_notes.h"

#include <algorithm>

namespace voskel {

ClosedNotes::ClosedNotes() = default;
ClosedNotes::~ClosedNotes() = default;

void ClosedNotes::add_listener(ClosedNotesListener* listener)
{
    _listeners.push_back(listener);
}

void ClosedNotes::remove_listener(ClosedNotesListener* listener)
{
    std::erase(_listeners, listener);
}

template <typename Call>
void ClosedNotes::_announce(Call call)
{
    // A copy: a listener may remove itself while it is told.
    const std::vector<ClosedNotesListener*> listeners = _listeners;
    for (ClosedNotesListener* listener : listeners)
        call(*listener);
}

void ClosedNotes::push(std::unique_ptr<Note> note, int index)
{
    if (!note)
        return;
    // Room is made first, so listeners hear the oldest note go before the new one arrives.
    // Dropping the result of take destroys that note.
    for (int index_of_oldest = 0; size() >= CAPACITY;)
        take(0, index_of_oldest);
    _entries.push_back({std::move(note), index});
    const Entry& added = _entries.back();
    _announce([&added](ClosedNotesListener& l) { l.note_closed(*added.note, added.index); });
}

std::unique_ptr<Note> ClosedNotes::take(int entry, int& index)
{
    if (entry < 0 || entry >= size())
        return nullptr;
    Entry& taken = _entries[std::size_t(entry)];
    _announce([&taken, entry](ClosedNotesListener& l) { l.closed_note_gone(*taken.note, entry); });
    // Moved out only after the announcement, which reads the note through this entry.
    std::unique_ptr<Note> note = std::move(taken.note);
    index = taken.index;
    _entries.erase(_entries.begin() + entry);
    return note;
}

void ClosedNotes::clear()
{
    if (_entries.empty())
        return;
    _announce([](ClosedNotesListener& l) { l.closed_notes_cleared(); });
    _entries.clear();
}

}  // namespace voskel
