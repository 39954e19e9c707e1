// File names as bytes: every name the system can give comes back to the
// same bytes, valid UTF-8 reads as Qt reads it, and names that differ only
// in bytes that are no text stay different, in memory and on screen.

#include "platform/posix_file.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace {

using voskel::platform::decode_path;
using voskel::platform::encode_path;
using voskel::platform::has_raw_bytes;
using voskel::platform::shown_path;

// Valid UTF-8 as text, a leading byte-order mark kept (fromUtf8 drops it).
QString utf8(const char* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text));
}

TEST(NativePath, EveryNameComesBackToItsBytes)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* shown;
    } cases[] = {
        {"plain", "/home/u/notes.vsk", "/home/u/notes.vsk"},
        {"valid non-ASCII", "/h/caf\xc3\xa9 \xf0\x9f\x93\x93.vsk", "/h/caf\xc3\xa9 \xf0\x9f\x93\x93.vsk"},
        {"valid U+FFFD", "bad\xef\xbf\xbd.vsk", "bad\xef\xbf\xbd.vsk"},
        {"lone byte", "bad\xff.vsk", "bad\\xFF.vsk"},
        {"Latin-1", "caf\xe9", "caf\\xE9"},
        {"cut sequence at the end", "a\xe2\x82", "a\\xE2\\x82"},
        {"overlong slash", "a\xc0\xaf", "a\\xC0\\xAF"},
        {"encoded surrogate", "a\xed\xa0\x80", "a\\xED\\xA0\\x80"},
        {"past U+10FFFF", "a\xf4\x90\x80\x80", "a\\xF4\\x90\\x80\\x80"},
        {"stray continuation", "\x80x", "\\x80x"},
        {"byte-order mark first", "\xef\xbb\xbfname", "\xef\xbb\xbfname"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = decode_path(c.bytes);
        EXPECT_EQ(encode_path(path), c.bytes);
        EXPECT_EQ(shown_path(path), utf8(c.shown));
        EXPECT_EQ(has_raw_bytes(path), QByteArrayView(c.bytes) != QByteArrayView(c.shown));
    }
}

TEST(NativePath, NamesThatQtReadsAsOneStayApart)
{
    const QString ff = decode_path("bad\xff.vsk"), fe = decode_path("bad\xfe.vsk");
    const QString valid = decode_path("bad\xef\xbf\xbd.vsk");
    EXPECT_EQ(valid, QStringLiteral("bad\uFFFD.vsk"));
    EXPECT_EQ(decode_path("caf\xc3\xa9 \xf0\x9f\x93\x93"), QStringLiteral("caf\u00e9 \U0001F4D3"));
    EXPECT_NE(ff, fe);
    EXPECT_NE(ff, valid);
    // A text typed by the user encodes as UTF-8, whatever it holds.
    EXPECT_EQ(encode_path(QStringLiteral("bad\uFFFD.vsk")), QByteArray("bad\xef\xbf\xbd.vsk"));
}

}  // namespace
