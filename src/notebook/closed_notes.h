#pragma once
// The notes closed from a notebook, newest last, each with the place it had:
// the store owns them whole (name, category, text, caret and undo history in
// their edit session), so that a closed tab comes back as it went. It keeps
// the last CAPACITY and tells any number of ClosedNotesListeners of each
// change. The store belongs to one notebook: it is emptied when the notebook
// is replaced by another (opened, or made new).

#include "notebook/closed_notes_listener.h"
#include "notebook/note.h"

#include <memory>
#include <vector>

namespace voskel {

class ClosedNotes {
public:
    // The oldest entries go beyond this many.
    static constexpr int CAPACITY = 50;

    ClosedNotes();
    ~ClosedNotes();
    ClosedNotes(const ClosedNotes&) = delete;
    ClosedNotes& operator=(const ClosedNotes&) = delete;

    // Listeners are not owned; each must be removed before it goes.
    void add_listener(ClosedNotesListener* listener);
    void remove_listener(ClosedNotesListener* listener);

    int size() const { return int(_entries.size()); }
    bool empty() const { return _entries.empty(); }
    // Entry 0 is the oldest, size() - 1 the newest.
    const Note& note(int entry) const { return *_entries[std::size_t(entry)].note; }
    // The place the note had among the notebook's notes when it was closed.
    int index(int entry) const { return _entries[std::size_t(entry)].index; }

    // Keeps a note that was just taken out of its notebook from `index`.
    void push(std::unique_ptr<Note> note, int index);
    // Hands an entry back (with its old place in `index`); nothing for an
    // entry that is not there.
    std::unique_ptr<Note> take(int entry, int& index);
    void clear();

private:
    struct Entry {
        std::unique_ptr<Note> note;
        int index = 0;
    };
    template <typename Call>
    void _announce(Call call);

    std::vector<Entry> _entries;
    std::vector<ClosedNotesListener*> _listeners;
};

}  // namespace voskel
