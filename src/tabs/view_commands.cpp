/*
 * Carries out the view commands and keeps the editors' look in step with the settings. A change of
 * wrap or font is stored in a field, passed to the pages through DeckSync and then written to the
 * settings. The theme takes another path: the shared Theme object holds the choice, and the menu
 * tick is read back from it. declare_commands has to run before apply_wrap, which looks up its
 * menu entry in the table.
 */
#include "tabs/view_commands.h"

#include "commands/command_table.h"
#include "core/window_settings.h"
#include "dialogs/window_services.h"
#include "tabs/deck_sync.h"
#include "theme/theme.h"

#include <QAction>

#include <algorithm>

namespace voskel {

// Hands the look to the pages directly instead of through apply_wrap, because there is no command
// table yet and the settings already hold these values.
ViewCommands::ViewCommands(DeckSync& sync, WindowSettings& settings, WindowServices& services)
    : _sync(sync), _settings(settings), _services(services), _wrap_mode(settings.wrap()),
      _font_family(settings.font_family()), _font_size(settings.font_size())
{
    _sync.apply_wrap(_wrap_mode);
    _sync.apply_font(hinted_font(_font_family, _font_size, QFont::TypeWriter));
}

// The table is kept by pointer and its commands capture this object, so each must stay alive while
// the other can still use it.
void ViewCommands::declare_commands(CommandTable& table)
{
    using namespace view_ids;
    _table = &table;
    const auto C = Qt::ControlModifier;
    auto add = [&table](CommandSpec spec) { table.add(std::move(spec)); };
    // One entry a command; kept as a table, one or two lines an entry.
    // clang-format off
    add({.id = WRAP_WORD, .label = "Word wrap", .checkable = true,
         .run = [this] { apply_wrap(QStringLiteral("word")); }});
    add({.id = WRAP_NONE, .label = "No wrap", .checkable = true,
         .run = [this] { apply_wrap(QStringLiteral("none")); }});
    add({.id = LARGER_TEXT, .label = "Larger text", .keys = {C | Qt::Key_Plus, C | Qt::Key_Equal},
         .run = [this] { bump_font(+1); }});
    add({.id = SMALLER_TEXT, .label = "Smaller text", .keys = {C | Qt::Key_Minus}, .run = [this] { bump_font(-1); }});
    add({.id = THEME, .label = "Theme", .submenu = {THEME_LIGHT, THEME_DARK, THEME_DESKTOP}});
    add({.id = THEME_LIGHT, .label = "Light", .checkable = true,
         .run = [this] { choose_theme(ThemeChoice::Light); }});
    add({.id = THEME_DARK, .label = "Dark", .checkable = true, .run = [this] { choose_theme(ThemeChoice::Dark); }});
    add({.id = THEME_DESKTOP, .label = "Follow the desktop", .checkable = true,
         .run = [this] { choose_theme(ThemeChoice::Desktop); }});
    // clang-format on
}

void ViewCommands::apply_wrap(const QString& mode)
{
    // An unknown mode becomes "word", so only the two known values reach the pages and the
    // settings.
    _wrap_mode = mode == QLatin1String("none") ? mode : QStringLiteral("word");
    if (QAction* entry =
            _table->action(_wrap_mode == QLatin1String("none") ? view_ids::WRAP_NONE : view_ids::WRAP_WORD))
        entry->setChecked(true);
    _sync.apply_wrap(_wrap_mode);
    _settings.set_wrap(_wrap_mode);
}

void ViewCommands::bump_font(int step)
{
    // At 48 a step up stays at 48, and a stored size of 60 drops straight to 48 on the first step
    // down.
    _font_size = std::clamp(_font_size + step, 6, 48);
    _sync.apply_font(hinted_font(_font_family, _font_size, QFont::TypeWriter));
    _settings.set_font(_font_family, _font_size);
    _services.refresh_status();
}

void ViewCommands::choose_theme(ThemeChoice choice)
{
    // Saved before the theme changes, so that the file is up to date when the other windows hear
    // of the choice.
    _settings.set_theme(theme_choice_name(choice));
    Theme::ensure().set_choice(choice);
    _tick_theme_choice();
}

void ViewCommands::follow_theme_choice(QObject* context)
{
    _tick_theme_choice();
    Theme::ensure().on_choice(context, [this] {
        // The window that chose has written the file; the others keep the
        // choice in their copy so that their next write does not undo it.
        _settings.adopt_theme(theme_choice_name(Theme::ensure().choice()));
        _tick_theme_choice();
    });
}

// Does nothing while no table has been declared or the entry has no action. A choice that is
// neither light nor dark ticks the desktop entry.
void ViewCommands::_tick_theme_choice()
{
    using namespace view_ids;
    const ThemeChoice choice = Theme::ensure().choice();
    const char* id = choice == ThemeChoice::Light ? THEME_LIGHT
        : choice == ThemeChoice::Dark             ? THEME_DARK
                                                  : THEME_DESKTOP;
    if (QAction* entry = _table ? _table->action(id) : nullptr)
        entry->setChecked(true);
}

// The theme is left out, as choose_theme saves it at once.
void ViewCommands::persist()
{
    _settings.persist_view(_wrap_mode, _font_family, _font_size);
}

}  // namespace voskel
