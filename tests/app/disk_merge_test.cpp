// A notebook changed on disk while its window holds it: merged through the
// window's own watch, focus and save, never written over.

#include "app/notebook_window.h"
#include "app/status_bar.h"
#include "core/atomic_file.h"
#include "core/markdown.h"
#include "core/notebook_format.h"
#include "document/disk_watch.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace voskel {
namespace {

using testing::script_prompts;
using testing::ScriptedPrompter;
using testing::TempEnv;
using testing::wait_until;

// Records from name and text pairs, in the order given; the two optional fields stay empty.
TabRecords tabs(std::initializer_list<std::pair<const char*, const char*>> named)
{
    TabRecords out;
    for (const auto& [name, text] : named)
        out.push_back({QString::fromUtf8(name), QString::fromUtf8(text), std::nullopt, std::nullopt});
    return out;
}

// Written as a sync client writes: a new file renamed over the old one.
void rewrite(const QString& path, const TabRecords& records)
{
    // atomic_write gives something back only when it fails. A failed assertion here leaves this
    // helper, not the test that called it.
    ASSERT_FALSE(atomic_write(path, notebook_document(records, {}, 0)));
}

// Each tab as "name=text", in file order. A file that cannot be read gives an empty list, so the
// comparison in the test fails instead of the test crashing.
QStringList texts_on_disk(const QString& path)
{
    QString error;
    const auto parsed = read_notebook_file(path, &error);
    QStringList out;
    if (parsed)
        for (const TabRecord& tab : parsed->tabs)
            out.append(tab.name + u'=' + tab.content);
    return out;
}

// Gives each test a fresh window with scripted answers and a path in a temporary folder. Nothing
// is on disk until open() or the test itself writes it; what open() writes is the common state
// that later changes, here and on disk, are merged against.
class DiskMergeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        window = std::make_unique<NotebookWindow>(nullptr);
        prompter = script_prompts(*window);
        path = env.file(QStringLiteral("n.vsk"));
    }
    void TearDown() override
    {
        // Looked at while the window still stands, since the fixture only points to the prompter
        // and does not own it. An answer left over means a question the test expected was never
        // asked.
        EXPECT_TRUE(prompter->replies.empty()) << "scripted answers left unused";
        window.reset();
    }

    void open(const TabRecords& records)
    {
        rewrite(path, records);
        window->open_notebook(path);
        ASSERT_EQ(window->document().path(), path);
    }
    QStringList texts() const
    {
        QStringList out;
        for (TabPage* page : window->pages())
            out.append(page->name + u'=' + page->get_content());
        return out;
    }
    // Null when there is no such tab, as value() gives a default for an index out of range.
    TabPage* page(int i) const { return window->pages().value(i); }
    // The window's keys reach it once it is shown and active.
    void press_save(NoteEditor* editor)
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->setFocus();
        // The save goes through the real key binding, so the editor must hold the focus before
        // Ctrl+S is sent.
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == editor; }));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    }
    QString message() const { return window->status_bar().left()->text(); }
    // How often the watch has read the file. Opening and saving add nothing by themselves: three
    // saves after an open still count 0 in OwnSaveIsNoChangeOnDisk.
    int reads() { return window->document().disk().reads(); }

    TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    ScriptedPrompter* prompter = nullptr;
    QString path;
};

// The two sides change different tabs: A on disk, B here. Neither is a conflict, so both changes
// end up in the window and, after the save, in the file.
TEST_F(DiskMergeTest, ExternalRewriteWhileAnotherTabHoldsUnsavedEditsKeepsBoth)
{
    open(tabs({{"A", "alpha"}, {"B", "beta"}}));
    window->deck().select(page(1));
    page(1)->set_cursor(QStringLiteral("1.4"));
    QTest::keyClicks(page(1)->text(), QStringLiteral(" mine"));
    ASSERT_TRUE(window->is_dirty());

    rewrite(path, tabs({{"A", "alpha from the sync client"}, {"B", "beta"}}));
    // The watch sees it without any help from the window.
    ASSERT_TRUE(wait_until([&] { return page(0)->get_content() != QStringLiteral("alpha"); }));
    EXPECT_EQ(texts(), (QStringList {"A=alpha from the sync client", "B=beta mine"}));
    EXPECT_EQ(message(), QStringLiteral("Merged changes made on disk: 1 tab updated"));
    // The merge touched the tab in the background and must not bring it to the front.
    EXPECT_EQ(window->current_page(), page(1));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("*n.vsk - Voskel"));

    press_save(page(1)->text());
    EXPECT_FALSE(window->is_dirty());
    EXPECT_EQ(texts_on_disk(path), (QStringList {"A=alpha from the sync client", "B=beta mine"}));
}

// A was "alpha" when read, is "alpha here" in the window and "alpha there" on disk, so neither
// text may win. Ours keeps the name and the place, the disk's follows right after it under a
// marked name, and C, new on disk, is added.
TEST_F(DiskMergeTest, ChangedOnBothSidesKeepsOursAndTheDisksBesideIt)
{
    open(tabs({{"A", "alpha"}, {"B", "beta"}}));
    QTest::keyClicks(page(0)->text(), QStringLiteral(" here"));
    rewrite(path, tabs({{"A", "alpha there"}, {"B", "beta"}, {"C", "new"}}));
    // Asks for the look directly, so the test does not depend on when the watch would call.
    window->document().check_disk();
    EXPECT_EQ(texts(), (QStringList {"A=alpha here", "A (on disk)=alpha there", "B=beta", "C=new"}));
    EXPECT_EQ(message(), QStringLiteral("Merged changes made on disk: 1 tab kept in both versions, 1 added"));
    EXPECT_TRUE(window->is_dirty());
}

// With no edits here the disk decides everything: A gets its new text, B goes because the file
// dropped it, and C comes in.
TEST_F(DiskMergeTest, WithoutLocalChangesTheFileIsTakenKeepingTheCaretAndOneUndoBringsItBack)
{
    open(tabs({{"A", "hello world"}, {"B", "beta"}}));
    page(0)->set_cursor(QStringLiteral("1.5"));
    rewrite(path, tabs({{"A", "hello big world"}, {"C", "gamma"}}));
    window->document().check_disk();

    EXPECT_EQ(texts(), (QStringList {"A=hello big world", "C=gamma"}));
    EXPECT_EQ(window->current_page(), page(0));
    // The new word goes in behind the caret, which therefore stays at column 5, right after
    // "hello".
    EXPECT_EQ(page(0)->note().cursor(), QStringLiteral("1.5"));
    EXPECT_FALSE(window->is_dirty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("n.vsk - Voskel"));

    // The merge is one undo step. Undoing it brings back a text the file no longer holds, so the
    // window counts as changed again.
    QTest::keyClick(page(0)->text(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page(0)->get_content(), QStringLiteral("hello world"));
    EXPECT_TRUE(window->is_dirty());
}

TEST_F(DiskMergeTest, TypingWhileTheTextsReadAreKeyedCountsAsAChangeHere)
{
    // 8 << 20 is 8,388,608 characters, enough work that the keys are likely still being made when
    // the typing below starts.
    const std::string big(8 << 20, 'x');
    open(tabs({{"A", big.c_str()}, {"B", "beta"}}));
    // The keys of what was read are made on a thread of their own, which
    // may still be at it.
    QTest::keyClicks(page(0)->text(), QStringLiteral("!"));
    rewrite(path, tabs({{"A", big.c_str()}, {"B", "beta 2"}}));
    window->document().check_disk();
    // One more than was read: the "!" is still there. Had A's key been made from the text after
    // the typing, A would have looked untouched here and the disk's copy would have replaced it.
    EXPECT_EQ(page(0)->get_content().size(), qsizetype(big.size()) + 1);
    EXPECT_EQ(page(1)->get_content(), QStringLiteral("beta 2"));
    EXPECT_EQ(message(), QStringLiteral("Merged changes made on disk: 1 tab updated"));
}

TEST_F(DiskMergeTest, CategoriesChangedHereStayAndThoseOfTheDiskComeIn)
{
    TabRecords filed = tabs({{"A", "alpha"}, {"B", "beta"}});
    filed[0].category = QStringLiteral("Work");
    // rewrite() writes no categories, so this test builds its files itself.
    const auto with = [](const TabRecords& records, const CategoryRecords& categories) {
        return notebook_document(records, categories, 0);
    };
    ASSERT_FALSE(atomic_write(path, with(filed, {{QStringLiteral("Work"), QStringLiteral("blue"), false}})));
    window->open_notebook(path);
    // Work is blue in the file as read and in the file written next, and red only here. The disk
    // did not change it, so red has to stay.
    window->document().categories().categories[0].color = QStringLiteral("red");

    // On disk B moves into a category that is new as well; the merge must bring in both the tab's
    // filing and the category itself.
    filed[1].category = QStringLiteral("Home");
    ASSERT_FALSE(atomic_write(path,
                              with(filed,
                                   {{QStringLiteral("Work"), QStringLiteral("blue"), false},
                                    {QStringLiteral("Home"), QStringLiteral("green"), false}})));
    window->document().check_disk();
    EXPECT_EQ(page(1)->note().category, QStringLiteral("Home"));
    EXPECT_EQ(window->document().categories().categories,
              (CategoryRecords {{QStringLiteral("Work"), QStringLiteral("red"), false},
                                {QStringLiteral("Home"), QStringLiteral("green"), false}}));
    // The colour chosen here is not on disk yet.
    EXPECT_TRUE(window->is_dirty());
}

// Each round types, saves, lets events run for 150 ms and then looks at the disk. The window must
// know its own write again each time.
TEST_F(DiskMergeTest, OwnSaveIsNoChangeOnDisk)
{
    disk_watch_times() = {50, 200};
    open(tabs({{"A", "alpha"}}));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(page(0)->text(), QStringLiteral("x"));
        ASSERT_TRUE(window->document().save());
        QTest::qWait(150);
        window->document().check_disk();
    }
    // No read at all: the look ended before the content was needed, so this is more than a merge
    // that found nothing to do.
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(texts_on_disk(path), QStringList {"A=alphaxxx"});
    disk_watch_times() = {};
}

// The save has to look at the file before it writes. Otherwise it would put the old "alpha" back
// over the "alpha 2" that came from elsewhere.
TEST_F(DiskMergeTest, SaveMergesAChangeTheWatchHasNotSeenYet)
{
    open(tabs({{"A", "alpha"}, {"B", "beta"}}));
    QTest::keyClicks(page(1)->text(), QStringLiteral("!"));
    rewrite(path, tabs({{"A", "alpha 2"}, {"B", "beta"}}));
    // No event has run since the rewrite: only the stamp before the write
    // can tell.
    ASSERT_TRUE(window->document().save());
    EXPECT_EQ(texts_on_disk(path), (QStringList {"A=alpha 2", "B=beta!"}));
    // One read takes in the other change, and the write that follows adds none.
    EXPECT_EQ(reads(), 1);
}

TEST_F(DiskMergeTest, TheWindowLooksAtTheFileWhenItGetsTheFocus)
{
    // A watch that never calls: a file system without change notices.
    disk_watch_times() = {3600 * 1000, 3600 * 1000};
    open(tabs({{"A", "alpha"}}));
    rewrite(path, tabs({{"A", "alpha 2"}}));
    // Events run for a while and the old text must still be there; without this, the wait below
    // could pass thanks to the watch.
    QTest::qWait(50);
    EXPECT_EQ(page(0)->get_content(), QStringLiteral("alpha"));
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(wait_until([&] { return page(0)->get_content() == QStringLiteral("alpha 2"); }));
    disk_watch_times() = {};
}

// The first save writes "alpha one" and "beta". The second window still holds "alpha" and "beta
// two", so its save merges and writes "alpha one" and "beta two", which the first window then
// takes in through its watch.
TEST_F(DiskMergeTest, TwoWindowsOfOneNotebookTakeEachOthersSaves)
{
    open(tabs({{"A", "alpha"}, {"B", "beta"}}));
    NotebookWindow other(nullptr);
    other.open_notebook(path);
    QTest::keyClicks(page(0)->text(), QStringLiteral(" one"));
    QTest::keyClicks(other.pages()[1]->text(), QStringLiteral(" two"));
    ASSERT_TRUE(window->document().save());
    // The other window has changes of its own in another tab: its save
    // takes this one's first.
    ASSERT_TRUE(other.document().save());
    EXPECT_EQ(texts_on_disk(path), (QStringList {"A=alpha one", "B=beta two"}));
    ASSERT_TRUE(wait_until([&] { return page(1)->get_content() == QStringLiteral("beta two"); }));
    // Both windows now hold what the file holds, so neither has anything to save.
    EXPECT_FALSE(window->is_dirty());
    EXPECT_FALSE(other.is_dirty());
}

TEST_F(DiskMergeTest, MarkdownMergesAgainstWhatItsReaderGivesBack)
{
    const QString md = env.file(QStringLiteral("n.md"));
    const TabRecords two = {{QStringLiteral("A"), QStringLiteral("a"), std::nullopt, std::nullopt},
                            {QStringLiteral("B"), QStringLiteral("b"), std::nullopt, std::nullopt}};
    ASSERT_FALSE(atomic_write(md, markdown_from_tabs(two).toUtf8()));
    window->open_notebook(md);
    // Markdown drops line breaks at the end of a text.
    page(0)->note().session().set_caret(1, 1);
    page(0)->note().session().insert_text(QStringLiteral("\n\n"));
    ASSERT_TRUE(window->document().save());

    TabRecords changed = two;
    changed[1].content = QStringLiteral("b from elsewhere");
    ASSERT_FALSE(atomic_write(md, markdown_from_tabs(changed).toUtf8()));
    window->document().check_disk();
    // The save left "a" in the file for A, while the window holds "a" and two line breaks. The
    // merge has to compare the file with "a", as the reader gives it back. Compared with the
    // window's text, A would look changed on disk and lose its line breaks, and two tabs would
    // count as updated.
    EXPECT_EQ(texts(), (QStringList {"A=a\n\n", "B=b from elsewhere"}));
    EXPECT_EQ(message(), QStringLiteral("Merged changes made on disk: 1 tab updated"));
}

TEST_F(DiskMergeTest, AFileChangedWhileItIsReadIsReadAgain)
{
    open(tabs({{"A", "alpha"}}));
    rewrite(path, tabs({{"A", "half way"}}));
    // The reader's first pause comes after the bytes are in: the writer
    // finishes just then.
    bool finished = false;
    // The exchange lets the rewrite run at the first pause only. Run at each pause, it would
    // change the file under every new read as well.
    open_limits().between_chunks = [&] {
        if (!std::exchange(finished, true))
            rewrite(path, tabs({{"A", "all the way"}}));
    };
    window->document().check_disk();
    // The hook refers to this test's locals and outlives them unless it is cleared here.
    open_limits().between_chunks = {};
    EXPECT_EQ(page(0)->get_content(), QStringLiteral("all the way"));
}

// Sixty rewrites about 10 ms apart, well within the 200 set here, must not cause sixty merges.
TEST_F(DiskMergeTest, ABurstOfChangesIsMergedOnceItSettles)
{
    disk_watch_times() = {200, 5000};
    open(tabs({{"A", "0"}}));
    for (int i = 1; i <= 60; ++i) {
        rewrite(path, tabs({{"A", std::to_string(i).c_str()}}));
        QTest::qWait(10);
    }
    ASSERT_TRUE(wait_until([&] { return page(0)->get_content() == QStringLiteral("60"); }));
    // Time for a late read to happen, so that the count below includes it.
    QTest::qWait(400);
    EXPECT_LE(reads(), 2);
    EXPECT_FALSE(window->is_dirty());
    disk_watch_times() = {};
}

// What takes the file's place: each leaves the tabs, marked changed, with
// no file, and the next save asks where.
struct Replacement {
    // Names the case in the test's name and in failure output.
    const char* label;
    // A plain function pointer, so the lambdas in the table capture nothing. The path comes in the
    // file system's encoding, ready for system calls.
    void (*replace)(const QByteArray& path);
    // Only the start of the status bar's text; the test allows more after it.
    const char* message;
};

// The cases that put something else at the path unlink the file first, because mkdir, mkfifo and
// symlink fail on a name that exists. Opening a pipe for reading can block until a writer comes,
// so the pipe cases also show that the check does not hang.
const Replacement REPLACEMENTS[] = {
    {"deleted", [](const QByteArray& p) { ::unlink(p.constData()); }, "n.vsk was deleted or moved on disk"},
    {"renamed", [](const QByteArray& p) { ASSERT_EQ(::rename(p.constData(), (p + ".old").constData()), 0); },
     "n.vsk was deleted or moved on disk"},
    {"folder",
     [](const QByteArray& p) {
         ::unlink(p.constData());
         ::mkdir(p.constData(), 0700);
     },
     "n.vsk on disk is no longer a file"},
    {"pipe",
     [](const QByteArray& p) {
         ::unlink(p.constData());
         ::mkfifo(p.constData(), 0600);
     },
     "n.vsk on disk is no longer a file"},
    {"link to a pipe",
     [](const QByteArray& p) {
         ::unlink(p.constData());
         ::mkfifo((p + ".fifo").constData(), 0600);
         // A look at the link alone would not show the pipe; its target has to be looked at.
         ASSERT_EQ(::symlink((p + ".fifo").constData(), p.constData()), 0);
     },
     "n.vsk on disk is no longer a file"},
};

// GoogleTest finds this by the argument's namespace and prints the label instead of the struct's
// bytes.
void PrintTo(const Replacement& replacement, std::ostream* out)
{
    *out << replacement.label;
}

// Runs the same fixture, with its window and prompter, once for each replacement.
class FileReplacedTest : public DiskMergeTest, public ::testing::WithParamInterface<Replacement> {};

// The check finds the replacement first: the typed text stays, the document lets go of its path,
// and Ctrl+S then has to ask for a new one.
TEST_P(FileReplacedTest, KeepsTheTabsAndSaveAsksWhere)
{
    open(tabs({{"A", "alpha"}}));
    QTest::keyClicks(page(0)->text(), QStringLiteral("!"));
    GetParam().replace(QFile::encodeName(path));
    window->document().check_disk();

    EXPECT_EQ(texts(), QStringList {"A=alpha!"});
    EXPECT_TRUE(window->is_dirty());
    EXPECT_FALSE(window->document().path());
    EXPECT_TRUE(message().startsWith(QString::fromUtf8(GetParam().message))) << message().toStdString();

    const QString elsewhere = env.file(QStringLiteral("kept.vsk"));
    // Queued before the keys are sent, because the question is asked and answered while the save
    // runs.
    prompter->answer(std::optional<QString>(elsewhere));
    press_save(page(0)->text());
    // Exactly one question, the one for a file name.
    EXPECT_EQ(prompter->kinds(), QStringList {"save"});
    EXPECT_EQ(texts_on_disk(elsewhere), QStringList {"A=alpha!"});
}

// No check runs between the replacement and the save, so the save itself must notice that its file
// is gone and ask, not write to the old path.
TEST_P(FileReplacedTest, ASaveBeforeAnyCheckAsksWhereToo)
{
    open(tabs({{"A", "alpha"}}));
    QTest::keyClicks(page(0)->text(), QStringLiteral("!"));
    GetParam().replace(QFile::encodeName(path));
    const QString elsewhere = env.file(QStringLiteral("kept.vsk"));
    prompter->answer(std::optional<QString>(elsewhere));
    EXPECT_TRUE(window->document().save());
    EXPECT_EQ(texts_on_disk(elsewhere), QStringList {"A=alpha!"});
}

INSTANTIATE_TEST_SUITE_P(Replacements, FileReplacedTest, ::testing::ValuesIn(REPLACEMENTS),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                             // Test names may hold only letters, digits and underscores: "link to
                             // a pipe" becomes "link_to_a_pipe". Labels must still differ from
                             // each other after this.
                             std::string name;
                             for (const char c : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace voskel
