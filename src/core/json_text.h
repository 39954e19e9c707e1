#pragma once
// The edge between QString and nlohmann::ordered_json.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <atomic>
#include <optional>

namespace voskel {

using Json = nlohmann::ordered_json;

inline std::string to_std(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

inline QString from_std(const std::string& s)
{
    // QString::fromUtf8 drops a leading byte-order mark, but at the start of
    // a JSON text it is an ordinary character of the value.
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        QStringDecoder keep_bom(QStringDecoder::Utf8,
                                QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        return keep_bom.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Deeper nesting than this is damaged input: the program writes three
// levels, and the library keeps some forty bytes per level in memory, so a
// file of brackets alone could otherwise take gigabytes.
inline constexpr int MAX_JSON_DEPTH = 512;

// Parses a whole document. Gives nothing for damaged JSON, for invalid UTF-8,
// for a raw NUL anywhere, for nesting deeper than MAX_JSON_DEPTH and for a
// text that starts with a byte-order mark (the library would skip it
// silently, but such a file is not valid JSON for us). An escaped lone
// surrogate ("\ud83d" without its partner, which other JSON writers
// produce) reads as U+FFFD instead of failing the whole document. Setting
// `cancel` from another thread stops the parse, which then gives nothing.
std::optional<Json> parse_json(const QByteArray& utf8, const std::atomic<bool>* cancel = nullptr);
std::optional<Json> parse_json(const QString& text);

// Two-space pretty form, "\n" line ends, no final line end. With `ascii`,
// everything beyond ASCII is written as \uXXXX escapes.
QByteArray dump_json(const Json& value, bool ascii = false);

// Truth as a loosely typed reader sees it: false, null, 0, "", [] and {}
// are false.
bool truthy(const Json& value);

// Appends `text` as a JSON string literal (UTF-8, only what JSON demands
// escaped, control characters as lower-case \u00xx), byte for byte what
// dump_json writes for it.
void append_json_string(QByteArray& out, QStringView text);
// The inside of such a literal from UTF-8 (a multi-byte character never
// holds a byte JSON escapes, so UTF-8 cut anywhere can be escaped by parts).
void append_json_escaped(QByteArray& out, QByteArrayView utf8);

// The value of a hexadecimal digit, or -1.
int hex_digit(char c);

// A member that is a non-empty string, else nothing.
std::optional<QString> nonempty_string(const Json& object, const char* key);

}  // namespace voskel
