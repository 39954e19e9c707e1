/*
 * Shows the current note's figures by listening rather than polling: the deck's current page
 * decides which note's edit session is followed, and refresh moves that subscription whenever the
 * page has changed. An edit raises _editing in text_changed, caret_set then holds back, and
 * edit_finished lowers the flag and refreshes once. The window, bar, deck, document and command
 * table are held by reference, so they must outlive the follower.
 */
#include "app/status_follower.h"

#include "app/status_bar.h"
#include "commands/command_table.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "tabs/edit_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QLabel>
#include <QPushButton>

namespace voskel {

StatusFollower::StatusFollower(QWidget& window, StatusBar& bar, TabDeck& deck, NotebookDocument& document,
                               const CommandTable& commands)
    : _window(window), _bar(bar), _deck(deck), _document(document), _commands(commands)
{
    _document.notebook().add_listener(this);
}

StatusFollower::~StatusFollower()
{
    // Both subscriptions end here, so neither the session nor the notebook keeps a pointer to a
    // destroyed listener.
    _follow(nullptr);
    _document.notebook().remove_listener(this);
}

void StatusFollower::_follow(Note* note)
{
    // Following the same note again must change nothing: it would register twice and drop the flag
    // of an edit still running.
    if (note == _note)
        return;
    if (_note)
        _note->session().remove_listener(this);
    _note = note;
    _editing = false;
    if (_note)
        _note->session().add_listener(this);
}

void StatusFollower::refresh()
{
    ++_refreshes;
    TabPage* page = _deck.current();
    _follow(page ? &page->note() : nullptr);
    _bar.show_notebook(int(_deck.pages().size()), _document.path());
    _bar.show_page(page);
    QLabel* position = _commands.position_label();
    if (!page) {
        position->setText(QStringLiteral("0 / 0"));
    } else {
        // A page the filter hides gives a negative index, and the label keeps its last text.
        const int at = _deck.shown_index(page);
        if (at >= 0)
            position->setText(QStringLiteral("%1 / %2").arg(at + 1).arg(_deck.shown_count()));
    }
    _refresh_undo_buttons();
    _refresh_title();
}

void StatusFollower::_refresh_title()
{
    const QString title = _document.title();
    if (_window.windowTitle() != title)
        _window.setWindowTitle(title);
}

void StatusFollower::_refresh_undo_buttons()
{
    QPushButton* undo_button = _commands.button(edit_ids::UNDO);
    QPushButton* redo_button = _commands.button(edit_ids::REDO);
    TabPage* page = _deck.current();
    if (page && !page->has_editor()) {
        // An editor not built yet has no history to step through.
        undo_button->setEnabled(false);
        redo_button->setEnabled(false);
        return;
    }
    NoteEditor* editor = page ? page->text() : nullptr;
    undo_button->setEnabled(!editor || editor->is_undo_available());
    redo_button->setEnabled(!editor || editor->is_redo_available());
}

void StatusFollower::text_changed(const TextBuffer::Change&, Caret)
{
    _editing = true;
}

void StatusFollower::caret_set(Caret)
{
    // A caret placed by a key or the mouse; the caret an edit leaves is
    // shown when the edit finishes.
    if (!_editing)
        refresh();
}

void StatusFollower::edit_finished()
{
    _editing = false;
    refresh();
}

void StatusFollower::content_replaced()
{
    _editing = false;
    refresh();
}

void StatusFollower::note_removed(Note& note, int)
{
    // This calls into the note's session, so the note must still be alive when its removal is
    // announced.
    if (&note == _note)
        _follow(nullptr);
}

void StatusFollower::notes_cleared()
{
    _follow(nullptr);
}

void StatusFollower::dirty_changed(bool)
{
    // Also an edit of a note not shown (a replace in every tab) or a save.
    _refresh_title();
}

}  // namespace voskel
