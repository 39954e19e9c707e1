#pragma once
// Text helpers whose exact definitions the file formats and messages depend on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace voskel {

// White space as the formats define it: the characters Python's str.isspace()
// accepts (tabs, line ends, FS/GS/RS/US, NEL, NBSP and the Unicode spaces).
bool is_white(char32_t c);
// is_white for one UTF-16 unit, the common letters decided inline: counting
// the words of a big text asks it for every unit.
inline bool is_white_unit(char16_t c)
{
    // U+0009..U+000D, U+001C..U+001F and U+0020, one bit each.
    constexpr quint64 LOW_WHITE = 0x1f0003e00ULL;
    if (c <= 0x20)
        return (LOW_WHITE >> c) & 1;
    return c >= 0x85 && is_white(c);
}

// A character of a word, for the editor's word moves, double click and word
// deletion alike: letters, digits, the underscore, and the marks that
// combine with them (a decomposed "é" is one letter and its accent).
bool is_word_char(char32_t c);

QString strip(QStringView s);
QString lstrip(QStringView s);
QString rstrip(QStringView s);

// Cuts text at every line boundary: LF, CR LF, CR, VT, FF, FS, GS, RS, NEL,
// U+2028 and U+2029. The breaks belong to no line; a final break adds no
// empty line after it.
QStringList split_lines(QStringView text);

// A value written as a quoted literal for messages (%r in the message texts):
// backslash, tab and line ends as escapes, every other character that prints
// nothing visible (controls, format characters, separators but the space) as
// a hexadecimal escape.
QString repr(QStringView value);

// Final path component.
QString file_name(const QString& path);
// File name without its last extension; leading dots do not start one.
QString file_stem(const QString& path);
// Last extension with its dot, in lower case, or empty.
QString lower_ext(const QString& path);
// A name given by the user (a tab's, say) made fit to be one file name: the
// characters no file name can hold, the slash and NUL, become underscores.
QString file_name_from(QString name);

// A user's text file: UTF-8 with undecodable bytes as U+FFFD (a byte-order
// mark is kept as U+FEFF), CR LF and lone CR turned into LF.
QString decode_user_text(const QByteArray& bytes);
// What the status bar says of a text, found in one pass: code points and
// words (as code_point_count and word_count), line feeds, and the code
// points after the last line feed (the end's column).
struct TextTally {
    qint64 code_points = 0;
    qint64 words = 0;
    qint64 line_feeds = 0;
    qint64 last_line = 0;
    bool operator==(const TextTally&) const = default;
    // Adds the tally of the text right after this one's: a part counted a
    // word starting at its first unit by the unit before it, so words add
    // up; so does the rest, but the column of the end.
    TextTally& operator+=(const TextTally& after);
};
// With `threads` above one, the text is cut in that many parts counted at
// once (a part is a few megabytes at least).
TextTally tally_text(QStringView text, int threads = 1);

// A user's text decoded as it comes, a piece at a time, to exactly what
// decode_user_text gives for the whole: a sequence cut at a piece's end is
// carried over to the next. Fills a string sized for `expected_bytes` on
// large pages, so a big file is decoded without ever being held whole.
class TextDecoder {
public:
    // With `tally`, the text is also counted as it is decoded.
    explicit TextDecoder(qint64 expected_bytes = 0, bool tally = false);
    void feed(QByteArrayView bytes);
    // The text, line ends normalised.
    QString finish();
    // After finish(): the counts of the text it gave, when they were taken
    // (a text whose line ends changed is not counted).
    std::optional<TextTally> tally() const;

private:
    void _decode(QByteArrayView bytes);

    QString _text;
    qsizetype _used = 0;
    QByteArray _carry;
    bool _saw_cr = false;
    bool _tallying = false;
    TextTally _tally;
};
QString normalize_line_ends(QString text);

// Unicode code points in a UTF-16 text (a lone surrogate counts as one).
qsizetype code_point_count(QStringView s);
// Maximal runs of characters that are not white space.
qsizetype word_count(QStringView s);

}  // namespace voskel
