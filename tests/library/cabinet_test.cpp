/*
 * Checks how a folder's metadata is read, written and turned into a list of notebooks, and how a
 * file goes to the trash. The loading tests put raw bytes at voskel-folder.json, the current file,
 * and cabinet.json, the legacy one, and see from the colour and the entries which of the two was
 * used. The saving tests compare the bytes on disk, also after a save that fails. Each test works
 * in its own temporary folder; the trash test also changes XDG_DATA_HOME for the whole process and
 * puts it back at its end.
 */
#include "library/cabinet.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/files.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace voskel;

namespace {

using voskel::testing::put;
using voskel::testing::get;

// Blue and two entries differ from the result of finding nothing, which is teal and no files, so a
// test can tell from the result whether this text was read.
const QByteArray LEGACY_BLUE = R"({"format": "VoskelCabinet", "version": 1, "name": "Old", "color": "blue",
  "files": [{"file": "a.vsk", "color": "pink"}, {"file": "b.vsk", "color": "green"}]})";

// One run of load_cabinet: what lies in the folder and what must come out. A null array writes no
// file at all, which is not the same as a file of length zero.
struct LoadCase {
    const char* label;
    const char* folder_name;
    QByteArray current;  // null: no current file
    QByteArray legacy;   // null: no legacy file
    const char* color;
    std::vector<CabinetEntry> files;
};

}  // namespace

// A current file that parses settles the matter even if it is a list or of another format: the
// result is teal with no files, and the legacy file is not used. Bytes that cannot be parsed
// (broken JSON, a byte-order mark, invalid UTF-8) let the search go on to cabinet.json.
TEST(LoadCabinet, FallsBackFieldByFieldAndFileByFile)
{
    const std::vector<CabinetEntry> legacy_files {{"a.vsk", "pink"}, {"b.vsk", "green"}};
    // A bad colour costs only the colour: x.vsk with the number 3 and y.vsk with none both stay
    // listed, as teal. A bad item costs only that item: of the five in "odd items dropped", k.vsk
    // alone is an object whose "file" is text.
    const std::vector<LoadCase> cases = {
        {"no file at all", "Projects", {}, {}, "teal", {}},
        {"legacy only", "Projects", {}, LEGACY_BLUE, "blue", legacy_files},
        {"current is a list: ends the search", "Projects", "[]", LEGACY_BLUE, "teal", {}},
        {"current of another format: ends the search",
         "Projects",
         R"({"format": "Other", "color": "blue"})",
         LEGACY_BLUE,
         "teal",
         {}},
        {"current not JSON", "Projects", "{nope", LEGACY_BLUE, "blue", legacy_files},
        {"current with a byte-order mark", "Projects",
         "\xEF\xBB\xBF{\"format\": \"VoskelCabinet\", \"color\": \"green\"}", LEGACY_BLUE, "blue", legacy_files},
        {"current not UTF-8", "Projects", "{\"format\": \"VoskelCabinet\", \"color\": \"gr\xFF\"}", LEGACY_BLUE, "blue",
         legacy_files},
        {"stored name never wins", "Projects", R"({"format": "VoskelCabinet", "name": "Work stuff"})", {}, "teal", {}},
        {"bad colours become teal",
         "Projects",
         R"({"format": "VoskelCabinet", "color": "magenta", "files": [{"file": "x.vsk", "color": 3},
             {"file": "y.vsk"}, {"file": "z.vsk", "color": "amber"}]})",
         {},
         "teal",
         {{"x.vsk", "teal"}, {"y.vsk", "teal"}, {"z.vsk", "amber"}}},
        {"odd items dropped",
         "Projects",
         R"({"format": "VoskelCabinet", "color": "grey", "files": [7, "a.vsk", {"color": "blue"}, {"file": 5},
             {"file": "k.vsk", "color": "coral"}]})",
         {},
         "grey",
         {{"k.vsk", "coral"}}},
        {"files not a list",
         "Projects",
         R"({"format": "VoskelCabinet", "color": "pink", "files": {"file": "a.vsk"}})",
         {},
         "pink",
         {}},
        {"format not text", "Projects", R"({"format": 1, "color": "pink"})", {}, "teal", {}},
        {"duplicates and gone files kept",
         "Projects",
         R"({"format": "VoskelCabinet", "files": [{"file": "gone.vsk", "color": "blue"}, {"file": "gone.vsk", "color": "pink"}]})",
         {},
         "teal",
         {{"gone.vsk", "blue"}, {"gone.vsk", "pink"}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir tmp;
        // The name is expected to be the last part of the path, so the case needs a folder of
        // known name below the random temporary one.
        const QString folder = tmp.path() + u'/' + QString::fromUtf8(c.folder_name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!c.current.isNull())
            put(folder + "/voskel-folder.json", c.current);
        if (!c.legacy.isNull())
            put(folder + "/cabinet.json", c.legacy);
        const CabinetMeta meta = load_cabinet(folder);
        // Neither "Old" from the legacy text nor the stored "Work stuff" may show up here.
        EXPECT_EQ(meta.name, QString::fromUtf8(c.folder_name));
        EXPECT_EQ(meta.color, QString::fromUtf8(c.color));
        EXPECT_EQ(meta.files, c.files);
    }
}

TEST(LoadCabinet, DeepOrOversizedFilesCountAsUnreadable)
{
    // A hostile folder's metadata must not take gigabytes to parse: too deep
    // or too long, the current file is skipped like damaged JSON.
    const QByteArray ours = R"({"format": "VoskelCabinet", "color": "green", "x": )";
    // With the enclosing object the nesting reaches MAX_JSON_DEPTH + 1 levels. The brackets are
    // balanced, so depth is the only reason to refuse it.
    const QByteArray too_deep = ours + QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']') + "}";
    QByteArray too_long = ours + "0}";
    // Spaces after the closing brace are valid JSON, so this text of MAX_CABINET_FILE_SIZE + 1
    // bytes is wrong in its length alone.
    too_long += QByteArray(MAX_CABINET_FILE_SIZE + 1 - too_long.size(), ' ');
    for (const QByteArray& current : {too_deep, too_long}) {
        QTemporaryDir tmp;
        put(tmp.path() + "/voskel-folder.json", current);
        put(tmp.path() + "/cabinet.json", LEGACY_BLUE);
        const CabinetMeta meta = load_cabinet(tmp.path());
        // Green would mean that the current file had been read after all.
        EXPECT_EQ(meta.color, "blue");
        EXPECT_EQ(meta.files.size(), 2u);
    }
    QTemporaryDir tmp;
    // The limit itself is still allowed. No legacy file lies here, so green can come only from the
    // padded text.
    QByteArray just_fits = ours + "0}";
    just_fits += QByteArray(MAX_CABINET_FILE_SIZE - just_fits.size(), ' ');
    put(tmp.path() + "/voskel-folder.json", just_fits);
    EXPECT_EQ(load_cabinet(tmp.path()).color, "green");
}

TEST(LoadCabinet, NameComesFromThePath)
{
    // Any run of slashes at the end is dropped before the last part is taken, but the root keeps
    // its slash instead of ending up with an empty name.
    EXPECT_EQ(cabinet_name("/home/u/Projects/"), "Projects");
    EXPECT_EQ(cabinet_name("/home/u/Projects//"), "Projects");
    EXPECT_EQ(cabinet_name("/home/u/Pläne"), QString::fromUtf8("Pläne"));
    EXPECT_EQ(cabinet_name("/"), "/");
    QTemporaryDir tmp;
    EXPECT_EQ(load_cabinet(tmp.path() + "/").name, QDir(tmp.path()).dirName());
}

TEST(SaveCabinet, WritesTheExactLayoutAndReadsBack)
{
    QTemporaryDir tmp;
    CabinetMeta meta;
    meta.name = QString::fromUtf8("Pläne");
    meta.color = "coral";
    // None of these files exists in the folder: saving writes the entries as given, with the
    // double c.vsk and in this order.
    meta.files = {{"c.vsk", "blue"}, {QString::fromUtf8("Über.vsk"), "teal"}, {"c.vsk", "pink"}, {"gone.qlm", "grey"}};
    ASSERT_TRUE(save_cabinet(tmp.path(), meta));
    // Compared byte for byte: the order of the keys, two spaces a level, umlauts not escaped, and
    // no newline at the end.
    const QByteArray expected = "{\n"
                                "  \"format\": \"VoskelCabinet\",\n"
                                "  \"version\": 1,\n"
                                "  \"name\": \"Pläne\",\n"
                                "  \"color\": \"coral\",\n"
                                "  \"files\": [\n"
                                "    {\n"
                                "      \"file\": \"c.vsk\",\n"
                                "      \"color\": \"blue\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"file\": \"Über.vsk\",\n"
                                "      \"color\": \"teal\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"file\": \"c.vsk\",\n"
                                "      \"color\": \"pink\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"file\": \"gone.qlm\",\n"
                                "      \"color\": \"grey\"\n"
                                "    }\n"
                                "  ]\n"
                                "}";
    EXPECT_EQ(get(tmp.path() + "/voskel-folder.json"), expected);
    // The text goes through this temporary file first, and a save that succeeds must not leave it
    // behind.
    EXPECT_FALSE(QFile::exists(tmp.path() + "/voskel-folder.json.tmp"));

    // The name is not compared: loading takes it from the temporary folder's path, not from the
    // stored "Pläne".
    const CabinetMeta back = load_cabinet(tmp.path());
    EXPECT_EQ(back.files, meta.files);
    EXPECT_EQ(back.color, "coral");

    CabinetMeta empty;
    ASSERT_TRUE(save_cabinet(tmp.path(), empty));
    EXPECT_TRUE(get(tmp.path() + "/voskel-folder.json").endsWith("\"files\": []\n}"));
}

TEST(SaveCabinet, FailureLeavesTheEarlierFile)
{
    QTemporaryDir tmp;
    // Saving does not make missing folders; it reports failure.
    EXPECT_FALSE(save_cabinet(tmp.path() + "/no/such/folder", CabinetMeta {}));

    put(tmp.path() + "/voskel-folder.json", "earlier");
    // A folder in the way of the temporary file makes the write fail even for root.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/voskel-folder.json.tmp/x"));
    // The folder x inside keeps the obstacle from being removed as an empty folder. The earlier
    // file must survive because it is not touched before the temporary one is complete.
    EXPECT_FALSE(save_cabinet(tmp.path(), CabinetMeta {}));
    EXPECT_EQ(get(tmp.path() + "/voskel-folder.json"), "earlier");
}

TEST(SaveCabinet, ReplacesALinkInsteadOfWritingThroughIt)
{
    // Folders come from other people: a link planted at the metadata file's
    // place must neither overwrite the file it names nor create one elsewhere.
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Projects";
    ASSERT_TRUE(QDir().mkpath(folder));
    put(tmp.path() + "/victim.txt", "precious");
    CabinetMeta meta;
    meta.color = "pink";
    // A relative link is resolved from the folder that holds it, so both aims lie one level up:
    // victim.txt exists there, elsewhere.json does not.
    for (const QString& aim : {QStringLiteral("../victim.txt"), QStringLiteral("../elsewhere.json")}) {
        SCOPED_TRACE(aim.toStdString());
        // Clears the regular file saved in the round before, since a link cannot be made where a
        // name is taken.
        QFile::remove(folder + "/voskel-folder.json");
        ASSERT_TRUE(QFile::link(aim, folder + "/voskel-folder.json"));
        ASSERT_TRUE(save_cabinet(folder, meta));
        EXPECT_FALSE(QFileInfo(folder + "/voskel-folder.json").isSymLink());
        EXPECT_EQ(get(folder + "/voskel-folder.json"), cabinet_document(meta));
        EXPECT_EQ(get(tmp.path() + "/victim.txt"), "precious");
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/elsewhere.json"));
        // The file is made like any new one, not with a link's bits (0777).
        EXPECT_EQ(QFileInfo(folder + "/voskel-folder.json").permissions(),
                  QFileInfo(tmp.path() + "/victim.txt").permissions());
    }
}

TEST(CabinetFiles, StoredOrderThenTheRestWithoutRegardToCase)
{
    QTemporaryDir tmp;
    const QString f = tmp.path();
    // Only names ending in .vsk or .qlm count, in upper or lower case. The names .vsk and ..vsk
    // have nothing but dots before the extension and are left out.
    for (const char* name : {"b.vsk", "A.qlm", "c.VSK", "d.txt", ".vsk", "..vsk", "e.vsk.bak", "voskel-folder.json"})
        put(f + u'/' + QString::fromUtf8(name), "x");
    ASSERT_TRUE(QDir().mkpath(f + "/Folder.vsk"));  // folders with such a name are listed too

    CabinetMeta meta;
    // Stored entries come first: c.VSK, then b.vsk. The missing file and the second c.VSK are
    // skipped, and C.vsk matches no file because stored names are compared exactly. A.qlm and
    // Folder.vsk follow, sorted.
    meta.files = {{"c.VSK", "teal"}, {"gone.vsk", "teal"}, {"b.vsk", "teal"}, {"c.VSK", "blue"}, {"C.vsk", "teal"}};
    EXPECT_EQ(cabinet_files(f, meta), (QStringList {"c.VSK", "b.vsk", "A.qlm", "Folder.vsk"}));
    // Without lower-casing, Folder.vsk would come before b.vsk.
    EXPECT_EQ(cabinet_files(f, CabinetMeta {}), (QStringList {"A.qlm", "b.vsk", "c.VSK", "Folder.vsk"}));
    EXPECT_TRUE(cabinet_files(f + "/missing", meta).isEmpty());
}

TEST(CabinetFiles, SortsByCodePointAfterLowerCasing)
{
    QTemporaryDir tmp;
    // U+FF21 (fullwidth A) lies below U+1F600 by code point, above it in UTF-16.
    const QString wide = QString::fromUtf8("\xEF\xBC\xA1.vsk");
    // Lower-casing makes U+FF21 into U+FF41. That is still above 0xD83D, the emoji's first UTF-16
    // unit, and below 0x1F600, so the two ways of sorting give different orders.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80.vsk");
    for (const QString& name : {emoji, wide, QStringLiteral("Zed.vsk"), QStringLiteral("alpha.vsk")})
        put(tmp.path() + u'/' + name, "x");
    EXPECT_EQ(cabinet_files(tmp.path(), CabinetMeta {}), (QStringList {"alpha.vsk", "Zed.vsk", wide, emoji}));
}

TEST(Recycle, MovesToTheTrashOrSaysNo)
{
    QTemporaryDir tmp;
    // A null value means the variable was not set; the end of the test then removes it again
    // rather than leaving it empty.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (tmp.path() + "/data").toUtf8());
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/data"));
    put(tmp.path() + "/Old notes.vsk", "bytes");

    EXPECT_TRUE(platform::recycle(tmp.path() + "/Old notes.vsk"));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/Old notes.vsk"));
    EXPECT_EQ(get(tmp.path() + "/data/Trash/files/Old notes.vsk"), "bytes");

    // A file that is not there is a plain false, not a success with nothing to do.
    EXPECT_FALSE(platform::recycle(tmp.path() + "/never there.vsk"));
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
}
