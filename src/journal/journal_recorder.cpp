#include "journal/journal_recorder.h"

#include "notebook/notebook.h"

#include <algorithm>
#include <utility>

namespace voskel {

namespace {

// The most text the edit that starts a journal may insert and still have the
// snapshot name the text it changed (a paste of a whole text is copied).
constexpr qint64 HELD_UNITS = qint64(1) << 20;

}  // namespace

// Follows one note's edit session for the recorder.
class JournalRecorder::Watch final : public EditListener {
public:
    Watch(JournalRecorder& recorder, Note& note, quint32 id) : id(id), _recorder(recorder), _note(note)
    {
        _note.session().add_listener(this);
    }
    ~Watch() { _note.session().remove_listener(this); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void text_changed(const TextBuffer::Change& change, Caret /*before*/) override
    {
        _recorder._text_changed(_note, change);
    }
    void caret_set(Caret /*before*/) override { _recorder._caret_set(_note); }
    void content_replaced() override { _recorder._content_replaced(_note); }
    // The note follows its session before this watch does (it listens from
    // its construction on), so the edit that makes a clean notebook dirty
    // has started the journal, with the changes held back, by now.
    void edit_finished() override { _recorder._edit_finished(); }

    const quint32 id;

private:
    JournalRecorder& _recorder;
    Note& _note;
};

JournalRecorder::JournalRecorder(Notebook& notebook, JournalWriter::Options options)
    : _notebook(notebook), _writer(std::move(options))
{
    for (int i = 0; i < _notebook.size(); ++i)
        _watch(_notebook.note(i));
    _notebook.add_listener(this);
    _notebook.closed().add_listener(this);
}

JournalRecorder::~JournalRecorder()
{
    _notebook.closed().remove_listener(this);
    _notebook.remove_listener(this);
    _watches.clear();
}

quint32 JournalRecorder::id_of(const Note& note) const
{
    const auto at = _watches.find(&note);
    return at == _watches.end() ? NO_NOTE : at->second->id;
}

void JournalRecorder::_watch(Note& note)
{
    _watches[&note] = std::make_unique<Watch>(*this, note, _next_id++);
}

void JournalRecorder::set_current(const Note* note)
{
    if (note == _current)
        return;
    _current = note;
    if (_active && note)
        _writer.record(encode_current(id_of(*note)));
}

void JournalRecorder::retire()
{
    _active = false;
    _named.clear();
    _writer.retire();
}

void JournalRecorder::adopt(platform::FileDescriptor fd, const QString& path)
{
    _writer.adopt(std::move(fd), path);
}

void JournalRecorder::start()
{
    if (before_snapshot)
        before_snapshot();
    _active = true;
    _writer.compaction_started();
    JournalSnapshot snapshot = _snapshot();
    _named.clear();
    for (const JournalNote& note : snapshot.notes)
        if (note.base)
            _named.insert(note.id);
    _writer.snapshot(std::move(snapshot));
    // The changes that made a named text differ from the file's follow the
    // name, as if made after the snapshot.
    for (const HeldChange& change : _held)
        if (const quint32 id = id_of(*change.note); _named.count(id))
            _writer.edit(id, change.at, change.removed, change.text, change.note->session().caret());
    _edit_finished();
    _quiet_asked = false;
    if (!_named.empty())
        _ask_quiet();
}

void JournalRecorder::_ask_quiet()
{
    if (!std::exchange(_quiet_asked, true))
        _writer.tell_when_quiet();
}

void JournalRecorder::settle()
{
    _quiet_asked = false;
    if (!_active)
        return;
    // A named text without unsaved changes stays named: should the file
    // change, the file's text is that note's all the same.
    for (int i = 0; i < _notebook.size(); ++i) {
        const Note& note = _notebook.note(i);
        if (const quint32 id = id_of(note); note.dirty() && _named.erase(id))
            _writer.record(encode_text(id, _buffer_copy(note)));
    }
}

void JournalRecorder::file_changed()
{
    if (_active && !_named.empty())
        start();
}

std::shared_ptr<const TextBuffer> JournalRecorder::_buffer_copy(const Note& note)
{
    auto buffer = std::make_shared<TextBuffer>(note.session().buffer());
    buffer->on_change = nullptr;
    return buffer;
}

bool JournalRecorder::_held_back(const Note& note) const
{
    return !_held_spoiled &&
        std::any_of(_held.begin(), _held.end(), [&note](const HeldChange& c) { return c.note == &note; });
}

std::optional<JournalBase> JournalRecorder::_base_of(const Note& note) const
{
    if (!_notebook.path() || note.session().buffer().size() < name_texts_from || (note.dirty() && !_held_back(note)))
        return std::nullopt;
    const std::optional<int> slot = _notebook.base_of(note);
    if (!slot)
        return std::nullopt;
    const TextKey& key = _notebook.base()[std::size_t(*slot)].key;
    if (key == TextKey {})
        return std::nullopt;  // still being worked out
    return JournalBase {*slot, key};
}

bool JournalRecorder::_recording()
{
    if (_active)
        return true;
    if (_notebook.is_dirty())
        start();
    return false;
}

void JournalRecorder::_check_compaction()
{
    if (_active && _writer.wants_compaction())
        start();
}

JournalNote JournalRecorder::_whole_note(const Note& note) const
{
    JournalNote out;
    out.id = id_of(note);
    out.name = note.name;
    if (note.has_category())
        out.category = note.category;
    out.dirty = note.dirty();
    out.anchor = note.session().anchor();
    out.position = note.session().position();
    out.buffer = _buffer_copy(note);
    return out;
}

JournalSnapshot JournalRecorder::_snapshot() const
{
    JournalSnapshot out;
    out.path = _notebook.path();
    out.structure_dirty = _notebook.is_structure_dirty();
    out.categories = _notebook.categories().categories;
    out.notes.reserve(std::size_t(_notebook.size()));
    // Copies of the buffers share their pieces: an edited text is not put
    // together here, on the typing path, to be written.
    for (int i = 0; i < _notebook.size(); ++i) {
        out.notes.push_back(_whole_note(_notebook.note(i)));
        out.notes.back().base = _base_of(_notebook.note(i));
    }
    const ClosedNotes& closed = _notebook.closed();
    for (int entry = 0; entry < closed.size(); ++entry)
        out.closed.emplace_back(closed.index(entry), _whole_note(closed.note(entry)));
    if (_current)
        out.current = id_of(*_current);
    return out;
}

// Additions, removals, moves and renames made by the user are followed by a
// change of structure, which starts a dormant journal; those made while a
// notebook is read or replaced are not written at all.

void JournalRecorder::note_added(Note& note, int index)
{
    _watch(note);
    if (!_active)
        return;
    _writer.record(encode_added(index, _whole_note(note)));
    _check_compaction();
}

void JournalRecorder::note_removed(Note& note, int /*index*/)
{
    if (_active)
        _writer.record(encode_removed(id_of(note)));
    _named.erase(id_of(note));
    std::erase_if(_held, [&note](const HeldChange& c) { return c.note == &note; });
    _watches.erase(&note);
    if (_current == &note)
        _current = nullptr;
}

void JournalRecorder::note_moved(Note& note, int /*from*/, int to)
{
    if (_active)
        _writer.record(encode_moved(id_of(note), to));
}

void JournalRecorder::notes_cleared()
{
    // The notebook is being replaced or its window closed. Whatever happens
    // to unsaved work was settled before (saved, or dropped on purpose):
    // what is journaled stays as it is, and a journal still running here
    // belongs to a window going without being asked.
    _active = false;
    _watches.clear();
    _current = nullptr;
    _named.clear();
    _edit_finished();
}

void JournalRecorder::note_renamed(Note& note)
{
    if (_active)
        _writer.record(encode_renamed(id_of(note), note.name));
}

void JournalRecorder::note_dirty_changed(Note& note)
{
    if (_recording())
        _writer.record(encode_dirty(id_of(note), note.dirty()));
}

void JournalRecorder::structure_changed()
{
    if (!_recording())
        return;
    JournalFiling filing;
    filing.reserve(std::size_t(_notebook.size()));
    for (int i = 0; i < _notebook.size(); ++i) {
        const Note& note = _notebook.note(i);
        filing.emplace_back(id_of(note), note.has_category() ? note.category : std::nullopt);
    }
    _writer.record(encode_filing(_notebook.categories().categories, filing));
}

void JournalRecorder::dirty_changed(bool dirty)
{
    if (!dirty) {
        if (_active)
            retire();
        return;
    }
    _recording();
}

// A close is the note's removal first and then its arrival here; the change
// of structure that follows starts a dormant journal, whose snapshot holds
// the closed notes.
void JournalRecorder::note_closed(const Note& note, int index)
{
    if (_active)
        _writer.record(encode_closed(index, _whole_note(note)));
}

void JournalRecorder::closed_note_gone(const Note& /*note*/, int entry)
{
    if (_active)
        _writer.record(encode_reopened(entry));
}

void JournalRecorder::_text_changed(const Note& note, const TextBuffer::Change& change)
{
    const EditSession& session = note.session();
    if (!_active && !_notebook.is_dirty()) {
        // The edit under way makes the notebook dirty when it finishes: the
        // snapshot it starts then is told what it changed.
        _held_units += change.added;
        if (_held_units > HELD_UNITS)
            _held_spoiled = true;
        if (!_held_spoiled)
            _held.push_back(
                {&note, change.at, change.removed, session.buffer().text(change.at, change.at + change.added)});
        return;
    }
    if (!_recording())
        return;
    const quint32 id = id_of(note);
    // A named text with changes of its own is to be written whole.
    if (_named.count(id))
        _ask_quiet();
    _writer.edit(id, change.at, change.removed, session.buffer().text(change.at, change.at + change.added),
                 session.caret());
    _check_compaction();
}

void JournalRecorder::_caret_set(const Note& note)
{
    if (_active)
        _writer.caret(id_of(note), note.session().caret());
}

void JournalRecorder::_edit_finished()
{
    _held.clear();
    _held_units = 0;
    _held_spoiled = false;
}

void JournalRecorder::_content_replaced(const Note& note)
{
    if (!_active && !_notebook.is_dirty())
        _held_spoiled = true;
    if (!_recording())
        return;
    _named.erase(id_of(note));
    _writer.record(encode_text(id_of(note), _buffer_copy(note)));
    _writer.caret(id_of(note), note.session().caret());
    _check_compaction();
}

}  // namespace voskel
