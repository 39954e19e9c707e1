/*
 * Turns the release JSON into a ReleaseInfo and carries that struct to and from the settings.
 * fetch_latest_release collects the response in a size-capped buffer and hands the bytes to
 * parse_release_document, which needs a version but lets each other member be missing or of the
 * wrong type. The settings reader uses the same member helpers, so both sources are checked alike.
 * Failures come back as an empty optional with no cause attached.
 */
#include "update/release.h"

#include "core/text.h"
#include "platform/platform.h"
#include "update/http.h"

#include <cstdint>
#include <limits>

namespace voskel {
namespace {

std::optional<QString> text_member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return from_std(it->get_ref<const std::string&>());
}

Json text_or_null(const std::optional<QString>& value)
{
    return value ? Json(to_std(*value)) : Json(nullptr);
}

// A whole number of bytes, or nothing.
std::optional<qint64> size_member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // The integer test above passes for unsigned values too, so the two kinds are read apart: 2^63
    // taken as a signed number would turn negative instead of being refused as too large.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < 0)
        return std::nullopt;
    return qint64(value);
}

// The write callback's state; `cut` tells a stop at the size limit from any other write error.
struct Body {
    QByteArray data;
    bool cut = false;
};

// libcurl's write callback: a return value other than the bytes offered ends the transfer with
// CURLE_WRITE_ERROR. With 1048000 bytes held there is room for 576, so a chunk of 16384 adds 576
// and sets `cut`. A chunk that fits the room exactly is taken whole and leaves `cut` false.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    const qsizetype room = RELEASE_DOCUMENT_LIMIT - body->data.size();
    if (static_cast<qsizetype>(n) > room) {
        body->data.append(data, room);
        body->cut = true;
        return 0;  // stops the transfer: the rest is never read
    }
    body->data.append(data, static_cast<qsizetype>(n));
    return n;
}

}  // namespace

// Nulls survive the round trip: from_settings finds neither text nor a number there and leaves the
// member absent.
Json ReleaseInfo::to_settings() const
{
    Json out = Json::object();
    out["version"] = to_std(version);
    out["download_url"] = text_or_null(download_url);
    out["page_url"] = text_or_null(page_url);
    out["notes"] = to_std(notes);
    out["download_size"] = download_size ? Json(*download_size) : Json(nullptr);
    return out;
}

// A version that reads as empty is let through here, unlike in parse_release_document;
// is_newer_version finds no numbers in it, so it never counts as an update.
std::optional<ReleaseInfo> ReleaseInfo::from_settings(const Json& value)
{
    if (!value.is_object() || value.empty())
        return std::nullopt;
    ReleaseInfo info;
    info.version = text_member(value, "version").value_or(QString());
    info.download_url = text_member(value, "download_url");
    info.page_url = text_member(value, "page_url");
    info.notes = text_member(value, "notes").value_or(QString());
    info.download_size = size_member(value, "download_size");
    return info;
}

std::optional<ReleaseInfo> parse_release_document(const QByteArray& bytes)
{
    const auto doc = parse_json(bytes);
    if (!doc || !doc->is_object())
        return std::nullopt;
    // The tag when it has any truth to it, else the name; either must be text.
    const auto tag = doc->find("tag_name");
    const Json* chosen = nullptr;
    if (tag != doc->end() && truthy(*tag))
        chosen = &*tag;
    else if (const auto name = doc->find("name"); name != doc->end() && truthy(*name))
        chosen = &*name;
    // A tag that was chosen but is not text ends the parse; `name` is not tried as a second
    // choice.
    if (!chosen || !chosen->is_string())
        return std::nullopt;
    QString version = from_std(chosen->get_ref<const std::string&>());
    // "v2.1" becomes "2.1", while a bare "v" leaves nothing and the document is refused.
    qsizetype v = 0;
    while (v < version.size() && (version[v] == u'v' || version[v] == u'V'))
        ++v;
    version = strip(QStringView(version).mid(v));
    if (version.isEmpty())
        return std::nullopt;

    ReleaseInfo info;
    info.version = version;
    if (const auto assets = doc->find("assets"); assets != doc->end() && assets->is_array()) {
        const QString installer_suffix = platform::installer_asset_suffix().toLower();
        for (const Json& asset : *assets) {
            if (!asset.is_object())
                continue;
            const QString name = text_member(asset, "name").value_or(QString()).toLower();
            if (!name.endsWith(installer_suffix))
                continue;
            // The first matching asset with a text URL wins, and one without is passed over. The
            // size comes from the same asset, so it describes the file behind that URL.
            if (auto url = text_member(asset, "browser_download_url")) {
                info.download_url = std::move(url);
                info.download_size = size_member(asset, "size");
                break;
            }
        }
    }
    info.page_url = text_member(*doc, "html_url");
    const QString notes = strip(text_member(*doc, "body").value_or(QString()));
    // Characters are code points: a pair of surrogates is never cut apart.
    qsizetype end = 0;
    // `taken` counts characters and `end` UTF-16 units: 500 emoji of two units each keep 1000
    // units. A lone surrogate counts as one character.
    for (int taken = 0; end < notes.size() && taken < RELEASE_NOTES_LIMIT; ++taken)
        end += (notes[end].isHighSurrogate() && end + 1 < notes.size() && notes[end + 1].isLowSurrogate()) ? 2 : 1;
    info.notes = notes.left(end);
    return info;
}

std::optional<ReleaseInfo> fetch_latest_release(const QString& url, int timeout_ms,
                                                const std::function<bool()>& cancelled)
{
    if (url.isEmpty())
        return std::nullopt;
    http::Easy c = http::new_request(url);
    if (!c)
        return std::nullopt;
    Body body;
    // libcurl keeps the pointer to this list and does not copy it, so it is freed only after the
    // transfer. `body` is also passed by address and must live as long.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &body);
    http::stop_when(c.get(), &cancelled);
    const CURLcode code = curl_easy_perform(c.get());
    curl_slist_free_all(headers);
    // A transfer stopped by the size limit is not a failure yet: the parser decides whether the
    // bytes kept make a document.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && body.cut))
        return std::nullopt;
    return parse_release_document(body.data);
}

}  // namespace voskel
