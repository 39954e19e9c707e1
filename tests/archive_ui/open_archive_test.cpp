// Unpacking an archive from the window: the dialogs, the folder it lands in,
// the sidebar and the notebook opened, and every way it can go wrong.

#include "../archive/raw_zip.h"
#include "app/forward_queue.h"
#include "app/status_bar.h"
#include "archive_ui_fixture.h"
#include "editor/note_editor.h"
#include "support/files.h"

#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>

#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>

namespace voskel {
namespace {

using testing::ArchiveUiTest;
using testing::get;
using testing::put;

const QString NOT_OURS = QStringLiteral("That file is not a Voskel archive.");
const QString NO_NOTEBOOKS = QStringLiteral("That archive holds no notebooks.");
// This is just the fixed start of the message, so the tests match it with startsWith; what follows
// the line break depends on the failure.
const QString CANNOT_UNPACK = QStringLiteral("Could not unpack the archive:\n");

QStringList entries(const QString& folder)
{
    // Hidden and system entries are included so that dot files and dangling links show up too. The
    // order is by name with capitals first, which is why "Work.vsx" stands before "appdata" in a
    // list below. A missing folder also gives an empty list, so an empty result does not prove
    // that the folder exists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray manifest_named(const char* name)
{
    // The name goes in as raw JSON and gets no quotes here. A caller passes "\"Work\"" for a text,
    // or 7 for a name that is no text.
    return QByteArray(R"({"format": "VoskelArchive", "version": 1, "name": )") + name + "}";
}

// The window is not made here: each test first prepares its files and then calls make_window, or
// builds a window of its own.
class OpenArchiveTest : public ArchiveUiTest {
public:
    // A window over an empty library and a folder to unpack into.
    void SetUp() override
    {
        write_settings({}, {});
        target = folder(QStringLiteral("Unpacked"));
    }
    // Answers the folder dialog with `target`.
    void unpack_here() { prompter->answer(std::optional<QString>(target)); }

    QString target;
};

TEST_F(OpenArchiveTest, SidebarSelectionSurvivesTheRoundTripWithOrderAndColours)
{
    // The notebooks come from two folders, use both file endings and differ in the case of their
    // first letter.
    const QString work = folder(QStringLiteral("Work")), home = folder(QStringLiteral("Home"));
    const QString plans = notebook(work, QStringLiteral("Plans.vsk"), {{QStringLiteral("P1"), QString()}});
    const QString zed = notebook(work, QStringLiteral("zed.vsk"));
    const QString apple = notebook(home, QStringLiteral("Apple.qlm"));
    colour(
        work,
        {{QStringLiteral("zed.vsk"), QStringLiteral("purple")}, {QStringLiteral("Plans.vsk"), QStringLiteral("blue")}});
    colour(home, {{QStringLiteral("Apple.qlm"), QStringLiteral("green")}});
    write_settings({work, home}, {work});
    make_window();
    // The marking order Plans, zed, Apple differs from the order Apple, Plans, zed expected below,
    // so a list that merely repeated the marking would fail.
    for (const QString& path : {plans, zed, apple})
        sidebar().state().toggle_mark(SidebarState::notebook_mark(path));

    const QString archive = env.file(QStringLiteral("Trip.vsx"));
    // The answers must be in place before export_archive runs, because the dialogs come up inside
    // that call.
    prompter->answer(std::optional<QString>(archive));
    accept_chooser();
    ASSERT_TRUE(archives().export_archive());
    EXPECT_EQ(members(archive), QStringList({"Apple.qlm:green", "Plans.vsk:blue", "zed.vsk:purple"}));

    // Opened through the dialog, into the chosen folder.
    prompter->seen.clear();
    // Answers are queued and used up in the order the dialogs appear, here first the archive and
    // then the folder.
    prompter->answer(std::optional<QString>(archive));
    unpack_here();
    ASSERT_TRUE(window->open_archive());
    // An ASSERT, because the checks after it index seen[0] and seen[1].
    ASSERT_EQ(prompter->kinds(), QStringList({"open", "folder"}));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Open archive"));
    EXPECT_EQ(prompter->seen[0].filters, ARCHIVE_TYPES);
    EXPECT_EQ(prompter->seen[1].title, QStringLiteral("Unpack the archive into which folder?"));

    // The manifest's name (the first notebook's folder) names the subfolder.
    const QString landed = target + QStringLiteral("/Work");
    // The archive's own manifest must not land among the notebooks; the folder gets a
    // voskel-folder.json instead.
    EXPECT_EQ(entries(landed), QStringList({"Apple.qlm", "Plans.vsk", "voskel-folder.json", "zed.vsk"}));
    EXPECT_EQ(filed(landed), QStringList({"Apple.qlm:green", "Plans.vsk:blue", "zed.vsk:purple"}));
    // Notebooks from both source folders land side by side in one flat folder, so each is looked
    // up by its bare file name and compared byte for byte.
    for (const QString& source : {plans, zed, apple})
        EXPECT_EQ(get(landed + u'/' + QFileInfo(source).fileName()), get(source));
    EXPECT_TRUE(sidebar().state().cabinets.contains(QFileInfo(landed).absoluteFilePath()));
    // The notebook shown is the first in the folder's order, Apple.qlm, although Plans.vsk was
    // marked first and its folder gave the subfolder its name.
    EXPECT_EQ(window->document().path().value_or(QString()), landed + QStringLiteral("/Apple.qlm"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Apple.qlm - Voskel"));
    EXPECT_NE(sidebar().folder_row(QFileInfo(landed).absoluteFilePath()), nullptr);
}

TEST_F(OpenArchiveTest, OpeningTheSameArchiveAgainDoesNotReplaceEditedNotebooks)
{
    const QString archive = env.file(QStringLiteral("Work.vsx"));
    put(archive, raw_zip({{"voskel.json", manifest_named("\"Work\"")}, {"Plans.vsk", "{}"}}));
    make_window();
    unpack_here();
    ASSERT_TRUE(window->open_archive(archive));
    // The archive's copy holds "{}", so these bytes tell a file left alone from one that was
    // unpacked over.
    put(target + QStringLiteral("/Work/Plans.vsk"), "edited since");
    // A folder of the name that holds other files only is used as it is.
    QDir().mkpath(target + QStringLiteral("/Work (2)"));
    put(target + QStringLiteral("/Work (2)/Other.vsk"), "other");

    unpack_here();
    // Work already holds a Plans.vsk, so this run moves on to Work (2), where Other.vsk does not
    // clash with anything in the archive.
    ASSERT_TRUE(window->open_archive(archive));
    EXPECT_EQ(get(target + QStringLiteral("/Work/Plans.vsk")), QByteArray("edited since"));
    EXPECT_EQ(get(target + QStringLiteral("/Work (2)/Plans.vsk")), QByteArray("{}"));
    EXPECT_EQ(get(target + QStringLiteral("/Work (2)/Other.vsk")), QByteArray("other"));
    // Now Work and Work (2) both hold a Plans.vsk, so the third run has to count on to Work (3).
    unpack_here();
    ASSERT_TRUE(window->open_archive(archive));
    EXPECT_EQ(get(target + QStringLiteral("/Work (3)/Plans.vsk")), QByteArray("{}"));
    EXPECT_EQ(window->document().path().value_or(QString()), target + QStringLiteral("/Work (3)/Plans.vsk"));
}

TEST_F(OpenArchiveTest, FilesThatAreNoZipAreRefused)
{
    const QString text = env.file(QStringLiteral("text.vsx")), empty = env.file(QStringLiteral("empty.vsx")),
                  dir = env.file(QStringLiteral("dir.vsx"));
    put(text, "just some text, no zip at all");
    put(empty, "");
    QDir().mkpath(dir);
    make_window();
    // The last path is never created, so a missing file has to give the same message as a text, an
    // empty file and a folder.
    for (const QString& path : {text, empty, dir, env.file(QStringLiteral("missing.vsx"))}) {
        SCOPED_TRACE(path.toStdString());
        prompter->seen.clear();
        // std::monostate answers a message box, which has nothing to choose.
        prompter->answer(std::monostate {});
        EXPECT_FALSE(window->open_archive(path));
        // The error is the sole dialog: the file is examined before the user is asked for a
        // folder.
        ASSERT_EQ(prompter->kinds(), QStringList({"error"}));
        EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Voskel"));
        EXPECT_EQ(prompter->seen[0].text, NOT_OURS);
    }
    EXPECT_EQ(entries(target), QStringList());
}

TEST_F(OpenArchiveTest, CancellingEitherDialogChangesNothing)
{
    const QString archive = env.file(QStringLiteral("a.vsx"));
    put(archive, raw_zip({{"a.vsk", "{}"}}));
    make_window();
    // An empty optional stands for a dialog that was cancelled.
    prompter->answer(std::optional<QString>());
    EXPECT_FALSE(window->open_archive());
    prompter->answer(std::optional<QString>());
    EXPECT_FALSE(window->open_archive(archive));
    // The list of seen dialogs is not cleared between the calls, so it holds one dialog from each.
    // The first call stops at the open dialog; the second was given a path, skips that dialog and
    // stops at the folder.
    EXPECT_EQ(prompter->kinds(), QStringList({"open", "folder"}));
    EXPECT_EQ(entries(target), QStringList());
    EXPECT_TRUE(sidebar().state().cabinets.isEmpty());
}

TEST_F(OpenArchiveTest, SubfolderNameComesFromASafeManifestNameElseTheFileName)
{
    struct Case {
        const char* what;
        QByteArray manifest;  // empty: no manifest at all
        QString folder;
        QString colour;
    };
    // The first name is JSON with escaped backslashes and reads ..\..\Windows. It is dropped in
    // favour of the archive's file name, Trip, whereas a/b/Inner is cut to its last part. The 300
    // letters exceed the 255 bytes that common file systems allow for a name. No case states a
    // colour, and the notebook is filed as teal each time.
    const std::vector<Case> cases = {
        {"climbing name", manifest_named(R"("..\\..\\Windows")"), "Trip", "teal"},
        {"name in folders is flattened", manifest_named(R"("a/b/Inner")"), "Inner", "teal"},
        {"name that is no text", manifest_named("7"), "Trip", "teal"},
        {"plain zip without manifest", {}, "Trip", "teal"},
        {"name longer than a folder name may be", manifest_named(("\"" + QByteArray(300, 'n') + "\"").constData()),
         "Trip", "teal"},
    };
    make_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh folder, the One.vsk of the case before would push this one on to "Trip
        // (2)".
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        const QString archive = env.file(QStringLiteral("Trip.zip"));
        std::vector<RawMember> m;
        if (!c.manifest.isEmpty())
            m.push_back({"voskel.json", c.manifest});
        m.push_back({"One.vsk", "{}"});
        put(archive, raw_zip(m));
        unpack_here();
        ASSERT_TRUE(window->open_archive(archive));
        // Comparing the whole list also shows that nothing was put beside the subfolder.
        EXPECT_EQ(entries(target), QStringList({c.folder}));
        EXPECT_EQ(filed(target + u'/' + c.folder), QStringList({"One.vsk:" + c.colour}));
    }
    EXPECT_EQ(entries(env.dir.path()).contains(QStringLiteral("Windows")), false);
}

TEST_F(OpenArchiveTest, HostileArchivesEndWithAMessageAndNothingOutsideTheFolder)
{
    struct Case {
        const char* what;
        std::vector<RawMember> members;
        QString message;  // the whole message, or its start for CANNOT_UNPACK
    };
    RawMember crc {"Bad.vsk", "checksum", false};
    // XOR with 1 flips the lowest bit, so the checksum in the archive cannot match the content.
    crc.crc_xor = 1;
    RawMember lying {"Lying.vsk", QByteArray(1000, 'x'), true};
    // The member holds 1000 bytes but declares 10.
    lying.declared_size = 10;
    RawMember locked {"Locked.vsk", "secret"};
    locked.encrypted = true;
    RawMember bomb {"Bomb.vsk", QByteArray(), true};
    // This is 2 to the power of 31 bytes, or 2 GiB, which overflows a 32-bit int, hence the
    // int64_t. The member itself is empty, so the refusal has to come from the declared size, and
    // the test carries no large data.
    bomb.declared_size = int64_t(2) << 30;
    // The content of a link member is the path it would point to.
    RawMember link {"Link.vsk", "/etc/passwd"};
    link.symlink = true;
    // Unusable names and a manifest that is an array are passed over without an error, which
    // leaves no notebooks. In the checksum case Good.vsk comes first, yet the call must still
    // report a failure.
    const std::vector<Case> cases = {
        {"names that climb out", {{"../../evil.vsk", "x"}, {"/abs.vsk", "x"}, {"C:\\x.vsk", "x"}}, NO_NOTEBOOKS},
        {"a manifest of the wrong shape", {{"voskel.json", "[1, 2]"}, {"readme.txt", "x"}}, NO_NOTEBOOKS},
        {"bad checksum", {{"Good.vsk", "good"}, crc}, CANNOT_UNPACK},
        {"lying size", {lying}, CANNOT_UNPACK},
        {"encrypted", {locked}, CANNOT_UNPACK},
        {"bomb", {bomb}, CANNOT_UNPACK},
    };
    make_window();
    const QString outside = env.file(QStringLiteral("lib"));
    // The listing does not descend, so it catches new names directly in this folder, not what is
    // unpacked further down.
    const QStringList before = entries(outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = env.file(QStringLiteral("h.vsx"));
        put(archive, raw_zip(c.members));
        prompter->seen.clear();
        unpack_here();
        // The second answer is for the message that follows the folder dialog.
        prompter->answer(std::monostate {});
        EXPECT_FALSE(window->open_archive(archive));
        ASSERT_EQ(prompter->kinds().size(), 2);
        // Finding no notebooks is reported as information; a failed unpacking is an error.
        EXPECT_EQ(prompter->kinds()[1], c.message == NO_NOTEBOOKS ? QStringLiteral("info") : QStringLiteral("error"));
        EXPECT_TRUE(prompter->seen[1].text.startsWith(c.message)) << prompter->seen[1].text.toStdString();
        EXPECT_EQ(entries(outside), before);
        EXPECT_EQ(entries(env.dir.path()), QStringList({"appdata", "h.vsx", "home", "lib"}));
    }
    // Links and duplicate names: plain files, all kept.
    put(env.file(QStringLiteral("h.vsx")), raw_zip({link, {"a/Twin.vsk", "1"}, {"b/Twin.vsk", "2"}}));
    // Good.vsk from the checksum case may still be here, so the last archive gets an empty folder.
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    unpack_here();
    ASSERT_TRUE(window->open_archive(env.file(QStringLiteral("h.vsx"))));
    const QString landed = target + QStringLiteral("/h");
    EXPECT_FALSE(QFileInfo(landed + QStringLiteral("/Link.vsk")).isSymLink());
    EXPECT_EQ(get(landed + QStringLiteral("/Twin.vsk")), QByteArray("1"));
    // Both members are called Twin.vsk once their folders a and b are dropped. The first keeps the
    // name and the second is numbered.
    EXPECT_EQ(get(landed + QStringLiteral("/Twin (2).vsk")), QByteArray("2"));
}

// The subfolder made for an archive that is then refused, or whose unpacking
// is cancelled before any notebook came in, goes again; a folder that was
// there before stays.
TEST_F(OpenArchiveTest, AFolderMadeForAnArchiveThatYieldedNothingGoesAgain)
{
    RawMember bomb {"Bomb.vsk", QByteArray(), true};
    bomb.declared_size = int64_t(2) << 30;
    RawMember locked {"Locked.vsk", "secret"};
    locked.encrypted = true;
    make_window();
    // Each member is tried twice: first with no Refused folder present, so the one made must go
    // again, then with an empty one present beforehand, which must stay.
    for (const auto& [what, member] : {std::pair {"too large", bomb}, std::pair {"encrypted", locked}}) {
        SCOPED_TRACE(what);
        const QString archive = env.file(QStringLiteral("Refused.vsx"));
        put(archive, raw_zip({member}));
        unpack_here();
        prompter->answer(std::monostate {});
        EXPECT_FALSE(window->open_archive(archive));
        // The seen dialogs pile up across the runs, so the latest message is read from the end.
        EXPECT_TRUE(prompter->seen.back().text.startsWith(CANNOT_UNPACK));
        EXPECT_EQ(entries(target), QStringList());

        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/Refused")));
        unpack_here();
        prompter->answer(std::monostate {});
        EXPECT_FALSE(window->open_archive(archive));
        EXPECT_EQ(entries(target), QStringList({"Refused"}));
        QDir(target + QStringLiteral("/Refused")).removeRecursively();
    }

    const QString archive = env.file(QStringLiteral("Stopped.vsx"));
    put(archive, raw_zip({{"A.vsk", "{}"}}));
    // The cancel is set before the first member is read. No answer is queued for a message, since
    // a cancelled job shows none.
    archive_job_limits().before_work = [](ArchiveProgress& progress) { progress.cancel = true; };
    unpack_here();
    EXPECT_FALSE(window->open_archive(archive));
    EXPECT_EQ(entries(target), QStringList());
}

TEST_F(OpenArchiveTest, AnArchiveWithoutNotebooksLeavesItsFolderWithMetadata)
{
    const QString archive = env.file(QStringLiteral("Bare.vsx"));
    put(archive, raw_zip({{"voskel.json", manifest_named("\"Bare\"")}}));
    make_window();
    unpack_here();
    prompter->answer(std::monostate {});
    EXPECT_FALSE(window->open_archive(archive));
    EXPECT_EQ(prompter->seen.back().text, NO_NOTEBOOKS);
    // Unlike a refused archive, this one was read to its end without an error, so its folder
    // stays, with the metadata file in it. The call still returns false and the sidebar does not
    // take the folder in.
    EXPECT_EQ(entries(target + QStringLiteral("/Bare")), QStringList({"voskel-folder.json"}));
    EXPECT_TRUE(sidebar().state().cabinets.isEmpty());
}

TEST_F(OpenArchiveTest, AFileInTheWayOfTheSubfolderIsReported)
{
    const QString archive = env.file(QStringLiteral("Work.vsx"));
    put(archive, raw_zip({{"Plans.vsk", "{}"}}));
    put(target + QStringLiteral("/Work"), "a file, not a folder");
    make_window();
    unpack_here();
    prompter->answer(std::monostate {});
    EXPECT_FALSE(window->open_archive(archive));
    // A plain file under the wanted name is not avoided by counting on to "Work (2)"; it ends in
    // an error, and the file keeps its content.
    ASSERT_EQ(prompter->kinds(), QStringList({"folder", "error"}));
    EXPECT_TRUE(prompter->seen[1].text.startsWith(CANNOT_UNPACK));
    EXPECT_EQ(get(target + QStringLiteral("/Work")), QByteArray("a file, not a folder"));
}

TEST_F(OpenArchiveTest, AFolderThatGoesAwayOrFillsUpIsReportedAndNothingIsLost)
{
    const QString archive = env.file(QStringLiteral("Work.vsx"));
    // The sizes lie on either side of the 16 KiB limit set below: Small.vsk has 2 bytes and
    // passes, Big.vsk has 65536 and does not.
    put(archive, raw_zip({{"Small.vsk", "{}"}, {"Big.vsk", QByteArray(64 * 1024, 'b'), true}}));
    make_window();
    struct Case {
        const char* what;
        // Installed as before_work, so it strikes after the folder was chosen and before a
        // notebook is written.
        std::function<void(ArchiveProgress&)> meanwhile;
        QStringList left;  // in the subfolder afterwards; empty: the folder is gone
    };
    const QString landed = target + QStringLiteral("/Work");
    const std::vector<Case> cases = {
        {"folder removed before the first notebook",
         [landed](ArchiveProgress&) { QDir(landed).removeRecursively(); },
         {}},
        // A file-size limit fails a write as a full disk does.
        {"disk full at the big notebook",
         [](ArchiveProgress&) {
             // Just the soft limit is lowered. The hard one stays unlimited, so the old limit can
             // be put back without privileges.
             const rlimit small {16 * 1024, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &small);
         },
         {"Small.vsk"}},
    };
    const rlimit before = [] {
        rlimit r {};
        getrlimit(RLIMIT_FSIZE, &r);
        return r;
    }();
    // By default a write past the file-size limit kills the process with SIGXFSZ. With the signal
    // ignored, the write fails with an error that the program can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        prompter->seen.clear();
        archive_job_limits().before_work = c.meanwhile;
        unpack_here();
        prompter->answer(std::monostate {});
        EXPECT_FALSE(window->open_archive(archive));
        // The limit holds for the whole process, so it is lifted before the checks and before the
        // next case writes its files.
        setrlimit(RLIMIT_FSIZE, &before);
        ASSERT_EQ(prompter->kinds(), QStringList({"folder", "error"}));
        EXPECT_TRUE(prompter->seen[1].text.startsWith(CANNOT_UNPACK)) << prompter->seen[1].text.toStdString();
        // entries gives an empty list for a missing folder and for an empty one alike, so the
        // absence is checked directly.
        if (c.left.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(landed));
        } else {
            // Neither a cut-off Big.vsk nor a voskel-folder.json may be left beside the notebook
            // that came in whole.
            EXPECT_EQ(entries(landed), c.left);
        }
        EXPECT_EQ(entries(env.dir.path()), QStringList({"Work.vsx", "appdata", "home", "lib"}));
    }
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(window->document().path());
}

TEST_F(OpenArchiveTest, UnsavedChangesAreAskedAboutAfterTheUnpacking)
{
    const QString archive = env.file(QStringLiteral("Work.vsx"));
    put(archive, raw_zip({{"Plans.vsk", "{}"}}));
    make_window();
    // Typing makes the open notebook dirty, which is what brings up the question about saving.
    window->current_page()->text()->insert_text(QStringLiteral("unsaved"));
    ASSERT_TRUE(window->is_dirty());
    unpack_here();
    prompter->answer(Answer::Cancel);
    // The result is true although the question was cancelled, because the unpacking itself
    // succeeded. The cancel just keeps the unsaved notebook in the window, while the new folder
    // still joins the sidebar.
    EXPECT_TRUE(window->open_archive(archive));
    EXPECT_EQ(prompter->kinds(), QStringList({"folder", "yes_no_cancel"}));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Work/Plans.vsk")));
    EXPECT_TRUE(sidebar().state().cabinets.contains(QFileInfo(target + QStringLiteral("/Work")).absoluteFilePath()));
    EXPECT_FALSE(window->document().path());
    EXPECT_TRUE(window->is_dirty());
}

TEST_F(OpenArchiveTest, CancelledUnpackingKeepsWhatCameInFiledInTheFolder)
{
    const QString archive = env.file(QStringLiteral("Many.vsx"));
    std::vector<RawMember> m;
    for (int i = 0; i < 5; ++i)
        m.push_back({QStringLiteral("n%1.vsk").arg(i).toUtf8(), "{}"});
    put(archive, raw_zip(m));
    make_window();
    // With no delay the progress dialog shows even for five tiny files.
    archive_job_limits().progress_after_ms = 0;
    // The progress object exists only once the job runs, so before_work is the place to hook into
    // it. After the second member the job waits for the cancel, so n2 to n4 can never come in,
    // however late the click is. The wait must not run on the GUI thread, as the timer that ends
    // it fires there.
    archive_job_limits().before_work = [](ArchiveProgress& progress) {
        progress.after_member = [&progress] {
            while (progress.files_done >= 2 && !progress.cancel)
                std::this_thread::yield();
        };
    };
    QString label;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &label] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // The click waits until the label itself says "2 of 5", since the label may lag behind the
        // job's own count.
        if (!dialog || !dialog->labelText().contains(QStringLiteral("2 of 5")))
            return;
        timer->stop();
        // The timer is inside its own timeout signal here, so its deletion is left to the event
        // loop.
        timer->deleteLater();
        // Copied now because the dialog may be gone when open_archive returns.
        label = dialog->labelText();
        dialog->findChild<QPushButton*>()->click();
    });
    // Started before the call, because open_archive does not return until the job ends and the
    // timer fires inside its event loop.
    timer->start(5);
    unpack_here();
    EXPECT_FALSE(window->open_archive(archive));
    EXPECT_TRUE(label.startsWith(QStringLiteral("Unpacking n"))) << label.toStdString();
    EXPECT_EQ(prompter->kinds(), QStringList({"folder"}));
    const QString landed = target + QStringLiteral("/Many");
    // The two finished notebooks stay and the metadata is written for them. The folder also joins
    // the sidebar, though the call returns false and no notebook is opened.
    EXPECT_EQ(entries(landed), QStringList({"n0.vsk", "n1.vsk", "voskel-folder.json"}));
    EXPECT_EQ(filed(landed), QStringList({"n0.vsk:teal", "n1.vsk:teal"}));
    EXPECT_FALSE(window->document().path());
    EXPECT_TRUE(sidebar().state().cabinets.contains(QFileInfo(landed).absoluteFilePath()));
}

TEST_F(OpenArchiveTest, ClosingTheWindowDuringAnUnpackingStopsItAndCloses)
{
    const QString archive = env.file(QStringLiteral("Slow.vsx"));
    put(archive, raw_zip({{"A.vsk", "{}"}, {"B.vsk", "{}"}}));
    // Closing deletes this window, so the test makes its own and watches it through a QPointer,
    // which turns null once the object is gone.
    QPointer<QWidget> root = new QWidget;
    QPointer<NotebookWindow> w = new NotebookWindow(root);
    auto scripted = std::make_unique<testing::ScriptedPrompter>();
    // The answer is queued before the prompter is handed over, as the local pointer is empty after
    // the move.
    scripted->answer(std::optional<QString>(target));
    w->set_prompter(std::move(scripted));
    archive_job_limits().progress_after_ms = 0;
    archive_job_limits().before_work = [](ArchiveProgress& progress) {
        // The job halts after its first member until it is cancelled, so the test ends only if
        // closing the window cancels the job.
        progress.after_member = [&progress] {
            while (!progress.cancel)
                std::this_thread::yield();
        };
    };
    // Polled from the job's own loop, which keeps the label current.
    auto* poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, poll, [&w, poll] {
        auto* dialog = w->findChild<QProgressDialog*>();
        if (!dialog || !dialog->labelText().contains(QStringLiteral("1 of 2")))
            return;
        poll->stop();
        // The close arrives while open_archive is still running further down the stack.
        w->close();
    });
    poll->start(5);
    EXPECT_FALSE(w->open_archive(archive));
    // The window must outlive the call that is running in it; its deletion may come only later,
    // from the event loop, which the wait below allows for.
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->document().path(), std::nullopt);
    EXPECT_TRUE(testing::wait_until([&] { return w.isNull(); }));
    // What was read in full before the close is filed in the folder.
    EXPECT_EQ(filed(target + QStringLiteral("/Slow")), QStringList({"A.vsk:teal"}));
    // A QPointer does not own its object, so the parent is deleted by hand.
    delete root.data();
}

TEST_F(OpenArchiveTest, ForwardedArchiveIsUnpackedNotOpenedAsANotebook)
{
    const QString archive = env.file(QStringLiteral("Sent.vsx"));
    put(archive, raw_zip({{"Sent.vsk", "{}"}}));
    make_window();
    unpack_here();
    // The queued folder answer is used up by the unpacking. The path checked next is that of the
    // unpacked notebook, not of the .vsx file that was forwarded.
    dispatch([this]() -> QObject* { return window.get(); }, window_forward_actions(), {archive});
    EXPECT_EQ(window->document().path().value_or(QString()), target + QStringLiteral("/Sent/Sent.vsk"));
}

}  // namespace
}  // namespace voskel
