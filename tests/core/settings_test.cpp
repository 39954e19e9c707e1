/*
 * Checks where the settings file lives, how it is loaded and saved, and how single values are read
 * from it. Loading takes the current file if it holds a JSON object, else the legacy file, else an
 * empty object; the readers in setting then supply defaults for values that are absent or of the
 * wrong kind. Saving writes the whole object to the current path. Most tests put raw bytes in
 * place and compare what loading and the readers make of them.
 */
#include "core/constants.h"
#include "core/settings.h"

#include "core_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace voskel;
using voskel::test::ScopedEnv;

namespace {

// Every test gets its own application-data folder, so none reads or writes
// the real settings of whoever runs them.
class SettingsTest : public ::testing::Test {
protected:
    // Must stay declared before appdata, whose initializer uses its path. Destruction runs the
    // other way round, so the variable is restored before the folder is removed.
    QTemporaryDir dir;
    ScopedEnv appdata {"APPDATA", dir.path()};

    // Both paths are spelled out by hand instead of calling settings_path(), so that the first
    // test has something independent to compare with.
    QString current() const { return dir.path() + QStringLiteral("/Voskel/settings.json"); }
    QString legacy() const { return dir.path() + QStringLiteral("/Quillmoth/settings.json"); }

    // Creates the parent folders and replaces any earlier content. A failed ASSERT in here leaves
    // this helper but not the calling test, which runs on with the failure recorded.
    static void put(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened reads as empty, the same as an empty one.
    static QByteArray get(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

TEST_F(SettingsTest, FileLivesUnderAppdataElseTheUsersConfigFolder)
{
    EXPECT_EQ(settings_path(), current());
    EXPECT_EQ(settings_path(LEGACY_APP_NAME), legacy());

    QTemporaryDir home;
    ScopedEnv h("HOME", home.path());
    // Runs once with APPDATA unset and once with it set to an empty text; both must count as not
    // given.
    for (const std::optional<QString>& unset_appdata : {std::optional<QString>(), std::optional<QString>(QString())}) {
        ScopedEnv a("APPDATA", unset_appdata);
        {
            ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
            EXPECT_EQ(settings_path(), home.path() + QStringLiteral("/.config/Voskel/settings.json"));
        }
        {
            // A relative XDG_CONFIG_HOME is invalid and ignored.
            ScopedEnv x("XDG_CONFIG_HOME", QStringLiteral("relative/conf"));
            EXPECT_EQ(settings_path(), home.path() + QStringLiteral("/.config/Voskel/settings.json"));
        }
        // Unlike the two scopes above, this value lasts to the end of the pass, so the save and
        // load below use the xdg folder.
        ScopedEnv x("XDG_CONFIG_HOME", dir.path() + QStringLiteral("/xdg"));
        EXPECT_EQ(settings_path(), dir.path() + QStringLiteral("/xdg/Voskel/settings.json"));
        Settings s = Settings::object();
        s["welcomed"] = true;
        save_settings(s);
        EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/xdg/Voskel/settings.json")));
        EXPECT_EQ(load_settings(), s);
        // Without this the second pass would find the first pass's file, and its check that saving
        // created one would prove nothing.
        QFile::remove(dir.path() + QStringLiteral("/xdg/Voskel/settings.json"));
    }
}

TEST_F(SettingsTest, MissingFilesGiveAnEmptyObject)
{
    EXPECT_EQ(load_settings(), Settings::object());
    EXPECT_EQ(setting::font_size(load_settings()), 11);
    EXPECT_EQ(setting::wrap(load_settings()), "word");
    EXPECT_EQ(setting::font_family(load_settings()), "Consolas");
    // The default for a flag comes from the caller, so true here only says that the key is absent.
    EXPECT_TRUE(setting::flag(load_settings(), setting::CHECK_FOR_UPDATES, true));
}

// A current file that gives no object counts as absent: the legacy file is
// used, and the next save writes a complete current file from it.
TEST_F(SettingsTest, UnusableCurrentFileFallsBackToTheLegacyOne)
{
    const QByteArray legacy_bytes = R"({"recent": ["/l/a.vsk"], "font_size": 15, "welcomed": true})";
    // Each row is content for the current file that must be rejected as a whole. The NUL row gives
    // its length, 2 + 1 + 4 = 7 bytes, because a QByteArray made from a plain C string would end
    // at the NUL and leave a valid "{}".
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"damaged", R"({"recent": ["/c/a.vsk"], )"},
        {"array", R"([{"recent": []}])"},
        {"null", "null"},
        {"number", "12"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"invalid UTF-8", "{\"font_family\": \"\xFF\"}"},
        {"trailing junk after NUL", QByteArray("{}\0junk", 7)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : rows) {
        SCOPED_TRACE(what);
        put(current(), bytes);
        put(legacy(), legacy_bytes);
        Settings s = load_settings();
        // The legacy object comes back whole: nothing is salvaged from the damaged file, such as
        // the "/c/a.vsk" of the first row.
        EXPECT_EQ(s, Json::parse(legacy_bytes.toStdString()));
        s["wrap"] = "none";
        save_settings(s);
        // The save has replaced the unusable current file with a valid one, which now wins over
        // the legacy file; that one must keep its bytes.
        EXPECT_EQ(load_settings(), s);
        EXPECT_EQ(get(legacy()), legacy_bytes);
        EXPECT_TRUE(QFile::remove(current()));
    }

    // The same with no legacy file: defaults.
    QFile::remove(legacy());
    put(current(), "[1, 2]");
    EXPECT_EQ(load_settings(), Settings::object());

    // A folder where the file should be is no file either.
    QFile::remove(current());
    // Makes a folder named settings.json, which cannot be opened as a file, so loading goes on to
    // the legacy file.
    ASSERT_TRUE(QDir().mkpath(current()));
    put(legacy(), legacy_bytes);
    EXPECT_EQ(setting::font_size(load_settings()), 15);
}

// An empty object is a valid answer, not a missing one: the legacy font size of 15 must not be
// merged in.
TEST_F(SettingsTest, ValidCurrentFileWinsEvenWhenEmpty)
{
    put(current(), "{}");
    put(legacy(), R"({"font_size": 15})");
    EXPECT_EQ(load_settings(), Settings::object());
}

TEST(SettingsFromBytes, GivesOnlyObjects)
{
    EXPECT_EQ(settings_from_bytes(R"({"a": 1})"), Json::parse(R"({"a": 1})"));
    EXPECT_EQ(settings_from_bytes(" {} \n"), Settings::object());
    for (const QByteArray& b : {QByteArray("[]"), QByteArray("\"x\""), QByteArray("{"), QByteArray(),
                                QByteArray("{}{}"), QByteArray("\xEF\xBB\xBF{}")})
        EXPECT_FALSE(settings_from_bytes(b).has_value()) << b.toStdString();
}

TEST(SettingsFromBytes, DeepNestingIsDamagedAndLoneSurrogatesAreNot)
{
    // The arrays alone reach MAX_JSON_DEPTH and the object around them adds one more level. The
    // text is well-formed JSON otherwise, so the depth is what gets it refused.
    const QByteArray deep =
        R"({"recent": ["a"], "x": )" + QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']') + "}";
    EXPECT_FALSE(settings_from_bytes(deep).has_value());
    const auto lone = settings_from_bytes(R"({"recent": ["/n/a\ud800.vsk"]})");
    ASSERT_TRUE(lone.has_value());
    EXPECT_EQ(setting::text_list(*lone, setting::RECENT), QStringList {QString::fromUtf8("/n/a\xEF\xBF\xBD.vsk")});
}

TEST_F(SettingsTest, SaveWritesThroughALinkedSettingsFile)
{
    // Users keep their settings in a synced folder through a link.
    put(dir.path() + "/synced/settings.json", "{}");
    // The folder has to exist before a link can be made in it.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Voskel"));
    ASSERT_TRUE(QFile::link(dir.path() + "/synced/settings.json", current()));
    Settings s = Settings::object();
    s["wrap"] = "none";
    save_settings(s);
    // A save that renamed a new file over the link itself would leave a plain file here and the
    // synced copy unchanged.
    EXPECT_TRUE(QFileInfo(current()).isSymLink());
    EXPECT_EQ(settings_from_bytes(get(dir.path() + "/synced/settings.json")), s);
}

TEST_F(SettingsTest, FontSizeIsReadLooselyAndNotClamped)
{
    // Numbers lose their fraction (12.7 gives 12) and booleans count as 1 and 0. A text must hold
    // a whole number, blanks around it allowed, so "12.5" in quotes gives the default 11 although
    // the bare number would not. Values too large for an int also give 11, while -4 and 100 pass
    // through unclamped.
    const std::vector<std::pair<QByteArray, int>> rows = {
        {"12", 12},       {"100", 100},    {"3", 3},         {"-4", -4},   {"12.7", 12},
        {"1e1", 10},      {"1e300", 11},   {"true", 1},      {"false", 0}, {"\"14\"", 14},
        {"\" 14 \"", 14}, {"\"big\"", 11}, {"\"12.5\"", 11}, {"\"\"", 11}, {"\"99999999999\"", 11},
        {"null", 11},     {"[12]", 11},    {"{}", 11},
    };
    for (const auto& [value, size] : rows) {
        put(current(), R"({"font_size": )" + value + "}");
        EXPECT_EQ(setting::font_size(load_settings()), size) << value.toStdString();
    }
}

TEST_F(SettingsTest, ListsKeepOnlyTheirTextEntries)
{
    put(current(), R"({"recent": ["/a.vsk", 3, null, ["/b.vsk"], "/c.vsk", {"p": "/d"}, true, ""],
                      "cabinets": "not a list", "open_folders": ["/f", 1]})");
    const Settings s = load_settings();
    // The empty text is kept, since it is a text; numbers, null, booleans and nested values are
    // dropped and the order stays.
    EXPECT_EQ(setting::text_list(s, setting::RECENT), (QStringList {"/a.vsk", "/c.vsk", ""}));
    EXPECT_EQ(setting::text_list(s, setting::CABINETS), QStringList {});
    EXPECT_EQ(setting::text_list(s, setting::OPEN_FOLDERS), QStringList {"/f"});
}

TEST_F(SettingsTest, OtherReadersFallBackOnWrongKinds)
{
    put(current(), R"({"wrap": "char", "font_family": 5, "check_for_updates": 0, "last_update_check": "soon",
                      "folders_hidden": "yes", "welcomed": [], "theme": "Dark"})");
    Settings s = load_settings();
    EXPECT_EQ(setting::wrap(s), "word");
    // The value is matched with its case: "Dark" is not "dark" and falls back.
    EXPECT_EQ(setting::theme(s), "desktop");
    EXPECT_EQ(setting::font_family(s), "Consolas");
    // For the flags the default passed is the opposite of the expected result, so the answer must
    // come from the stored value: 0 and an empty list read as false, a non-empty text as true.
    EXPECT_FALSE(setting::flag(s, setting::CHECK_FOR_UPDATES, true));
    EXPECT_EQ(setting::number(s, setting::LAST_UPDATE_CHECK, 0), 0.0);
    EXPECT_TRUE(setting::flag(s, setting::FOLDERS_HIDDEN, false));
    EXPECT_FALSE(setting::flag(s, setting::WELCOMED, true));

    put(current(), R"({"wrap": "none", "font_family": "Mono", "last_update_check": 1712345678.5, "theme": "dark"})");
    s = load_settings();
    EXPECT_EQ(setting::wrap(s), "none");
    EXPECT_EQ(setting::theme(s), "dark");
    EXPECT_EQ(setting::font_family(s), "Mono");
    EXPECT_EQ(setting::number(s, setting::LAST_UPDATE_CHECK, 0), 1712345678.5);
}

TEST_F(SettingsTest, LastWindowsKeepOnlyWellFormedEntries)
{
    put(current(), R"({"last_windows": [{"path": "/a.vsk", "tab": 3}, {"path": ""}, {"tab": 1}, "x",
        {"path": "/b.vsk", "tab": -1}, {"path": "/c.vsk", "tab": 1.5}, {"path": "/d.vsk", "tab": 99999999999}]})");
    // An entry needs a non-empty path to be kept. A bad tab does not cost the entry: negative,
    // fractional and too large numbers become 0.
    EXPECT_EQ(setting::last_windows(load_settings()),
              (QList<LastWindow> {{"/a.vsk", 3}, {"/b.vsk", 0}, {"/c.vsk", 0}, {"/d.vsk", 0}}));
    // A single entry without its surrounding list is not accepted as a list of one.
    put(current(), R"({"last_windows": {"path": "/a.vsk"}})");
    EXPECT_TRUE(setting::last_windows(load_settings()).isEmpty());
    EXPECT_FALSE(setting::flag(load_settings(), setting::REOPEN_LAST, false));
}

TEST_F(SettingsTest, UnknownKeysAreWrittenBack)
{
    put(current(), R"({"future_key": {"deep": [1, "x", null]}, "recent": [], "zzz": "last"})");
    Settings s = load_settings();
    // Replaces one key in the loaded object; the unknown ones travel along because the whole
    // object is written back.
    s["recent"] = Json::array({"/n.vsk"});
    save_settings(s);
    const Settings back = load_settings();
    EXPECT_EQ(back["future_key"], Json::parse(R"({"deep": [1, "x", null]})"));
    EXPECT_EQ(back["zzz"], "last");
    EXPECT_EQ(setting::text_list(back, setting::RECENT), QStringList {"/n.vsk"});
}

TEST_F(SettingsTest, NonAsciiRecentPathIsStoredEscapedAndReadBack)
{
    // Mixes characters of two, three and four UTF-8 bytes. The last, U+1F600, lies beyond 16 bits
    // and must be escaped as the surrogate pair d83d de00.
    const QString path = QStringLiteral("/home/jürgen/Ärger/日本 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + ".vsk";
    Settings s = Settings::object();
    s["recent"] = Json::array({to_std(path)});
    save_settings(s);
    const QByteArray bytes = get(current());
    // The raw string keeps the backslashes, so this looks for the escapes themselves in the file,
    // with lower-case hex digits.
    EXPECT_TRUE(bytes.contains(R"(/home/j\u00fcrgen/\u00c4rger/\u65e5\u672c \ud83d\ude00.vsk)")) << bytes.toStdString();
    EXPECT_EQ(setting::text_list(load_settings(), setting::RECENT), QStringList {path});
}

TEST_F(SettingsTest, SaveThatCannotCreateItsFolderFailsSilently)
{
    // APPDATA naming a file: the Voskel folder cannot be made under it.
    const QString file = dir.path() + QStringLiteral("/plain-file");
    put(file, "x");
    {
        // Lasts for this block alone; afterwards APPDATA names the temporary folder again, as the
        // second half needs.
        ScopedEnv a("APPDATA", file);
        Settings s = Settings::object();
        s["welcomed"] = true;
        save_settings(s);
        // Loading from the impossible path must cope too and give the empty object.
        EXPECT_EQ(load_settings(), Settings::object());
    }
    EXPECT_EQ(get(file), "x");

    // "Voskel" itself being a file.
    put(dir.path() + QStringLiteral("/Voskel"), "not a folder");
    Settings s = Settings::object();
    s["welcomed"] = true;
    save_settings(s);
    // The file in the way must be left as it was, not replaced by a folder.
    EXPECT_EQ(get(dir.path() + QStringLiteral("/Voskel")), "not a folder");
    EXPECT_EQ(load_settings(), Settings::object());
}

TEST_F(SettingsTest, EverySaveWritesTheWholeCopy)
{
    Settings first = Settings::object();
    first["welcomed"] = true;
    first["recent"] = Json::array({"/a.vsk"});
    save_settings(first);
    Settings second = load_settings();
    second["wrap"] = "none";
    // Another window's later save of an older copy wins for every key.
    Settings older = Settings::object();
    // Lacks both "recent" and "wrap", which the save before it writes.
    older["welcomed"] = true;
    save_settings(second);
    save_settings(older);
    // The result is exactly {"welcomed": true}: saving does not merge with what is on disk, so the
    // keys missing from the last copy are gone.
    EXPECT_EQ(load_settings(), older);
    // The temporary file used for saving must not be left beside the settings.
    EXPECT_FALSE(QFileInfo::exists(current() + QStringLiteral(".tmp")));
}
