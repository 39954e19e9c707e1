#pragma once
// A stand-in for the window a page belongs to: no window keys, and it counts
// the status refreshes asked of it.

#include "dialogs/window_services.h"
#include "notebook/notebook.h"
#include "support/scripted_prompter.h"

#include <memory>

namespace voskel::testing {

class FakeHost final : public WindowServices {
public:
    int status_calls = 0;
    ScriptedPrompter scripted;

    QWidget* host_widget() override { return nullptr; }
    Prompter& prompter() override { return scripted; }
    bool is_window_key(const QKeyEvent*) const override { return false; }
    void remember_recent(const QString&) override {}
    void refresh_status() override { ++status_calls; }
    void refresh_sidebar() override {}
    void show_all_categories() override {}
    void notebook_opened(const QString&) override {}
    void show_status_message(const QString&) override {}
};

// A notebook that counts what it announces of its notes: the strip repaints
// a label when a note's mark flips, and the window hears of every edit.
struct CountingNotebook : NotebookListener {
    Notebook book;
    int dirty_flips = 0;
    int edits = 0;

    CountingNotebook() { book.add_listener(this); }
    ~CountingNotebook() override { book.remove_listener(this); }
    Note& add(const QString& name, const QString& content = QString())
    {
        return book.insert_note(std::nullopt, std::make_unique<Note>(name, content));
    }
    void note_edited(Note&) override { ++edits; }
    void note_dirty_changed(Note&) override { ++dirty_flips; }
};

}  // namespace voskel::testing
