#pragma once
// The View menu's "Spelling" cascade: one entry for each dictionary
// installed, by its language's name, and "Off". It owns the choice, keeps it
// in the window's settings (never chosen: the locale's dictionary if there
// is one, else off), and hands the chosen speller to the deck's pages.

#include "editor/dictionaries.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace voskel {

class CommandTable;
class DeckSync;
class Speller;
class WindowSettings;

namespace spelling_ids {
inline constexpr char SPELLING[] = "spelling";
inline constexpr char SPELLING_OFF[] = "spelling_off";
inline constexpr char NO_DICTIONARIES[] = "spelling_none";
// The entry of a dictionary: this and its code.
inline constexpr char DICTIONARY_PREFIX[] = "spelling:";
}  // namespace spelling_ids

inline const QString NO_DICTIONARIES_TEXT = QStringLiteral("No dictionaries installed");

class SpellingCommands {
public:
    // `show_status` puts a line in the window's status bar.
    SpellingCommands(DeckSync& sync, WindowSettings& settings, std::function<void(const QString&)> show_status,
                     const QStringList& folders = dictionary_folders(), const QLocale& locale = QLocale());

    void declare_commands(CommandTable& table);
    // Once the menus and the status bar are built: the choice takes effect.
    void start();

    // The dictionary's code, or empty when spelling is off.
    const QString& current() const { return _current; }
    const std::vector<DictionaryFiles>& dictionaries() const { return _installed.usable; }
    // Chooses a dictionary by its code, or off (an empty or unknown code),
    // and keeps the choice.
    void choose(const QString& code);

private:
    void _apply(const QString& code);
    void _check_entry();

    DeckSync& _sync;
    WindowSettings& _settings;
    std::function<void(const QString&)> _show_status;
    InstalledDictionaries _installed;
    QString _current;
    std::shared_ptr<Speller> _speller;
    CommandTable* _table = nullptr;
    QObject _anchor;  // what the speller's news is for: goes with this
};

}  // namespace voskel
