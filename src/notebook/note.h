#pragma once
// One note of a notebook: it owns its name, category, edit session (text,
// undo history, caret) and unsaved-changes flag, and tells its notebook what
// changes. Editors are views of its session; the note needs none.

#include "core/records.h"
#include "editor/edit_listener.h"
#include "editor/edit_session.h"

#include <QString>

#include <optional>

namespace voskel {

class Notebook;
struct Replacement;
struct TextTally;

class Note final : public Filed, private EditListener {
public:
    // The caret starts at the end of the text.
    explicit Note(const QString& name, const QString& text = QString(),
                  const std::optional<QString>& category = std::nullopt);
    ~Note();
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    // Read freely; changed through rename() to be announced.
    QString name;
    bool dirty() const { return _dirty; }

    Notebook* notebook() const { return _notebook; }

    void rename(const QString& name);
    void set_dirty(bool dirty);
    // The text as it is now is saved: clean, and what is typed next starts a
    // new undo step.
    void set_save_point();

    // Every change of the text goes through the session; each one that
    // finishes makes the note dirty and is announced as an edit.
    EditSession& session() { return _session; }
    const EditSession& session() const { return _session; }
    // Counts of the text made while it was read, so that a big text is not
    // counted again.
    void take_tally(const TextTally& tally);

    QString get_content() const { return _session.content(); }
    // "line.column" of the caret.
    QString cursor() const;
    // Moves the caret to "line.column"; false when the text is not such a
    // position. Positions past a line's or the text's end move back to
    // that end.
    bool set_cursor(const QString& position);
    // A replace-all of the text, as one undo step that keeps the caret's
    // logical place.
    void apply_replacement(const Replacement& replacement);
    TabRecord to_dict() const;
    // The same for writing, with the text handed over as the pieces it is
    // held in; refers to the note, which must outlive it.
    TabToWrite to_write() const;

private:
    friend class Notebook;
    void edit_finished() override;

    Notebook* _notebook = nullptr;
    EditSession _session;
    bool _dirty = false;
    // Its tab in its notebook's base, valid while the base is the one of
    // that generation (a note never carries a place into another base).
    int _base_slot = -1;
    quint64 _base_generation = 0;
};

}  // namespace voskel
