// The library search as a user meets it in a window: Ctrl+Shift+F, a
// query, results streaming in with their counts, Return and F4 on them, and
// Escape to stop and to close.

#include "app/notebook_window.h"
#include "editor/note_editor.h"
#include "library_search/library_search.h"
#include "search_ui/library_search_panel.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/tab_deck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <thread>

namespace voskel {
namespace {

using testing::ScriptedPrompter;
using testing::TempEnv;
using testing::wait_until;

// The text is pasted into the JSON as it stands, with nothing escaped. A line break is therefore
// written "\\n" in the caller, reaches the file as \n and is read back as a break: "alpha\\nbeta"
// gives two lines. A quote or a lone backslash in a name or content would end or spoil the JSON
// string.
QByteArray notebook(std::initializer_list<std::pair<const char*, const char*>> tabs)
{
    QByteArray out = R"({"format": "Voskel", "version": 2, "active": 0, "categories": [], "tabs": [)";
    bool first = true;
    for (const auto& [name, content] : tabs) {
        out += QByteArray(first ? "" : ", ") + R"({"name": ")" + name + R"(", "content": ")" + content + R"("})";
        first = false;
    }
    return out + "]}";
}

// Three notebooks lie in one folder and a.vsk is open in the window. On disk "needle" stands in
// b.vsk alone, twice on one line, which is where the counts in the tests come from. A test that
// needs other content writes its files before it calls search().
class SearchPanelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        folder = env.file(QStringLiteral("library"));
        QDir().mkpath(folder);
        testing::put(path("a.vsk"), notebook({{"One", "alpha\\nbeta"}, {"Two", "gamma"}}));
        testing::put(path("b.vsk"), notebook({{"First", "nothing here"}, {"Second", "x\\n  a needle, a needle"}}));
        testing::put(path("c.vsk"), notebook({{"Only", "none"}}));
        window = std::make_unique<NotebookWindow>(nullptr);
        window->set_prompter(std::make_unique<ScriptedPrompter>());
        window->open_notebook(path("a.vsk"));
        window->show();
        // QApplication::focusWidget() is null while no window of the program is active, and
        // search() sends its shortcut to that widget.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->current_text()->setFocus();
    }
    // The pacing outlives the fixture, so a sleeping hook left in place would slow the searches of
    // later tests in the same process.
    void TearDown() override { search_pacing() = {}; }

    QString path(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    LibrarySearchPanel& panel() { return window->search_panel(); }

    // Ctrl+Shift+F, the query typed, Return; then the search is waited for.
    void search(const QString& query, bool wait = true)
    {
        // The shortcut goes to whatever has the focus, as a user's would, so the focus must be
        // inside the window before this is called.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(panel().isVisible());
        ASSERT_EQ(QApplication::focusWidget(), panel().query_field());
        QTest::keyClicks(panel().query_field(), query);
        QTest::keyClick(panel().query_field(), Qt::Key_Return);
        // Tests that look at a search while it runs pass false, since waiting here would let it
        // finish first.
        if (wait) {
            ASSERT_TRUE(wait_until([&] { return !panel().is_searching(); }));
        }
    }

    // Declared before the window, so destroyed after it: the folders are still there while the
    // window closes.
    TempEnv env;
    QString folder;
    std::unique_ptr<NotebookWindow> window;
};

TEST_F(SearchPanelTest, ResultsComeWithCountsAndTheOpenNotebookIsSearchedInItsUnsavedText)
{
    // Typed, not saved: only the window holds this needle.
    QTest::keyClicks(window->current_text(), QStringLiteral("needle "));
    ASSERT_TRUE(window->is_dirty());
    search(QStringLiteral("needle"));

    QTreeWidget* tree = panel().results();
    // Rows go notebook, then tab, then matching line. c.vsk has no match and so no row, but the
    // status below still counts it among the three searched.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("a.vsk (open) \u2014 1 match"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("b.vsk \u2014 2 matches"));
    QTreeWidgetItem* second = tree->topLevelItem(1)->child(0);
    EXPECT_EQ(second->text(0), QStringLiteral("Second \u2014 2 matches"));
    ASSERT_EQ(second->childCount(), 1);  // both on one line
    EXPECT_EQ(panel().status()->text(), QStringLiteral("3 matches in 2 notebooks (searched 3 notebooks)"));
    EXPECT_EQ(panel().total_matches(), 3);

    // One row is selected by hand so that the text of the selection can be told from the text of
    // all results.
    tree->clearSelection();
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(panel().results_text(true),
              QDir::cleanPath(path("b.vsk")) + QStringLiteral("\tSecond\t2\t  a needle, a needle\n"));
    // One line of text for each matching line, not for each match: three matches give two, as
    // b.vsk has both of its own on the same line.
    EXPECT_EQ(panel().results_text(false).count(u'\n'), 2);

    // A whole word, with case: the options go with the next search.
    QTest::mouseClick(panel().match_case_box(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !panel().is_searching(); }));
    EXPECT_EQ(panel().total_matches(), 3);
    // The needles are all in lower case, so matching case left the count at 3. A capital shows
    // that the option took effect: with case ignored this query would find the same three.
    panel().query_field()->setText(QStringLiteral("Needle"));
    QTest::keyClick(panel().query_field(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !panel().is_searching(); }));
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(panel().status()->text(), QStringLiteral("No matches (searched 3 notebooks)"));
}

TEST_F(SearchPanelTest, ReturnOnAResultOpensItsNotebookSelectsTheMatchAndFocusesTheEditor)
{
    search(QStringLiteral("needle"));
    QTest::keyClick(panel().query_field(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), panel().results());
    QTest::keyClick(panel().results(), Qt::Key_Return);

    ASSERT_EQ(window->document().path(), std::optional(QDir::cleanPath(path("b.vsk"))));
    EXPECT_EQ(window->current_page()->note().name, QStringLiteral("Second"));
    const TextCursor cursor = window->current_text()->text_cursor();
    // "x\n  a needle": the match on the second line, from its fifth unit.
    EXPECT_EQ(cursor.selection_start(), 2 + 4);
    // "x" and the break make 2 units, the "  a " before the word 4 and "needle" 6, so the
    // selection runs from 6 to 12: the first of the two matches on that line.
    EXPECT_EQ(cursor.selection_end(), 2 + 4 + 6);
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == window->current_text(); }));
    // After the event loop has run, the editor still has it.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::focusWidget(), window->current_text());
}

TEST_F(SearchPanelTest, ANotebookChangedOrGoneSinceTheSearchIsShownAsItIsNowAndSaysSo)
{
    search(QStringLiteral("needle"));
    // Notebook, tab, line: b.vsk is the sole result here, as nothing was typed into a.vsk. No new
    // search is made below, so the row stays usable after the file has gone.
    QTreeWidgetItem* line = panel().results()->topLevelItem(0)->child(0)->child(0);
    // Gone: nothing is opened, and the panel says why.
    QFile::rename(path("b.vsk"), path("moved.vsk"));
    panel().results()->setCurrentItem(line);
    QTest::keyClick(panel().results(), Qt::Key_Return);
    EXPECT_EQ(window->document().path(), std::optional(QDir::cleanPath(path("a.vsk"))));
    EXPECT_EQ(panel().status()->text(), QStringLiteral("'b.vsk' is no longer there"));

    // Changed: what is there opens, with the match nearest the old place.
    testing::put(path("b.vsk"), notebook({{"Second", "a new first line\\nand the needle moved"}}));
    // The same row is still current, so this tries the old result again, now against the new file.
    QTest::keyClick(panel().results(), Qt::Key_Return);
    ASSERT_EQ(window->document().path(), std::optional(QDir::cleanPath(path("b.vsk"))));
    const TextCursor cursor = window->current_text()->text_cursor();
    EXPECT_EQ(window->current_text()->buffer().text(cursor.selection_start(), cursor.selection_end()),
              QStringLiteral("needle"));
    EXPECT_EQ(panel().status()->text(), QStringLiteral("The text changed since the search: showing the nearest match"));
}

TEST_F(SearchPanelTest, F4WalksTheResultsRoundTheEndAndShiftF4GoesBack)
{
    // Two lines with one match each, so that the selected line, 0 or 1, tells which result F4 has
    // reached.
    testing::put(path("b.vsk"), notebook({{"Second", "needle\\nneedle"}}));
    search(QStringLiteral("needle"));
    window->current_text()->setFocus();
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == window->current_text(); }));
    auto selected_line = [&] {
        const TextCursor c = window->current_text()->text_cursor();
        return c.has_selection() ? window->current_text()->buffer().line_of(c.selection_start()) : -1;
    };
    // The first F4 also has to open b.vsk, as a.vsk is still shown. The editor is asked for anew
    // at each step because the tab shown changes.
    QTest::keyClick(window->current_text(), Qt::Key_F4);
    EXPECT_EQ(selected_line(), 0);
    QTest::keyClick(window->current_text(), Qt::Key_F4);
    EXPECT_EQ(selected_line(), 1);
    QTest::keyClick(window->current_text(), Qt::Key_F4);
    EXPECT_EQ(selected_line(), 0);  // round the end
    // From the first result, going back passes the start and lands on the last.
    QTest::keyClick(window->current_text(), Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(selected_line(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window->current_text());
}

TEST_F(SearchPanelTest, EscapeStopsTheRunningSearchThenClosesThePanel)
{
    for (int i = 0; i < 300; ++i)
        testing::put(path(QStringLiteral("n%1.vsk").arg(i).toLatin1().constData()), notebook({{"T", "needle"}}));
    // Sleeping 10 ms at each call makes a search over 303 notebooks last long enough to be caught
    // running. It is set before the search starts.
    search_pacing().before_notebook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    search(QStringLiteral("needle"), false);
    ASSERT_TRUE(panel().is_searching());
    ASSERT_TRUE(wait_until([&] { return panel().status()->text().startsWith(QStringLiteral("Searched ")); }));
    // Results stream in while it runs.
    ASSERT_TRUE(wait_until([&] { return panel().results()->topLevelItemCount() > 0; }));
    EXPECT_TRUE(panel().is_searching());

    QTest::keyClick(panel().query_field(), Qt::Key_Escape);
    // Checked without waiting: the stop must have taken effect by the time the key press returns.
    EXPECT_FALSE(panel().is_searching());
    EXPECT_TRUE(panel().status()->text().startsWith(QStringLiteral("Stopped: searched ")))
        << panel().status()->text().toStdString();
    // The 300 written here and the fixture's three.
    EXPECT_NE(panel().status()->text().indexOf(QStringLiteral(" of 303 notebooks")), -1)
        << panel().status()->text().toStdString();
    const int shown = panel().results()->topLevelItemCount();
    // Runs the event loop for a while, so that results still on their way would have time to show
    // up as extra rows.
    QTest::qWait(100);
    EXPECT_EQ(panel().results()->topLevelItemCount(), shown);  // nothing after the stop
    EXPECT_TRUE(panel().isVisible());

    QTest::keyClick(panel().query_field(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == window->current_text(); }));
}

TEST_F(SearchPanelTest, ANewQueryStopsTheOldAndAnInvalidPatternSaysWhy)
{
    // None of these holds "needle", so a row left over from the first query would push the final
    // count above one.
    for (int i = 0; i < 100; ++i)
        testing::put(path(QStringLiteral("n%1.vsk").arg(i).toLatin1().constData()), notebook({{"T", "old"}}));
    search_pacing().before_notebook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    search(QStringLiteral("old"), false);
    // The first query must have shown something before it is replaced, or there would be no old
    // rows to clear.
    ASSERT_TRUE(wait_until([&] { return panel().results()->topLevelItemCount() > 0; }));
    panel().query_field()->setText(QStringLiteral("needle"));
    QTest::keyClick(panel().query_field(), Qt::Key_Return);
    // The hook still sleeps during this search, which passes over 103 notebooks, so the wait is
    // given a limit of its own.
    ASSERT_TRUE(wait_until([&] { return !panel().is_searching(); }, 20000));
    ASSERT_EQ(panel().results()->topLevelItemCount(), 1);
    EXPECT_TRUE(panel().results()->topLevelItem(0)->text(0).startsWith(QStringLiteral("b.vsk")));

    QTest::mouseClick(panel().regex_box(), Qt::LeftButton);
    // The open bracket has no partner, which is an error in a regular expression though it would
    // be plain text with the box off.
    panel().query_field()->setText(QStringLiteral("needle("));
    QTest::keyClick(panel().query_field(), Qt::Key_Return);
    EXPECT_FALSE(panel().is_searching());
    EXPECT_TRUE(panel().status()->text().startsWith(QStringLiteral("Invalid pattern: ")))
        << panel().status()->text().toStdString();
    // The b.vsk row of the search before must go too, so that old results do not stand under the
    // error.
    EXPECT_EQ(panel().results()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace voskel
