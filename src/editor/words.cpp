/*
 * Works out word boundaries in UTF-16 text for cursor motion, selection, deletion, search and
 * spelling. Two small readers decode the code point on either side of an offset and report its
 * width, and the scans step by that width so that they never stop inside a surrogate pair. The
 * cursor functions take the line's bounds from the buffer and use them as scan limits, so a word
 * never crosses a line. The whole-word test reads through a callable, which lets a buffer and a
 * string view share it. The spelling scan copies a bounded stretch of one line and works in
 * offsets of that copy.
 */
#include "editor/words.h"

#include "core/text.h"

#include <QChar>

#include <algorithm>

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
    // The caller must pass `at` above 0, because the unit before it is read unchecked. An unpaired
    // surrogate comes back as itself with width 1.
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
    // The limit is tested first, so nothing before it is read. The call in the condition sets the
    // `width` that the body then subtracts.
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
    // In "cat food", [0, 3) passes because a space follows the "t", while [4, 6) fails because an
    // "o" stands on both sides of its end. An empty range always passes.
    if (from < to && is_word_char(before_start) && is_word_char(start))
        return false;
    return !(from < to && is_word_char(end) && is_word_char(after_end));
}

// is_word_char, without a call for the ASCII letters that most text is.
bool word_char(char32_t c)
{
    // This branch has to agree with is_word_char, or spelling would split words differently from
    // the cursor functions.
    if (c < 0x80)
        return c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return is_word_char(c);
}

bool is_apostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

// A run without white space that is an address rather than words.
bool is_address(QStringView token)
{
    while (!token.isEmpty() && QStringView(u"(<[\"'").contains(token.front()))
        token = token.mid(1);
    if (token.contains(u"://") || token.startsWith(u"www.", Qt::CaseInsensitive) ||
        token.startsWith(u"mailto:", Qt::CaseInsensitive))
        return true;
    // Only the first @ counts, and it needs a neighbour on both sides: "a@b" is an address, "@b"
    // is not.
    const qsizetype at = token.indexOf(u'@');
    return at > 0 && at + 1 < token.size() && is_word_char(token[at - 1].unicode()) &&
        is_word_char(token[at + 1].unicode());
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
    // At the line end, or just after a word, the character before the offset is the one meant. In
    // "cat." offset 3 steps back to the "t" and gives [0, 3); offset 4 steps back to the full stop
    // and gives [3, 4).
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
    // In "ab cd" followed by a line feed, offset 0 goes to 3, then to 5 at the line end, and the
    // next call steps over the line feed.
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
    // Gaps are skipped before the word is, so in "ab cd" offset 3 goes back to 0. With no word
    // before it on the line, the result is the line start.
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
    // Subtracting the width removes a surrogate pair whole. A line feed also leaves here, before
    // the line is looked up.
    if (!is_word_char(last))
        return position - width;
    return word_start(b, position, b.line_start(b.line_of(position)));
}

std::vector<std::pair<qsizetype, qsizetype>> spelling_words(const TextBuffer& b, qsizetype from, qsizetype to)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for_each_spelling_word(b, b.line_of(from), from, to,
                           [&out](qsizetype start, QStringView word) { out.emplace_back(start, start + word.size()); });
    return out;
}

void for_each_spelling_word(const TextBuffer& b, qsizetype line, qsizetype from, qsizetype to,
                            const std::function<void(qsizetype start, QStringView word)>& take)
{
    const qsizetype line_start = b.line_start(line);
    const qsizetype line_end = b.line_end(line);
    // `from` must lie in `line`; only `to` is clamped, so words on later lines are not reported.
    to = std::min(to, line_end);
    if (from >= to)
        return;
    // The runs without white space that reach into [from, to), seen whole
    // when they are not too long.
    const qsizetype back_limit = std::max(line_start, from - SPELLING_REACH);
    // With `from` at 1000 in a line that starts at 0, this goes back no further than 744. If unit
    // 743 is not white space either, the run counts as cut.
    qsizetype seen_from = from;
    while (seen_from > back_limit && !is_white_unit(b.at(seen_from - 1)))
        --seen_from;
    const qsizetype ahead_limit = std::min(line_end, to + SPELLING_REACH);
    qsizetype seen_to = to;
    while (seen_to < ahead_limit && !is_white_unit(b.at(seen_to)))
        ++seen_to;
    // A run cut by the edge of what was seen is not looked into: it is
    // longer than any word worth checking, or an address we cannot tell.
    const bool cut_front = seen_from > line_start && !is_white_unit(b.at(seen_from - 1));
    const bool cut_back = seen_to < line_end && !is_white_unit(b.at(seen_to));
    const QString seen = b.text(seen_from, seen_to);
    const auto code_point = [&seen](qsizetype i, int& width) {
        width = 1;
        const char16_t unit = seen[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < seen.size() && QChar::isLowSurrogate(seen[i + 1].unicode())) {
            width = 2;
            return QChar::surrogateToUcs4(unit, seen[i + 1].unicode());
        }
        return char32_t(unit);
    };
    // The asked range in offsets of `seen`, which may begin earlier than `from`.
    const qsizetype first = from - seen_from;
    const qsizetype last = to - seen_from;
    qsizetype i = 0;
    int width = 1;
    while (i < seen.size()) {
        if (is_white_unit(seen[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype token_start = i;
        while (i < seen.size() && !is_white_unit(seen[i].unicode()))
            ++i;
        const qsizetype token_end = i;
        if (token_end <= first)
            continue;
        if (token_start >= last)
            break;
        // Only a run touching an edge of the copy can be cut, so runs inside it are always looked
        // into.
        const bool cut = (token_start == 0 && cut_front) || (token_end == seen.size() && cut_back);
        if (cut || is_address(QStringView(seen).mid(token_start, token_end - token_start)))
            continue;
        qsizetype j = token_start;
        while (j < token_end) {
            if (!word_char(code_point(j, width))) {
                j += width;
                continue;
            }
            const qsizetype word_start = j;
            for (;;) {
                while (j < token_end && word_char(code_point(j, width)))
                    j += width;
                // An apostrophe is one unit, so a single step passes it. "don't" goes on from 3 to
                // 4 and ends at 5, while in "dogs'" nothing follows and the word ends at 4.
                if (j + 1 < token_end && is_apostrophe(seen[j].unicode()) && word_char(code_point(j + 1, width)))
                    ++j;
                else
                    break;
            }
            // A word belongs to the range that holds its start and is handed over whole even when
            // it runs past `to`, so adjoining ranges never report it twice.
            if (word_start >= first && word_start < last)
                take(seen_from + word_start, QStringView(seen).mid(word_start, j - word_start));
        }
    }
}

}  // namespace voskel
