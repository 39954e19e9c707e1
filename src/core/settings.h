#pragma once
// The settings file: one JSON object in the application-data folder. A window
// reads it once and writes its whole copy back after every change; reading
// never fails and writing fails silently.

#include "core/json_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace voskel {

using Settings = Json;  // always an object

// Path of settings.json in the application's folder, or in `folder` (the
// legacy name) when given.
QString settings_path(const QString& folder = QString());
// The current file, else the legacy one, else an empty object.
Settings load_settings();
// The object a settings file's bytes hold, or nothing when they hold no JSON
// object (damaged, not UTF-8, or another kind of value): such a file counts
// as absent.
std::optional<Settings> settings_from_bytes(const QByteArray& bytes);
// Writes the whole object, replacing the file atomically; failures are silent.
void save_settings(const Settings& settings);
// Held from a change of a settings copy until its write has finished: the
// download worker saves from its own thread.
std::mutex& settings_lock();

// A window open at the last clean exit: its notebook and current tab.
struct LastWindow {
    QString path;
    int tab = 0;
    bool operator==(const LastWindow&) const = default;
};

// Each key with its default and its reader.
namespace setting {
inline constexpr const char* RECENT = "recent";
inline constexpr const char* WRAP = "wrap";
inline constexpr const char* FONT_FAMILY = "font_family";
inline constexpr const char* FONT_SIZE = "font_size";
inline constexpr const char* CHECK_FOR_UPDATES = "check_for_updates";
inline constexpr const char* LAST_UPDATE_CHECK = "last_update_check";
inline constexpr const char* LATEST_RELEASE = "latest_release";
inline constexpr const char* CABINETS = "cabinets";
inline constexpr const char* OPEN_FOLDERS = "open_folders";
inline constexpr const char* FOLDERS_HIDDEN = "folders_hidden";
inline constexpr const char* WELCOMED = "welcomed";
// Off by default: a start without files opens an untitled notebook.
inline constexpr const char* REOPEN_LAST = "reopen_last";
// [{"path": "...", "tab": 0}, ...], oldest window first, written at a clean exit.
inline constexpr const char* LAST_WINDOWS = "last_windows";
inline constexpr const char* THEME = "theme";
// The spelling dictionary by its code ("en_US"), or SPELLING_OFF.
inline constexpr const char* SPELLING = "spelling";
inline const QString SPELLING_OFF = QStringLiteral("off");

inline const QString DEFAULT_WRAP = QStringLiteral("word");
inline const QString DEFAULT_FONT_FAMILY = QStringLiteral("Consolas");
inline constexpr int DEFAULT_FONT_SIZE = 11;
inline const QString DEFAULT_THEME = QStringLiteral("desktop");

// The text entries of a list; anything else is dropped.
QStringList text_list(const Settings& s, const char* key);
QString wrap(const Settings& s);
QString font_family(const Settings& s);
// "light", "dark" or "desktop"; anything else is the default.
QString theme(const Settings& s);
// The chosen dictionary or SPELLING_OFF; nothing when none was ever chosen
// (the locale's is taken then).
std::optional<QString> spelling(const Settings& s);
// A whole number as a loose reader takes it (a number, a numeric text or a
// flag); anything else gives the default. Not clamped.
int font_size(const Settings& s);
bool flag(const Settings& s, const char* key, bool fallback);
double number(const Settings& s, const char* key, double fallback);
// The entries with a non-empty path; a tab that is not a whole number of 0
// or more reads as 0.
QList<LastWindow> last_windows(const Settings& s);
Json last_windows_json(const QList<LastWindow>& windows);
}  // namespace setting

}  // namespace voskel
