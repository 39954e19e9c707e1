/*
 * Settles which installed dictionary is in use, shows it as the checked menu entry and hands the
 * matching speller to the deck. The constructor only picks a code, declare_commands builds the
 * entries and remembers the table, and start puts the choice into effect, so they run in that
 * order. Later choices take the same path through _apply, which treats a code that is not
 * installed as off. A speller that is still loading reports back through a callback, which can
 * switch spelling off again.
 */
#include "tabs/spelling_commands.h"

#include "commands/command_table.h"
#include "core/settings.h"
#include "core/window_settings.h"
#include "editor/speller.h"
#include "tabs/deck_sync.h"

#include <QAction>

#include <algorithm>
#include <utility>

namespace voskel {

SpellingCommands::SpellingCommands(DeckSync& sync, WindowSettings& settings,
                                   std::function<void(const QString&)> show_status, const QStringList& folders,
                                   const QLocale& locale)
    : _sync(sync), _settings(settings), _show_status(std::move(show_status)),
      _installed(installed_dictionaries(folders))
{
    // Three cases: nothing saved takes the locale's dictionary, a saved "off" leaves the code
    // empty, and anything else is taken as a dictionary code.
    const std::optional<QString> chosen = settings.spelling();
    if (!chosen)
        _current = dictionary_for_locale(_installed.usable, locale).value_or(QString());
    else if (*chosen != setting::SPELLING_OFF)
        _current = *chosen;
    // A saved code whose dictionary is no longer installed ends up as off here, but the setting
    // itself is not rewritten.
    if (std::none_of(_installed.usable.begin(), _installed.usable.end(),
                     [this](const DictionaryFiles& d) { return d.code == _current; }))
        _current.clear();
}

void SpellingCommands::declare_commands(CommandTable& table)
{
    using namespace spelling_ids;
    _table = &table;
    QStringList entries;
    if (_installed.usable.empty()) {
        table.add({.id = NO_DICTIONARIES, .label = NO_DICTIONARIES_TEXT});
        entries.append(NO_DICTIONARIES);
    }
    for (const DictionaryFiles& d : _installed.usable) {
        const QString id = DICTIONARY_PREFIX + d.code;
        table.add({.id = id, .label = language_name(d.code), .checkable = true, .run = [this, code = d.code] {
                       choose(code);
                   }});
        entries.append(id);
    }
    // Right after the dictionaries, so that it is one choice with them.
    table.add({.id = SPELLING_OFF, .label = "Off", .checkable = true, .run = [this] { choose(QString()); }});
    entries.append(SPELLING_OFF);
    table.add({.id = SPELLING, .label = "Spelling", .submenu = entries});
}

void SpellingCommands::start()
{
    if (QAction* none = _table ? _table->action(spelling_ids::NO_DICTIONARIES) : nullptr)
        none->setEnabled(false);
    // Told once a process, not by every window.
    static bool told_skipped = false;
    // The flag is only touched when something was skipped, so a window with nothing to report does
    // not use up the one message.
    if (!_installed.skipped.isEmpty() && !std::exchange(told_skipped, true))
        _show_status(QStringLiteral("Spelling: left out ") + _installed.skipped.join(QStringLiteral(", ")));
    _apply(_current);
}

void SpellingCommands::choose(const QString& code)
{
    _apply(code);
    // Saves what _apply made of the code, not the code itself: an unknown one is empty by now and
    // is stored as off.
    _settings.set_spelling(_current.isEmpty() ? setting::SPELLING_OFF : _current);
}

void SpellingCommands::_apply(const QString& code)
{
    const auto found = std::find_if(_installed.usable.begin(), _installed.usable.end(),
                                    [&code](const DictionaryFiles& d) { return d.code == code; });
    _current = found == _installed.usable.end() ? QString() : code;
    // Dereferencing the iterator is sound here: _current is empty whenever the search came to the
    // end.
    _speller = _current.isEmpty() ? nullptr : Speller::shared(*found);
    _check_entry();
    // The deck gets the speller even while it is still loading; a failure takes it back below.
    _sync.apply_speller(_speller);
    if (!_speller)
        return;
    const auto loaded = [this, speller = std::weak_ptr<Speller>(_speller)] {
        const auto now = speller.lock();
        // Another dictionary may have been chosen while this one loaded, and its late news must
        // not undo that choice.
        if (!now || now != _speller)
            return;
        if (now->state() == Speller::State::failed) {
            // Off for this run; the choice stays for when the files are mended.
            _show_status(QStringLiteral("Spelling: the %1 dictionary was left out (%2)")
                             .arg(language_name(now->files().code), now->error()));
            _current.clear();
            _speller.reset();
            _check_entry();
            _sync.apply_speller(nullptr);
        } else if (now->state() == Speller::State::ready) {
            static bool told_note = false;
            const QString note = now->personal().note();
            if (!note.isEmpty() && !std::exchange(told_note, true))
                _show_status(note);
        }
    };
    // An already loaded speller has its outcome at hand, so the callback runs at once instead of
    // waiting for news.
    if (_speller->state() == Speller::State::loading)
        _speller->subscribe(&_anchor, loaded);
    else
        loaded();
}

void SpellingCommands::_check_entry()
{
    if (!_table)
        return;
    const QString id = _current.isEmpty() ? QString::fromLatin1(spelling_ids::SPELLING_OFF)
                                          : spelling_ids::DICTIONARY_PREFIX + _current;
    if (QAction* entry = _table->action(id))
        entry->setChecked(true);
}

}  // namespace voskel
