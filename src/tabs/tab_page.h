#pragma once
// One tab of a notebook: the view of one note (which owns the name, category,
// text and unsaved-changes flag, and tells its notebook of each edit). The page owns the editor, built the first
// time the page is shown or asked for it, so a notebook of thousands of tabs
// opens without building thousands of editors.

#include "core/records.h"
#include "dialogs/window_services.h"
#include "notebook/note.h"
#include "notebook/text_position.h"

#include <QFont>
#include <QFrame>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QMenu;

namespace voskel {

class NoteEditor;
class Speller;
struct TextTally;
class TabPage;
struct Replacement;

class TabPage : public QFrame {
    // Before the fields that refer to it: a page made without a notebook
    // owns its note.
    std::unique_ptr<Note> _own_note;
    Note& _note;

public:
    // A view of a notebook's note, which must outlive the page.
    TabPage(QWidget* parent, WindowServices* services, Note& note, const QString& wrap = QStringLiteral("word"),
            const QFont& font = QFont());
    // A page with a note of its own.
    TabPage(QWidget* parent, WindowServices* services, const QString& name, const QString& content = QString(),
            const QString& wrap = QStringLiteral("word"), const QFont& font = QFont(),
            const std::optional<QString>& category = std::nullopt);
    ~TabPage() override;

    // The note's name and category; a rename that others should hear of goes
    // through the note.
    QString& name;
    std::optional<QString>& category;
    bool has_category() const { return _note.has_category(); }
    bool dirty() const { return _note.dirty(); }
    Note& note() { return _note; }
    const Note& note() const { return _note; }

    // The editor, built on first use.
    NoteEditor* text();
    bool has_editor() const { return _editor != nullptr; }

    // Gives the editor the keyboard focus, now or as soon as it is built.
    void focus_editor();

    // What the status bar shows. A page whose editor is not built yet
    // answers from its text without building it.
    struct Stats {
        int line = 1;    // from 1
        int column = 0;  // from 0, in code points
        qint64 chars = 0;
        qint64 words = 0;
    };
    Stats stats();

    // Counts of the page's content made elsewhere (while it was read), so
    // that a big text is not counted again.
    void take_tally(const TextTally& tally);

    void apply_wrap(const QString& wrap);
    void apply_font(const QFont& font);
    // The speller the editor underlines misspelled words with; none: off.
    void apply_speller(std::shared_ptr<Speller> speller);
    QString get_content() const;
    TabRecord to_dict() const;
    // The same for writing, with the text handed over as the pieces it is
    // held in; refers to the note, which must outlive it.
    TabToWrite to_write() const;
    // Moves the insertion cursor to "line.column"; false when the text is
    // not such a position. Positions past a line's or the text's end move
    // back to that end.
    bool set_cursor(const QString& position);
    // A replace-all of the page's text, as one undo step that keeps the
    // cursor's logical place and the view. A page whose editor is not built
    // yet stays unbuilt and takes the edit back on undo once it is.
    void apply_replacement(const Replacement& replacement);
    // Takes the replacement just applied back, leaving nothing of it to
    // redo, and the page as before it (`was_dirty` its mark then).
    void take_back_replacement(bool was_dirty);
    void _select_all();
    // Deletes the selection, else the word (or the single other character)
    // before the cursor.
    void delete_word_back();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _build_editor();
    // The menu for the text at `offset`: a misspelled word there brings
    // its suggestions first.
    void _popup_menu(const QPoint& global, qsizetype offset);
    void _popup_menu_at_caret();
    // The spelling entries for a misspelled word, before the others.
    void _add_spelling_entries(QMenu& menu, std::pair<qsizetype, qsizetype> word);

    WindowServices* _services;
    NoteEditor* _editor = nullptr;
    QString _wrap;
    QFont _font;
    std::shared_ptr<Speller> _speller;
    bool _focus_when_built = false;
    // The caret was placed (or moved by a replacement) before the editor
    // existed: the editor shows it once built.
    bool _reveal_when_built = false;
    bool _reveal_before_replacement = false;
};

// The pages' notes as the category model sees them.
QList<Filed*> as_filed(const QList<TabPage*>& pages);

}  // namespace voskel
