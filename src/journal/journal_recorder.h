#pragma once
// Keeps one notebook's journal: listens to the notebook and to each note's
// edit session and hands every change to the writer it owns, with the ids
// it gives the notes. It journals only while there is unsaved work: the
// first change after a save or a start writes a snapshot, and the notebook
// becoming clean again (a save) retires the file. The notes closed from the
// notebook are journaled too, so that a crash does not lose them either.
//
// A snapshot names the texts that are still as the notebook's file holds
// them instead of copying them (a big note would otherwise be written out
// whole on the first key after a save), the first change included: the
// change is journaled after the name. Once the journal has been quiet a
// while, settle() writes those with unsaved changes whole, so that a file
// rewritten on disk before a restart takes nothing with it; a file that
// changes, goes or moves while the window runs starts a fresh snapshot.

#include "editor/edit_listener.h"
#include "journal/journal_writer.h"
#include "notebook/closed_notes_listener.h"
#include "notebook/notebook_listener.h"

#include <functional>
#include <memory>
#include <set>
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
    // Writes whole the texts with unsaved changes that the journal still
    // names in the notebook's file (the writer's on_quiet calls for it).
    void settle();
    // The notebook's file was rewritten, went or moved, and the notebook
    // followed: a journal naming texts in it starts afresh from the
    // notebook as it is now (texts named against the file as it is now,
    // or copied).
    void file_changed();
    // Asked before each snapshot, to bring the keys of the notebook's base
    // up to date; a text whose key is not known yet is copied.
    std::function<void()> before_snapshot;
    // Texts shorter than this (in units) are copied all the same: writing
    // them costs nothing to speak of, and a copy never leans on the file.
    qint64 name_texts_from = qint64(1) << 20;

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
    // The file's text a snapshot can name for the note: its text is the base
    // tab's, or was until the changes held back for the snapshot.
    std::optional<JournalBase> _base_of(const Note& note) const;
    bool _held_back(const Note& note) const;
    void _ask_quiet();
    // The note with its text as a copy of its buffer, which shares the
    // pieces the text is held in.
    JournalNote _whole_note(const Note& note) const;
    // A copy of the note's buffer that shares its pieces.
    static std::shared_ptr<const TextBuffer> _buffer_copy(const Note& note);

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
    void _edit_finished();
    void _caret_set(const Note& note);
    void _content_replaced(const Note& note);

    Notebook& _notebook;
    JournalWriter _writer;
    std::unordered_map<const Note*, std::unique_ptr<Watch>> _watches;
    quint32 _next_id = 1;
    const Note* _current = nullptr;
    bool _active = false;
    // The changes of the edit that is making a clean notebook dirty, held
    // back for the snapshot that edit starts, so that the snapshot can still
    // name the changed text as the file holds it.
    struct HeldChange {
        const Note* note = nullptr;
        qint64 at = 0;
        qint64 removed = 0;
        QString text;
    };
    std::vector<HeldChange> _held;
    qint64 _held_units = 0;
    bool _held_spoiled = false;
    // The notes whose text the journal names in the file, by id, and
    // whether the writer is to say when it has been quiet (to write those
    // with unsaved changes whole).
    std::set<quint32> _named;
    bool _quiet_asked = false;
};

}  // namespace voskel
