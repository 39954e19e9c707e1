#pragma once
// Markdown with invisible tab markers, and cutting plain Markdown into tabs
// by its headings. Text only: nothing here touches a file.

#include "core/chunked_output.h"
#include "core/records.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace voskel {

inline const QString MD_MARKER_OPEN = QStringLiteral("<!-- voskel:tab ");
inline const QString MD_MARKER_CLOSE = QStringLiteral(" -->");
inline const QString MD_CATEGORY_SEPARATOR = QStringLiteral(" | ");

// Every tab under its marker, or a lone tab without a category as it is.
void write_markdown(ChunkedOutput& out, const TabsToWrite& tabs);
QString markdown_from_tabs(const TabRecords& tabs);
// The tabs marked in a text, or nothing when no line is a marker.
std::optional<TabRecords> tabs_from_markdown(const QString& text);
bool is_marker(QStringView line);
QString marker_name(QStringView line);
// Never empty; records carry neither cursor nor category.
TabRecords split_markdown_by_headings(const QString& text, const QString& fallback = QStringLiteral("Note1"));

}  // namespace voskel
