#pragma once
// The only code that knows the operating system. Linux implementation in
// platform_linux.cpp.

#include <QString>
#include <QStringList>

#include <optional>

namespace voskel::platform {

// Line end of the platform's text files (settings are written with it).
inline const QString TEXT_LINE_END = QStringLiteral("\n");

// APPDATA when set and not empty; else $XDG_CONFIG_HOME, else ~/.config.
QString app_data_dir();
// The per-user state folder: $XDG_STATE_HOME when absolute, else
// ~/.local/state (what a session leaves for the next: not settings, not
// documents).
QString state_dir();
QString home_dir();
// The user's documents folder when it exists, else the home folder.
QString documents_dir();
// Absolute and normalised (no "." or ".." parts, no doubled slashes). Paths
// are compared exactly after this: Linux file names are case-sensitive.
QString normalize_path(const QString& path);
bool same_path(const QString& a, const QString& b);
// Hides a housekeeping file from ordinary folder views. Names starting with a
// dot are already hidden on Linux, so this does nothing there.
void hide_file(const QString& path);
// Sends a file to the desktop's trash (the freedesktop trash on Linux). True
// only when the file is gone from its place and lies in the trash; else
// `reason`, when given, receives the system's description of the refusal.
// Folders go whole, with everything in them.
bool recycle(const QString& path, QString* reason = nullptr);
// Starts a program in a session of its own that outlives this process and
// inherits no descriptor (its standard streams are /dev/null). Nothing once
// the program runs, else the reason it could not be started.
std::optional<QString> start_detached(const QString& program, const QStringList& arguments);

// The ending of the name of the release asset that installs this build on
// this system: "-linux-x86_64.run" for the self-extracting installer of a
// 64-bit PC. Compared without regard to case.
QString installer_asset_suffix();

// Memory the system could give this process without swapping, in bytes;
// nothing when it cannot tell.
std::optional<qint64> available_memory();

// Asks for large pages behind a big block that is about to be filled. Filling
// 200 MB page by page costs far more than the copy itself where each page
// fault is dear (in virtual machines above all); a refusal changes nothing.
void prefer_large_pages(void* data, qint64 bytes);

// Gives the system back the free memory the allocator keeps for later: after
// a big notebook is read, the parse's many small blocks are free but would
// otherwise stay counted against this process.
void release_free_memory();

}  // namespace voskel::platform
