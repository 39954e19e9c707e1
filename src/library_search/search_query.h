#pragma once
// What the library search looks for, compiled once and shared read-only by
// every worker: a literal text or a regular expression, with or without
// case, whole words only or anywhere. Offsets are UTF-16 units, as the
// editor counts them; a word is what the editor takes for one (a run of
// is_word_char characters).

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>

namespace voskel {

struct SearchOptions {
    QString text;
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;
};

// The text every match of a regular expression starts with, as far as a
// plain look at the pattern tells; empty when it tells nothing.
QString required_text(const QString& pattern);

class SearchQuery {
public:
    explicit SearchQuery(const SearchOptions& options);

    const SearchOptions& options() const { return _options; }
    // False for an empty text or a pattern that does not compile; error()
    // then says why (empty for an empty text).
    bool valid() const { return _valid; }
    const QString& error() const { return _error; }

    // Calls `hit` with each match in `text`, left to right, none
    // overlapping; `hit` returning false stops. `text` holds whole lines,
    // so a word's edges are decided within it. A regular expression that
    // gives up (too much backtracking) ends the search and makes this give
    // false; otherwise true.
    bool find(QStringView text, const std::function<bool(qsizetype start, qsizetype length)>& hit) const;

    // False only when no match can lie in `utf8` (the same text as UTF-8):
    // a cheap test that spares decoding most of a library. A regular
    // expression is tested for the plain text it starts with, if any.
    bool may_match(QByteArrayView utf8) const;

    // The same for a notebook file's raw bytes, however it reads (a
    // document, whose strings may spell characters as escapes, Markdown or
    // plain text): false only when no reading of it can hold a match.
    bool may_match_file(QByteArrayView raw) const;
    // How many bytes of the raw text a match can span at most, for a test
    // over a file in chunks.
    qsizetype raw_span() const { return std::max<qsizetype>(_bytes.size(), 2); }

private:
    void _set_byte_test(const QString& required);
    bool _whole_at(QStringView text, qsizetype start, qsizetype length) const;

    SearchOptions _options;
    bool _valid = false;
    QString _error;
    QString _needle;  // folded unless matching case
    QRegularExpression _pattern;
    // The literal as UTF-8 (lower-cased when it is ASCII and case does not
    // matter); empty when no byte test applies.
    QByteArray _bytes;
    bool _ascii_fold = false;
    bool _raw_test = false;
    // An ASCII literal without case still matches U+0130 (as "i") and the
    // Kelvin sign (as "k"), which the byte test cannot fold.
    bool _dotted_i = false;
    bool _kelvin = false;
    bool _long_s = false;
};

}  // namespace voskel
