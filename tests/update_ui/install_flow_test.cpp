// Installing a release from the window: the download with its progress
// window, the signature check, the last question, the windows' say and the
// hand-over; and every way it can end without installing.

#include "core/constants.h"
#include "update_fixture.h"
#include "update_ui/download_progress.h"

#include <QLabel>
#include <QProgressBar>

namespace voskel::testing {
namespace {

// Extends a short shell script with letters up to size; its exit line comes before the filler. The
// 40-byte head is kept whole for a smaller size. Each letter depends only on its position, the
// first being o because 40 % 26 = 14, so a second call with the same size rebuilds the same bytes
// for comparison.
QByteArray installer_bytes(qsizetype size)
{
    QByteArray out = "#!/bin/sh\n# a stand-in installer\nexit 0\n";
    while (out.size() < size)
        out.append(char('a' + out.size() % 26));
    return out;
}

const QString READY =
    "Voskel 2.1.0 is ready to install.\n\nAll open Voskel windows will close now; unsaved tabs will be prompted "
    "to save first. Voskel reopens when the install finishes.\n\nContinue?";

class InstallTest : public UpdateTest {
protected:
    void SetUp() override
    {
        // The last argument is the version the signature vouches for; it must match the version
        // being installed, or the download is refused.
        world->put_installer("Voskel-2.1.0-linux-x86_64.run", installer_bytes(300000), "version:2.1.0");
        world->publish("2.1.0", world->server->url("files/Voskel-2.1.0-linux-x86_64.run"));
    }
    // The download has ended and its window is gone.
    bool finished() const { return !controller->download_progress(); }
};

TEST_F(InstallTest, InstallNowDownloadsVerifiesAsksAndHandsOver)
{
    window.show();
    UpdateController& updates = make();
    updates._start_update_check(true);
    ASSERT_TRUE(wait_until([&] { return updates.checks_running() == 0; }));
    ASSERT_TRUE(updates._has_pending_update());

    QStringList buttons;
    // Set before the click: the dialog opens and closes inside _on_status_update_click, and
    // buttons is read right after that call returns.
    when_dialog_opens([&](UpdateDialog& dialog) {
        buttons = {dialog.primary_button()->text(), dialog.notes_button()->text(), dialog.later_button()->text()};
        dialog.primary_button()->click();
    });
    // Queued for the install question, which comes up only later, while wait_until runs.
    prompter.answer(true);
    updates._on_status_update_click();
    EXPECT_EQ(buttons, (QStringList {"Install now", "Release notes", "Later"}));
    // The download outlives the click that started it, so its window must still be there; the
    // pointer is dereferenced next.
    ASSERT_NE(updates.download_progress(), nullptr);
    EXPECT_TRUE(updates.download_progress()->isModal());
    ASSERT_TRUE(wait_until([&] { return finished(); }, 20000));

    EXPECT_EQ(prompter.kinds(), QStringList {"yes_no"});
    EXPECT_EQ(prompter.seen[0].text, READY);
    EXPECT_EQ(confirms, 1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(QFileInfo(launched[0].first).fileName(), "Voskel-2.1.0-linux-x86_64.run");
    EXPECT_EQ(get(launched[0].first), installer_bytes(300000));
    EXPECT_EQ(launched[0].second, "/opt/voskel-test");
    EXPECT_EQ(closes, 1);
}

// The steps come in a fixed order: question, windows, launch. Each case fails one step later than
// the one before it, and the program must not close in any of them.
TEST_F(InstallTest, EveryRefusalBeforeTheHandOverLeavesTheProgramRunning)
{
    struct Case {
        const char* label;
        bool answer;         // to the install question
        bool windows_agree;  // every window's save question
        std::optional<QString> launch_failure;
        QStringList prompts;
        // 0 when the question is declined, because the windows are asked only after a yes.
        int confirms;
    };
    const std::vector<Case> cases = {
        {"no to the question", false, true, std::nullopt, {"yes_no"}, 0},
        {"a window keeps its work", true, false, std::nullopt, {"yes_no"}, 1},
        {"the installer cannot start", true, true, QString("Permission denied"), {"yes_no", "error"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UpdateController& updates = make();
        // These records belong to the fixture and would carry over from the case before, unlike
        // the controller, which is made anew.
        prompter.seen.clear();
        launched.clear();
        confirms = closes = 0;
        windows_agree = c.windows_agree;
        launch_failure = c.launch_failure;
        updates.set_source(source());
        prompter.answer(c.answer);
        if (c.launch_failure)
            prompter.answer(OK);
        updates._download_and_install(world->server->url("files/Voskel-2.1.0-linux-x86_64.run"), "2.1.0");
        ASSERT_TRUE(wait_until([&] { return finished(); }, 20000));
        EXPECT_EQ(prompter.kinds(), c.prompts);
        EXPECT_EQ(confirms, c.confirms);
        EXPECT_EQ(closes, 0);
        // A launch that fails is recorded too, so the attempt counts as 1.
        EXPECT_EQ(launched.size(), c.launch_failure ? 1u : 0u);
        if (c.launch_failure) {
            EXPECT_EQ(prompter.seen.back().text, "Could not launch installer: Permission denied");
        }
    }
}

TEST_F(InstallTest, AFailedDownloadSaysWhyAndLeavesNothingBehind)
{
    const QString run = "Voskel-2.1.0-linux-x86_64.run";
    // The signature names the right version, so only the key can be the cause of the refusal.
    world->put_installer("stranger.run", installer_bytes(5000), "version:2.1.0", &world->stranger);
    world->put_installer("other-version.run", installer_bytes(5000), "version:2.1.1");
    // The version asked for below is 2.0.9 as well, so the signature matches and the refusal has
    // to come from the comparison with the running 2.0.11.
    world->put_installer("old.run", installer_bytes(5000), "version:2.0.9");
    world->server->put("stall.run", installer_bytes(400000));
    struct Case {
        const char* label;
        QString url;
        QString version;
        QString reason;  // part of the message
    };
    const std::vector<Case> cases = {
        {"signed by a key that is not trusted", world->server->url("files/stranger.run"), "2.1.0",
         "the signature was made with a key that is not trusted"},
        {"signed for another version", world->server->url("files/other-version.run"), "2.1.0",
         "the signature is for version 2.1.1, not 2.1.0"},
        {"an older version", world->server->url("files/old.run"), "2.0.9",
         "version 2.0.9 is not newer than the running 2.0.11"},
        {"a server that stalls", world->server->url("stall/stall.run"), "2.1.0", "Timeout was reached"},
        {"not found, and the document names nothing else", world->server->url("status/404/" + run), "2.1.0",
         "HTTP Error 404"},
    };
    // The document names the missing address again: no second attempt.
    world->publish("2.1.0", world->server->url("status/404/" + run));
    // SetUp's document names a different address, and the publish above replaces it: given a new
    // address, a 404 is followed by a second attempt, as the next test shows. One controller
    // serves every case, so a failed download must also leave it ready for another.
    UpdateController& updates = make();
    UpdateSource quick = source();
    // Cuts the wait in the stalled case to one second, well inside the limit given to wait_until.
    quick.download_timeout_ms = 1000;
    updates.set_source(quick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew in each case, so that equality afterwards shows the folder of this download
        // is gone.
        const QStringList folders = installer_folders();
        prompter.seen.clear();
        prompter.answer(OK);
        updates._download_and_install(c.url, c.version);
        ASSERT_TRUE(wait_until([&] { return finished(); }, 20000));
        ASSERT_EQ(prompter.kinds(), QStringList {"error"});
        const QString text = prompter.seen[0].text;
        EXPECT_TRUE(text.startsWith("Download failed:\n")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\n\nYou can also download the installer from the release page."))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_EQ(installer_folders(), folders);
        EXPECT_TRUE(launched.empty());
        EXPECT_EQ(closes, 0);
    }
}

TEST_F(InstallTest, NotFoundThenAFreshDocumentDownloadsTheNewAddress)
{
    world->put_installer("Voskel-2.1.1-linux-x86_64.run", installer_bytes(7000), "version:2.1.1");
    world->publish("2.1.1", world->server->url("files/Voskel-2.1.1-linux-x86_64.run"));
    // The stored release still names the missing address, while the server already offers 2.1.1.
    Settings stored = Settings::object();
    stored["latest_release"] =
        ReleaseInfo {"2.1.0", world->server->url("status/404/gone.run"), {}, {}, {}}.to_settings();
    UpdateController& updates = make(stored);
    const qsizetype folders = installer_folders().size();
    prompter.answer(false);
    // The 404 leads to a new read of the document, which names another address and version. The
    // download goes on with 2.1.1 and its own signature, and the user is asked just once, about
    // 2.1.1.
    updates._download_and_install(world->server->url("status/404/gone.run"), "2.1.0");
    ASSERT_TRUE(wait_until([&] { return finished(); }, 20000));
    ASSERT_EQ(prompter.kinds(), QStringList {"yes_no"});
    EXPECT_TRUE(prompter.seen[0].text.startsWith("Voskel 2.1.1 is ready to install."));
    EXPECT_EQ(updates.latest_release()->version, "2.1.1");
    // A fresh WindowSettings shows that the new release was stored and not just held in memory.
    EXPECT_EQ(WindowSettings().latest_release()->at("download_url"),
              world->server->url("files/Voskel-2.1.1-linux-x86_64.run").toStdString());
    EXPECT_EQ(notice.text(), "Voskel 2.0.11  •  Update to 2.1.1 ↗");
    // Declined: the verified installer waits in its private folder.
    EXPECT_EQ(installer_folders().size(), folders + 1);
}

TEST_F(InstallTest, ProgressCountsKibibytesAndCancelStopsWithoutAWord)
{
    world->put_installer("slow.run", installer_bytes(3'000'000), "version:2.1.0");
    window.show();
    UpdateController& updates = make();
    const QStringList folders = installer_folders();
    updates._download_and_install(world->server->url("slow/slow.run"), "2.1.0");
    DownloadProgress* progress = updates.download_progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->label()->text(), "Downloading Voskel 2.1.0…");
    // 128 KiB are 131072 bytes; waiting for them shows that the bar moves during the download and
    // not just at its end.
    ASSERT_TRUE(wait_until([&] { return progress->bar()->value() >= 128; }, 20000));
    EXPECT_TRUE(progress->label()->text().startsWith("Downloading Voskel 2.1.0… "));
    EXPECT_TRUE(progress->label()->text().endsWith(" / 2929 KiB")) << progress->label()->text().toStdString();
    // 3000000 / 1024 = 2929.69, rounded down.
    EXPECT_EQ(progress->bar()->maximum(), 2929);

    progress->close();  // the close button cancels as Cancel does
    // The window stays while the download winds down, so progress may still be read here; once
    // finished() holds, the pointer must not be used.
    EXPECT_EQ(progress->label()->text(), "Cancelling…");
    EXPECT_FALSE(progress->cancel_button()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return finished(); }, 20000));
    EXPECT_TRUE(prompter.seen.empty());
    EXPECT_EQ(installer_folders(), folders);
    EXPECT_TRUE(launched.empty());
}

TEST_F(InstallTest, APackagedCopyOffersTheReleasePageAndDownloadsNothing)
{
    struct Case {
        const char* label;
        bool browser_works;
        QStringList prompts;
    };
    const std::vector<Case> cases = {
        {"the browser opens", true, {}},
        {"no browser", false, {"error"}},
    };
    // A signed installer is on offer, so the lack of a download cannot be put down to a missing
    // file.
    world->put_installer("packaged.run", installer_bytes(5000), "version:2.1.0");
    const QString asset = world->server->url("files/packaged.run");
    Settings stored = Settings::object();
    // Both addresses are set, so a packaged copy has to choose the page over the installer.
    stored["latest_release"] = ReleaseInfo {"2.1.0", asset, "https://example.org/r/2.1.0", "", {}}.to_settings();
    place = {platform::InstallPlace::Packaged, "/usr"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UpdateController& updates = make(stored);
        browser_works = c.browser_works;
        opened.clear();
        prompter.seen.clear();
        if (!c.browser_works)
            prompter.answer(OK);
        QStringList labels;
        when_dialog_opens([&](UpdateDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                labels.append(label->text());
            dialog.primary_button()->click();
        });
        updates._on_status_update_click();
        EXPECT_TRUE(labels.contains("Voskel was installed by your system's package manager: update it there, or get "
                                    "the new version from the release page."))
            << labels.join(" | ").toStdString();
        // The address is recorded in both cases, even when the browser does not open.
        EXPECT_EQ(opened, QStringList {"https://example.org/r/2.1.0"});
        EXPECT_EQ(prompter.kinds(), c.prompts);
        if (!c.browser_works) {
            EXPECT_EQ(prompter.seen[0].text, "Could not open a browser. The URL is:\nhttps://example.org/r/2.1.0");
        }
        EXPECT_EQ(updates.download_progress(), nullptr);
        EXPECT_FALSE(world->server->requests().contains("/files/packaged.run"));
    }
}

TEST(DownloadProgressWindow, AServerWithoutALengthTurnsTheBarBusy)
{
    DownloadProgress progress(nullptr, Theme::ensure(), "2.1.0");
    // Sizes are cut to whole KiB: 131072 / 1024 = 128, and 1000000 / 1024 = 976.56 shows as 976.
    progress.set_progress(131072, 1000000);
    EXPECT_EQ(progress.label()->text(), "Downloading Voskel 2.1.0… 128 / 976 KiB");
    progress.set_progress(1000000, 1000000);
    EXPECT_EQ(progress.label()->text(), "Downloading Voskel 2.1.0… 976 / 976 KiB");
    // A total of 0 stands for an unknown length: the label leaves the total out and shows 300000 /
    // 1024 = 292.97 as 292. With minimum and maximum both 0, QProgressBar draws a busy bar.
    progress.set_progress(300000, 0);
    EXPECT_EQ(progress.label()->text(), "Downloading Voskel 2.1.0… 292 KiB");
    EXPECT_EQ(progress.bar()->maximum(), 0);
    progress.cancel_button()->click();
    EXPECT_TRUE(progress.cancelled());
    progress.hide();
}

}  // namespace
}  // namespace voskel::testing
