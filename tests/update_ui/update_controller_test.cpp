// The release check of a window: when it runs, what it records, how the
// indicator shows its outcome and what a check on demand reports.

#include "core/constants.h"
#include "update_fixture.h"
#include "update_ui/main_thread_relay.h"

#include <thread>

namespace voskel::testing {
namespace {

// Registered while static objects are built, before the tests run; GoogleTest takes ownership of
// the object and deletes it. The variable is there only to make the call happen, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const private_temp = ::testing::AddGlobalTestEnvironment(new PrivateTemp);

Settings with_release(const QString& version)
{
    Settings s = Settings::object();
    s["latest_release"] = ReleaseInfo {version, {}, {}, {}, {}}.to_settings();
    return s;
}

class CheckTest : public UpdateTest {};

TEST_F(CheckTest, IndicatorShowsOnlyAReleaseNewerThanTheRunningOne)
{
    struct Case {
        const char* label;
        Settings stored;
        QString notice;
        std::optional<QString> button;
    };
    // A text where an object belongs must count as no stored release, even though it reads like a
    // newer version.
    Settings not_an_object = Settings::object();
    not_an_object["latest_release"] = "2.9.0";
    const std::vector<Case> cases = {
        {"nothing stored", Settings::object(), "Voskel 2.0.11", std::nullopt},
        {"the running version", with_release("2.0.11"), "Voskel 2.0.11", std::nullopt},
        {"an older one", with_release("2.0.9"), "Voskel 2.0.11", std::nullopt},
        {"a stored value that is no object", not_an_object, "Voskel 2.0.11", std::nullopt},
        {"a newer one", with_release("2.1.0"), "Voskel 2.0.11  •  Update to 2.1.0 ↗", "  Update to 2.1.0  ↓"},
    };
    window.show();
    button.setParent(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Hidden before each make(), so a visible button can only be the work of this case's
        // controller.
        button.hide();
        UpdateController& updates = make(c.stored);
        EXPECT_EQ(notice.text(), c.notice);
        EXPECT_EQ(button.isVisibleTo(&window), c.button.has_value());
        EXPECT_EQ(notice.palette().color(QPalette::WindowText), palette_color(c.button ? "accent" : "muted"));
        EXPECT_EQ(notice.cursor().shape(), c.button ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (c.button) {
            EXPECT_EQ(button.text(), *c.button);
        }
        EXPECT_EQ(updates._has_pending_update(), c.button.has_value());
    }
}

TEST_F(CheckTest, AutomaticCheckRunsOnceTheWindowShowsAndOnlyWhenDue)
{
    world->publish("2.1.0");
    struct Case {
        const char* label;
        bool on;
        double last_check;
        bool due;
    };
    // Two hours are 7200 seconds, and the limit itself counts as due: now - 7200 leads to a check,
    // now - 7140 does not.
    const std::vector<Case> cases = {
        {"never checked", true, 0, true},
        {"checked exactly two hours ago", true, now - 7200, true},
        {"checked a minute short of two hours ago", true, now - 7140, false},
        {"automatic checks off", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Hidden again so that each case goes through a show of its own.
        window.hide();
        Settings stored = Settings::object();
        stored["check_for_updates"] = c.on;
        stored["last_update_check"] = c.last_check;
        UpdateController& updates = make(stored);
        updates.start();
        // Runs the event loop with the window hidden, so a check that start() had queued would be
        // counted below.
        QCoreApplication::processEvents();
        EXPECT_EQ(updates.checks_running(), 0) << "a request before the window shows";
        window.show();
        QCoreApplication::processEvents();
        // The second pass picks up work that was posted during the first.
        QCoreApplication::processEvents();
        EXPECT_EQ(updates.checks_running(), c.due ? 1 : 0);
        EXPECT_TRUE(updates.periodic_timer().isActive());
        // 7200000 ms are the same two hours. The timer is armed in every case, even with checks
        // off, so that turning them on later needs no restart.
        EXPECT_EQ(updates.periodic_timer().interval(), 7200000);
        ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
        // A check stamps the time with the fixture's now, while a case that is not due must leave
        // the stored time alone.
        EXPECT_EQ(settings->last_update_check(), c.due ? now : c.last_check);
        EXPECT_EQ(updates._has_pending_update(), c.due);
        if (c.due) {
            EXPECT_EQ(notice.text(), "Voskel 2.0.11  •  Update to 2.1.0 ↗");
            EXPECT_EQ(settings->latest_release()->at("version"), "2.1.0");
        }
    }
}

TEST_F(CheckTest, TimerTicksCheckWhenDueAndRearmThemselves)
{
    world->publish("2.1.0");
    Settings stored = Settings::object();
    stored["check_for_updates"] = false;
    UpdateController& updates = make(stored);
    // The tick is called directly, so the test need not wait two hours. With checks off it sends
    // no request but still arms the timer, so that a later tick can come.
    updates._on_periodic_update_check();
    EXPECT_EQ(updates.checks_running(), 0);
    EXPECT_TRUE(updates.periodic_timer().isActive());

    // Turned on: no check by itself; the next tick checks.
    updates.toggle_update_checks(true);
    // Read through a new WindowSettings, so the choice must already be stored.
    EXPECT_TRUE(WindowSettings().check_for_updates());
    EXPECT_EQ(updates.checks_running(), 0);
    updates._on_periodic_update_check();
    EXPECT_EQ(updates.checks_running(), 1);
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    EXPECT_TRUE(updates._has_pending_update());
    updates.toggle_update_checks(false);
    EXPECT_FALSE(WindowSettings().check_for_updates());
}

TEST_F(CheckTest, CheckOnDemandReportsEveryOutcome)
{
    const QString unreachable =
        "Could not reach the update server. Check your network and try again, or make sure UPDATE_CHECK_URL is "
        "set correctly in the app.";
    Settings stored = with_release("2.0.11");
    stored["check_for_updates"] = false;  // a check on demand runs all the same
    stored["last_update_check"] = now - 5;
    UpdateController& updates = make(stored);

    // A failure keeps the stored release but counts as a check.
    UpdateSource failing = source();
    failing.url = world->server->url("status/500/latest.json");
    // Moves the clock on, so that the time recorded by the failed check differs from the stored
    // one.
    now += 100;
    updates.set_source(failing);
    prompter.answer(OK);
    updates.check_for_updates_now();
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    EXPECT_EQ(prompter.kinds(), QStringList {"info"});
    EXPECT_EQ(prompter.seen.back().text, unreachable);
    EXPECT_EQ(prompter.seen.back().title, "Voskel");
    EXPECT_EQ(settings->last_update_check(), now);
    EXPECT_EQ(settings->latest_release()->at("version"), "2.0.11");

    updates.set_source(source());
    world->publish("2.0.11");
    prompter.answer(OK);
    updates.check_for_updates_now();
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    EXPECT_EQ(prompter.seen.back().text, "You're on the latest version (Voskel 2.0.11).");

    // A newer release opens the update dialog.
    world->publish("2.1.0", world->server->url("files/none.run"));
    // Filled only by the dialog handler, so a heading that is not empty tells the wait below that
    // the dialog has opened.
    QString heading;
    when_dialog_opens([&](UpdateDialog& dialog) {
        heading = dialog.findChildren<QLabel*>().value(0)->text();
        dialog.later_button()->click();
    });
    updates.check_for_updates_now();
    ASSERT_TRUE(wait_until([&] { return !heading.isEmpty(); }));
    EXPECT_EQ(heading, "Voskel 2.1.0 is available.");
    // Still the two messages from the failed check and from the current version: a newer release
    // gives a dialog and no message.
    EXPECT_EQ(prompter.seen.size(), 2u);
    EXPECT_TRUE(opened.isEmpty());
    // Later records nothing: the notice still opens the dialog.
    bool again = false;
    when_dialog_opens([&](UpdateDialog& dialog) {
        again = true;
        dialog.reject();
    });
    QTest::mouseClick(&notice, Qt::LeftButton);
    EXPECT_TRUE(again);
}

TEST_F(CheckTest, ChecksOfOneWindowAreNotSerialisedAndTheLaterOutcomeWins)
{
    UpdateController& updates = make();
    world->publish("2.1.0");
    updates._start_update_check(true);
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    world->publish("2.2.0");
    // Neither call waits for the other or replaces it, so two run at once. Both read 2.2.0, so the
    // order in which they end does not matter; the result has to replace the 2.1.0 of the first
    // check.
    updates._start_update_check(true);
    updates._start_update_check(true);
    EXPECT_EQ(updates.checks_running(), 2);
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    EXPECT_EQ(updates.pending_version(), "2.2.0");
}

TEST(MainThreadRelay, WorkForAnObjectThatIsGoneIsDropped)
{
    struct Case {
        const char* label;
        // True tests a post made when the target is already detached; false leaves a call queued
        // for an object that then goes away.
        bool detach_before_post;
    };
    for (const Case c :
         {Case {"detached before the worker posts", true}, Case {"gone before the call is reached", false}}) {
        SCOPED_TRACE(c.label);
        auto target = std::make_unique<QObject>();
        const auto relay = MainThreadRelay::create(target.get());
        std::atomic<int> ran {0};
        if (c.detach_before_post)
            relay->detach();
        std::thread worker([relay, &ran] { relay->post([&ran] { ++ran; }); });
        // After the join the post has been made, yet a queued call has not run: this thread has
        // not turned its event loop since.
        worker.join();
        relay->detach();
        target.reset();
        // Gives a queued call every chance to run, so a count of 0 means dropped and not merely
        // late.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ran.load(), 0);
    }
    // And a live object gets its call on its own thread.
    QObject target;
    const auto relay = MainThreadRelay::create(&target);
    std::atomic<bool> on_main {false};
    std::thread worker([relay, &on_main] {
        relay->post([&on_main] { on_main = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    });
    worker.join();
    // The queued call runs while wait_until turns the event loop; on_main would stay false if it
    // had run on the worker instead.
    ASSERT_TRUE(wait_until([&] { return on_main.load(); }));
}

}  // namespace
}  // namespace voskel::testing
