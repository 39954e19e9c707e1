#include "core/json_text.h"

namespace voskel {

std::optional<Json> parse_json(const QByteArray& utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // The library takes a NUL byte for the end of the input and would accept
    // a document followed by junk; JSON never holds a raw NUL.
    if (utf8.contains('\0'))
        return std::nullopt;
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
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

void append_json_string(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    const char* p = utf8.constData();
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
