#pragma once
// The view commands (word wrap, no wrap, larger and smaller text, the theme)
// and the editors' look they change (wrap mode, font family and size), which
// this class owns and keeps in the window's settings. The theme is the
// process's: a choice made in one window shows in all of them.

#include "theme/theme.h"

#include <QFont>
#include <QString>

namespace voskel {

class CommandTable;
class DeckSync;
class WindowServices;
class WindowSettings;

// The ids of the commands declare_commands adds.
namespace view_ids {
inline constexpr char WRAP_WORD[] = "wrap_word";
inline constexpr char WRAP_NONE[] = "wrap_none";
inline constexpr char LARGER_TEXT[] = "larger_text";
inline constexpr char SMALLER_TEXT[] = "smaller_text";
inline constexpr char THEME[] = "theme";
inline constexpr char THEME_LIGHT[] = "theme_light";
inline constexpr char THEME_DARK[] = "theme_dark";
inline constexpr char THEME_DESKTOP[] = "theme_desktop";
}  // namespace view_ids

class ViewCommands {
public:
    // Reads the look from the settings and gives it to the deck's pages.
    ViewCommands(DeckSync& sync, WindowSettings& settings, WindowServices& services);

    // The wrap entries' check follows apply_wrap once the menus are built.
    void declare_commands(CommandTable& table);

    const QString& wrap_mode() const { return _wrap_mode; }
    int font_size() const { return _font_size; }

    void apply_wrap(const QString& mode);
    // Shows the theme, saves the choice, and ticks it in every window.
    void choose_theme(ThemeChoice choice);
    // Once the menus are built: the theme entries' tick follows the choice
    // made in any window; `context` is the menu that holds them.
    void follow_theme_choice(QObject* context);
    // One point larger or smaller, between 6 and 48.
    void bump_font(int step);
    // Writes the look as it is now (the window closes).
    void persist();

private:
    void _tick_theme_choice();

    DeckSync& _sync;
    WindowSettings& _settings;
    WindowServices& _services;
    CommandTable* _table = nullptr;
    QString _wrap_mode;
    QString _font_family;
    int _font_size;
};

}  // namespace voskel
