#include "core/text.h"

#include "platform/platform.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace voskel {

bool is_word_char(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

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

namespace {

// Characters that print nothing a reader could tell apart: controls, format
// characters, surrogates, private use, unassigned code points and every
// separator but the plain space.
bool prints_as_itself(char32_t code)
{
    if (code == u' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

void append_hex_escape(QString& out, char32_t code)
{
    const auto [mark, digits] = code < 0x100 ? std::pair {u'x', 2}
        : code < 0x10000                     ? std::pair {u'u', 4}
                                             : std::pair {u'U', 8};
    out += u'\\';
    out += QChar(mark);
    out += QString::number(uint(code), 16).rightJustified(digits, u'0');
}

}  // namespace

QString repr(QStringView value)
{
    const bool has_single = value.contains(u'\'');
    const bool has_double = value.contains(u'"');
    const QChar quote = (has_single && !has_double) ? u'"' : u'\'';
    QString out;
    out.reserve(value.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        switch (ch.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        default: break;
        }
        if (ch == quote) {
            out += u'\\';
            out += ch;
            continue;
        }
        // A pair is one character; a surrogate on its own is escaped as itself.
        const bool pair = ch.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(ch, value[i + 1]) : ch.unicode();
        if (!prints_as_itself(code)) {
            append_hex_escape(out, code);
        } else {
            out += ch;
            if (pair)
                out += value[i + 1];
        }
        if (pair)
            ++i;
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

QString file_name_from(QString name)
{
    for (QChar& ch : name) {
        if (ch == u'/' || ch == QChar(0))
            ch = u'_';
    }
    return name;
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

static TextTally tally_part(QStringView s, char16_t before);

TextDecoder::TextDecoder(qint64 expected_bytes, bool tally) : _tallying(tally)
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
    if (!_saw_cr)
        return std::move(_text);
    _tallying = false;  // the counts were of the text before its line ends changed
    return normalize_line_ends(std::move(_text));
}

std::optional<TextTally> TextDecoder::tally() const
{
    return _tallying ? std::optional(_tally) : std::nullopt;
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
    const qsizetype from = _used;
    _used = end - _text.constData();
    _saw_cr = _saw_cr || bytes.contains('\r');
    // Counted now, while the new text is still in the processor's cache.
    if (_tallying)
        _tally += tally_part(QStringView(_text).sliced(from, _used - from), from > 0 ? _text[from - 1].unicode() : 0);
}

// Bits set in a 16-bit mask: a table, where the processors this is built for
// need not have a population count instruction.
static int bits16(unsigned mask)
{
    static constexpr auto BITS = [] {
        std::array<quint8, 256> bits {};
        for (unsigned i = 0; i < 256; ++i)
            bits[i] = quint8(std::popcount(i));
        return bits;
    }();
    return BITS[mask & 0xff] + BITS[(mask >> 8) & 0xff];
}

// Counts `s`, told the unit before it (0 for none). Sixteen units at a time
// while they are all below U+0080, where white space is a fixed set; the
// others one at a time.
static TextTally tally_part(QStringView s, char16_t before)
{
    TextTally t;
    bool white = is_white_unit(before) || before == 0;
    bool high = QChar::isHighSurrogate(before);
    qint64 pairs = 0;
    qint64 last_pairs = 0;
    qsizetype line_start = 0;
    const char16_t* units = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto one = [&](qsizetype at) {
        const char16_t c = units[at];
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
            line_start = at + 1;
            last_pairs = 0;
        }
    };
#if defined(__SSE2__)
    const __m128i not_ascii = _mm_set1_epi16(qint16(0xff80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i feed = _mm_set1_epi16(u'\n');
    // U+0009..U+000D and U+001C..U+0020.
    auto white_of = [](__m128i v) {
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x08)), _mm_cmplt_epi16(v, _mm_set1_epi16(0x0e)));
        const __m128i separators =
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x1b)), _mm_cmplt_epi16(v, _mm_set1_epi16(0x21)));
        return _mm_or_si128(controls, separators);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        const __m128i high_bits = _mm_and_si128(_mm_or_si128(a, b), not_ascii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high_bits, zero)) != 0xffff) {
            for (qsizetype k = i; k < i + 16; ++k)
                one(k);
            continue;
        }
        const unsigned w = unsigned(_mm_movemask_epi8(_mm_packs_epi16(white_of(a), white_of(b))));
        const unsigned feeds =
            unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, feed), _mm_cmpeq_epi16(b, feed))));
        // A word starts at a unit that is not white after one that is.
        const unsigned starts = ~w & ((w << 1) | unsigned(white)) & 0xffffU;
        t.words += bits16(starts);
        white = (w >> 15) & 1;
        high = false;
        if (feeds) {
            t.line_feeds += bits16(feeds);
            line_start = i + (31 - std::countl_zero(feeds)) + 1;
            last_pairs = 0;
        }
    }
#endif
    for (; i < n; ++i)
        one(i);
    t.code_points = n - pairs;
    t.last_line = n - line_start - last_pairs;
    return t;
}

TextTally& TextTally::operator+=(const TextTally& after)
{
    code_points += after.code_points;
    words += after.words;
    last_line = after.line_feeds > 0 ? after.last_line : last_line + after.last_line;
    line_feeds += after.line_feeds;
    return *this;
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
    TextTally total;
    for (const TextTally& p : parts)
        total += p;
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
