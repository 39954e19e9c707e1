#pragma once
// What the tab and category commands need from their window, and no more.

#include <QString>

#include <optional>

class QWidget;

namespace voskel {

class Prompter;
class TabPage;
struct TextTally;

class TabHost {
public:
    virtual ~TabHost() = default;
    // The widget that message boxes, prompts and menus belong to.
    virtual QWidget* host_widget() = 0;
    virtual Prompter& prompter() = 0;
    // A new page in the deck, named by the window when no name is given;
    // `tally`, when given, is what counting its content would find.
    virtual TabPage* add_page(const std::optional<QString>& name, const QString& content, bool select,
                              std::optional<int> position, const std::optional<QString>& category,
                              const TextTally* tally = nullptr) = 0;
    // Closes the page and drops its note from the notebook.
    virtual void remove_page(TabPage* page) = 0;
    // Moves the page and its note to a position of the full list.
    virtual void move_page(TabPage* page, int position) = 0;
    virtual void mark_dirty(bool structural) = 0;
    virtual void update_status() = 0;
    // Everything that shows a tab's name or counts tabs.
    virtual void refresh_tab_label(TabPage* page) = 0;
    // Everything besides the strip that shows the categories, their tabs
    // and the filter (the sidebar).
    virtual void refresh_sidebar() = 0;
};

}  // namespace voskel
