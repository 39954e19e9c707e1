// A window's settings copy: typed setters that write at once, other windows'
// lists taken without a write, and setters safe from a worker thread.
#include "core/window_settings.h"
#include "support/qstring_print.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace voskel {
namespace {

using testing::TempEnv;

// These tests drive WindowSettings through its setters and then read the settings file back, so
// they check what was really written and not just what the getters say. The helper here parses the
// file afresh on each call. A file that can't be opened or parsed comes back as an empty object,
// so such a failure shows up as a missing key in the caller's comparison.
Settings on_disk(const TempEnv& env)
{
    QFile file(env.settings_file());
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return settings_from_bytes(file.readAll()).value_or(Json::object());
}

TEST(WindowSettings, EachSetterWritesTheWholeCopyAtOnce)
{
    TempEnv env;
    QDir().mkpath(QFileInfo(env.settings_file()).absolutePath());
    {
        // The inner scope closes the file, which flushes the bytes before WindowSettings is
        // constructed below.
        QFile file(env.settings_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"unknown": [1, 2], "font_size": "big"})");
    }
    WindowSettings s;
    // The stored font_size is the string "big", so the getter gives 11 instead of failing.
    EXPECT_EQ(s.font_size(), 11);
    EXPECT_EQ(s.wrap(), QStringLiteral("word"));
    EXPECT_TRUE(s.check_for_updates());
    EXPECT_EQ(s.latest_release(), std::nullopt);

    s.set_wrap(QStringLiteral("none"));
    EXPECT_EQ(on_disk(env)["wrap"], "none");
    EXPECT_EQ(on_disk(env)["unknown"], Json::parse("[1, 2]"));  // kept and written back

    s.set_font(QStringLiteral("Mono"), 14);
    s.set_recent({QStringLiteral("/a/é.vsk")});
    s.set_cabinets({QStringLiteral("/notes")});
    s.set_open_folders({QStringLiteral("/notes")});
    s.set_folders_hidden(true);
    s.set_check_for_updates(false);
    // The fraction is dropped, not rounded: 1765800000.7 is expected back as 1765800000.
    s.set_last_update_check(1765800000.7);
    s.set_latest_release(Json {{"version", "2.1.0"}});
    const Settings written = on_disk(env);
    EXPECT_EQ(written["font_family"], "Mono");
    EXPECT_EQ(written["font_size"], 14);
    EXPECT_EQ(written["recent"], Json::parse(R"(["/a/é.vsk"])"));
    EXPECT_EQ(written["last_update_check"], 1765800000);
    EXPECT_EQ(written["latest_release"]["version"], "2.1.0");
    EXPECT_EQ(written, s.snapshot());

    // A second object has only the file to learn from, so these values prove the round trip.
    WindowSettings again;
    EXPECT_EQ(again.recent(), QStringList {QStringLiteral("/a/é.vsk")});
    EXPECT_EQ(again.cabinets(), QStringList {QStringLiteral("/notes")});
    EXPECT_TRUE(again.folders_hidden());
    EXPECT_FALSE(again.check_for_updates());
    EXPECT_EQ(again.last_update_check(), 1765800000);

    s.set_latest_release(Json::object());  // empty counts as absent
    EXPECT_FALSE(on_disk(env).contains("latest_release"));
}

TEST(WindowSettings, AnAdoptedListIsKeptForTheNextWriteWithoutAWriteOfItsOwn)
{
    TempEnv env;
    WindowSettings first, second;
    first.set_recent({QStringLiteral("/a.vsk")});
    second.adopt_recent(first.recent());
    EXPECT_EQ(on_disk(env)["recent"], Json::parse(R"(["/a.vsk"])"));
    // With the file gone, its absence after the next adopt shows that adopting wrote nothing.
    QFile::remove(env.settings_file());
    second.adopt_recent({QStringLiteral("/b.vsk")});
    EXPECT_FALSE(QFile::exists(env.settings_file()));
    second.set_wrap(QStringLiteral("none"));
    EXPECT_EQ(on_disk(env)["recent"], Json::parse(R"(["/b.vsk"])"));

    // The theme is chosen once for every window in the same way.
    first.set_theme(QStringLiteral("dark"));
    // Without this, the second window's next write would put its own older theme over "dark",
    // since a setter writes the whole copy.
    second.adopt_theme(first.theme());
    second.set_wrap(QStringLiteral("word"));
    EXPECT_EQ(on_disk(env)["theme"], "dark");
}

// Run under ThreadSanitizer: a worker saving a release while the GUI thread
// changes and reads other keys must never race on the copy.
TEST(WindowSettings, AWorkerAndTheGuiThreadChangeTheCopyTogether)
{
    TempEnv env;
    WindowSettings s;
    std::thread worker([&s] {
        for (int i = 0; i < 50; ++i)
            s.set_latest_release(Json {{"version", "2." + std::to_string(i)}});
    });
    for (int i = 0; i < 50; ++i) {
        // Sizes run from 6 to 45 and then start again at 6, so the last pass, i = 49, sets 15.
        s.set_font(QStringLiteral("Mono"), 6 + i % 40);
        EXPECT_GE(s.font_size(), 6);
        (void)s.latest_release();
    }
    // Joining first means both threads' writes are done. Only the worker sets the release, so its
    // last value, 2.49, must be the one on disk.
    worker.join();
    const Settings written = on_disk(env);
    EXPECT_EQ(written["latest_release"]["version"], "2.49");
    // This fails if an older copy reached the disk after a newer one.
    EXPECT_EQ(written, s.snapshot());
}

}  // namespace
}  // namespace voskel
