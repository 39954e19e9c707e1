#pragma once
// Cursor positions as a notebook file keeps them ("line.column", line from 1,
// column from 0 in code points) and their places in a text.

#include <QString>

#include <optional>
#include <utility>

namespace voskel {

// "line.column" of a position given as (line from 1, column from 0), and the
// reverse; the reverse gives nothing for any other text.
QString cursor_text(int line, int column);
std::optional<std::pair<int, int>> parse_cursor(const QString& text);
// Cursor text for the end of a text, counting columns in code points.
QString end_cursor_of(const QString& text);
// The cursor text of an offset (UTF-16 units) in a text.
QString cursor_of_offset(const QString& text, qsizetype offset);
// The cursor text of a line and column within a text, moved back to the end
// of the line or of the text as the editor would.
QString clamped_cursor_of(const QString& text, int line, int column);
// Where a cursor text stands in a text, in UTF-16 units, moved back to the
// end of its line or of the text as the editor would.
qsizetype offset_of_cursor(const QString& text, const QString& position);

}  // namespace voskel
