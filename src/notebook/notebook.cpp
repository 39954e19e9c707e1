/*
 * Keeps the notes in order along with two sources of dirtiness, a structural flag and a count of
 * dirty notes; the notebook is dirty while either holds. An operation that can change this reads
 * is_dirty() first, makes its change, and leaves _dirty_flip to tell listeners when the answer
 * differs. Each note's place in the base carries the generation of that base, so replacing the
 * base makes old places void without visiting the notes.
 */
#include "notebook/notebook.h"

#include <QSet>

#include <algorithm>
#include <atomic>

namespace voskel {

Notebook::Notebook() = default;
Notebook::~Notebook() = default;

void Notebook::add_listener(NotebookListener* listener)
{
    _listeners.push_back(listener);
}

void Notebook::remove_listener(NotebookListener* listener)
{
    std::erase(_listeners, listener);
}

void Notebook::_announce(const std::function<void(NotebookListener&)>& call)
{
    // A copy: a listener may remove itself while it is told.
    const std::vector<NotebookListener*> listeners = _listeners;
    for (NotebookListener* listener : listeners)
        call(*listener);
}

int Notebook::index_of(const Note& note) const
{
    if (note._notebook != this)
        return -1;
    const auto at = std::find_if(_notes.begin(), _notes.end(),
                                 [&note](const std::unique_ptr<Note>& n) { return n.get() == &note; });
    return at == _notes.end() ? -1 : int(at - _notes.begin());
}

Note& Notebook::insert_note(std::optional<int> position, std::unique_ptr<Note> note)
{
    // With three notes, position 5 or none gives 3, and -2 gives 0.
    const int index = !position || *position >= size() ? size() : std::max(*position, 0);
    Note& added = *note;
    const bool was = is_dirty();
    added._notebook = this;
    if (added._dirty)
        ++_dirty_notes;
    _notes.insert(_notes.begin() + index, std::move(note));
    _announce([&added, index](NotebookListener& l) { l.note_added(added, index); });
    _dirty_flip(was);
    return added;
}

std::unique_ptr<Note> Notebook::_take(Note& note)
{
    const int index = index_of(note);
    if (index < 0)
        return nullptr;
    const bool was = is_dirty();
    // Told while the note is still in the list and counted, so index_of still finds it. The index
    // is used again below, so a listener must not reorder the notes here.
    _announce([&note, index](NotebookListener& l) { l.note_removed(note, index); });
    if (note._dirty)
        --_dirty_notes;
    std::unique_ptr<Note> taken = std::move(_notes[std::size_t(index)]);
    _notes.erase(_notes.begin() + index);
    taken->_notebook = nullptr;
    _dirty_flip(was);
    return taken;
}

void Notebook::remove_note(Note& note)
{
    _take(note);
}

void Notebook::close_note(Note& note)
{
    // Read before _take, which clears the note's notebook pointer and would make index_of return
    // -1.
    const int index = index_of(note);
    if (std::unique_ptr<Note> taken = _take(note))
        _closed.push(std::move(taken), index);
}

Note* Notebook::reopen_note(int entry)
{
    int index = 0;
    std::unique_ptr<Note> note = _closed.take(entry, index);
    return note ? &insert_note(index, std::move(note)) : nullptr;
}

void Notebook::move_note(Note& note, int to)
{
    const int from = index_of(note);
    if (from < 0)
        return;
    // `to` is the place in the final order: moving A to 2 in A B C D leaves B C D after the erase,
    // then B C A D.
    to = std::clamp(to, 0, size() - 1);
    if (to == from)
        return;
    std::unique_ptr<Note> taken = std::move(_notes[std::size_t(from)]);
    _notes.erase(_notes.begin() + from);
    _notes.insert(_notes.begin() + to, std::move(taken));
    _announce([&note, from, to](NotebookListener& l) { l.note_moved(note, from, to); });
}

void Notebook::clear_notes()
{
    const bool was = is_dirty();
    // Told before the clearing, while the notes can still be read.
    _announce([](NotebookListener& l) { l.notes_cleared(); });
    _notes.clear();
    _dirty_notes = 0;
    _closed.clear();
    _dirty_flip(was);
}

QList<Filed*> Notebook::filed() const
{
    QList<Filed*> out;
    out.reserve(qsizetype(_notes.size()));
    for (const std::unique_ptr<Note>& note : _notes)
        out.append(note.get());
    return out;
}

void Notebook::mark_structural()
{
    const bool was = is_dirty();
    _structural_dirty = true;
    _announce([](NotebookListener& l) { l.structure_changed(); });
    _dirty_flip(was);
}

void Notebook::set_save_point()
{
    const bool was = is_dirty();
    _structural_dirty = false;
    // Holds back the flip in _note_dirty_changed; otherwise the last note turning clean would
    // announce it, and the final call below, with its older `was`, would announce it again.
    _saving = true;
    for (const std::unique_ptr<Note>& note : _notes)
        note->set_save_point();
    _saving = false;
    _dirty_flip(was);
}

void Notebook::_note_dirty_changed(Note& note)
{
    // The count still holds the state before this change, so is_dirty() is worked out before it is
    // adjusted. Call this once per real flip of the note's flag, after the flip, or the count
    // drifts.
    const bool was = _structural_dirty || _dirty_notes > 0;
    _dirty_notes += note._dirty ? 1 : -1;
    _announce([&note](NotebookListener& l) { l.note_dirty_changed(note); });
    if (!_saving)
        _dirty_flip(was);
}

void Notebook::_dirty_flip(bool was)
{
    const bool now = is_dirty();
    if (now != was)
        _announce([now](NotebookListener& l) { l.dirty_changed(now); });
}

namespace {
// Generations count across notebooks, so that a note moved from one to
// another cannot find a place in its new base by chance.
std::atomic<quint64> base_generations {0};
}  // namespace

void Notebook::set_base(std::vector<TabShape> base)
{
    _base = std::move(base);
    // The first number drawn is 1, so a note still at generation 0 never matches a base set here.
    _base_generation = ++base_generations;
}

std::optional<int> Notebook::base_of(const Note& note) const
{
    if (note._notebook != this || note._base_generation != _base_generation || note._base_slot < 0 ||
        note._base_slot >= int(_base.size()))
        return std::nullopt;
    return note._base_slot;
}

void Notebook::set_base_of(Note& note, std::optional<int> slot)
{
    // The slot is not checked against the base; base_of answers nothing for one out of range.
    note._base_slot = slot.value_or(-1);
    note._base_generation = _base_generation;
}

void Notebook::set_base_to_notes(const std::vector<TextKey>& keys)
{
    std::vector<TabShape> base;
    base.reserve(_notes.size());
    for (std::size_t i = 0; i < _notes.size(); ++i) {
        const Note& note = *_notes[i];
        base.push_back(
            {note.name, note.has_category() ? note.category : std::nullopt, i < keys.size() ? keys[i] : TextKey {}});
    }
    // Must come before the loop, since set_base_of stamps the current generation.
    set_base(std::move(base));
    for (std::size_t i = 0; i < _notes.size(); ++i)
        set_base_of(*_notes[i], int(i));
}

void Notebook::set_base_keys(const std::vector<TextKey>& keys)
{
    // Keys change in place under the same generation, so the notes keep their slots.
    for (std::size_t i = 0; i < _base.size() && i < keys.size(); ++i)
        _base[i].key = keys[i];
}

void Notebook::set_structure_saved()
{
    const bool was = is_dirty();
    _structural_dirty = false;
    _dirty_flip(was);
}

QString Notebook::next_untitled_name()
{
    QSet<QString> names;
    for (const std::unique_ptr<Note>& note : _notes)
        names.insert(note->name);
    // Starts from the number of distinct names: with "Note1", "Note2" and "a" and a counter of 0,
    // it becomes 3 and "Note4" is returned.
    _untitled_counter = std::max(_untitled_counter, int(names.size()));
    for (;;) {
        ++_untitled_counter;
        const QString candidate = QStringLiteral("Note%1").arg(_untitled_counter);
        if (!names.contains(candidate))
            return candidate;
    }
}

}  // namespace voskel
