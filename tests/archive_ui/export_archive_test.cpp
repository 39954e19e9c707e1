// Packing notebooks of the library from the window: the chooser, the save
// dialog, the archive written and what the window says about it.

#include "app/status_bar.h"
#include "archive_ui_fixture.h"
#include "support/files.h"

#include <QFileInfo>
#include <QListView>
#include <QProgressDialog>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <csignal>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace voskel {
namespace {

using testing::ArchiveUiTest;

// The library's one folder is empty. No chooser answer is set up here, because the information
// message has to come in place of the chooser; the scripted empty answer closes that message.
TEST_F(ArchiveUiTest, NoNotebooksInTheLibrarySaysSoAndWritesNothing)
{
    write_settings({folder(QStringLiteral("Empty"))}, {});
    make_window();
    prompter->answer(std::monostate {});
    EXPECT_FALSE(archives().export_archive());
    ASSERT_EQ(prompter->kinds(), QStringList({"info"}));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Voskel"));
    EXPECT_EQ(prompter->seen[0].text, QStringLiteral("There are no notebooks to package yet."));
}

// Rows follow the folder order of the settings, Home before Work. Plans.vsk stands above
// Notes.vsk, against the alphabet; it is the one of the two that the folder's metadata file lists.
TEST_F(ArchiveUiTest, ChooserTicksTheSidebarMarksElseOnlyTheOpenNotebook)
{
    const QString work = folder(QStringLiteral("Work")), home = folder(QStringLiteral("Home"));
    const QString plans = notebook(work, QStringLiteral("Plans.vsk"));
    const QString notes = notebook(work, QStringLiteral("Notes.vsk"));
    const QString diary = notebook(home, QStringLiteral("Diary.qlm"));
    colour(work, {{QStringLiteral("Plans.vsk"), QStringLiteral("blue")}});
    write_settings({home, work}, {work});
    NotebookWindow& w = make_window();
    w.open_notebook(plans);

    struct Case {
        const char* what;
        QStringList marks;
        QStringList expected;
    };
    // Plans.vsk is open in both cases. It is ticked only in the first; in the second the marks
    // decide alone and it stays unticked.
    const std::vector<Case> cases = {
        {"no marks: the open notebook", {}, {"  Diary.qlm   (Home)", "x Plans.vsk   (Work)", "  Notes.vsk   (Work)"}},
        {"two marks, whatever is open",
         {diary, notes},
         {"x Diary.qlm   (Home)", "  Plans.vsk   (Work)", "x Notes.vsk   (Work)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one window, and toggling flips a mark, so each round has to start from
        // no marks at all.
        sidebar().state()._export_marked.clear();
        for (const QString& path : c.marks)
            sidebar().state().toggle_mark(SidebarState::notebook_mark(QFileInfo(path).absoluteFilePath()));
        // Filled by the callback while the call below is still waiting in the chooser, so it must
        // outlive that call. The rows are read before Escape closes the window.
        QStringList shown;
        on_chooser([&shown](ExportChooser& chooser) {
            shown = rows(chooser);
            EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Export notebooks"));
            QTest::keyClick(chooser.list(), Qt::Key_Escape);
        });
        // Escape gives an empty list even though some rows were ticked.
        EXPECT_EQ(archives().choose_notebooks_to_export(), QStringList());
        EXPECT_EQ(shown, c.expected);
    }
    // Exporting leaves the marks alone.
    EXPECT_EQ(sidebar().state().marked_notebooks().size(), 2);
}

// With neither a mark nor an open notebook there is nothing to tick in advance. Cancelling then
// ends the export before the save dialog, so the prompter sees nothing.
TEST_F(ArchiveUiTest, UntitledWindowWithoutMarksStartsWithNothingTicked)
{
    const QString work = folder(QStringLiteral("Work"));
    notebook(work, QStringLiteral("A.vsk"));
    write_settings({work}, {work});
    make_window();
    QStringList shown;
    on_chooser([&shown](ExportChooser& chooser) {
        shown = rows(chooser);
        chooser.cancel_button()->click();
    });
    EXPECT_FALSE(archives().export_archive());
    EXPECT_EQ(shown, QStringList({"  A.vsk   (Work)"}));
    EXPECT_TRUE(prompter->seen.empty());
}

// Three orders meet here: the settings and the chooser put Work first, while the archive sorts its
// members by path without regard to case. The folder names are picked to tell these apart: by
// plain character codes "Work" would come before "home", since W is 0x57 and h is 0x68.
TEST_F(ArchiveUiTest, ExportPacksTheTickedNotebooksSortedWithTheirColours)
{
    const QString work = folder(QStringLiteral("Work")), home = folder(QStringLiteral("home"));
    const QString plans = notebook(work, QStringLiteral("Plans.vsk"));
    const QString apple = notebook(home, QStringLiteral("apple.vsk"));
    notebook(home, QStringLiteral("Skipped.vsk"));
    colour(work, {{QStringLiteral("Plans.vsk"), QStringLiteral("coral")}});
    colour(home, {{QStringLiteral("apple.vsk"), QStringLiteral("pink")}});
    write_settings({work, home}, {work});
    make_window();
    for (const QString& path : {plans, apple})
        sidebar().state().toggle_mark(SidebarState::notebook_mark(path));

    // The chosen name differs from the proposed Work.vsx, so the checks below can tell which text
    // comes from the file and which from the folder.
    const QString target = env.file(QStringLiteral("out/Carry.vsx"));
    QDir().mkpath(env.file(QStringLiteral("out")));
    prompter->answer(std::optional<QString>(target));
    // The chooser's order puts Work first, so the name comes from it.
    accept_chooser();
    ASSERT_TRUE(archives().export_archive());

    ASSERT_EQ(prompter->kinds(), QStringList({"save"}));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Export selected notebooks"));
    EXPECT_EQ(QFileInfo(prompter->seen[0].text).fileName(), QStringLiteral("Work.vsx"));
    EXPECT_EQ(prompter->seen[0].default_ext, QStringLiteral(".vsx"));
    EXPECT_EQ(
        prompter->seen[0].filters,
        QStringList({"Voskel archive (*.vsx)", "Zip archive (*.zip)", "Archives (*.vsx *.zip)", "All files (*)"}));
    // Members by full path in lower case: .../lib/home/... before .../lib/Work/...
    EXPECT_EQ(members(target), QStringList({"apple.vsk:pink", "Plans.vsk:coral"}));
    // The name inside the manifest stays Work, although the file was saved as Carry.vsx.
    EXPECT_EQ(read_archive_manifest(target)->name(), QStringLiteral("Work"));
    EXPECT_EQ(window->status_bar().left()->text(), QStringLiteral("Packaged 2 notebooks into Carry.vsx"));

    // One notebook: no plural.
    sidebar().state().toggle_mark(SidebarState::notebook_mark(apple));
    prompter->answer(std::optional<QString>(target));
    accept_chooser();
    ASSERT_TRUE(archives().export_archive());
    // The second toggle took the mark off apple.vsk, so only Plans.vsk is left. The archive at the
    // same path has been replaced, not added to.
    EXPECT_EQ(members(target), QStringList({"Plans.vsk:coral"}));
    EXPECT_EQ(window->status_bar().left()->text(), QStringLiteral("Packaged 1 notebook into Carry.vsx"));
}

// Walks through three quiet ways out, in the order the export meets them: nothing ticked, ticked
// files that no longer exist, and no target chosen. The first two must stop before the save
// dialog, the third right after it.
TEST_F(ArchiveUiTest, NothingToPackOrNoTargetStopsWithoutAMessage)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString gone = notebook(work, QStringLiteral("Gone.vsk"));
    const QString kept = notebook(work, QStringLiteral("Kept.vsk"));
    write_settings({work}, {work});
    make_window();

    // Nothing ticked.
    accept_chooser();
    EXPECT_FALSE(archives().export_archive());
    // Every ticked file went away while the chooser was open.
    sidebar().state().toggle_mark(SidebarState::notebook_mark(gone));
    // The file is deleted after the chooser has listed it and before Export is pressed, so the
    // chooser closes normally with a ticked row that has no file behind it.
    on_chooser([&gone](ExportChooser& chooser) {
        QFile::remove(gone);
        chooser.export_button()->click();
    });
    EXPECT_FALSE(archives().export_archive());
    EXPECT_TRUE(prompter->seen.empty());
    // The save dialog cancelled.
    sidebar().state().toggle_mark(SidebarState::notebook_mark(kept));
    // An empty optional stands for a save dialog that was closed without a name.
    prompter->answer(std::optional<QString>());
    accept_chooser();
    EXPECT_FALSE(archives().export_archive());
    EXPECT_EQ(prompter->kinds(), QStringList({"save"}));
    EXPECT_EQ(window->status_bar().left()->text().contains(QStringLiteral("Packaged")), false);
}

// Covers two failures in one loop: a target whose parent folder does not exist, and a target whose
// temporary path is taken. The mark set before the loop serves both rounds, as exporting does not
// clear it.
TEST_F(ArchiveUiTest, ATargetThatCannotBeWrittenIsReportedAndAnOldArchiveSurvives)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plans = notebook(work, QStringLiteral("Plans.vsk"));
    write_settings({work}, {work});
    make_window();
    sidebar().state().toggle_mark(SidebarState::notebook_mark(plans));

    const QString missing_folder = env.file(QStringLiteral("nowhere/x.vsx"));
    const QString old = env.file(QStringLiteral("old.vsx"));
    testing::put(old, "old archive");
    // A folder where the new archive is written first: it can never be
    // renamed over the old one.
    QDir().mkpath(old + QStringLiteral(".tmp"));
    for (const QString& target : {missing_folder, old}) {
        SCOPED_TRACE(target.toStdString());
        // Emptied in each round, so that the expected kinds and the index 1 below refer to this
        // target only.
        prompter->seen.clear();
        // Answers are used up in order: the first goes to the save dialog, the second to the error
        // message.
        prompter->answer(std::optional<QString>(target));
        prompter->answer(std::monostate {});
        accept_chooser();
        EXPECT_FALSE(archives().export_archive());
        ASSERT_EQ(prompter->kinds(), QStringList({"save", "error"}));
        EXPECT_TRUE(prompter->seen[1].text.startsWith(QStringLiteral("Could not write the archive:\n")))
            << prompter->seen[1].text.toStdString();
        // Some reason must follow the fixed first line; its wording comes from elsewhere and is
        // not pinned down.
        EXPECT_GT(prompter->seen[1].text.size(), QStringLiteral("Could not write the archive:\n").size());
    }
    EXPECT_EQ(testing::get(old), QByteArray("old archive"));
    EXPECT_FALSE(QFileInfo::exists(missing_folder));
}

// The write has to fail partway through rather than at opening: 256 KiB of noise goes into an
// archive that may grow to 64 KiB only.
TEST_F(ArchiveUiTest, AFullDiskIsReportedAndTheOldArchiveSurvives)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString big = work + QStringLiteral("/Big.vsk");
    // Random bytes do not shrink: the archive outgrows the limit below.
    QByteArray noise(256 * 1024, '\0');
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = char(random());
    testing::put(big, noise);
    write_settings({work}, {work});
    make_window();
    sidebar().state().toggle_mark(SidebarState::notebook_mark(big));
    const QString old = env.file(QStringLiteral("old.vsx"));
    testing::put(old, "old archive");

    // A file-size limit fails a write as a full disk does.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; the signal's default action
    // would end the whole test process. The present limit is kept so it can be put back.
    rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    // The limit covers the whole process, so it is lowered from the job's hook, after the
    // notebook, the settings and the old archive have been written.
    archive_job_limits().before_work = [](ArchiveProgress&) {
        // The soft limit drops to 64 KiB while the hard one is given as unlimited, since an
        // unprivileged process could not raise a lowered hard limit again.
        const rlimit small {64 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    prompter->answer(std::optional<QString>(old));
    prompter->answer(std::monostate {});
    accept_chooser();
    EXPECT_FALSE(archives().export_archive());
    // Put back before the ASSERT below, which leaves the test at once when it fails and would pass
    // the small limit on to later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(prompter->kinds(), QStringList({"save", "error"}));
    EXPECT_TRUE(prompter->seen[1].text.startsWith(QStringLiteral("Could not write the archive:\n")))
        << prompter->seen[1].text.toStdString();
    EXPECT_EQ(testing::get(old), QByteArray("old archive"));
}

// The job is held in its hook until the progress window's button is pressed, so the cancel always
// arrives before the packing is done, however small the notebook.
TEST_F(ArchiveUiTest, CancellingAnExportLeavesNoArchiveAndSaysNothing)
{
    const QString work = folder(QStringLiteral("Work"));
    const QString plans = notebook(work, QStringLiteral("Plans.vsk"));
    write_settings({work}, {work});
    make_window();
    sidebar().state().toggle_mark(SidebarState::notebook_mark(plans));
    archive_job_limits().progress_after_ms = 0;
    // Spins until the flag is set. The window must go on handling events meanwhile, or the click
    // that sets the flag could never arrive.
    archive_job_limits().before_work = [](ArchiveProgress& progress) {
        while (!progress.cancel)
            std::this_thread::yield();
    };
    const QString target = env.file(QStringLiteral("x.vsx"));
    prompter->answer(std::optional<QString>(target));
    accept_chooser();
    // Two modal windows follow each other in one call: `accept_chooser` answers the first, this
    // timer the second. Both are set up beforehand because `export_archive` does not return in
    // between.
    QTimer::singleShot(0, [] {
        // The progress window, once it shows.
        auto* timer = new QTimer;
        // Ticks that find no progress window do nothing, so it does not matter that polling may
        // begin while the chooser is still up.
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->deleteLater();
            // Stopped before the click, so that no later tick presses the button again.
            timer->stop();
            EXPECT_TRUE(dialog->labelText().startsWith(QStringLiteral("Packing"))) << dialog->labelText().toStdString();
            dialog->findChild<QPushButton*>()->click();
        });
        timer->start(5);
    });
    EXPECT_FALSE(archives().export_archive());
    EXPECT_EQ(prompter->kinds(), QStringList({"save"}));
    EXPECT_FALSE(QFileInfo::exists(target));
    // The partly written file beside the target must be gone as well, not just the target.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));
}

// A row's text is its box's label: a click on it ticks and unticks the box,
// as a click on the box itself does (once, not twice).
TEST_F(ArchiveUiTest, AClickOnARowsTextTicksItsBox)
{
    const QString work = folder(QStringLiteral("Work"));
    notebook(work, QStringLiteral("A.vsk"));
    const QString b = notebook(work, QStringLiteral("B.vsk"));
    const QString c = notebook(work, QStringLiteral("C.vsk"));
    write_settings({work}, {work});
    make_window();
    QList<QStringList> seen;
    on_chooser([&seen](ExportChooser& chooser) {
        QListView* list = chooser.list();
        // The middle of the row, well away from the box at its edge.
        auto text_of = [list](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            return QPoint(rect.left() + rect.width() / 2, rect.center().y());
        };
        // Asks the style where it draws the box instead of assuming a position. The two feature
        // flags matter: the style only makes room for a check box and a text that the option says
        // are there.
        auto box_of = [list](int row) {
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.rect = list->visualRect(list->model()->index(row, 0));
            option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
        };
        // Item views take mouse events on their viewport, and `visualRect` gives positions in its
        // coordinates. This first click ticks A; the next two tick C and untick A again.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text_of(0));
        seen << rows(chooser);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text_of(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text_of(0));
        seen << rows(chooser);
        // A click on the box that counted twice would leave B unticked, and the third snapshot
        // would equal the second.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box_of(1));
        seen << rows(chooser);
        QTest::keyClick(list, Qt::Key_Return);
    });
    // A was ticked and unticked, so B and C remain, returned as full paths in row order.
    EXPECT_EQ(archives().choose_notebooks_to_export(), QStringList({b, c}));
    // Guards the three lookups below, which would be out of range if the callback had not run to
    // its end.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], QStringList({"x A.vsk   (Work)", "  B.vsk   (Work)", "  C.vsk   (Work)"}));
    EXPECT_EQ(seen[1], QStringList({"  A.vsk   (Work)", "  B.vsk   (Work)", "x C.vsk   (Work)"}));
    EXPECT_EQ(seen[2], QStringList({"  A.vsk   (Work)", "x B.vsk   (Work)", "x C.vsk   (Work)"}));
}

// Checks that the chooser's cost in widgets does not grow with the library: 3000 rows must fit in
// a window with fewer than 30 child widgets.
TEST_F(ArchiveUiTest, ChooserListsThousandsOfNotebooksInOneScrollingList)
{
    const QString big = folder(QStringLiteral("Big"));
    for (int i = 0; i < 3000; ++i) {
        // Padding to four digits makes the order by name the same as the order by number, so
        // n0000.vsk is the first row.
        const QString name = QStringLiteral("n%1.vsk").arg(i, 4, 10, QChar(u'0'));
        testing::put(big + u'/' + name, "{}");
    }
    write_settings({big}, {big});
    make_window();
    int rows_shown = 0;
    on_chooser([&rows_shown](ExportChooser& chooser) {
        rows_shown = chooser.model()->rowCount();
        // One list view, not a widget a row.
        EXPECT_LT(chooser.findChildren<QWidget*>().size(), 30);
        // Space ticks the current row; Tab goes from the list to Export,
        // where Return exports.
        QTest::keyClick(chooser.list(), Qt::Key_Space);
        QTest::keyClick(chooser.list(), Qt::Key_Tab);
        // Makes sure that the Return below goes to the button because Tab really moved the focus
        // there.
        EXPECT_EQ(chooser.focusWidget(), chooser.export_button());
        QTest::keyClick(chooser.export_button(), Qt::Key_Return);
    });
    const QStringList chosen = archives().choose_notebooks_to_export();
    EXPECT_EQ(rows_shown, 3000);
    // Space was sent without moving in the list first, so the first row must already be the
    // current one when the chooser opens.
    EXPECT_EQ(chosen, QStringList({big + QStringLiteral("/n0000.vsk")}));
}

}  // namespace
}  // namespace voskel
