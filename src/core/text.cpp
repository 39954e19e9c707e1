#include "core/text.h"

#include "platform/platform.h"

#include <QStringDecoder>

#include <algorithm>
#include <thread>
#include <vector>

namespace voskel {

bool is_white(char32_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200a;
    }
}

// White space never lies outside the Basic Multilingual Plane, so trimming can
// work on UTF-16 units.
QString strip(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && is_white(s[b].unicode()))
        ++b;
    while (e > b && is_white(s[e - 1].unicode()))
        --e;
    return s.mid(b, e - b).toString();
}

QString lstrip(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && is_white(s[b].unicode()))
        ++b;
    return s.mid(b).toString();
}

QString rstrip(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && is_white(s[e - 1].unicode()))
        --e;
    return s.left(e).toString();
}

static bool is_line_break(char16_t c)
{
    switch (c) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x1c:
    case 0x1d:
    case 0x1e:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

QStringList split_lines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!is_line_break(c))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == 0x0d && i + 1 < n && text[i + 1].unicode() == 0x0a)
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

QString repr(QStringView value)
{
    const bool has_single = value.contains(u'\'');
    const bool has_double = value.contains(u'"');
    const QChar quote = (has_single && !has_double) ? u'"' : u'\'';
    QString out;
    out.reserve(value.size() + 2);
    out += quote;
    for (QChar ch : value) {
        switch (ch.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default:
            if (ch == quote)
                out += u'\\';
            out += ch;
        }
    }
    out += quote;
    return out;
}

QString file_name(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Position of the dot that starts the last extension, or -1. Dots at the
// start of the name do not count.
static qsizetype ext_dot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return -1;
    for (qsizetype i = 0; i < dot; ++i)
        if (name[i] != u'.')
            return dot;
    return -1;
}

QString file_stem(const QString& path)
{
    const QString name = file_name(path);
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? name : name.left(dot);
}

QString lower_ext(const QString& path)
{
    const QString name = file_name(path);
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString normalize_line_ends(QString text)
{
    if (!text.contains(u'\r'))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString decode_user_text(const QByteArray& bytes)
{
    TextDecoder decoder(bytes.size());
    decoder.feed(bytes);
    return decoder.finish();
}

// Units at the end of `bytes` that may start a UTF-8 sequence the next bytes
// finish: decoded with them, they give what decoding the whole would.
static qsizetype unfinished_tail(QByteArrayView bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 3; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xc0) == 0x80)
            continue;  // a continuation byte: look further back
        if (b < 0xc0)
            return 0;
        const qsizetype needed = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        return bytes.size() - i < needed ? bytes.size() - i : 0;
    }
    return 0;
}

TextDecoder::TextDecoder(qint64 expected_bytes)
{
    _text = QString(qsizetype(std::max<qint64>(expected_bytes, 0)) + 4, Qt::Uninitialized);
    platform::prefer_large_pages(_text.data(), _text.size() * qsizetype(sizeof(QChar)));
}

void TextDecoder::feed(QByteArrayView bytes)
{
    if (!_carry.isEmpty()) {
        // The carried lead byte and the continuation bytes that follow it.
        qsizetype n = 0;
        while (n < bytes.size() && n < 3 && (static_cast<unsigned char>(bytes[n]) & 0xc0) == 0x80)
            ++n;
        _carry.append(bytes.first(n));
        bytes = bytes.sliced(n);
        if (bytes.isEmpty() && unfinished_tail(_carry) == _carry.size() && _carry.size() < 4)
            return;
        const QByteArray whole = std::exchange(_carry, {});
        _decode(whole);
    }
    const qsizetype keep = unfinished_tail(bytes);
    _decode(bytes.first(bytes.size() - keep));
    _carry = bytes.last(keep).toByteArray();
}

QString TextDecoder::finish()
{
    _decode(std::exchange(_carry, {}));
    _text.truncate(_used);
    return normalize_line_ends(std::move(_text));
}

void TextDecoder::_decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Stateless: a stateful decoder would hold back a multi-byte sequence cut
    // off at the end of the file, waiting for bytes that never come, and the
    // tail would vanish instead of showing as U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const qsizetype room = decoder.requiredSpace(bytes.size());
    if (_used + room > _text.size())
        _text.resize(std::max(_used + room, _text.size() * 2));
    const QChar* end = decoder.appendToBuffer(_text.data() + _used, bytes);
    _used = end - _text.constData();
}

static TextTally tally_part(QStringView s, char16_t before)
{
    TextTally t;
    bool white = is_white_unit(before) || before == 0;
    bool high = QChar::isHighSurrogate(before);
    qint64 pairs = 0;
    qint64 last_pairs = 0;
    qsizetype line_start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (high && QChar::isLowSurrogate(c)) {
            ++pairs;
            ++last_pairs;
        }
        high = QChar::isHighSurrogate(c);
        const bool w = is_white_unit(c);
        t.words += !w && white;
        white = w;
        if (c == u'\n') {
            ++t.line_feeds;
            line_start = i + 1;
            last_pairs = 0;
        }
    }
    t.code_points = s.size() - pairs;
    t.last_line = s.size() - line_start - last_pairs;
    return t;
}

TextTally tally_text(QStringView text, int threads)
{
    constexpr qsizetype PART_AT_LEAST = qsizetype(4) << 20;
    threads = int(std::clamp<qsizetype>(text.size() / PART_AT_LEAST, 1, std::max(threads, 1)));
    std::vector<qsizetype> cuts {0};
    for (int i = 1; i < threads; ++i) {
        qsizetype cut = text.size() * i / threads;
        if (text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate())
            ++cut;  // a pair stays in one part
        cuts.push_back(cut);
    }
    cuts.push_back(text.size());
    std::vector<TextTally> parts(static_cast<size_t>(threads));
    auto count = [&](int i) {
        const qsizetype from = cuts[size_t(i)];
        parts[size_t(i)] =
            tally_part(text.sliced(from, cuts[size_t(i) + 1] - from), from > 0 ? text[from - 1].unicode() : 0);
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(count, i);
    count(0);
    for (std::thread& t : helpers)
        t.join();
    // Each part counted a word starting at its first unit by the unit
    // before it, so the words add up; so do the rest, but the end's column.
    TextTally total;
    for (const TextTally& p : parts) {
        total.code_points += p.code_points;
        total.words += p.words;
        total.last_line = p.line_feeds > 0 ? p.last_line : total.last_line + p.last_line;
        total.line_feeds += p.line_feeds;
    }
    return total;
}

qsizetype code_point_count(QStringView s)
{
    qsizetype n = s.size();
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    return n;
}

qsizetype word_count(QStringView s)
{
    qsizetype words = 0;
    bool in_word = false;
    for (QChar ch : s) {
        // Surrogate halves are never white space, so a pair stays inside a word.
        const bool white = is_white_unit(ch.unicode());
        if (!white && !in_word)
            ++words;
        in_word = !white;
    }
    return words;
}

}  // namespace voskel
