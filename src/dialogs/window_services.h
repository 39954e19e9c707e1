#pragma once
// What the components ask of the window they are part of, and no more: where
// their dialogs belong, the prompter, the window's keys, the recent list and
// the views that are not told by the notebook. What changes the notebook is
// announced by the notebook itself.

#include <QString>

class QKeyEvent;
class QWidget;

namespace voskel {

class Prompter;

class WindowServices {
public:
    // The widget that message boxes, prompts and menus belong to.
    virtual QWidget* host_widget() = 0;
    virtual Prompter& prompter() = 0;
    // True for the window's own keys, which win over the editor's.
    virtual bool is_window_key(const QKeyEvent* event) const = 0;
    // A notebook was read from or written to this path.
    virtual void remember_recent(const QString& path) = 0;
    // What is shown changed without an edit of the current note (another
    // page, the filter, a new editor): the status bar shows it again.
    virtual void refresh_status() = 0;
    // The filter or the categories changed: the sidebar fills again now.
    virtual void refresh_sidebar() = 0;
    // A notebook came in: every category in view.
    virtual void show_all_categories() = 0;
    // A notebook was read from this path and is now the window's.
    virtual void notebook_opened(const QString& path) = 0;
    // A word in the status bar about what just happened.
    virtual void show_status_message(const QString& text) = 0;

protected:
    ~WindowServices() = default;
};

}  // namespace voskel
