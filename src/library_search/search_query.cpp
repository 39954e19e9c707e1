#include "library_search/search_query.h"

#include "core/text.h"
#include "editor/find.h"
#include "editor/words.h"
#include "library_search/byte_search.h"

#include <cstring>

namespace voskel {

QString required_text(const QString& pattern)
{
    // The longest run of plain characters outside every group and class
    // of a pattern without alternatives at its top: each match holds it.
    // A quantifier that may leave a character out (or repeat it) ends the
    // run before that character (or after it). Inline options and quoting
    // would change what the characters mean, so they tell nothing.
    if (pattern.contains(QStringLiteral("(?")) || pattern.contains(QStringLiteral("\\Q")))
        return QString();
    static const QString PLAIN = QStringLiteral(" _-:,;'!@#%&=<>~`\"");
    QString best, run;
    auto close_run = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    int depth = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            // An escaped punctuation mark stands for itself; anything else
            // (\w, \d, \b, \1...) is no plain character.
            const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
            ++i;
            if (depth == 0 && !next.isNull() && !next.isLetterOrNumber() && next.unicode() < 0x80 &&
                next.unicode() >= 0x20) {
                run += next;
            } else {
                close_run();
                continue;
            }
        } else if (c == u'[' && i + 2 < pattern.size() && pattern[i + 2] == u']' && pattern[i + 1] != u'^' &&
                   pattern[i + 1] != u'\\' && depth == 0 && !pattern[i + 1].isSurrogate() &&
                   (pattern[i + 1].isLetterOrNumber() || PLAIN.contains(pattern[i + 1]))) {
            // A class of one character is that character.
            run += pattern[i + 1];
            i += 2;
        } else if (c == u'[') {
            close_run();
            // To the class's end: a first ']' (or after '^') is a member.
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == u'^')
                ++j;
            if (j < pattern.size() && pattern[j] == u']')
                ++j;
            while (j < pattern.size() && pattern[j] != u']')
                j += pattern[j] == u'\\' ? 2 : 1;
            i = j;
            continue;
        } else if (c == u'(') {
            close_run();
            ++depth;
            continue;
        } else if (c == u'{') {
            // A count (or a brace taken as itself: nothing is lost).
            close_run();
            while (i + 1 < pattern.size() && pattern[i] != u'}')
                ++i;
            continue;
        } else if (c == u')') {
            close_run();
            depth = std::max(0, depth - 1);
            continue;
        } else if (c == u'|') {
            if (depth == 0)
                return QString();
            continue;
        } else if (depth == 0 && !c.isSurrogate() && (c.isLetterOrNumber() || PLAIN.contains(c))) {
            run += c;
        } else {
            close_run();
            continue;
        }
        // What follows the character just taken.
        const QChar after = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        if (after == u'?' || after == u'*' || after == u'{') {
            run.chop(1);
            close_run();
        } else if (after == u'+') {
            close_run();
        }
    }
    close_run();
    return best;
}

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
        _set_byte_test(required_text(options.text));
        return;
    }
    _valid = true;
    _needle = options.match_case ? options.text : fold_case(options.text);
    _set_byte_test(options.text);
}

void SearchQuery::_set_byte_test(const QString& required)
{
    if (required.isEmpty())
        return;
    bool ascii = true;
    for (QChar c : required)
        ascii = ascii && c.unicode() < 0x80;
    // A character that an escape could stand for in a notebook document
    // (or U+FFFD, which stands for bytes that are no UTF-8) keeps the raw
    // file test off.
    _raw_test = true;
    for (QChar c : required)
        _raw_test = _raw_test && c.unicode() >= 0x20 && c != u'"' && c != u'\\' && c != u'/' && c.unicode() != 0xFFFD;
    if (_options.match_case) {
        _bytes = required.toUtf8();
    } else if (ascii) {
        _bytes = required.toLower().toLatin1();
        _ascii_fold = true;
        // Letters beyond ASCII that fold to these: U+0130 to "i" (ours),
        // the Kelvin sign to "k" and the long s to "s" (the pattern's).
        _dotted_i = _bytes.contains('i');
        _kelvin = _bytes.contains('k');
        _long_s = _options.regex && _bytes.contains('s');
    }
}

bool SearchQuery::_whole_at(QStringView text, qsizetype start, qsizetype length) const
{
    return !_options.whole_word || length == 0 || is_whole_word(text, start, start + length);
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
    if (contains_bytes(utf8, _bytes, _ascii_fold))
        return true;
    if (!_ascii_fold)
        return false;
    return (_dotted_i && contains_bytes(utf8, "\xC4\xB0")) || (_kelvin && contains_bytes(utf8, "\xE2\x84\xAA")) ||
        (_long_s && contains_bytes(utf8, "\xC5\xBF"));
}

bool SearchQuery::may_match_file(QByteArrayView raw) const
{
    if (!_valid)
        return false;
    if (_bytes.isEmpty() || !_raw_test)
        return true;
    return may_match(raw) || contains_bytes(raw, "\\u");
}

}  // namespace voskel
