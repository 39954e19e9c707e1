#include "core/json_text.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace voskel {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escaped_unit(const char* text, qsizetype size, qsizetype at)
{
    if (at + 6 > size || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

bool is_high_surrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Builds the document as the library's own parser does, but gives up at the
// first container past MAX_JSON_DEPTH, before anything deeper is allocated.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(const std::atomic<bool>* cancel) : _cancel(cancel) {}

    Json root;
    bool too_deep = false;
    bool lone_surrogate = false;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& k)
    {
        _member = &(*_open.back())[std::move(k)];
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e)
    {
        // The library's wording for an escaped surrogate without its partner.
        lone_surrogate = std::strstr(e.what(), "surrogate") != nullptr;
        return false;
    }

private:
    template <typename V>
    Json* place(V&& v)
    {
        if (_open.empty()) {
            root = Json(std::forward<V>(v));
            return &root;
        }
        Json* top = _open.back();
        if (top->is_array()) {
            auto& items = top->get_ref<Json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *_member = Json(std::forward<V>(v));
        return _member;
    }
    bool go_on() const { return !_cancel || !_cancel->load(std::memory_order_relaxed); }
    template <typename V>
    bool value(V&& v)
    {
        place(std::forward<V>(v));
        return go_on();
    }
    bool open(Json::value_t kind)
    {
        if (!go_on())
            return false;
        if (_open.size() >= std::size_t(MAX_JSON_DEPTH)) {
            too_deep = true;
            return false;
        }
        _open.push_back(place(kind));
        return true;
    }
    bool close()
    {
        _open.pop_back();
        return true;
    }

    const std::atomic<bool>* _cancel;
    std::vector<Json*> _open;
    Json* _member = nullptr;
};

// The text with every escaped lone surrogate rewritten as an escaped U+FFFD
// (the same length, so in place). Only called once the library has refused
// the text for one.
QByteArray without_lone_surrogates(QByteArray text)
{
    char* p = text.data();
    const qsizetype size = text.size();
    bool in_string = false;
    for (qsizetype i = 0; i < size; ++i) {
        if (p[i] == '"') {
            in_string = !in_string;
        } else if (in_string && p[i] == '\\') {
            const int unit = escaped_unit(p, size, i);
            if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(p, size, i + 6))) {
                i += 11;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                std::memcpy(p + i, "\\ufffd", 6);
                i += 5;
            } else {
                ++i;  // the escaped character, whatever it is
            }
        }
    }
    return text;
}

std::optional<Json> parse_limited(const QByteArray& utf8, bool* lone_surrogate, const std::atomic<bool>* cancel)
{
    DepthLimitedBuilder builder(cancel);
    if (Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder))
        return std::move(builder.root);
    *lone_surrogate = builder.lone_surrogate;
    return std::nullopt;
}

}  // namespace

std::optional<Json> parse_json(const QByteArray& utf8, const std::atomic<bool>* cancel)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // The library takes a NUL byte for the end of the input and would accept
    // a document followed by junk; JSON never holds a raw NUL.
    if (utf8.contains('\0'))
        return std::nullopt;
    bool lone_surrogate = false;
    if (auto value = parse_limited(utf8, &lone_surrogate, cancel))
        return value;
    // Other JSON writers escape lone surrogates, which the library refuses.
    if (!lone_surrogate)
        return std::nullopt;
    return parse_limited(without_lone_surrogates(utf8), &lone_surrogate, cancel);
}

std::optional<Json> parse_json(const QString& text)
{
    if (text.startsWith(QChar(0xFEFF)))
        return std::nullopt;
    return parse_json(text.toUtf8());
}

QByteArray dump_json(const Json& value, bool ascii)
{
    // Replace keeps a stray invalid sequence from throwing; texts made from
    // QString are always valid UTF-8 anyway.
    const std::string out = value.dump(2, ' ', ascii, Json::error_handler_t::replace);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void append_json_escaped(QByteArray& out, QByteArrayView utf8)
{
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    const char* run = p;
    static const char hex[] = "0123456789abcdef";
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(run, end - run);
}

void append_json_string(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    append_json_escaped(out, utf8);
    out += '"';
}

bool truthy(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    // The library's empty() is false for every string, "" included.
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !value.empty();
    default: return false;
    }
}

std::optional<QString> nonempty_string(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s.empty())
        return std::nullopt;
    return from_std(s);
}

}  // namespace voskel
