/*
 * Orders release versions number by number: parse_version cuts the text into digit strings, and
 * is_newer_version compares two such lists without converting to integers, so a long number cannot
 * overflow.
 */
#include "update/version.h"

#include <QList>

#include <algorithm>

namespace voskel {

std::vector<QString> parse_version(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u'v' || text[start] == u'V'))
        ++start;
    std::vector<QString> numbers;
    for (const QStringView piece : QStringView(text).mid(start).split(u'.')) {
        qsizetype digits = 0;
        while (digits < piece.size() && piece[digits] >= u'0' && piece[digits] <= u'9')
            ++digits;
        if (digits == 0)
            break;
        qsizetype first = 0;
        // Stops before the last digit, so "000" becomes "0" and not an empty string.
        while (first < digits - 1 && piece[first] == u'0')
            ++first;
        numbers.push_back(piece.mid(first, digits - first).toString());
    }
    return numbers;
}

bool is_newer_version(const QString& latest, const QString& current)
{
    const auto a = parse_version(latest);
    if (a.empty())
        return false;
    const auto b = parse_version(current);
    // Without leading zeros the longer string is the larger number, so "10" comes after "9"; equal
    // lengths compare digit by digit.
    const auto number_less = [](const QString& x, const QString& y) {
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    };
    // `current` goes first, since the question is whether it is the lesser: 1.2 against a latest
    // 1.2.1 gives true, equal lists give false.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), number_less);
}

}  // namespace voskel
