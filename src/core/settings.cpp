/*
 * Keeps the settings as one JSON object in a file and reads single entries out of it leniently.
 * Loading gives the first candidate file that parses to an object, or an empty object, so the
 * readers in `setting` can look up keys at once. Those readers check the type of what they find
 * and answer with a default, nothing or an empty list when it does not fit, so one bad entry
 * leaves the others usable. Saving writes the whole object back, so a change has to be made on a
 * loaded object to keep its other keys.
 */
#include "core/settings.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/text.h"
#include "platform/platform.h"

#include <QDir>

#include <cmath>
#include <limits>

namespace voskel {

QString settings_path(const QString& folder)
{
    return platform::app_data_dir() + u'/' + (folder.isEmpty() ? APP_NAME : folder) + QStringLiteral("/settings.json");
}

Settings load_settings()
{
    // A file that is unreadable, damaged or not an object is passed over like a missing one, so
    // the legacy file can still supply the settings. Saving writes only to the first path, which
    // then wins.
    for (const QString& path : {settings_path(), settings_path(LEGACY_APP_NAME)}) {
        const auto bytes = read_whole_file(path);
        if (!bytes)
            continue;
        if (auto value = settings_from_bytes(*bytes))
            return std::move(*value);
    }
    return Settings::object();
}

std::optional<Settings> settings_from_bytes(const QByteArray& bytes)
{
    auto value = parse_json(bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

void save_settings(const Settings& settings)
{
    const QString path = settings_path();
    // mkpath also succeeds when the folder already exists. If it fails, nothing is written and the
    // caller is not told.
    if (!QDir().mkpath(QDir(platform::app_data_dir()).filePath(APP_NAME)))
        return;
    QByteArray text = dump_json(settings, /*ascii=*/true);
    // Line breaks inside JSON strings are written as escapes, so the raw '\n' bytes replaced here
    // are layout only and no stored value changes.
    if (platform::TEXT_LINE_END != QLatin1String("\n"))
        text.replace('\n', platform::TEXT_LINE_END.toLatin1());
    if (!atomic_write(path, text))
        platform::hide_file(path);
}

// Loading and saving do not take this mutex themselves: a caller holds it across its whole load,
// change and save. It is not recursive, so a thread holding it must not lock it again.
std::mutex& settings_lock()
{
    static std::mutex lock;
    return lock;
}

namespace setting {

QStringList text_list(const Settings& s, const char* key)
{
    QStringList out;
    const auto it = s.find(key);
    if (it == s.end() || !it->is_array())
        return out;
    for (const Json& entry : *it)
        if (entry.is_string())
            out.append(from_std(entry.get_ref<const std::string&>()));
    return out;
}

QString wrap(const Settings& s)
{
    const auto it = s.find(WRAP);
    if (it != s.end() && it->is_string()) {
        const QString value = from_std(it->get_ref<const std::string&>());
        if (value == QLatin1String("word") || value == QLatin1String("none"))
            return value;
    }
    return DEFAULT_WRAP;
}

QString theme(const Settings& s)
{
    const auto it = s.find(THEME);
    if (it != s.end() && it->is_string()) {
        const QString value = from_std(it->get_ref<const std::string&>());
        if (value == QLatin1String("light") || value == QLatin1String("dark") || value == QLatin1String("desktop"))
            return value;
    }
    return DEFAULT_THEME;
}

std::optional<QString> spelling(const Settings& s)
{
    const auto it = s.find(SPELLING);
    if (it == s.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return from_std(it->get_ref<const std::string&>());
}

QString font_family(const Settings& s)
{
    const auto it = s.find(FONT_FAMILY);
    if (it != s.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        return from_std(it->get_ref<const std::string&>());
    return DEFAULT_FONT_FAMILY;
}

int font_size(const Settings& s)
{
    const auto it = s.find(FONT_SIZE);
    if (it == s.end())
        return DEFAULT_FONT_SIZE;
    // Keeps the cast to int in range, since a double beyond int's range would be undefined
    // behaviour. Fractions are cut towards zero: 11.9 gives 11. Zero and negative sizes pass
    // through.
    constexpr double limit = 1e9;
    switch (it->type()) {
    case Json::value_t::boolean: return it->get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        const double v = it->get<double>();
        return std::isfinite(v) && std::fabs(v) < limit ? static_cast<int>(v) : DEFAULT_FONT_SIZE;
    }
    case Json::value_t::string: {
        bool ok = false;
        // Whole numbers only: " 12 " gives 12, while "12.5" gives the default.
        const int v = strip(from_std(it->get_ref<const std::string&>())).toInt(&ok, 10);
        return ok ? v : DEFAULT_FONT_SIZE;
    }
    default: return DEFAULT_FONT_SIZE;
    }
}

bool flag(const Settings& s, const char* key, bool fallback)
{
    const auto it = s.find(key);
    // The fallback serves only a missing key. A stored null or "" is false, and the string "false"
    // is true because it is not empty.
    return it == s.end() ? fallback : truthy(*it);
}

double number(const Settings& s, const char* key, double fallback)
{
    const auto it = s.find(key);
    if (it == s.end())
        return fallback;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double v = strip(from_std(it->get_ref<const std::string&>())).toDouble(&ok);
        return ok ? v : fallback;
    }
    return fallback;
}

QList<LastWindow> last_windows(const Settings& s)
{
    QList<LastWindow> out;
    const auto it = s.find(LAST_WINDOWS);
    if (it == s.end() || !it->is_array())
        return out;
    for (const Json& entry : *it) {
        if (!entry.is_object())
            continue;
        const auto path = entry.find("path");
        if (path == entry.end() || !path->is_string() || path->get_ref<const std::string&>().empty())
            continue;
        LastWindow window {from_std(path->get_ref<const std::string&>())};
        const auto tab = entry.find("tab");
        // An unsuitable tab number leaves the window's own default and keeps the entry. Unsigned
        // values too big for long long turn negative on conversion (2^64 - 1 becomes -1) and so
        // fail the first bound.
        if (tab != entry.end() && tab->is_number_integer() && tab->get<long long>() >= 0 &&
            tab->get<long long>() <= std::numeric_limits<int>::max())
            window.tab = int(tab->get<long long>());
        out.append(window);
    }
    return out;
}

Json last_windows_json(const QList<LastWindow>& windows)
{
    // Starting from an array makes an empty list come out as [] rather than null.
    Json out = Json::array();
    for (const LastWindow& window : windows)
        out.push_back({{"path", to_std(window.path)}, {"tab", window.tab}});
    return out;
}

}  // namespace setting
}  // namespace voskel
