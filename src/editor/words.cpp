#include "editor/words.h"

#include "core/text.h"

#include <QChar>

namespace voskel {
namespace {

// The code point that starts at `at`, or ends at `at`, and its width in units.
char32_t code_point_at(const TextBuffer& b, qsizetype at, int& width)
{
    const char16_t unit = b.at(at);
    width = 1;
    if (QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(b.at(at + 1))) {
        width = 2;
        return QChar::surrogateToUcs4(unit, b.at(at + 1));
    }
    return unit;
}

char32_t code_point_before(const TextBuffer& b, qsizetype at, int& width)
{
    const char16_t unit = b.at(at - 1);
    width = 1;
    if (QChar::isLowSurrogate(unit) && at >= 2 && QChar::isHighSurrogate(b.at(at - 2))) {
        width = 2;
        return QChar::surrogateToUcs4(b.at(at - 2), unit);
    }
    return unit;
}

// Back over word characters, not past `limit`.
qsizetype word_start(const TextBuffer& b, qsizetype at, qsizetype limit)
{
    int width = 1;
    while (at > limit && is_word_char(code_point_before(b, at, width)))
        at -= width;
    return at;
}

qsizetype word_end(const TextBuffer& b, qsizetype at, qsizetype limit)
{
    int width = 1;
    while (at < limit && is_word_char(code_point_at(b, at, width)))
        at += width;
    return at;
}

// The code points on either side of `at` in a text of `size` units read
// through `unit`; 0 (no word character) past either end.
template <class Unit>
std::pair<char32_t, char32_t> around(const Unit& unit, qsizetype size, qsizetype at)
{
    char32_t before = 0;
    char32_t after = 0;
    if (at > 0) {
        const char16_t u = unit(at - 1);
        before = u;
        if (QChar::isLowSurrogate(u) && at >= 2 && QChar::isHighSurrogate(unit(at - 2)))
            before = QChar::surrogateToUcs4(unit(at - 2), u);
    }
    if (at < size) {
        const char16_t u = unit(at);
        after = u;
        if (QChar::isHighSurrogate(u) && at + 1 < size && QChar::isLowSurrogate(unit(at + 1)))
            after = QChar::surrogateToUcs4(u, unit(at + 1));
    }
    return {before, after};
}

template <class Unit>
bool whole_word(const Unit& unit, qsizetype size, qsizetype from, qsizetype to)
{
    const auto [before_start, start] = around(unit, size, from);
    const auto [end, after_end] = around(unit, size, to);
    if (from < to && is_word_char(before_start) && is_word_char(start))
        return false;
    return !(from < to && is_word_char(end) && is_word_char(after_end));
}

}  // namespace

bool is_whole_word(const TextBuffer& text, qsizetype from, qsizetype to)
{
    return whole_word([&text](qsizetype i) { return text.at(i); }, text.size(), from, to);
}

bool is_whole_word(QStringView text, qsizetype from, qsizetype to)
{
    return whole_word([text](qsizetype i) { return char16_t(text[i].unicode()); }, text.size(), from, to);
}

std::pair<qsizetype, qsizetype> word_at(const TextBuffer& b, qsizetype offset)
{
    // The whole line is looked at, however long: a word is a word whatever
    // its length.
    const qsizetype line = b.line_of(offset);
    const qsizetype start = b.line_start(line);
    const qsizetype end = b.line_end(line);
    if (start == end)
        return {offset, offset};
    int width = 1;
    qsizetype i = offset;
    if (i >= end ||
        (!is_word_char(code_point_at(b, i, width)) && i > start && is_word_char(code_point_before(b, i, width)))) {
        code_point_before(b, i, width);
        i -= width;
    }
    if (!is_word_char(code_point_at(b, i, width)))
        return {i, i + width};
    return {word_start(b, i, start), word_end(b, i, end)};
}

qsizetype next_word(const TextBuffer& b, qsizetype offset)
{
    if (offset >= b.size())
        return offset;
    if (b.at(offset) == u'\n')
        return offset + 1;
    const qsizetype end = b.line_end(b.line_of(offset));
    offset = word_end(b, offset, end);
    int width = 1;
    while (offset < end && !is_word_char(code_point_at(b, offset, width)))
        offset += width;
    return offset;
}

qsizetype previous_word(const TextBuffer& b, qsizetype offset)
{
    if (offset <= 0)
        return 0;
    if (b.at(offset - 1) == u'\n')
        return offset - 1;
    const qsizetype start = b.line_start(b.line_of(offset));
    int width = 1;
    while (offset > start && !is_word_char(code_point_before(b, offset, width)))
        offset -= width;
    return word_start(b, offset, start);
}

qsizetype delete_word_start(const TextBuffer& b, qsizetype position)
{
    if (position <= 0)
        return 0;
    int width = 1;
    const char32_t last = code_point_before(b, position, width);
    if (!is_word_char(last))
        return position - width;
    return word_start(b, position, b.line_start(b.line_of(position)));
}

}  // namespace voskel
