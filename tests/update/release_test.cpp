/*
 * Checks how a release document becomes a ReleaseInfo and how that value survives its settings
 * form. Literal documents go straight into parse_release_document; the round trip turns values
 * into Json and back. The last test writes files into the root of a local ReleaseServer and
 * fetches them through its routes, so redirects, error statuses, the size limit and the timeout
 * are met by real requests. The release helper builds the expected values throughout.
 */
#include "server.h"
#include "support/qstring_print.h"
#include "update/release.h"

#include <gtest/gtest.h>

using namespace voskel;

namespace {

// Arguments follow the order of ReleaseInfo's fields. An address given as {} is absent, which is
// not the same as an empty text, and the size stays absent unless a case names one.
ReleaseInfo release(QString version, std::optional<QString> download, std::optional<QString> page, QString notes,
                    std::optional<qint64> size = std::nullopt)
{
    return {std::move(version), std::move(download), std::move(page), std::move(notes), size};
}

}  // namespace

TEST(ReleaseDocument, ReadsVersionAssetsPageAndNotes)
{
    const QString notes800 = QString(800, u'n');
    // Two blanks, 499 letters, one character outside the 16-bit range, then zzz. The blanks go
    // first, and the cut falls after 500 code points: 499 letters and the emoji, which make 501
    // UTF-16 units. A cut by QString length would split the surrogate pair, and a cut before
    // trimming would keep only 498 letters.
    const QByteArray emoji_notes = "\"" + QByteArray("  ") + QString(499, u'a').toUtf8() + "\xF0\x9F\x98\x80" + "zzz\"";
    struct Case {
        const char* label;
        QByteArray document;
        // No value means the whole document is refused; with a usable version, odd fields
        // elsewhere only come out absent or empty.
        std::optional<ReleaseInfo> expected;
    };
    // A tag of "" or 0 gives way to name, yet a tag of 5 refuses the document although name is
    // usable. A matching asset whose address is not text is skipped, so the next one of the same
    // name supplies u1. A size of -1, "9" or 9.5 is dropped while the address stays. An escaped
    // lone surrogate turns into U+FFFD, whereas a raw byte FF refuses everything.
    const std::vector<Case> cases = {
        {"not JSON", "<html>", std::nullopt},
        {"a list", R"([{"tag_name": "2.1.0"}])", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"tag_name\": \"2.1.0\"}", std::nullopt},
        {"not UTF-8", "{\"tag_name\": \"2.1.0\", \"body\": \"\xFF\"}", std::nullopt},
        {"nested past the limit",
         R"({"tag_name": "2.1.0", "x": )" + QByteArray(MAX_JSON_DEPTH + 1, '[') + QByteArray(MAX_JSON_DEPTH + 1, ']') +
             "}",
         std::nullopt},
        {"lone surrogate in the notes", R"({"tag_name": "2.1.0", "body": "a\udc00"})",
         release("2.1.0", {}, {}, QString::fromUtf8("a\xEF\xBF\xBD"))},
        {"V prefix", R"({"tag_name": "V2.1.0"})", release("2.1.0", {}, {}, "")},
        {"name when no tag", R"({"name": "2.1.0"})", release("2.1.0", {}, {}, "")},
        {"name when the tag is empty", R"({"tag_name": "", "name": "v2.2"})", release("2.2", {}, {}, "")},
        {"name when the tag is 0", R"({"tag_name": 0, "name": "2.3"})", release("2.3", {}, {}, "")},
        {"a tag that is a number", R"({"tag_name": 5, "name": "2.3"})", std::nullopt},
        {"only v", R"({"tag_name": "vV"})", std::nullopt},
        {"blanks after v", R"({"tag_name": "v 2.4 "})", release("2.4", {}, {}, "")},
        {"nothing named", R"({"body": "x"})", std::nullopt},
        {"first matching asset, case ignored",
         R"({"tag_name": "2.1.0", "html_url": "https://example.org/r", "assets": [
             {"name": "notes.txt", "browser_download_url": "u0"}, 7,
             {"name": "Voskel-2.1.0-Linux-X86_64.RUN", "browser_download_url": 9},
             {"name": "Voskel-2.1.0-Linux-X86_64.RUN", "browser_download_url": "u1"},
             {"name": "x.msi", "browser_download_url": "u2"}]})",
         release("2.1.0", "u1", "https://example.org/r", "")},
        {"installers of other systems are passed over",
         R"({"tag_name": "2.1.0", "assets": [{"name": "Voskel.MSI", "browser_download_url": "m"},
             {"name": "Voskel-2.1.0-setup.exe", "browser_download_url": "w"},
             {"name": "Voskel-2.1.0-linux-aarch64.run", "browser_download_url": "a"}]})",
         release("2.1.0", {}, {}, "")},
        {"the chosen asset's size",
         R"({"tag_name": "2.1.0", "assets": [{"name": "a.txt", "size": 5, "browser_download_url": "t"},
             {"name": "v-linux-x86_64.run", "size": 150000, "browser_download_url": "s"}]})",
         release("2.1.0", "s", {}, "", 150000)},
        {"a size that is no whole number of bytes",
         R"({"tag_name": "2.1.0", "assets": [{"name": "v-linux-x86_64.run", "size": -1, "browser_download_url": "s"}]})",
         release("2.1.0", "s", {}, "")},
        {"a size as text",
         R"({"tag_name": "2.1.0", "assets": [{"name": "v-linux-x86_64.run", "size": "9", "browser_download_url": "s"}]})",
         release("2.1.0", "s", {}, "")},
        {"a fractional size",
         R"({"tag_name": "2.1.0", "assets": [{"name": "v-linux-x86_64.run", "size": 9.5, "browser_download_url": "s"}]})",
         release("2.1.0", "s", {}, "")},
        {"asset without a name", R"({"tag_name": "2.1.0", "assets": [{"browser_download_url": "x"}]})",
         release("2.1.0", {}, {}, "")},
        {"assets not a list", R"({"tag_name": "2.1.0", "assets": {"name": "v-linux-x86_64.run"}, "html_url": 3})",
         release("2.1.0", {}, {}, "")},
        {"800 characters of notes", "{\"tag_name\": \"2.1.0\", \"body\": \"\\n " + notes800.toUtf8() + "\"}",
         release("2.1.0", {}, {}, QString(500, u'n'))},
        {"notes count code points", "{\"tag_name\": \"2.1.0\", \"body\": " + emoji_notes + "}",
         release("2.1.0", {}, {}, QString(499, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80"))},
        {"notes not text", R"({"tag_name": "2.1.0", "body": ["x"]})", release("2.1.0", {}, {}, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto got = parse_release_document(c.document);
        // Stops the test before an empty optional could be read. When both are empty the case is
        // done and no fields are compared.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->version, c.expected->version);
            EXPECT_EQ(got->download_url, c.expected->download_url);
            EXPECT_EQ(got->page_url, c.expected->page_url);
            EXPECT_EQ(got->notes, c.expected->notes);
            EXPECT_EQ(got->download_size, c.expected->download_size);
        }
    }
}

TEST(ReleaseInfo, SettingsFormRoundTrips)
{
    const ReleaseInfo full = release("2.1.0", "https://d/x-linux-x86_64.run", {}, "notes");
    // Fixes the stored form: keys in this order, two blanks of indent, and null instead of a
    // missing key for an absent address or size.
    EXPECT_EQ(
        dump_json(full.to_settings()),
        "{\n  \"version\": \"2.1.0\",\n  \"download_url\": \"https://d/x-linux-x86_64.run\",\n  \"page_url\": null,\n"
        "  \"notes\": \"notes\",\n  \"download_size\": null\n}");
    EXPECT_EQ(ReleaseInfo::from_settings(full.to_settings()), full);
    // Above 2147483647, so a size squeezed through a signed 32-bit integer on the way would not
    // come back equal.
    const ReleaseInfo sized = release("2.1.0", "https://d/x-linux-x86_64.run", {}, "notes", 4000000000);
    EXPECT_EQ(ReleaseInfo::from_settings(sized.to_settings()), sized);
    EXPECT_FALSE(ReleaseInfo::from_settings(Json::array()));
    EXPECT_FALSE(ReleaseInfo::from_settings(Json::object()));
    EXPECT_FALSE(ReleaseInfo::from_settings(Json("2.1.0")));
    // Unlike the empty object above, an object with keys of the wrong type still gives a release:
    // version 2 and the null notes become empty text, address 5 becomes absent.
    const auto odd = ReleaseInfo::from_settings(Json::parse(R"({"version": 2, "download_url": 5, "notes": null})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, release("", {}, {}, ""));
}

TEST(FetchLatestRelease, OverHttpWithRedirectsLimitsAndFailures)
{
    ReleaseServer server;
    server.put("latest.json", R"({"tag_name": "v2.1.0", "assets": [{"name": "Voskel-2.1.0-linux-x86_64.run",
        "browser_download_url": "https://x/Voskel-2.1.0-linux-x86_64.run"}], "html_url": "https://x/r", "body": " hi "})");
    const ReleaseInfo expected = release("2.1.0", "https://x/Voskel-2.1.0-linux-x86_64.run", "https://x/r", "hi");
    EXPECT_EQ(fetch_latest_release(server.url("files/latest.json")), expected);
    // Two redirects in a row must lead to the same document.
    EXPECT_EQ(fetch_latest_release(server.url("redirect/redirect/files/latest.json")), expected);
    EXPECT_EQ(fetch_latest_release(server.url("nolength/latest.json")), expected);
    // The log covers all three fetches above, so one match anywhere in it is enough.
    const QByteArray log = server.requests();
    EXPECT_TRUE(log.contains("User-Agent: Voskel/2.0.11\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("Accept: application/json\n"));

    EXPECT_FALSE(fetch_latest_release(server.url("status/404/latest.json")));
    EXPECT_FALSE(fetch_latest_release(server.url("status/500/latest.json")));
    EXPECT_FALSE(fetch_latest_release(server.url("files/absent.json")));
    EXPECT_FALSE(fetch_latest_release(QString()));
    EXPECT_FALSE(fetch_latest_release("file:///etc/hostname"));
    EXPECT_FALSE(fetch_latest_release("http://127.0.0.1:1/latest.json"));

    // Only the first MiB is read: a longer document is cut and no longer JSON...
    const QByteArray padded_head = R"({"tag_name": "2.1.0", "body": ")";
    server.put("long.json", padded_head + QByteArray(2 * 1024 * 1024, 'x') + "\"}");
    EXPECT_FALSE(fetch_latest_release(server.url("files/long.json")));
    EXPECT_FALSE(fetch_latest_release(server.url("nolength/long.json")));
    // ...while one of exactly a MiB is whole.
    QByteArray exact = padded_head + "\"}";
    // The filler goes between the opening and the closing quote of the body. Head and tail take 31
    // + 2 = 33 bytes, so 1048576 - 33 = 1048543 letters bring the document exactly to the limit.
    exact.insert(padded_head.size(), QByteArray(RELEASE_DOCUMENT_LIMIT - exact.size(), 'y'));
    ASSERT_EQ(exact.size(), RELEASE_DOCUMENT_LIMIT);
    server.put("exact.json", exact);
    EXPECT_TRUE(fetch_latest_release(server.url("files/exact.json")));

    // Blanks before a JSON value are legal, so received whole this would give a release; the empty
    // result below has to come from the 800 ms timeout.
    server.put("stall.json", QByteArray(1000, ' ') + R"({"tag_name": "2.1.0"})");
    // The timeout ends the wait while the server still holds the connection silent.
    EXPECT_FALSE(fetch_latest_release(server.url("stall/stall.json"), 800));
    EXPECT_FALSE(server.stall_over("stall.json"));
}
