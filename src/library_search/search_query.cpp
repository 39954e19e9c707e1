#include "library_search/search_query.h"

#include "core/text.h"
#include "editor/find.h"

#include <cstring>

namespace voskel {

namespace {

char32_t code_point_before(QStringView text, qsizetype at)
{
    const char16_t unit = text[at - 1].unicode();
    if (QChar::isLowSurrogate(unit) && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2].unicode(), unit);
    return unit;
}

char32_t code_point_at(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    return unit;
}

bool contains_bytes(QByteArrayView haystack, QByteArrayView needle)
{
    return memmem(haystack.data(), std::size_t(haystack.size()), needle.data(), std::size_t(needle.size())) != nullptr;
}

unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// `needle` is lower case.
bool contains_ascii_folded(QByteArrayView haystack, QByteArrayView needle)
{
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const qsizetype hn = haystack.size(), nn = needle.size();
    if (nn > hn)
        return false;
    const unsigned char first = n[0];
    const unsigned char first_upper = (first >= 'a' && first <= 'z') ? first - ('a' - 'A') : first;
    for (qsizetype i = 0, last = hn - nn; i <= last; ++i) {
        if (h[i] != first && h[i] != first_upper)
            continue;
        qsizetype k = 1;
        while (k < nn && ascii_lower(h[i + k]) == n[k])
            ++k;
        if (k == nn)
            return true;
    }
    return false;
}

}  // namespace

SearchQuery::SearchQuery(const SearchOptions& options) : _options(options)
{
    if (options.text.isEmpty())
        return;
    if (options.regex) {
        auto flags = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
        if (!options.match_case)
            flags |= QRegularExpression::CaseInsensitiveOption;
        _pattern = QRegularExpression(options.text, flags);
        if (!_pattern.isValid()) {
            _error = _pattern.errorString();
            return;
        }
        _pattern.optimize();
        _valid = true;
        return;
    }
    _valid = true;
    _needle = options.match_case ? options.text : fold_case(options.text);
    bool ascii = true;
    for (QChar c : options.text)
        ascii = ascii && c.unicode() < 0x80;
    if (options.match_case) {
        _bytes = options.text.toUtf8();
    } else if (ascii) {
        _bytes = _needle.toLatin1();
        _ascii_fold = true;
        _dotted_i = _needle.contains(u'i');
        _kelvin = _needle.contains(u'k');
    }
}

bool SearchQuery::_whole_at(QStringView text, qsizetype start, qsizetype length) const
{
    if (!_options.whole_word || length == 0)
        return true;
    const qsizetype end = start + length;
    if (start > 0 && is_word_char(code_point_before(text, start)) && is_word_char(code_point_at(text, start)))
        return false;
    if (end < text.size() && is_word_char(code_point_before(text, end)) && is_word_char(code_point_at(text, end)))
        return false;
    return true;
}

bool SearchQuery::find(QStringView text, const std::function<bool(qsizetype, qsizetype)>& hit) const
{
    if (!_valid)
        return true;
    if (_options.regex) {
        qsizetype from = 0;
        while (from <= text.size()) {
            const QRegularExpressionMatch m = _pattern.match(text, from);
            if (!m.isValid())
                return false;
            if (!m.hasMatch())
                return true;
            const qsizetype start = m.capturedStart(), length = m.capturedLength();
            // An empty match finds nothing to show, and a rejected one is
            // tried again one character on.
            if (length == 0 || !_whole_at(text, start, length)) {
                from = start + 1;
                if (from < text.size() && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
                    ++from;
                continue;
            }
            if (!hit(start, length))
                return true;
            from = start + length;
        }
        return true;
    }
    QString folded;
    QStringView haystack = text;
    if (!_options.match_case) {
        folded = fold_case(text);
        haystack = folded;
    }
    for (qsizetype at = haystack.indexOf(_needle); at >= 0; at = haystack.indexOf(_needle, at + 1)) {
        if (!_whole_at(text, at, _needle.size()))
            continue;
        if (!hit(at, _needle.size()))
            return true;
        at += _needle.size() - 1;
    }
    return true;
}

bool SearchQuery::may_match(QByteArrayView utf8) const
{
    if (!_valid)
        return false;
    if (_bytes.isEmpty())
        return true;
    if (!_ascii_fold)
        return contains_bytes(utf8, _bytes);
    if (contains_ascii_folded(utf8, _bytes))
        return true;
    return (_dotted_i && contains_bytes(utf8, "\xC4\xB0")) || (_kelvin && contains_bytes(utf8, "\xE2\x84\xAA"));
}

}  // namespace voskel
