/*
 * Checks a JSON document byte by byte and hands the decoded text of each tab to the sink while it
 * is still being read. feed() is a state machine whose whole state lives in members, so a chunk
 * may end anywhere, even inside an escape or a number. Each value goes through _value_starts() and
 * ends in _value_done() or _close(); the depth of _stack together with _key tells whether it is
 * the format, the tabs array, or a tab's name or content. String bytes pass through
 * _append_bytes(), which sorts them by _role. The verdict falls only in finish(), after text has
 * already gone out.
 */
#include "library_search/json_tab_reader.h"

#include "core/json_text.h"
#include "core/notebook_format.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace voskel {

namespace {

// Keys and the format are compared with a few short words; a tab's name is
// kept up to this many bytes.
constexpr qsizetype LONGEST_KEY = 16;
constexpr qsizetype LONGEST_NAME = qsizetype(64) << 10;

// Bytes that end a plain run inside a string.
constexpr std::array<bool, 256> STRING_STOPS = [] {
    // Bytes from 0x80 up stay false, so UTF-8 sequences pass through as plain text.
    std::array<bool, 256> stops {};
    for (int c = 0; c < 0x20; ++c)
        stops[std::size_t(c)] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

// The end of the plain bytes from `p`: the first quotation mark, backslash
// or control byte, sixteen bytes looked at a time where the processor can.
const char* plain_run_end(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), below = _mm_set1_epi8(0x1f);
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The minimum with 0x1f equals the byte only if the byte is at most 0x1f. It compares
        // unsigned: 0x0A stays 0x0A and stops the run, while 0xC3 becomes 0x1f and does not. A
        // signed comparison would take 0xC3 for a negative number and stop there.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(x, below), x));
        // Bit i of the mask stands for byte i, so the count of trailing zeros is the offset of the
        // first stop.
        if (const int mask = _mm_movemask_epi8(stops))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than sixteen, or the whole run where there is no SSE2.
    while (p < end && !STRING_STOPS[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// Encodes the code point into `out`; gives the bytes it took.
int encode_utf8(char32_t c, char (&out)[4])
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    // Reached through joined surrogate pairs: U+1F600 gives F0 9F 98 80.
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// As the JSON library reads a number: strtod with the locale's decimal point.
bool finite_number(QByteArray text)
{
    // The text is a copy of the caller's, so it may be changed here. An overflow such as 1e400
    // comes back from strtod as infinity and is refused; an underflow stays finite and passes.
    text.replace('.', *std::localeconv()->decimal_point);
    return std::isfinite(std::strtod(text.constData(), nullptr));
}

constexpr char32_t REPLACEMENT = 0xFFFD;

}  // namespace

JsonTabReader::JsonTabReader(TabTextSink& sink) : _sink(sink)
{}

// The flag lasts for the reader's lifetime: every later feed() and finish() gives false. The
// return value lets a caller fail and leave in one statement.
bool JsonTabReader::_fail()
{
    _failed = true;
    return false;
}

// Stops the feed like a failure, with a second flag that tells the caller the document itself may
// be good.
bool JsonTabReader::_whole_read_instead()
{
    _whole_read = true;
    return _fail();
}

bool JsonTabReader::feed(QByteArrayView bytes)
{
    if (_failed || _stopped)
        return false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // The unfinished token comes first: inside a string, a literal or a number, a byte must
        // not be taken for structure.
        if (_in_string) {
            if (!_string_byte_run(p, end))
                return false;
            continue;
        }
        const char c = *p;
        // The first letter was matched by _value_starts(). The rest may arrive in later chunks, as
        // _literal_at remembers how far it got.
        if (_literal) {
            if (c != _literal[_literal_at])
                return _fail();
            ++p;
            if (_literal[++_literal_at] == 0) {
                _literal = nullptr;
                _value_done();
            }
            continue;
        }
        if (_in_number) {
            if (_number_byte(c)) {
                ++p;
                continue;
            }
            // _number_byte() gives false both for a bad number and for the byte after a complete
            // one; _failed tells them apart.
            if (_failed)
                return false;
            // A number has no closing mark, so it ends at the first byte that cannot belong to it.
            // That byte is not consumed: in "12," the comma ends the value and is then handled
            // below as the separator.
            _in_number = false;
            // The JSON library refuses a number beyond a double's range,
            // and the file then opens as plain text.
            if (!finite_number(_number))
                return _fail();
            _value_done();
        }
        ++p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const bool in_object = !_stack.empty() && _stack.back() == '{';
        // The OrEnd states hold only right after an opening bracket. After a comma a plain Key or
        // Value is expected, which refuses trailing commas such as [1,] and {"a":1,}.
        switch (_expect) {
        case Expect::ValueOrEnd:
            if (c == ']') {
                _close();
                break;
            }
            [[fallthrough]];
        case Expect::Value:
            if (!_value_starts(c))
                return false;
            break;
        case Expect::KeyOrEnd:
            if (c == '}') {
                _close();
                break;
            }
            [[fallthrough]];
        case Expect::Key:
            if (c != '"')
                return _fail();
            _in_string = true;
            _role = StringRole::Key;
            _small.clear();
            break;
        case Expect::Colon:
            if (c != ':')
                return _fail();
            _expect = Expect::Value;
            break;
        case Expect::CommaOrEnd:
            if (c == ',')
                _expect = in_object ? Expect::Key : Expect::Value;
            else if ((c == '}' && in_object) || (c == ']' && !in_object))
                _close();
            else
                return _fail();
            break;
        // The root object has closed, so only white space may follow.
        case Expect::Nothing: return _fail();
        }
        if (_stopped || _failed)
            return false;
    }
    return true;
}

bool JsonTabReader::_value_starts(char c)
{
    // The depth before this value opens anything: 1 for members of the root, 2 for elements of
    // tabs, 3 for members of a tab. A "content" nested deeper inside a tab is therefore not
    // mistaken for the tab's own.
    const qsizetype depth = qsizetype(_stack.size());
    if (depth == 0 && c != '{')
        return _fail();  // only an object can be a notebook document
    const bool in_object = depth > 0 && _stack.back() == '{';
    const bool root_member = depth == 1;
    const bool tab_element = _tabs_depth >= 0 && depth == _tabs_depth && !in_object;
    const bool tab_member = _in_tab && depth == _tabs_depth + 1 && in_object;
    // Cleared for every format member, so that the last one decides and one that is not a string
    // counts as none.
    if (root_member && _key == "format")
        _format_ok = false;
    bool* seen = nullptr;
    if (root_member && _key == "tabs")
        seen = &_root_tabs_key;
    else if (tab_member && _key == "name")
        seen = &_tab_name_key;
    else if (tab_member && _key == "content")
        seen = &_tab_content_key;
    // The first sight of the member sets its flag, the second gives up streaming, because text
    // from the first may already be with the sink.
    if (seen && std::exchange(*seen, true))
        return _whole_read_instead();
    // A tabs member that is no array leaves _tabs_depth at -1, which no element can match.
    if (root_member && _key == "tabs") {
        _tabs_seen = c == '[';
        _tabs_depth = c == '[' ? 2 : -1;
    }
    // Counts elements of every kind, while _tabs_made counts only objects: in [5, {}] the object
    // is tab 0 but gets the default name "Note2".
    if (tab_element)
        ++_element_number;

    switch (c) {
    case '{':
    case '[':
        if (depth >= MAX_JSON_DEPTH)
            return _fail();
        _stack.push_back(c);
        _expect = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
        if (tab_element && c == '{') {
            _in_tab = true;
            _tab_name_key = _tab_content_key = false;
            _tab_name = QStringLiteral("Note%1").arg(_element_number);
            _sink.begin_tab(_tabs_made);
        }
        return true;
    case '"':
        _in_string = true;
        _small.clear();
        // Strings no one asked for are still checked, but their bytes are dropped.
        _role = StringRole::Skip;
        if (root_member && _key == "format")
            _role = StringRole::Format;
        else if (tab_member && _key == "name")
            _role = StringRole::Name;
        else if (tab_member && _key == "content")
            _role = StringRole::Content;
        return true;
    case 't': _literal = "true"; break;
    case 'f': _literal = "false"; break;
    case 'n': _literal = "null"; break;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            _in_number = true;
            _number_state = 0;
            _number.clear();
            // The first byte runs through the same states as the rest, from state 0.
            return _number_byte(c);
        }
        return _fail();
    }
    _literal_at = 1;
    return true;
}

void JsonTabReader::_value_done()
{
    _expect = _stack.empty() ? Expect::Nothing : Expect::CommaOrEnd;
}

void JsonTabReader::_close()
{
    const qsizetype depth = qsizetype(_stack.size());
    _stack.pop_back();
    // With _tabs_depth 2, a tab object closes at depth 3 and the array itself at depth 2. The name
    // is handed over only here, since it may come after the content.
    if (_in_tab && depth == _tabs_depth + 1) {
        _in_tab = false;
        _sink.end_tab(_tab_name);
        ++_tabs_made;
    } else if (depth == _tabs_depth) {
        _tabs_depth = -1;
    }
    _value_done();
}

// States: 0 start, 1 after the minus, 2 after a leading zero, 3 whole digits, 4 after the point, 5
// decimals, 6 after the e, 7 after its sign, 8 exponent digits. "-0.5e3" runs through 1, 2, 4, 5,
// 6, 8. A number may end in 2, 3, 5 or 8 only.
bool JsonTabReader::_number_byte(char c)
{
    const bool digit = c >= '0' && c <= '9';
    auto go = [this, c](int state) {
        _number_state = state;
        _number.append(c);
        return true;
    };
    switch (_number_state) {
    case 0:
        if (c == '-')
            return go(1);
        [[fallthrough]];
    case 1:
        if (c == '0')
            return go(2);
        if (digit)
            return go(3);
        break;
    case 3:
        if (digit)
            return go(3);
        [[fallthrough]];
    // No digit may follow a leading zero: in "01" the number ends after the 0, and feed() then
    // refuses the 1 where it expects a comma or an end.
    case 2:
        if (c == '.')
            return go(4);
        if (c == 'e' || c == 'E')
            return go(6);
        return false;
    case 4:
        if (digit)
            return go(5);
        break;
    case 5:
        if (digit)
            return go(5);
        if (c == 'e' || c == 'E')
            return go(6);
        return false;
    case 6:
        if (c == '+' || c == '-')
            return go(7);
        [[fallthrough]];
    case 7:
        if (digit)
            return go(8);
        break;
    case 8:
        if (digit)
            return go(8);
        return false;
    }
    // The number broke off where a digit was still needed, as in "-x" or "1.,".
    _failed = true;
    return false;
}

void JsonTabReader::_append_bytes(const char* data, qsizetype size)
{
    switch (_role) {
    case StringRole::Skip: return;
    case StringRole::Content:
        // The block goes out as soon as it is full, so a long content is never gathered whole.
        _lines.append(data, size);
        if (_lines.size() >= TEXT_BLOCK)
            _flush_lines(false);
        return;
    case StringRole::Key:
    case StringRole::Format:
        // The filler is itself one byte over the limit, so each further piece of a long key
        // overflows again and cannot build up a word that matches.
        if (_small.size() + size > LONGEST_KEY) {
            _small = QByteArray(LONGEST_KEY + 1, ' ');  // matches no word compared with
            return;
        }
        _small.append(data, size);
        return;
    case StringRole::Name:
        if (_small.size() + size > LONGEST_NAME) {
            _whole_read_instead();
            return;
        }
        _small.append(data, size);
        return;
    }
}

void JsonTabReader::_append_code_point(char32_t c)
{
    char encoded[4];
    _append_bytes(encoded, encode_utf8(c, encoded));
}

void JsonTabReader::_flush_surrogate()
{
    // A high surrogate waits for its partner. Anything else that follows calls this first, so that
    // the replacement lands before the new text.
    if (_high_surrogate) {
        _high_surrogate = 0;
        _append_code_point(REPLACEMENT);
    }
}

bool JsonTabReader::_string_byte_run(const char*& p, const char* end)
{
    while (p < end) {
        // _append_bytes() and _unit_done() return nothing, so a name that grew too long shows only
        // in the flag.
        if (_failed)
            return false;
        if (_hex_left > 0) {
            const int v = hex_digit(*p++);
            if (v < 0)
                return _fail();
            _hex = (_hex << 4) | char32_t(v);
            // Four digits make one UTF-16 unit, which may be only half a character.
            if (--_hex_left == 0)
                _unit_done(_hex);
            continue;
        }
        if (_escape) {
            _escape = false;
            if (!_escape_byte(*p++))
                return _fail();
            continue;
        }
        const char* run = p;
        p = plain_run_end(p, end);
        if (p > run) {
            _flush_surrogate();
            _append_bytes(run, p - run);
            if (_stopped || _failed)
                return false;
        }
        // The chunk ended inside the string; _in_string stays set and the next feed() carries on
        // here.
        if (p == end)
            break;
        const char c = *p++;
        if (c == '\\') {
            _escape = true;
            continue;
        }
        if (c != '"')
            return _fail();  // a raw control character
        // Must come before _string_done(), which takes the collected text away.
        _flush_surrogate();
        _in_string = false;
        _string_done();
        return !_stopped;
    }
    return !_stopped;
}

bool JsonTabReader::_escape_byte(char c)
{
    char plain = 0;
    switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u':
        // A waiting high surrogate is not flushed here, because this escape may be its low half.
        _hex_left = 4;
        _hex = 0;
        return true;
    default: return false;
    }
    _flush_surrogate();
    _append_bytes(&plain, 1);
    return true;
}

void JsonTabReader::_unit_done(char32_t unit)
{
    // A lone surrogate, which some writers produce, reads as U+FFFD as the
    // program's own reader has it.
    if (QChar::isLowSurrogate(unit) && _high_surrogate) {
        const char32_t c = QChar::surrogateToUcs4(char16_t(_high_surrogate), char16_t(unit));
        _high_surrogate = 0;
        _append_code_point(c);
        return;
    }
    // Of two high surrogates in a row, the first becomes U+FFFD and the second waits.
    _flush_surrogate();
    if (QChar::isHighSurrogate(unit))
        _high_surrogate = unit;
    else
        _append_code_point(QChar::isLowSurrogate(unit) ? REPLACEMENT : unit);
}

void JsonTabReader::_string_done()
{
    switch (_role) {
    case StringRole::Skip: break;
    case StringRole::Key:
        // A key is no value yet, so _value_done() is skipped and a colon must follow.
        _key = _small;
        _expect = Expect::Colon;
        return;
    case StringRole::Format: _format_ok = is_format_id(from_std(_small.toStdString())); break;
    case StringRole::Name:
        // An empty name keeps the default given when the tab opened.
        if (!_small.isEmpty())
            _tab_name = from_std(_small.toStdString());  // a leading byte-order mark kept, as opening keeps it
        break;
    case StringRole::Content: _flush_lines(true); break;
    }
    _value_done();
}

void JsonTabReader::_flush_lines(bool all)
{
    if (!hand_on_lines(_sink, _lines, all))
        _stopped = true;
}

bool JsonTabReader::finish()
{
    // _expect reaches Nothing only when the root object closes, so an empty or cut-off document
    // fails here.
    if (_failed || _stopped || _in_string || _literal || _expect != Expect::Nothing)
        return false;
    return _format_ok && _tabs_seen && _tabs_made > 0;
}

}  // namespace voskel
