/*
 * Keeps one window's copy of the settings object and answers typed questions about it. Getters
 * read the copy through _read and setters alter it through _change, both under the program-wide
 * settings_lock(). A change normally ends by writing the whole copy to the file, so keys this
 * window never touched are written too. The adopt_ methods alter only the copy, and
 * set_last_windows writes the file by a route of its own.
 */
#include "core/window_settings.h"

#include <mutex>

namespace voskel {
namespace {

// Starts from an explicit array, so an empty list is stored as an empty array.
Json text_array(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& entry : list)
        out.push_back(to_std(entry));
    return out;
}

}  // namespace

WindowSettings::WindowSettings() : WindowSettings(load_settings())
{}

WindowSettings::WindowSettings(Settings initial) : _settings(std::move(initial))
{
    // The setters index the value by key, so anything but an object is replaced by an empty one,
    // and the getters then give their defaults.
    if (!_settings.is_object())
        _settings = Json::object();
}

// The plain auto return type makes the result a value, finished before the guard lets go, so no
// caller holds a reference into _settings that another thread could change.
template <typename Read>
auto WindowSettings::_read(Read read) const
{
    std::lock_guard guard(settings_lock());
    return read(_settings);
}

// The lock covers both the change and the write, so no other holder can alter the copy while it is
// being saved. It is not recursive: a change function that called a getter or setter here would
// deadlock.
void WindowSettings::_change(const std::function<void(Settings&)>& change, bool write)
{
    std::lock_guard guard(settings_lock());
    change(_settings);
    if (write)
        save_settings(_settings);
}

QString WindowSettings::wrap() const
{
    return _read([](const Settings& s) { return setting::wrap(s); });
}

QString WindowSettings::font_family() const
{
    return _read([](const Settings& s) { return setting::font_family(s); });
}

int WindowSettings::font_size() const
{
    return _read([](const Settings& s) { return setting::font_size(s); });
}

QString WindowSettings::theme() const
{
    return _read([](const Settings& s) { return setting::theme(s); });
}

std::optional<QString> WindowSettings::spelling() const
{
    return _read([](const Settings& s) { return setting::spelling(s); });
}

QStringList WindowSettings::recent() const
{
    return _read([](const Settings& s) { return setting::text_list(s, setting::RECENT); });
}

QStringList WindowSettings::cabinets() const
{
    return _read([](const Settings& s) { return setting::text_list(s, setting::CABINETS); });
}

QStringList WindowSettings::open_folders() const
{
    return _read([](const Settings& s) { return setting::text_list(s, setting::OPEN_FOLDERS); });
}

bool WindowSettings::folders_hidden() const
{
    return _read([](const Settings& s) { return setting::flag(s, setting::FOLDERS_HIDDEN, false); });
}

bool WindowSettings::check_for_updates() const
{
    return _read([](const Settings& s) { return setting::flag(s, setting::CHECK_FOR_UPDATES, true); });
}

double WindowSettings::last_update_check() const
{
    return _read([](const Settings& s) { return setting::number(s, setting::LAST_UPDATE_CHECK, 0); });
}

bool WindowSettings::reopen_last() const
{
    return _read([](const Settings& s) { return setting::flag(s, setting::REOPEN_LAST, false); });
}

std::optional<Json> WindowSettings::latest_release() const
{
    return _read([](const Settings& s) -> std::optional<Json> {
        const auto found = s.find(setting::LATEST_RELEASE);
        // A missing key, a value of another kind and an empty object all read as no release.
        if (found == s.end() || !found->is_object() || found->empty())
            return std::nullopt;
        return *found;
    });
}

Settings WindowSettings::snapshot() const
{
    return _read([](const Settings& s) { return s; });
}

void WindowSettings::set_wrap(const QString& mode)
{
    _change([&](Settings& s) { s[setting::WRAP] = to_std(mode); });
}

void WindowSettings::set_spelling(const QString& code)
{
    _change([&](Settings& s) { s[setting::SPELLING] = to_std(code); });
}

void WindowSettings::set_font(const QString& family, int size)
{
    // Both keys go into one change, so the file is written once and never holds the new size with
    // the old family.
    _change([&](Settings& s) {
        s[setting::FONT_SIZE] = size;
        s[setting::FONT_FAMILY] = to_std(family);
    });
}

void WindowSettings::set_theme(const QString& choice)
{
    _change([&](Settings& s) { s[setting::THEME] = to_std(choice); });
}

void WindowSettings::adopt_theme(const QString& choice)
{
    // The file is left alone for now, but the next setter that writes saves this value along with
    // the rest of the copy.
    _change([&](Settings& s) { s[setting::THEME] = to_std(choice); }, false);
}

void WindowSettings::set_recent(const QStringList& paths)
{
    _change([&](Settings& s) { s[setting::RECENT] = text_array(paths); });
}

void WindowSettings::adopt_recent(const QStringList& paths)
{
    _change([&](Settings& s) { s[setting::RECENT] = text_array(paths); }, false);
}

void WindowSettings::set_cabinets(const QStringList& folders)
{
    _change([&](Settings& s) { s[setting::CABINETS] = text_array(folders); });
}

void WindowSettings::set_open_folders(const QStringList& folders)
{
    _change([&](Settings& s) { s[setting::OPEN_FOLDERS] = text_array(folders); });
}

void WindowSettings::set_folders_hidden(bool hidden)
{
    _change([&](Settings& s) { s[setting::FOLDERS_HIDDEN] = hidden; });
}

void WindowSettings::set_check_for_updates(bool on)
{
    _change([&](Settings& s) { s[setting::CHECK_FOR_UPDATES] = on; });
}

void WindowSettings::set_last_update_check(double seconds)
{
    // Stored as a whole number, the fraction cut off: 12.9 becomes 12.
    _change([&](Settings& s) { s[setting::LAST_UPDATE_CHECK] = static_cast<long long>(seconds); });
}

void WindowSettings::set_reopen_last(bool on)
{
    _change([&](Settings& s) { s[setting::REOPEN_LAST] = on; });
}

void WindowSettings::adopt_reopen_last(bool on)
{
    _change([&](Settings& s) { s[setting::REOPEN_LAST] = on; }, false);
}

void WindowSettings::set_last_windows(const QList<LastWindow>& windows)
{
    const Json list = setting::last_windows_json(windows);
    _change(
        [&](Settings& s) {
            s[setting::LAST_WINDOWS] = list;
            // The file is read afresh and only this key replaced, so what other windows saved
            // under other keys survives. Passing false below keeps _change from then writing this
            // window's possibly older copy over it.
            Settings file = load_settings();
            file[setting::LAST_WINDOWS] = list;
            save_settings(file);
        },
        false);
}

void WindowSettings::set_latest_release(const std::optional<Json>& release)
{
    _change([&](Settings& s) {
        // No release, or an empty one, removes the key, so latest_release() gives nothing
        // afterwards.
        if (release && release->is_object() && !release->empty())
            s[setting::LATEST_RELEASE] = *release;
        else
            s.erase(setting::LATEST_RELEASE);
    });
}

void WindowSettings::record_update_check(double seconds, const std::optional<Json>& release)
{
    _change([&](Settings& s) {
        s[setting::LAST_UPDATE_CHECK] = static_cast<long long>(seconds);
        // Unlike set_latest_release, a check that brought no release keeps the one stored earlier;
        // only the time moves on.
        if (release && release->is_object() && !release->empty())
            s[setting::LATEST_RELEASE] = *release;
    });
}

void WindowSettings::persist_view(const QString& wrap, const QString& family, int size)
{
    _change([&](Settings& s) {
        s[setting::WRAP] = to_std(wrap);
        s[setting::FONT_SIZE] = size;
        s[setting::FONT_FAMILY] = to_std(family);
    });
}

}  // namespace voskel
