#pragma once
// What the window shows of the current note and the notebook: it follows the
// current note's edit session and the notebook's announcements, and owns the
// one refresh of the status bar, the tab position, the undo buttons and the
// window title.

#include "editor/edit_listener.h"
#include "notebook/notebook_listener.h"

class QWidget;

namespace voskel {

class CommandTable;
class Note;
class NotebookDocument;
class StatusBar;
class TabDeck;

class StatusFollower final : private EditListener, private NotebookListener {
public:
    StatusFollower(QWidget& window, StatusBar& bar, TabDeck& deck, NotebookDocument& document,
                   const CommandTable& commands);
    ~StatusFollower();
    StatusFollower(const StatusFollower&) = delete;
    StatusFollower& operator=(const StatusFollower&) = delete;

    // Everything shown, from the current page (followed from now on).
    void refresh();

private:
    friend struct NotebookWindowProbe;

    void _follow(Note* note);
    void _refresh_title();
    void _refresh_undo_buttons();

    // An edit tells its caret before it finishes: one refresh at its end.
    void text_changed(const TextBuffer::Change& change, Caret before) override;
    void caret_set(Caret before) override;
    void edit_finished() override;
    void content_replaced() override;

    void note_removed(Note& note, int index) override;
    void notes_cleared() override;
    void dirty_changed(bool dirty) override;

    QWidget& _window;
    StatusBar& _bar;
    TabDeck& _deck;
    NotebookDocument& _document;
    const CommandTable& _commands;
    Note* _note = nullptr;
    bool _editing = false;
    int _refreshes = 0;  // counted for the tests: one a key
};

}  // namespace voskel
