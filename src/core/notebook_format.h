#pragma once
// Reading and writing notebooks: the JSON document, Markdown with tab
// markers, or one plain tab.

#include "core/json_text.h"
#include "core/records.h"

#include <QByteArray>
#include <QString>

namespace voskel {

struct ParsedNotebook {
    TabRecords tabs;             // never empty
    CategoryRecords categories;  // reconciled with the tabs
};

// Reads a notebook from its whole (already decoded and normalised) text.
// Never fails: falls back to Markdown markers and then to one plain tab named
// after the file.
ParsedNotebook parse_notebook(const QString& text, const QString& path);

// The same from the file's raw bytes: decodes as a user's text file but lets
// well-formed UTF-8 without CR go to the JSON parser directly, which spares a
// big notebook two conversions.
ParsedNotebook parse_notebook_bytes(const QByteArray& bytes, const QString& path);

// Declared categories (first of each name, colours checked), then the names
// that only tabs use, coloured by position.
CategoryRecords parse_categories(const Json& document, const TabRecords& tabs);

// The notebook document in its written layout.
QByteArray notebook_document(const TabRecords& tabs, const CategoryRecords& categories, int active);

enum class WriteForm { Markdown, PlainText, Notebook };
// The form a target's extension asks for.
WriteForm write_form_for(const QString& path);

}  // namespace voskel
