#pragma once
// The window's tab commands (new, rename, duplicate, close, reopen, move,
// cycle, the tab context menu) and its answers to the strip's callbacks. The notebook
// owns the notes and their order, the deck the current page; this class
// changes them on the user's behalf and owns nothing itself.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QMenu;

namespace voskel {

class CommandTable;
class DeckSync;
class TabDeck;
class TabFiling;
class WindowServices;
class TabPage;
class Theme;

// The ids of the commands declare_commands adds.
namespace tab_ids {
inline constexpr char NEW_TAB[] = "new_tab";
inline constexpr char RENAME_TAB[] = "rename_tab";
inline constexpr char DUPLICATE_TAB[] = "duplicate_tab";
inline constexpr char CLOSE_TAB[] = "close_tab";
inline constexpr char CLOSE_OTHER_TABS[] = "close_other_tabs";
inline constexpr char REOPEN_CLOSED_TAB[] = "reopen_closed_tab";
inline constexpr char RECENTLY_CLOSED[] = "recently_closed";  // the cascade that ClosedTabsMenu fills
inline constexpr char NEXT_TAB[] = "next_tab";
inline constexpr char PREVIOUS_TAB[] = "previous_tab";
inline constexpr char MOVE_TAB_LEFT[] = "move_tab_left";
inline constexpr char MOVE_TAB_RIGHT[] = "move_tab_right";
// The library menus' entries for a new tab.
inline constexpr char NEW_NOTE[] = "new_note";
inline constexpr char NEW_LOOSE_NOTE[] = "new_loose_note";
}  // namespace tab_ids

class TabCommands {
public:
    TabCommands(TabDeck& deck, DeckSync& sync, TabFiling& filing, WindowServices& services, const Theme& theme);

    void declare_commands(CommandTable& table);

    void new_tab();
    void rename_tab();
    bool apply_tab_rename(TabPage* page, const QString& name);
    void duplicate_tab();
    // Closes the page at that position of the full list, else the current
    // page; never the notebook's last page. A closed tab can be reopened.
    void close_tab(std::optional<int> position = std::nullopt);
    void close_other_tabs();
    // Brings back an entry of the notebook's closed notes (the newest when
    // none is given) at its old place, current and in view, renamed when a
    // tab of its name has come since.
    void reopen_closed_tab(std::optional<int> entry = std::nullopt);
    void move_tab(int delta);
    void cycle_tab(int delta);
    QString _unique_name(const QString& base) const;
    // Unique names for many tabs coming in at once: each name is checked
    // against the tabs there and the names given before it, in a set kept
    // up to date rather than built again for every tab.
    class Namer {
    public:
        explicit Namer(QSet<QString> taken) : _taken(std::move(taken)) {}
        QString unique(const QString& base);

    private:
        QSet<QString> _taken;
        QHash<QString, int> _next;  // the number to try next after a base
    };
    Namer namer() const;

    // The context menu for a right press on a chip (or on empty strip), at
    // screen coordinates; the caller owns the menu built.
    void _popup_tab_menu(TabPage* page, int x, int y);
    QMenu* _build_tab_menu(TabPage* page);
    void _move_tabs_to(const QList<TabPage*>& pages, const std::optional<QString>& category);
    void _close_tabs(const QList<TabPage*>& pages);

private:
    TabDeck& _deck;
    DeckSync& _sync;
    TabFiling& _filing;
    WindowServices& _services;
    const Theme& _theme;
};

// True when the text holds anything but white space.
bool has_visible_text(const QString& text);
// A name as a menu entry shows it: '&' would otherwise mark a shortcut letter.
QString menu_label(QString text);

}  // namespace voskel
