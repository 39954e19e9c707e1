#pragma once
// What a notebook announces. Each change is announced once, after it is made
// (a removal before the note goes, so that the listener can still read it).

namespace voskel {

class Note;

class NotebookListener {
public:
    virtual ~NotebookListener() = default;
    virtual void note_added(Note& /*note*/, int /*index*/) {}
    virtual void note_removed(Note& /*note*/, int /*index*/) {}
    virtual void note_moved(Note& /*note*/, int /*from*/, int /*to*/) {}
    // Every note is about to go at once (the notebook is being replaced).
    virtual void notes_cleared() {}
    virtual void note_renamed(Note& /*note*/) {}
    virtual void note_edited(Note& /*note*/) {}
    // The note's own unsaved-changes flag flipped.
    virtual void note_dirty_changed(Note& /*note*/) {}
    // A change of structure (a note refiled, categories changed, or a note
    // added, removed, renamed or moved by the user) marked the notebook.
    virtual void structure_changed() {}
    // The notebook as a whole became changed or saved.
    virtual void dirty_changed(bool /*dirty*/) {}
};

}  // namespace voskel
