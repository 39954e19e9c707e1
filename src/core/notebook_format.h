#pragma once
// Reading and writing notebooks: the JSON document, Markdown with tab
// markers, or one plain tab.

#include "core/atomic_file.h"
#include "core/chunked_output.h"
#include "core/json_text.h"
#include "core/records.h"
#include "core/text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace voskel {

struct ParsedNotebook {
    TabRecords tabs;             // never empty
    CategoryRecords categories;  // reconciled with the tabs
    // The tally of the one tab of a big file read as plain text, counted
    // while it was read rather than by the window afterwards.
    std::optional<TextTally> plain_tally;
};

// The document's `format` names this program, now or as it was called once.
bool is_format_id(const QString& id);

// Reads a notebook from its whole (already decoded and normalised) text.
// Never fails: falls back to Markdown markers and then to one plain tab named
// after the file.
ParsedNotebook parse_notebook(const QString& text, const QString& path);

// The same from the file's raw bytes: decodes as a user's text file but lets
// well-formed UTF-8 without CR go to the JSON parser directly, which spares a
// big notebook two conversions. Moving the bytes in lets them go as soon as
// the document is parsed.
ParsedNotebook parse_notebook_bytes(QByteArray bytes, const QString& path);

// Reads a notebook file as parse_notebook_bytes would read its bytes, with
// a file that cannot be a notebook document decoded a chunk at a time as it
// is read, so that a big text is never held as bytes and text at once.
// Gives nothing and fills `error` on failure (READ_CANCELLED when `progress`
// stopped it).
std::optional<ParsedNotebook> read_notebook_file(const QString& path, QString* error,
                                                 const ReadProgress& progress = {});

// Declared categories (first of each name, colours checked), then the names
// that only tabs use, coloured by position.
CategoryRecords parse_categories(const Json& document, const TabRecords& tabs);

// The notebook document in its written layout.
void write_notebook_document(ChunkedOutput& out, const TabsToWrite& tabs, const CategoryRecords& categories,
                             int active);
QByteArray notebook_document(const TabRecords& tabs, const CategoryRecords& categories, int active);

enum class WriteForm { Markdown, PlainText, Notebook };
// The form a target's extension asks for.
WriteForm write_form_for(const QString& path);
// A plain text file: the first tab's text as it is (nothing without a tab).
void write_text(ChunkedOutput& out, const TabsToWrite& tabs);

}  // namespace voskel
