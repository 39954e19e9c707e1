/*
 * Keeps a note's name, unsaved-changes flag and edit session in step with the notebook that holds
 * it. The note listens to its own session, so a finished edit comes back through edit_finished(),
 * which sets the flag and then announces the edit. While no notebook holds the note, the same
 * changes happen without an announcement.
 */
#include "notebook/note.h"

#include "core/text.h"
#include "editor/find.h"
#include "notebook/notebook.h"
#include "notebook/text_position.h"

namespace voskel {

Note::Note(const QString& name, const QString& text, const std::optional<QString>& category)
    : Filed {category}, name(name), _session(text)
{
    // An empty category counts as none.
    if (this->category && this->category->isEmpty())
        this->category.reset();
    _session.set_caret(_session.buffer().size(), _session.buffer().size());
    _session.add_listener(this);
}

Note::~Note()
{
    _session.remove_listener(this);
}

void Note::rename(const QString& new_name)
{
    if (new_name == name)
        return;
    name = new_name;
    if (_notebook)
        _notebook->_announce([this](NotebookListener& l) { l.note_renamed(*this); });
}

void Note::set_dirty(bool now)
{
    // The notebook adds or takes one from its count at each call below, so a repeated value must
    // stop here or the count drifts.
    if (now == _dirty)
        return;
    _dirty = now;
    if (_notebook)
        _notebook->_note_dirty_changed(*this);
}

void Note::edit_finished()
{
    // The flag goes first: the first edit after a save sends note_dirty_changed and then
    // note_edited.
    set_dirty(true);
    if (_notebook)
        _notebook->_announce([this](NotebookListener& l) { l.note_edited(*this); });
}

void Note::set_save_point()
{
    set_dirty(false);
    _session.end_undo_step();
}

void Note::take_tally(const TextTally& tally)
{
    // The tally describes the text as it was read; once there is an edit to undo, it may no longer
    // fit and is dropped.
    if (!_session.can_undo())
        _session.set_counts(tally.code_points, tally.words);
}

QString Note::cursor() const
{
    return cursor_text(_session.cursor_line(), _session.cursor_column());
}

bool Note::set_cursor(const QString& position)
{
    const auto parsed = parse_cursor(position);
    if (!parsed)
        return false;
    const qsizetype at = _session.position_at(parsed->first, parsed->second);
    _session.set_caret(at, at);
    return true;
}

void Note::apply_replacement(const Replacement& replacement)
{
    if (replacement.count() == 0)
        return;
    // The buffer takes the string built for the new text as it is, and the
    // history keeps only the matches, so the old text goes now.
    const Caret after {replacement.map(_session.anchor()), replacement.map(_session.position())};
    _session.replace_matches(replacement, after);
}

TabRecord Note::to_dict() const
{
    TabRecord record;
    record.name = name;
    record.content = get_content();
    record.cursor = cursor();
    if (has_category())
        record.category = category;
    return record;
}

TabToWrite Note::to_write() const
{
    TabToWrite out;
    out.name = name;
    // Captures the note, not its text: the buffer is read when this function is called, while the
    // cursor is taken now.
    out.text = [this](const std::function<void(QStringView)>& part) {
        const TextBuffer& text = _session.buffer();
        text.visit(0, text.size(), [&part](QStringView piece) {
            part(piece);
            return true;
        });
    };
    out.cursor = cursor();
    if (has_category())
        out.category = category;
    return out;
}

}  // namespace voskel
