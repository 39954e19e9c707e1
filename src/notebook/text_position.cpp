/*
 * Converts between "line.column" texts and offsets in UTF-16 units. Lines end at a line feed only,
 * and a character held as a surrogate pair is one column but two units. Going to an offset walks
 * line by line from the start of the text.
 */
#include "notebook/text_position.h"

#include "core/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace voskel {

QString cursor_text(int line, int column)
{
    return QStringLiteral("%1.%2").arg(line).arg(column);
}

std::optional<std::pair<int, int>> parse_cursor(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]+)\\.([0-9]+)$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok_line = false, ok_col = false;
    const int line = m.captured(1).toInt(&ok_line);
    const int col = m.captured(2).toInt(&ok_col);
    // Digits can match and still be too big for an int.
    if (!ok_line || !ok_col)
        return std::nullopt;
    return std::pair {std::max(line, 1), col};
}

QString cursor_of_offset(const QString& text, qsizetype offset)
{
    const QStringView before = QStringView(text).left(offset);
    // Without a line feed the search gives -1, so the line starts at 0. For "ab\ncd" and offset 4
    // it starts at 3, which gives "2.1".
    const qsizetype line_start = before.lastIndexOf(u'\n') + 1;
    return cursor_text(int(before.count(u'\n')) + 1, int(code_point_count(before.mid(line_start))));
}

QString end_cursor_of(const QString& text)
{
    return cursor_of_offset(text, text.size());
}

QString clamped_cursor_of(const QString& text, int line, int column)
{
    qsizetype start = 0;
    for (int at = 1; at < line; ++at) {
        const qsizetype next = text.indexOf(u'\n', start);
        if (next < 0)
            return end_cursor_of(text);
        start = next + 1;
    }
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    const int length = int(code_point_count(QStringView(text).mid(start, end - start)));
    return cursor_text(line, std::min(column, length));
}

qsizetype offset_of_cursor(const QString& text, const QString& position)
{
    // A text that does not parse stands for the start, "1.0".
    const auto [line, column] = parse_cursor(position).value_or(std::pair {1, 0});
    qsizetype at = 0;
    for (int l = 1; l < line; ++l) {
        const qsizetype next = text.indexOf(u'\n', at);
        if (next < 0)
            return text.size();
        at = next + 1;
    }
    qsizetype line_end = text.indexOf(u'\n', at);
    if (line_end < 0)
        line_end = text.size();
    // A surrogate pair is stepped over whole, so the offset does not land inside it.
    for (int c = 0; c < column && at < line_end; ++c)
        at += text[at].isHighSurrogate() && at + 1 < line_end && text[at + 1].isLowSurrogate() ? 2 : 1;
    return at;
}

}  // namespace voskel
