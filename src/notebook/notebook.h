#pragma once
// The notebook a window shows, as data: it owns its notes in their order,
// the notes closed from it, the categories and the filter, the file's path,
// the flag for changes of structure, the untitled-note counter, and the
// listeners it tells of every change.

#include "notebook/category_model.h"
#include "notebook/closed_notes.h"
#include "notebook/merge_plan.h"
#include "notebook/note.h"
#include "notebook/notebook_listener.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace voskel {

class Notebook {
public:
    Notebook();
    ~Notebook();
    Notebook(const Notebook&) = delete;
    Notebook& operator=(const Notebook&) = delete;

    // Listeners are not owned; each must be removed before it goes.
    void add_listener(NotebookListener* listener);
    void remove_listener(NotebookListener* listener);

    int size() const { return int(_notes.size()); }
    Note& note(int index) const { return *_notes[std::size_t(index)]; }
    // -1 when the note is not in this notebook.
    int index_of(const Note& note) const;
    // Inserts at a position (nothing, or past the end: at the end; clamped
    // at the start).
    Note& insert_note(std::optional<int> position, std::unique_ptr<Note> note);
    // Destroys the note.
    void remove_note(Note& note);
    // Takes the note out (announced as a removal) into the closed store,
    // where it keeps its text and undo history.
    void close_note(Note& note);
    // Puts a closed entry back where it was (clamped to the notes there now);
    // the note, or null when there is no such entry.
    Note* reopen_note(int entry);
    void move_note(Note& note, int to);
    // Destroys every note at once (a notebook being replaced), announced as
    // one clearing, not note by note; the closed notes go too, since they
    // belong to the notebook being replaced.
    void clear_notes();

    ClosedNotes& closed() { return _closed; }
    const ClosedNotes& closed() const { return _closed; }

    // The notes as the category model files them.
    QList<Filed*> filed() const;

    const std::optional<QString>& path() const { return _path; }
    void set_path(const std::optional<QString>& path) { _path = path; }

    CategoryModel& categories() { return _categories; }
    const CategoryModel& categories() const { return _categories; }

    // A change of structure (notes added, removed, renamed, moved, refiled,
    // or categories changed) marks the notebook, not just a note.
    void mark_structural();
    bool is_dirty() const { return _structural_dirty || _dirty_notes > 0; }
    // Changed in structure since the last save point (notes may be dirty too).
    bool is_structure_dirty() const { return _structural_dirty; }
    // Everything as it is now is saved.
    void set_save_point();

    // The notebook as its file was when read, saved or merged last (names,
    // categories, order and the key of each text): what a change made on
    // disk is merged against. While a note is not marked changed, its text
    // is its base tab's.
    const std::vector<TabShape>& base() const { return _base; }
    // A new base; each note is then without a base tab until given one.
    void set_base(std::vector<TabShape> base);
    std::optional<int> base_of(const Note& note) const;
    void set_base_of(Note& note, std::optional<int> slot);
    // The base made of the notes as they are now; `keys` holds each note's
    // text key in order.
    void set_base_to_notes(const std::vector<TextKey>& keys);
    // The categories as the file had them with the base.
    const CategoryRecords& base_categories() const { return _base_categories; }
    void set_base_categories(CategoryRecords categories) { _base_categories = std::move(categories); }
    // The keys of the base's texts, in order, once they are known.
    void set_base_keys(const std::vector<TextKey>& keys);
    // The structure as it is now is saved; the notes keep their own marks.
    void set_structure_saved();

    // "NoteN" for the lowest N above the counter that no note is named.
    QString next_untitled_name();
    void reset_untitled_counter() { _untitled_counter = 0; }

    void _announce(const std::function<void(NotebookListener&)>& call);
    void _note_dirty_changed(Note& note);

private:
    void _dirty_flip(bool was);
    // Out of the notebook, announced; null when the note is not in it.
    std::unique_ptr<Note> _take(Note& note);

    std::vector<std::unique_ptr<Note>> _notes;
    ClosedNotes _closed;
    std::vector<NotebookListener*> _listeners;
    std::optional<QString> _path;
    bool _structural_dirty = false;
    int _dirty_notes = 0;
    int _untitled_counter = 0;
    // While a save point clears every note, the notebook announces its own
    // flip once, at the end.
    bool _saving = false;
    CategoryModel _categories;
    std::vector<TabShape> _base;
    CategoryRecords _base_categories;
    quint64 _base_generation = 0;
};

}  // namespace voskel
