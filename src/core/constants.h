#pragma once
// Names, versions, extensions and colours shared by every layer.

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

namespace voskel {

inline const QString APP_NAME = QStringLiteral("Voskel");
inline const QString LEGACY_APP_NAME = QStringLiteral("Quillmoth");
// The project version of the build (CMakeLists.txt), defined in constants.cpp
// so that a new version rebuilds one file.
extern const QString APP_VERSION;

inline const QString FORMAT_ID = QStringLiteral("Voskel");
inline const QStringList LEGACY_FORMAT_IDS = {QStringLiteral("Quillmoth")};
inline constexpr int FORMAT_VERSION = 2;

inline const QString NOTEBOOK_EXT = QStringLiteral(".vsk");
inline const QString LEGACY_EXT = QStringLiteral(".qlm");
inline const QStringList MARKDOWN_EXTS = {QStringLiteral(".md"), QStringLiteral(".markdown")};
inline const QStringList PLAIN_EXTS = {QStringLiteral(".txt"), QStringLiteral(".log"), QStringLiteral(".text"),
                                       QStringLiteral(".md"), QStringLiteral(".markdown")};
inline const QStringList ARCHIVE_EXTS = {QStringLiteral(".vsx"), QStringLiteral(".zip")};

// File-dialog filters for notebooks, in the order the dialogs offer them.
inline const QStringList NOTEBOOK_TYPES = {
    QStringLiteral("Voskel notebook (*.vsk *.qlm)"),
    QStringLiteral("Markdown (*.md *.markdown)"),
    QStringLiteral("Text file (*.txt)"),
    // "*.*" would hide every file without a dot in its name on Linux.
    QStringLiteral("All files (*)"),
};

// Filters of the import and export dialogs.
inline const QStringList TEXT_TYPES = {
    QStringLiteral("Text and markdown (*.txt *.md *.markdown *.log)"),
    QStringLiteral("All files (*)"),
};
inline const QStringList MARKDOWN_TYPES = {
    QStringLiteral("Markdown (*.md *.markdown)"),
    QStringLiteral("All files (*)"),
};

inline constexpr int MAX_RECENT = 8;

inline const QString LOOSE_CATEGORY = QStringLiteral("Loose tabs");
inline const QString DEFAULT_CATEGORY_COLOR = QStringLiteral("teal");

struct NamedColor {
    const char* name;
    const char* hex;
};
// Order matters: a colour given by position counts in this order.
inline constexpr std::array<NamedColor, 8> CATEGORY_COLORS = {{
    {"teal", "#1d9e75"},
    {"amber", "#ba7517"},
    {"purple", "#7f77dd"},
    {"blue", "#378add"},
    {"coral", "#d85a30"},
    {"green", "#639922"},
    {"pink", "#d4537e"},
    {"grey", "#888780"},
}};

bool is_category_color(const QString& name);
// The colour name at a position, wrapping round the eight.
QString category_color_at(std::size_t position);
// The hex value of a colour name; unknown names give teal's.
QString category_color_hex(const QString& name);

}  // namespace voskel
