#pragma once
// What a notebook's store of closed notes announces, for views that list
// them (the window's "Recently closed" menu) and for anything that keeps a
// record of them on disk. Each change is announced once: an addition after
// it is made, a removal before the note goes, so that a listener can still
// read it. Entries are numbered from the oldest (0) to the newest.
//
// A close reaches the notebook's NotebookListeners first, as the note's
// removal, and then this store's as note_closed; a reopen is closed_note_gone
// here and then note_added there. A listener that records the notebook
// (a journal) so sees every note in exactly one of the two places.

namespace voskel {

class Note;

class ClosedNotesListener {
public:
    virtual ~ClosedNotesListener() = default;
    // The note was closed and is now the newest entry; `index` is the place
    // it had among the notebook's notes.
    virtual void note_closed(const Note& /*note*/, int /*index*/) {}
    // The entry leaves the store: reopened, or the oldest dropped because the
    // store is full. Later entries move down by one.
    virtual void closed_note_gone(const Note& /*note*/, int /*entry*/) {}
    // Every entry goes at once (the notebook was replaced by another).
    virtual void closed_notes_cleared() {}
};

}  // namespace voskel
