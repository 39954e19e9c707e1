/*
 * Carries out what the user does with categories: the model is changed first, then the tab strip
 * is repainted or filtered anew to match. The deck's pages are gathered afresh for each operation
 * that needs them, so no list of tabs is kept here. Changes to the filter go through
 * apply_category_filter, which also sees to the current tab, the sidebar and the status.
 */
#include "categories/category_commands.h"

#include "commands/command_table.h"
#include "core/constants.h"
#include "core/text.h"
#include "dialogs/prompter.h"
#include "dialogs/window_services.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

namespace voskel {

CategoryCommands::CategoryCommands(CategoryModel& model, TabDeck& deck, WindowServices& services)
    : _model(model), _deck(deck), _services(services)
{}

std::optional<QString> CategoryCommands::new_category()
{
    const auto answer = _services.prompter().text_input(_services.host_widget(), QStringLiteral("New category"),
                                                        QStringLiteral("Category name:"), QString());
    // Cancel and a name that is empty after stripping both end quietly; a name the model refuses
    // is reported to the user.
    if (!answer)
        return std::nullopt;
    const QString name = strip(*answer);
    if (name.isEmpty())
        return std::nullopt;
    if (!_model.add_category(name)) {
        _services.prompter().error(_services.host_widget(), APP_NAME,
                                   QStringLiteral("A category named %1 already exists.").arg(repr(name)));
        return std::nullopt;
    }
    return name;
}

void CategoryCommands::_delete_category(const QString& name)
{
    const QList<Filed*> pages = as_filed(_deck.pages());
    const int count = CategoryModel::count_filed(name, pages);
    if (count > 0 &&
        !_services.prompter().ask_yes_no(
            _services.host_widget(), APP_NAME,
            QStringLiteral("Delete the category %1? Its %2 tab%3 stay in the notebook and become loose.")
                .arg(repr(name))
                .arg(count)
                .arg(count == 1 ? QString() : QStringLiteral("s"))))
        return;
    _model.remove_category(name, pages);
    _deck.refresh();
}

bool CategoryCommands::rename_category(const QString& old_name, const QString& new_name)
{
    // A refusal by the model leaves the strip as it was and is passed on as false, without a
    // message.
    if (!_model.rename_category(old_name, new_name, as_filed(_deck.pages())))
        return false;
    _deck.refresh();
    return true;
}

bool CategoryCommands::set_category_color(const QString& name, const QString& colour)
{
    if (!_model.set_category_color(name, colour))
        return false;
    _deck.refresh();
    return true;
}

std::optional<QString> CategoryCommands::landing_category(const TabPage* current) const
{
    // With no current tab the model is asked with a null note.
    return _model.landing_category(current ? &current->note() : nullptr);
}

QStringList CategoryCommands::category_names()
{
    return _model.category_names(as_filed(_deck.pages()));
}

// Needs at least one page, because the first one is selected at the end.
void CategoryCommands::file_pages(const QList<TabPage*>& pages, const std::optional<QString>& category)
{
    const QList<Filed*> all = as_filed(_deck.pages());
    for (TabPage* page : pages)
        _model.set_category(&page->note(), category, all);
    // The category joins the filter before the filter is applied, otherwise the tabs just filed
    // could be hidden. The deck's select comes last because applying the filter may itself make
    // another tab current.
    _model.select(category_ref(category));
    _deck.clear_selection();
    apply_category_filter();
    _deck.select(pages.constFirst());
}

void CategoryCommands::set_all_categories(bool on)
{
    _model.set_all(on, as_filed(_deck.pages()));
    apply_category_filter();
}

// The predicate holds a pointer to the model, so the model must live as long as the deck uses this
// filter.
void CategoryCommands::apply_category_filter()
{
    // The predicate reads the selection each time, so later changes show at
    // the next repaint.
    _deck.set_filter([model = &_model](TabPage* page) { return model->passes(&page->note()); });
    TabPage* current = _deck.current();
    if (!current || !_model.passes(&current->note())) {
        // If no tab passes, the loop selects nothing and the current tab stays what it was.
        for (TabPage* page : _deck.pages())
            if (_model.passes(&page->note())) {
                _deck.select(page);
                break;
            }
    }
    _services.refresh_sidebar();
    _services.refresh_status();
}

void CategoryCommands::show_page(TabPage* page)
{
    // A page already in view leaves the filter alone and costs no refresh.
    if (_model.passes(&page->note()))
        return;
    _model.select(category_ref(page->note().category));
    apply_category_filter();
}

void CategoryCommands::declare_commands(CommandTable& table)
{
    table.add({.id = category_ids::NEW_CATEGORY, .label = "New category...", .run = [this] { new_category(); }});
}

}  // namespace voskel
