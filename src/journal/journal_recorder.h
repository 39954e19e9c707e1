#pragma once
// Keeps one notebook's journal: listens to the notebook and to each note's
// edit session and hands every change to the writer it owns, with the ids
// it gives the notes. It journals only while there is unsaved work: the
// first change after a save or a start writes a snapshot, and the notebook
// becoming clean again (a save) retires the file. The notes closed from the
// notebook are journaled too, so that a crash does not lose them either.

#include "editor/edit_listener.h"
#include "journal/journal_writer.h"
#include "notebook/closed_notes_listener.h"
#include "notebook/notebook_listener.h"

#include <memory>
#include <unordered_map>

namespace voskel {

class Note;
class Notebook;

class JournalRecorder final : private NotebookListener, private ClosedNotesListener {
public:
    // Starts listening; nothing is written until there is unsaved work.
    JournalRecorder(Notebook& notebook, JournalWriter::Options options);
    ~JournalRecorder() override;
    JournalRecorder(const JournalRecorder&) = delete;
    JournalRecorder& operator=(const JournalRecorder&) = delete;

    // The note the window shows (the notebook does not know it).
    void set_current(const Note* note);
    // The unsaved work was dropped on purpose (the user answered No): the
    // journal goes, and is started again only by a change made after it.
    void retire();
    // Journals the notebook as it is now, unsaved or not (a window just
    // restored from a journal).
    void start();
    // A journal this window was restored from: removed once this window's
    // own journal is on the disk.
    void adopt(platform::FileDescriptor fd, const QString& path);

    bool active() const { return _active; }
    JournalWriter& writer() { return _writer; }
    quint32 id_of(const Note& note) const;

private:
    class Watch;

    void _watch(Note& note);
    // True when the change must be written: the journal runs. A dormant
    // journal with unsaved work is started instead, its snapshot then
    // holding the change already.
    bool _recording();
    void _check_compaction();
    JournalSnapshot _snapshot() const;
    // The note with its text as a copy of its buffer, which shares the
    // pieces the text is held in.
    JournalNote _whole_note(const Note& note) const;

    void note_added(Note& note, int index) override;
    void note_removed(Note& note, int index) override;
    void note_moved(Note& note, int from, int to) override;
    void notes_cleared() override;
    void note_renamed(Note& note) override;
    void note_dirty_changed(Note& note) override;
    void structure_changed() override;
    void dirty_changed(bool dirty) override;

    void note_closed(const Note& note, int index) override;
    void closed_note_gone(const Note& note, int entry) override;

    void _text_changed(const Note& note, const TextBuffer::Change& change);
    void _caret_set(const Note& note);
    void _content_replaced(const Note& note);

    Notebook& _notebook;
    JournalWriter _writer;
    std::unordered_map<const Note*, std::unique_ptr<Watch>> _watches;
    quint32 _next_id = 1;
    const Note* _current = nullptr;
    bool _active = false;
};

}  // namespace voskel
