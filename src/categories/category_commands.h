#pragma once
// The window's category commands: those that ask the user, repaint the strip
// or change what it shows. The model keeps the list and the filter; this
// class ties them to the deck and the window's prompts.

#include "notebook/category_model.h"
#include "tabs/tab_filing.h"

#include <QString>

#include <optional>

namespace voskel {

class CommandTable;
class TabDeck;
class WindowServices;

// The ids of the commands declare_commands adds.
namespace category_ids {
inline constexpr char NEW_CATEGORY[] = "new_category";
}  // namespace category_ids

class CategoryCommands : public TabFiling {
public:
    CategoryCommands(CategoryModel& model, TabDeck& deck, WindowServices& services);

    void declare_commands(CommandTable& table);

    // Asks for a name and adds the category; the name, or nothing when the
    // prompt was cancelled or the name refused.
    std::optional<QString> new_category() override;
    // Deletes a category, asking first when tabs are filed under it.
    void _delete_category(const QString& name);
    bool rename_category(const QString& old_name, const QString& new_name);
    bool set_category_color(const QString& name, const QString& colour);

    void set_all_categories(bool on);
    // Shows only the tabs of the selected categories; when the current tab
    // is hidden and another passes, the first passing tab becomes current.
    void apply_category_filter();
    // Widens the filter to the page's category when it hides the page, so
    // that a tab gone to is in the strip; the page does not become current.
    void show_page(TabPage* page);

    // Filing tabs, for the tab commands.
    std::optional<QString> landing_category(const TabPage* current) const override;
    QStringList category_names() override;
    void file_pages(const QList<TabPage*>& pages, const std::optional<QString>& category) override;

private:
    CategoryModel& _model;
    TabDeck& _deck;
    WindowServices& _services;
};

}  // namespace voskel
