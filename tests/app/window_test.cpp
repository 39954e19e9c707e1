// The notebook window driven as a user would: typing, the document
// commands through scripted dialogs, the window's keys and closing.

#include "app/last_windows.h"
#include "app/notebook_window.h"
#include "app/status_bar.h"
#include "app/status_follower.h"
#include "app/window_registry.h"
#include "commands/mnemonics.h"
#include "core/constants.h"
#include "core/markdown.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/deck_sync.h"
#include "tabs/edit_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/view_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace voskel {

// Turns the follower's running refresh count into something a test can read: the value before an
// action is subtracted from the value after it. It stands outside the unnamed namespace below,
// where it would be a different type from a voskel::NotebookWindowProbe named anywhere else.
struct NotebookWindowProbe {
    static int status_refreshes(const NotebookWindow& w) { return w._follower->_refreshes; }
};

namespace {

using testing::Prompt;
using testing::script_prompts;
using testing::ScriptedPrompter;
using testing::TempEnv;

using Path = std::optional<QString>;
// The reply for boxes that only report, such as "info" and "error": there is nothing to choose, so
// it carries no value. The tests queue one for each such box they expect.
const ScriptedPrompter::Reply OK = std::monostate {};

// An unreadable file reads as no bytes.
QByteArray read_bytes(const QString& path)
{
    return testing::get(path, QByteArray());
}

using testing::put;

// A missing file or broken JSON gives an empty object here, so the lookups that follow read as
// empty strings or 0 and the test fails on the value it compares.
QJsonObject read_json(const QString& path)
{
    return QJsonDocument::fromJson(read_bytes(path)).object();
}

// Keeps the windows of a test alive until its end and gives each one from make_window() a prompter
// that answers from a queue. Tests that build a window with `new` and a root widget bypass both
// the ownership and the check for leftover answers.
class WindowTest : public ::testing::Test {
public:
    void TearDown() override
    {
        // The cast holds because make_window(), which fills this list, gives each window a
        // ScriptedPrompter. A window added in another way needs one too, or the cast is undefined
        // behaviour.
        for (const auto& w : windows)
            EXPECT_TRUE(static_cast<ScriptedPrompter&>(w->prompter()).replies.empty())
                << "scripted answers left unused";
    }

    // A window of its own with a scripted prompter; the settings it reads are
    // the temporary folder's.
    NotebookWindow& make_window()
    {
        // No root widget is passed, so the vector's unique_ptr is what deletes the window. The
        // closing tests pass a root instead and let the window delete itself.
        windows.push_back(std::make_unique<NotebookWindow>(nullptr));
        // The member follows the newest window. A test that makes a second one and still wants to
        // answer for the first has to keep the earlier pointer itself.
        prompter = script_prompts(*windows.back());
        return *windows.back();
    }

    // Looked up at each call, so after a tab switch or an open it gives the editor of the tab that
    // is current then, not the one from before.
    NoteEditor* editor(NotebookWindow& w) { return w.current_text(); }

    // Goes through the editor's key handling one character at a time, unlike insert_text(). The
    // events are sent straight to the widget, so the window need not be shown or focused.
    void type(NotebookWindow& w, const QString& text) { QTest::keyClicks(editor(w), text); }

    // The ASSERTs return from this helper only; the test that called it carries on after a failure
    // here.
    void show_and_focus(NotebookWindow& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Focus is asked for once the window is active, because the wait below compares with the
        // application's focus widget, which a window in the background does not supply.
        editor(w)->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor(w); }));
    }

    // The raw text, not the parsed object, so that a test can also check that a path is nowhere in
    // the file.
    QString settings_text() const { return QString::fromUtf8(read_bytes(env.settings_file())); }

    TempEnv env;  // before any window: a window reads its settings when built
    // Declared after env and so destroyed before it: the windows go while the temporary
    // environment still stands.
    std::vector<std::unique_ptr<NotebookWindow>> windows;
    // Null until the first make_window(), then the prompter of the newest window.
    ScriptedPrompter* prompter = nullptr;
};

TEST_F(WindowTest, FreshWindow)
{
    NotebookWindow& w = make_window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - Voskel"));
    ASSERT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.pages()[0]->name, QStringLiteral("Note1"));
    EXPECT_EQ(w.current_page(), w.pages()[0]);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 1    0 chars, 0 words"));
    EXPECT_EQ(w.status_bar().right()->text(), QStringLiteral("1 tab    not saved yet"));
    EXPECT_EQ(w.commands().position_label()->text(), QStringLiteral("1 / 1"));
    EXPECT_FALSE(w.is_dirty());
    // A window is registered as soon as it is built; this one was never shown.
    EXPECT_TRUE(windows_snapshot().contains(&w));
}

TEST_F(WindowTest, TypingMarksTheTitleAndCountsInTheStatusBar)
{
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("hello world"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*Untitled - Voskel"));
    // The caret stands after the eleventh character and columns count from 1, hence column 12.
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 12    11 chars, 2 words"));
    EXPECT_TRUE(w.pages()[0]->dirty());
    // The counts follow the key itself, not only its release, so the text
    // and the status bar are painted in one frame.
    show_and_focus(w);
    // A press with no release after it: an update tied to the release would still show 11 chars
    // and column 12 on the next line.
    QTest::keyPress(editor(w), Qt::Key_X, {}, -1);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 13    12 chars, 2 words"));
}

TEST_F(WindowTest, AKeyOrACaretMoveRefreshesTheStatusOnce)
{
    NotebookWindow& w = make_window();
    show_and_focus(w);
    type(w, QStringLiteral("ab"));
    // The difference is taken as soon as the action returns. A refresh put off to a later turn of
    // the event loop would not be in it, and the result would be 0 instead of 1.
    auto refreshes_after = [&w](const std::function<void()>& act) {
        const int before = NotebookWindowProbe::status_refreshes(w);
        act();
        return NotebookWindowProbe::status_refreshes(w) - before;
    };
    // A typed letter changes the text and moves the caret, two reasons to refresh, which have to
    // end in a single one.
    EXPECT_EQ(refreshes_after([&] { QTest::keyClick(editor(w), Qt::Key_X); }), 1);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 4    3 chars, 1 words"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*Untitled - Voskel"));
    // Here the caret alone moves, from column 4 back to 3, and the counts stay at 3 chars and 1
    // word.
    EXPECT_EQ(refreshes_after([&] { QTest::keyClick(editor(w), Qt::Key_Left); }), 1);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 3    3 chars, 1 words"));
    // The middle of the caret's rectangle at offset 0, so the click lands at the start of the text
    // wherever the font and margins put it.
    const QPoint start = editor(w)->cursor_rect(0).center();
    EXPECT_EQ(refreshes_after([&] { QTest::mouseClick(editor(w)->viewport(), Qt::LeftButton, {}, start); }), 1);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 1    3 chars, 1 words"));
    EXPECT_EQ(refreshes_after([&] { w.edit_commands().undo(); }), 1);
}

TEST_F(WindowTest, ParagraphSeparatorStartsNoLineInTheStatusBar)
{
    NotebookWindow& w = make_window();
    editor(w)->insert_text(QString::fromUtf16(u"a\u2029b"));
    w.refresh_status();
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 1, Col 4    3 chars, 2 words"));
}

TEST_F(WindowTest, SaveAsWritesTheNotebookAndClearsTheDirtyMark)
{
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("hello world"));
    const QString target = env.file(QStringLiteral("n.vsk"));
    // A path in the optional is the file picked in the dialog; an empty Path() stands for a
    // cancelled one.
    prompter->answer(Path(target));
    EXPECT_TRUE(w.document().save_as());

    ASSERT_EQ(prompter->seen.size(), 1u);
    const Prompt& dialog = prompter->seen[0];
    EXPECT_EQ(dialog.kind, QStringLiteral("save"));
    EXPECT_EQ(dialog.title, QStringLiteral("Save notebook"));
    // For a file dialog `text` holds the suggested path, not a message. Its folder depends on the
    // environment, so the end alone is compared.
    EXPECT_TRUE(dialog.text.endsWith(QStringLiteral("/notebook.vsk"))) << dialog.text.toStdString();
    EXPECT_EQ(dialog.default_ext, QStringLiteral(".vsk"));
    EXPECT_EQ(dialog.filters, NOTEBOOK_TYPES);

    const QJsonObject doc = read_json(target);
    EXPECT_EQ(doc[QStringLiteral("format")].toString(), QStringLiteral("Voskel"));
    const QJsonObject tab = doc[QStringLiteral("tabs")].toArray().at(0).toObject();
    EXPECT_EQ(tab[QStringLiteral("name")].toString(), QStringLiteral("Note1"));
    EXPECT_EQ(tab[QStringLiteral("content")].toString(), QStringLiteral("hello world"));
    // Stored as line.column with the line from 1 and the column from 0. The caret after the 11
    // characters of "hello world" is "1.11" here, while the status bar calls the same place column
    // 12.
    EXPECT_EQ(tab[QStringLiteral("cursor")].toString(), QStringLiteral("1.11"));
    EXPECT_FALSE(w.is_dirty());
    EXPECT_FALSE(w.pages()[0]->dirty());
    EXPECT_EQ(w.document().path(), target);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("n.vsk - Voskel"));
    EXPECT_EQ(w.status_bar().right()->text(), QStringLiteral("1 tab    n.vsk"));
    EXPECT_EQ(w.recent().value(0), target);

    // The undo history survives the save; undoing dirties the page again.
    EXPECT_TRUE(w.commands().button("undo")->isEnabled());
    // Undo moves the text away from what was just written, so the dirty mark has to come back
    // although the notebook had been saved.
    w.edit_commands().undo();
    EXPECT_TRUE(w.is_dirty());
}

TEST_F(WindowTest, SeveralTabsToAPlainTextTargetExplainAndAskAgain)
{
    NotebookWindow& w = make_window();
    w.deck_sync().add_note(QStringLiteral("Second"), QStringLiteral("two"));
    const QString target = env.file(QStringLiteral("t.txt"));
    // The target already exists with content of its own, so the checks at the end can tell that
    // the refused save did not touch it.
    put(target, "old");
    // Answers are used in the order they are queued: the path for the first save dialog, OK for
    // the explanation, and nothing for the save dialog that comes up again.
    prompter->answer(Path(target));
    prompter->answer(OK);
    prompter->answer(Path());  // cancel the second dialog
    EXPECT_FALSE(w.document().save_as());

    EXPECT_EQ(prompter->kinds(), (QStringList {"save", "info", "save"}));
    EXPECT_EQ(prompter->seen[1].title, QStringLiteral("Voskel"));
    EXPECT_EQ(prompter->seen[1].text,
              QStringLiteral("A .txt file holds one tab only. This notebook has 2 tabs, so save it as .vsk or .md "
                             "instead - both keep every tab."));
    EXPECT_EQ(read_bytes(target), QByteArray("old"));
    // The refusal comes before any writing, so no temporary file may be left beside the target
    // either.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    EXPECT_EQ(w.document().path(), std::nullopt);
}

TEST_F(WindowTest, OneTabToALogTargetIsWrittenExactly)
{
    NotebookWindow& w = make_window();
    // Chosen to catch changes on the way to the file: accented letters take two bytes in UTF-8,
    // the emoji is two units in the QString and four bytes in the file, and the two line ends at
    // the close must not be trimmed or added to.
    const QString text = QString::fromUtf16(u"line one\n\u00e9t\u00e9 \U0001F600\n\n");
    editor(w)->insert_text(text);
    EXPECT_TRUE(w.is_dirty());
    const QString target = env.file(QStringLiteral("one.log"));
    prompter->answer(Path(target));
    EXPECT_TRUE(w.document().save_as());
    EXPECT_EQ(read_bytes(target), text.toUtf8());
    EXPECT_FALSE(w.is_dirty());
}

TEST_F(WindowTest, UpperCaseMarkdownExtensionWritesMarkdown)
{
    // Two tabs are needed here: a single tab saved as Markdown is written as its bare text,
    // without the marker that is checked at the end.
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("first"));
    w.deck_sync().add_note(QStringLiteral("Second"), QStringLiteral("# two\nbody"));
    const QString target = env.file(QStringLiteral("notes.MD"));
    prompter->answer(Path(target));
    EXPECT_TRUE(w.document().save_as());
    TabRecords records;
    for (TabPage* page : w.pages())
        records.push_back(page->to_dict());
    const QByteArray written = read_bytes(target);
    // The expected text comes from the same function that the save is meant to use, so this shows
    // that ".MD" picked the Markdown form and that the bytes arrived whole. The marker check below
    // does not lean on that function.
    EXPECT_EQ(written, markdown_from_tabs(records).toUtf8());
    EXPECT_TRUE(written.startsWith(MD_MARKER_OPEN.toUtf8())) << written.toStdString();
}

// A tab's text goes to the file as the pieces the editor holds it in: saving
// an edited tab in any form never joins its text into one more copy.
TEST_F(WindowTest, SavingAnEditedTabWritesItsPiecesWithoutJoiningThem)
{
    NotebookWindow& w = make_window();
    QString text;
    // Each round adds 20 UTF-16 units, so the text is 100,000 units long. Quotes and line ends
    // need escaping in JSON, and the other characters take several bytes in UTF-8, so each piece
    // has something to convert.
    for (int i = 0; i < 5000; ++i)
        text += QString::fromUtf16(u"line \u00e9 \U0001F600 \"quoted\"\n\n");
    NoteEditor* e = editor(w);
    e->insert_text(text);
    // The places are 10, 50,000 and 99,997, worked out from the text before the edits. Each
    // insertion adds 4 units, so they stay in range, and each one falls inside existing text and
    // not at its end.
    for (const qsizetype at : {qsizetype(10), text.size() / 2, text.size() - 3}) {
        e->set_text_cursor(TextCursor(&e->buffer(), at));
        e->insert_text(QStringLiteral("edit"));
    }
    // Without several pieces there would be nothing to join, and the comparisons below would pass
    // without proving anything.
    ASSERT_GT(e->buffer().piece_count(), 3);
    // Taken once the edits are done and compared after each save, so a save that changes what the
    // buffer holds is reported with the file name that caused it.
    const qsizetype held = e->buffer().held_units();
    for (const char* name : {"n.vsk", "n.md", "n.txt"}) {
        const QString target = env.file(QString::fromLatin1(name));
        prompter->answer(Path(target));
        ASSERT_TRUE(w.document().save_as()) << name;
        EXPECT_EQ(e->buffer().held_units(), held) << name;
    }
    // Asked for after the last measurement, so whatever content() does to the buffer cannot blur
    // the counts above.
    const QString saved = e->content();
    EXPECT_EQ(read_bytes(env.file(QStringLiteral("n.txt"))), saved.toUtf8());
    // With one tab the Markdown file is the tab's text and nothing else, the same bytes as the
    // .txt file.
    EXPECT_EQ(read_bytes(env.file(QStringLiteral("n.md"))), saved.toUtf8());
    EXPECT_EQ(
        read_json(env.file(QStringLiteral("n.vsk")))[QStringLiteral("tabs")][0][QStringLiteral("content")].toString(),
        saved);
}

// Saving a bound, dirty notebook under a name that cannot be written.
void expect_failed_write_keeps_state(WindowTest& t, NotebookWindow& w, ScriptedPrompter& prompter, const QString& bad)
{
    // A first save that succeeds gives the notebook a path and a title, and the typing after it
    // makes it dirty. The failed save then has all three to lose.
    const QString good = t.env.file(QStringLiteral("good.vsk"));
    prompter.answer(Path(good));
    ASSERT_TRUE(w.document().save_as());
    QTest::keyClicks(w.current_text(), QStringLiteral("more"));

    prompter.answer(Path(bad));
    // For the error box. Unlike the refusal of a .txt target, a failed write does not bring the
    // save dialog back, so no further answer is queued.
    prompter.answer(OK);
    EXPECT_FALSE(w.document().save_as());
    ASSERT_EQ(prompter.kinds(), (QStringList {"save", "save", "error"}));
    EXPECT_EQ(prompter.seen[2].title, QStringLiteral("Voskel"));
    EXPECT_TRUE(prompter.seen[2].text.startsWith(QStringLiteral("Could not save file:\n")));
    // Something has to follow the fixed first line: the box must also give a reason.
    EXPECT_GT(prompter.seen[2].text.size(), QStringLiteral("Could not save file:\n").size());
    EXPECT_TRUE(w.is_dirty());
    EXPECT_EQ(w.document().path(), good);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*good.vsk - Voskel"));
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(WindowTest, FailedWriteIntoAReadOnlyFolderKeepsTheDirtyMarkAndThePath)
{
    const QString folder = env.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Owner read and execute without write: the folder can be entered and listed, but no file can
    // be created in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Asks the system and not the mode bits, since root may write in spite of them. The save would
    // then succeed and the test would fail for no good reason.
    if (access(QFile::encodeName(folder).constData(), W_OK) == 0)
        GTEST_SKIP() << "this user can write into a read-only folder";
    NotebookWindow& w = make_window();
    expect_failed_write_keeps_state(*this, w, *prompter, folder + QStringLiteral("/x.vsk"));
    // Gives the write permission back so that the temporary folder can be cleared. This is reached
    // even when an ASSERT in the helper fails, as that leaves the helper alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(WindowTest, FailedWriteUnderAFileKeepsTheDirtyMarkAndThePath)
{
    // Fails for every user, root included: the folder is a file.
    const QString not_a_folder = env.file(QStringLiteral("plain"));
    put(not_a_folder, "x");
    NotebookWindow& w = make_window();
    expect_failed_write_keeps_state(*this, w, *prompter, not_a_folder + QStringLiteral("/x.vsk"));
    // The file that stood in the folder's place must come through the attempt unchanged.
    EXPECT_EQ(read_bytes(not_a_folder), QByteArray("x"));
}

TEST_F(WindowTest, OpeningAMissingFileSavesTheBoundNotebookThenKeepsIt)
{
    NotebookWindow& w = make_window();
    const QString bound = env.file(QStringLiteral("a.vsk"));
    prompter->answer(Path(bound));
    ASSERT_TRUE(w.document().save_as());
    type(w, QStringLiteral("kept"));
    TabPage* page = w.current_page();

    prompter->answer(OK);
    // The notebook has a path, so its unsaved "kept" is written without a question before the
    // other file is tried. The open then fails, and the OK queued above answers its error box.
    w.open_notebook(env.file(QStringLiteral("gone.vsk")));
    EXPECT_EQ(prompter->kinds(), (QStringList {"save", "error"}));  // no question before the save
    EXPECT_TRUE(prompter->seen[1].text.startsWith(QStringLiteral("Could not open file:\n")));
    EXPECT_GT(prompter->seen[1].text.size(), QStringLiteral("Could not open file:\n").size());
    EXPECT_EQ(read_json(bound)[QStringLiteral("tabs")].toArray().at(0).toObject()[QStringLiteral("content")].toString(),
              QStringLiteral("kept"));
    // The same page object as before, not an equal one: a failed open must not have rebuilt the
    // tabs.
    ASSERT_EQ(w.pages(), QList<TabPage*> {page});
    EXPECT_EQ(page->get_content(), QStringLiteral("kept"));
    EXPECT_EQ(w.document().path(), bound);
    EXPECT_FALSE(w.is_dirty());
}

// The three ways out of the question run one after the other on the same window. The first two
// must leave it untitled, dirty and holding "mine", or the next round would not be asked anything.
TEST_F(WindowTest, OpeningOverAnUntitledDirtyNotebookAsksFirst)
{
    const QString other = env.file(QStringLiteral("other.vsk"));
    put(other, R"({"format": "Voskel", "version": 2, "active": 0, "categories": [],
                          "tabs": [{"name": "Other", "content": "theirs", "cursor": "1.0"}]})");
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("mine"));

    // Yes, then Cancel in Save As: everything is abandoned.
    prompter->answer(Answer::Yes);
    prompter->answer(Path());
    w.open_notebook(other);
    EXPECT_EQ(prompter->kinds(), (QStringList {"yes_no_cancel", "save"}));
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Voskel"));
    EXPECT_EQ(prompter->seen[0].text, QStringLiteral("Save changes to this notebook?"));
    EXPECT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("mine"));
    EXPECT_EQ(w.document().path(), std::nullopt);
    EXPECT_TRUE(w.is_dirty());

    // Cancel in the question: likewise.
    prompter->answer(Answer::Cancel);
    // Only one answer was queued for this round: Cancel ends the matter in the question, so no
    // save dialog may follow.
    w.open_notebook(other);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("mine"));

    // No: the notebook is dropped and the other one opens.
    prompter->answer(Answer::No);
    w.open_notebook(other);
    ASSERT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.current_page()->name, QStringLiteral("Other"));
    EXPECT_EQ(w.document().path(), other);
    EXPECT_FALSE(w.is_dirty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("other.vsk - Voskel"));
}

TEST_F(WindowTest, OpenRestoresEachTabsCursorWithTheFirstTabCurrent)
{
    const QString file = env.file(QStringLiteral("cursor.vsk"));
    // The file names tab 1 as the active one, yet the first tab is expected to be current after
    // the open. The same "3.5" in A and B shows that each tab restores its own cursor.
    put(file, R"({"format": "Voskel", "version": 2, "active": 1, "categories": [],
      "tabs": [{"name": "A", "content": "l1\nl2\nline three", "cursor": "3.5"},
               {"name": "B", "content": "x\ny\nabcdefg", "cursor": "3.5"},
               {"name": "C", "content": "short", "cursor": "nonsense"}]})");
    NotebookWindow& w = make_window();
    w.open_notebook(file);
    ASSERT_EQ(w.pages().size(), 3);
    EXPECT_EQ(w.current_page(), w.pages()[0]);
    EXPECT_EQ(w.status_bar().left()->text(), QStringLiteral("Ln 3, Col 6    16 chars, 4 words"));
    EXPECT_EQ(w.commands().position_label()->text(), QStringLiteral("1 / 3"));
    EXPECT_EQ(w.status_bar().right()->text(), QStringLiteral("3 tabs    cursor.vsk"));
    EXPECT_EQ(w.pages()[1]->to_dict().cursor, QStringLiteral("3.5"));
    EXPECT_FALSE(w.commands().button("undo")->isEnabled());  // restoring cursors is no edit
    w.deck().select(w.pages()[1]);
    EXPECT_EQ(editor(w)->text_cursor().block_number(), 2);
    EXPECT_EQ(editor(w)->text_cursor().position_in_block(), 5);
    // An invalid cursor is ignored: the cursor stays after the text. The
    // page was never shown, so its editor has not been built.
    EXPECT_EQ(w.pages()[2]->to_dict().cursor, QStringLiteral("1.5"));
    EXPECT_EQ(w.pages()[2]->get_content(), QStringLiteral("short"));
    EXPECT_FALSE(w.pages()[2]->has_editor());
    EXPECT_FALSE(w.is_dirty());
}

TEST_F(WindowTest, LegacyNotebookOpensAndSavesInTheCurrentFormat)
{
    const QString file = env.file(QStringLiteral("old.qlm"));
    // The older form has no active tab, no categories and no cursors, so the open also has to do
    // without those fields.
    put(file, R"({"format": "Quillmoth", "version": 1,
      "tabs": [{"name": "Old", "content": "from before"}]})");
    NotebookWindow& w = make_window();
    w.open_notebook(file);
    ASSERT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.pages()[0]->name, QStringLiteral("Old"));
    // No answer is queued: the notebook is bound to the file it came from, so it is written back
    // under the same .qlm name, and the content alone moves to the current format.
    EXPECT_TRUE(w.document().save());
    const QJsonObject doc = read_json(file);
    EXPECT_EQ(doc[QStringLiteral("format")].toString(), QStringLiteral("Voskel"));
    EXPECT_EQ(doc[QStringLiteral("version")].toInt(), 2);
    EXPECT_EQ(doc[QStringLiteral("tabs")].toArray().at(0).toObject()[QStringLiteral("content")].toString(),
              QStringLiteral("from before"));
}

TEST_F(WindowTest, UntitledNamesSkipNamesInUse)
{
    NotebookWindow& w = make_window();
    w.deck_sync().add_note(QStringLiteral("Ideas"));
    w.deck_sync().add_note(QStringLiteral("Note3"));
    // Note2 is free, but the gap is not filled: with Note1, Ideas and Note3 in the notebook the
    // next name is Note4.
    EXPECT_EQ(w.document().next_untitled_name(), QStringLiteral("Note4"));
}

// Texts of a menu's entries as the user reads them: "-" for a separator, ">"
// before a cascade, whose own entries follow in brackets.
QStringList entries_of(const QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out << QStringLiteral("-");
        } else if (const QString text = without_mnemonic(action->text()); action->menu() && text != u"Open recent") {
            // Calls itself for the cascade's own entries, so nested menus read as nested brackets.
            // "Open recent" is kept out of this branch and listed by name alone, as its entries
            // are files and change with use.
            out << u'>' + text + u'[' + entries_of(action->menu()).join(u'|') + u']';
        } else {
            // `text` was declared in the condition above and is still in scope in this branch. A
            // shortcut after a tab character stays part of it, which is why the expected lists
            // hold strings such as "Undo\tCtrl+Z".
            out << text;
        }
    }
    return out;
}

TEST_F(WindowTest, TheMenuBarHoldsItsEntriesInTheirOrder)
{
    NotebookWindow& w = make_window();
    QStringList titles;
    QList<QStringList> menus;
    for (QAction* top : w.menuBar()->actions()) {
        titles << without_mnemonic(top->text());
        // Each title of the bar has to carry a menu, since entries_of() uses the pointer without a
        // check.
        menus << entries_of(top->menu());
    }
    EXPECT_EQ(titles, (QStringList {"File", "Edit", "Tabs", "View", "Help"}));
    ASSERT_EQ(menus.size(), 5);
    EXPECT_EQ(menus[0],
              (QStringList {"New notebook\tCtrl+N", "-", "Open...\tCtrl+O", "Open recent", "-", "Save\tCtrl+S",
                            "Save as...\tCtrl+Shift+S", "-", ">Archive (.vsx)[Export notebooks...|Open archive...]",
                            ">Markdown[Export notebook as Markdown...|Import Markdown, split by headings...]",
                            "Import file as new tab...", "Export current tab...", "-", "Close window", "Exit"}));
    EXPECT_EQ(
        menus[1],
        (QStringList {"Undo\tCtrl+Z", "Redo\tCtrl+Y", "-", "Cut\tCtrl+X", "Copy\tCtrl+C", "Paste\tCtrl+V", "-",
                      "Select all\tCtrl+A", "Find / Replace...\tCtrl+F", "-", "Search all notebooks...\tCtrl+Shift+F",
                      "Next search result\tF4", "Previous search result\tShift+F4"}));
    // Nothing has been closed in this new window, so the cascade of recently closed tabs is there
    // but empty, hence the bare brackets.
    EXPECT_EQ(menus[2],
              (QStringList {"New tab\tCtrl+T", "Rename tab...\tF2", "Duplicate tab", "Close tab\tCtrl+W",
                            "Close other tabs", "-", "Reopen closed tab\tCtrl+Shift+T", ">Recently closed[]", "-",
                            "Next tab\tCtrl+Tab", "Previous tab\tCtrl+Shift+Tab", "-", "Move tab left\tCtrl+Shift+Left",
                            "Move tab right\tCtrl+Shift+Right", "-", "Go to...\tCtrl+P"}));
    // The spelling cascade lists the dictionaries this system has.
    ASSERT_EQ(menus[3].size(), 10);
    // Of the ten entries, 0 to 5 and 7 to 9 are fixed and compared whole. Entry 6, the spelling
    // cascade, varies with the system, so its beginning and its closing "Off" are all that is
    // compared.
    EXPECT_EQ(menus[3].mid(0, 6),
              (QStringList {"Word wrap", "No wrap", "-", "Larger text\tCtrl++", "Smaller text\tCtrl+-", "-"}));
    EXPECT_TRUE(menus[3][6].startsWith(QStringLiteral(">Spelling[")) && menus[3][6].endsWith(QStringLiteral("|Off]")))
        << menus[3][6].toStdString();
    EXPECT_EQ(menus[3].mid(7),
              (QStringList {">Theme[Light|Dark|Follow the desktop]", "-", "Reopen last notebook at start"}));
    EXPECT_EQ(menus[4],
              (QStringList {"Commands...\tCtrl+Shift+P", "-", "Check for updates now",
                            "Automatically check for updates", "-", "About Voskel"}));
}

TEST_F(WindowTest, TheToolbarHoldsItsButtonsInTheirOrder)
{
    // A layout naming a command that no part declared would show another
    // command's button.
    NotebookWindow& w = make_window();
    // The toolbar is reached through a button known to be on it. Direct children alone are taken,
    // and findChildren returns them in the order they were added to the bar.
    QWidget* bar = w.commands().button("save")->parentWidget();
    QStringList texts;
    for (QPushButton* button : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        texts << button->text();
    EXPECT_EQ(texts, (QStringList {"Save", "Open", "＋  New tab", "Undo", "Redo", "‹", "›", "Find", "Update"}));
}

TEST_F(WindowTest, RecentFilesMoveToTheFrontAndKeepEight)
{
    NotebookWindow& w = make_window();
    QMenu* menu = nullptr;
    // Searched by title because the menu is a cascade inside File and not an entry of the bar. The
    // underline mark is taken out first, or the titles would not compare equal.
    for (QMenu* m : w.findChildren<QMenu*>())
        if (without_mnemonic(m->title()) == QStringLiteral("Open recent"))
            menu = m;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    // An empty list still shows one entry, disabled, so the menu never opens as an empty box.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("(nothing yet)"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    const QString a = env.file(QStringLiteral("a.vsk"));
    const QString b = env.file(QStringLiteral("b.vsk"));
    w.remember_recent(a);
    w.remember_recent(b);
    // Another spelling of the path of a.vsk. It has to be recognised as the same file and moved to
    // the front, not added as a third entry.
    w.remember_recent(env.dir.path() + QStringLiteral("/./a.vsk"));
    EXPECT_EQ(w.recent(), (QStringList {a, b}));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), a);

    QStringList expected;
    for (int i = 1; i <= 9; ++i) {
        const QString f = env.file(QStringLiteral("n%1.vsk").arg(i));
        w.remember_recent(f);
        // Newest first, as the window keeps them: after the loop this runs from n9 down to n1.
        expected.prepend(f);
    }
    // Nine files for eight places: n1 drops out, and a.vsk and b.vsk have been pushed out before
    // it.
    expected.removeLast();
    EXPECT_EQ(w.recent(), expected);
    EXPECT_EQ(menu->actions().size(), MAX_RECENT);
    EXPECT_TRUE(settings_text().contains(QStringLiteral("n9.vsk")));
    EXPECT_FALSE(settings_text().contains(QStringLiteral("n1.vsk")));
}

TEST_F(WindowTest, TextSizeStaysWithinSixAndFortyEight)
{
    QDir().mkpath(QFileInfo(env.settings_file()).absolutePath());
    // Written before the window is made, because that is when the settings are read. From 47 the
    // first step reaches the limit of 48 and the second must stay there.
    put(env.settings_file(), R"({"font_size": 47})");
    NotebookWindow& big = make_window();
    big.view_commands().bump_font(+1);
    big.view_commands().bump_font(+1);
    EXPECT_EQ(big.view_commands().font_size(), 48);
    EXPECT_EQ(editor(big)->font().pointSize(), 48);
    // The steps above have saved their own size, so the file is set again for the next window: 7
    // goes to 6, and the second step down stays at 6.
    put(env.settings_file(), R"({"font_size": 7})");
    NotebookWindow& w = make_window();
    w.view_commands().bump_font(-1);
    w.view_commands().bump_font(-1);
    EXPECT_EQ(w.view_commands().font_size(), 6);
    EXPECT_EQ(editor(w)->font().pointSize(), 6);
    // Pages added later take the size too.
    w.deck_sync().add_note(QStringLiteral("Later"));
    EXPECT_EQ(editor(w)->font().pointSize(), 6);
    EXPECT_TRUE(settings_text().contains(QStringLiteral("\"font_size\": 6")));
}

TEST_F(WindowTest, StoredHugeSizeBecomesTheLimitAtTheFirstStep)
{
    QDir().mkpath(QFileInfo(env.settings_file()).absolutePath());
    put(env.settings_file(), R"({"font_size": 100})");
    // One step from 100 would be 101 or 99, both over the limit, so either direction ends at 48.
    // The stored size itself is taken as it is: the window starts at 100.
    for (const int step : {+1, -1}) {
        NotebookWindow& w = make_window();
        EXPECT_EQ(w.view_commands().font_size(), 100);
        w.view_commands().bump_font(step);
        EXPECT_EQ(w.view_commands().font_size(), 48);
        // The step has saved 48, so 100 is put back for the window of the next round.
        put(env.settings_file(), R"({"font_size": 100})");
    }
}

TEST_F(WindowTest, WrapModeAppliesToEveryPageAndPersists)
{
    NotebookWindow& w = make_window();
    w.deck_sync().add_note(QStringLiteral("Second"), QStringLiteral("x"));
    w.view_commands().apply_wrap(QStringLiteral("none"));
    // Each page is checked, not just the current one, as the mode belongs to the window and not to
    // a tab.
    for (TabPage* page : w.pages())
        EXPECT_EQ(page->text()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << page->name.toStdString();
    EXPECT_TRUE(settings_text().contains(QStringLiteral("\"wrap\": \"none\"")));
    // A second window gets the mode from the settings file alone, which shows that it was saved
    // and is read back.
    NotebookWindow& later = make_window();
    EXPECT_EQ(later.view_commands().wrap_mode(), QStringLiteral("none"));
    EXPECT_FALSE(editor(later)->wraps());
}

TEST_F(WindowTest, WindowKeysWinOverTheEditorsOwn)
{
    NotebookWindow& w = make_window();
    show_and_focus(w);
    type(w, QStringLiteral("abc"));

    // Ctrl+O would open a line in the editor; here it asks for a notebook.
    prompter->answer(Path());
    // The queued empty answer cancels the dialog, so the text can be compared afterwards: a line
    // opened by the editor's own Ctrl+O would show in it.
    QTest::keyClick(editor(w), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(prompter->kinds(), QStringList {"open"});
    EXPECT_EQ(prompter->seen[0].title, QStringLiteral("Open notebook"));
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("abc"));

    // Ctrl+Y redoes what Ctrl+Z undid.
    QTest::keyClick(editor(w), Qt::Key_Z, Qt::ControlModifier);
    // How much one undo takes back is left to the next test; here it is enough that Ctrl+Z changed
    // the text and Ctrl+Y brings it back.
    const QString undone = w.current_page()->get_content();
    EXPECT_NE(undone, QStringLiteral("abc"));
    QTest::keyClick(editor(w), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("abc"));

    // Ctrl+S saves.
    const QString target = env.file(QStringLiteral("keys.vsk"));
    prompter->answer(Path(target));
    QTest::keyClick(editor(w), Qt::Key_S, Qt::ControlModifier);
    // The prompter's list grows through the whole test, so the earlier "open" is still at its
    // front.
    EXPECT_EQ(prompter->kinds(), (QStringList {"open", "save"}));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(w.is_dirty());
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("abc"));
}

TEST_F(WindowTest, UndoOfTheToolbarAndOfTheKeysTakesBackAWholeRunOfTyping)
{
    NotebookWindow& w = make_window();
    show_and_focus(w);
    type(w, QStringLiteral("hello world"));
    // One click takes back eleven keystrokes: a run of typing is a single step.
    QTest::mouseClick(w.commands().button("undo"), Qt::LeftButton);
    EXPECT_EQ(w.current_page()->get_content(), QString());
    QTest::mouseClick(w.commands().button("redo"), Qt::LeftButton);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("hello world"));

    // Typing after the toolbar's redo is a step of its own.
    type(w, QStringLiteral(" again"));
    QTest::keyClick(editor(w), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("hello world"));
    QTest::keyClick(editor(w), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("hello world again"));
    QTest::mouseClick(w.commands().button("undo"), Qt::LeftButton);
    // The first click removed " again", this one removes "hello world". Had the two runs been
    // joined over the redo, the Ctrl+Z above would have emptied the page already.
    QTest::mouseClick(w.commands().button("undo"), Qt::LeftButton);
    EXPECT_EQ(w.current_page()->get_content(), QString());
    // The text is empty again, as at the start, but the notebook still counts as changed.
    EXPECT_TRUE(w.is_dirty());
}

// As after the open dialog: the window is not active while the notebook
// opens, and the window manager gives it back only once the first turn of
// the event loop has built the big tab's editor.
TEST_F(WindowTest, TheOpenedTabHasTheKeyboardWhenTheWindowComesBack)
{
    // A small tab and one of half a million characters, because the big one's editor is built
    // later, in the event loop. Focus given too early would be lost with it.
    for (const int size : {10, 500'000}) {
        const QString file = env.file(QStringLiteral("focus%1.vsk").arg(size));
        put(file,
            R"({"format": "Voskel", "version": 2, "categories": [], "tabs": [{"name": "A", "content": ")" +
                QByteArray(size, 'a') + R"("}, {"name": "B", "content": "b"}]})");
        NotebookWindow& w = make_window();
        show_and_focus(w);
        QWidget dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

        w.open_notebook(file);
        // Asking for the editor makes sure that it exists now, while the dialog is still the
        // active window. This takes the place of the event loop turn that would build it.
        w.current_page()->text();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(testing::wait_until([&] { return QApplication::focusWidget() == editor(w); })) << size;
        // The key goes to whatever widget has the focus, not to the editor by name, so "z" ends up
        // in the tab only if the focus is really there. The file stores no cursor, so the caret is
        // after the text.
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Z);
        EXPECT_TRUE(w.current_page()->get_content().endsWith(u'z')) << size;
    }
}

// Big files: a question first, and a slow open that can be stopped.
class BigFileTest : public WindowTest {
public:
    // open_limits() returns a reference to values shared by the whole process, so a test's changes
    // would reach the tests after it. They are copied here and put back in TearDown().
    void SetUp() override { saved = open_limits(); }
    void TearDown() override
    {
        // This also drops a between_chunks hook set by the test. Those hooks refer to the test's
        // own local variables and must not be called once it is over.
        open_limits() = saved;
        WindowTest::TearDown();
    }
    OpenLimits saved;
};

TEST_F(BigFileTest, AFileOverTheLimitIsOpenedOnlyWhenTheUserAgrees)
{
    NotebookWindow& w = make_window();
    const QString big = env.file(QStringLiteral("big.txt"));
    // 3 << 20 is 3,145,728 bytes, which the question shows as "3 MB", over the limit of 1 << 20
    // set below.
    put(big, QByteArray(3 << 20, 'x'));
    open_limits().ask_above = 1 << 20;

    // The answer to a yes_no question is a bool. After false nothing is opened and the window
    // stays as it was; no question about saving comes first, since the notebook is unchanged.
    prompter->answer(false);
    w.open_notebook(big);
    ASSERT_EQ(prompter->kinds(), QStringList {"yes_no"});
    EXPECT_EQ(prompter->seen[0].text,
              QStringLiteral("big.txt is 3 MB. Opening it takes a while and needs several "
                             "times that much memory. Open it anyway?"));
    EXPECT_EQ(w.document().path(), std::nullopt);
    EXPECT_EQ(w.pages()[0]->name, QStringLiteral("Note1"));

    prompter->answer(true);
    w.open_notebook(big);
    EXPECT_EQ(w.document().path(), big);
    EXPECT_EQ(w.pages()[0]->get_content().size(), 3 << 20);
}

TEST_F(BigFileTest, AReadAheadServesTheFirstOpenOfItsFileAndNeverSkipsTheQuestion)
{
    // Atomic because the hook runs on the thread that reads while the test compares the number on
    // its own.
    std::atomic<int> chunks {0};
    open_limits().between_chunks = [&chunks] { ++chunks; };
    const QString file = env.file(QStringLiteral("ahead.txt"));
    put(file, "read ahead");
    read_ahead(file);
    NotebookWindow& w = make_window();
    w.open_notebook(file);
    EXPECT_EQ(w.document().path(), file);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("read ahead"));
    // The small file is one chunk. Had the open read it again instead of using what was read
    // ahead, the count would be 2.
    EXPECT_EQ(chunks, 1);  // read once, ahead of the window

    // A file the user is asked about is not read before the answer.
    open_limits().ask_above = 1 << 20;
    const QString big = env.file(QStringLiteral("big.txt"));
    put(big, QByteArray(3 << 20, 'x'));
    read_ahead(big);
    prompter->answer(false);
    w.open_notebook(big);
    EXPECT_EQ(prompter->kinds(), QStringList {"yes_no"});
    // Still 1: neither the read-ahead of the big file nor the refused open has read anything of
    // it.
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(w.document().path(), file);
}

// Holds the reading thread until the test lets it go.
struct Gate {
    // Set by the test's thread and polled by the reading thread, so it has to be atomic.
    std::atomic<bool> open {false};
    void wait() const
    {
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(BigFileTest, CancellingASlowOpenKeepsTheNotebookAsItWas)
{
    NotebookWindow& w = make_window();
    show_and_focus(w);
    type(w, QStringLiteral("kept"));
    const QString file = env.file(QStringLiteral("slow.vsk"));
    put(file, "{not a notebook}");
    Gate gate;
    // The progress dialog normally waits a while before it shows. With 0 it comes at once, and the
    // gate holds the reading until the dialog has been dealt with.
    open_limits().progress_after_ms = 0;
    open_limits().between_chunks = [&gate] { gate.wait(); };

    QPointer<QProgressDialog> seen;
    // open_notebook() below returns only when the open is over, so what happens to the dialog is
    // queued first and runs in the event loop that turns inside that call.
    QTimer::singleShot(0, &w, [&] {
        ASSERT_TRUE(testing::wait_until([&] { return w.findChild<QProgressDialog*>() != nullptr; }));
        seen = w.findChild<QProgressDialog*>();
        EXPECT_TRUE(seen->isVisible());
        EXPECT_EQ(seen->labelText(), QStringLiteral("Opening slow.vsk..."));
        // Escape comes before the gate opens, so the cancel is in while the reader is still held.
        // The other way round the file could be read before the key arrives.
        QTest::keyClick(seen, Qt::Key_Escape);
        gate.open = true;
    });
    prompter->answer(Answer::No);  // leaving the untitled notebook asks first
    w.open_notebook(file);
    EXPECT_EQ(prompter->kinds(), QStringList {"yes_no_cancel"});
    // The dialog is deleted, not just hidden, by the time open_notebook() returns. The QPointer
    // turns null when that happens.
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(w.document().path(), std::nullopt);
    ASSERT_EQ(w.pages().size(), 1);
    EXPECT_EQ(w.current_page()->get_content(), QStringLiteral("kept"));
    EXPECT_TRUE(w.is_dirty());
    EXPECT_FALSE(w.document().is_opening());
}

TEST_F(BigFileTest, ClosingTheWindowDuringAnOpenStopsItAndCloses)
{
    // Made with `new` and watched through QPointers, because closing deletes the window and its
    // root from within. An owner in the fixture would delete them a second time.
    QPointer<QWidget> root = new QWidget;
    QPointer<NotebookWindow> w = new NotebookWindow(root);
    w->set_prompter(std::make_unique<ScriptedPrompter>());
    const QString file = env.file(QStringLiteral("slow.vsk"));
    put(file, "text");
    Gate gate;
    open_limits().progress_after_ms = 0;
    open_limits().between_chunks = [&gate] { gate.wait(); };
    QTimer::singleShot(0, w, [&] {
        ASSERT_TRUE(testing::wait_until([&] { return w->findChild<QProgressDialog*>() != nullptr; }));
        // Closed in the middle of its own open_notebook() call, with the reader still held at the
        // gate.
        w->close();
        gate.open = true;
    });
    w->open_notebook(file);
    // The window must still exist here: its open_notebook() was running until this point, so the
    // close may stop the open but has to leave the deletion for a later turn of the event loop.
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->document().path(), std::nullopt);
    EXPECT_TRUE(testing::wait_until([&] { return w.isNull(); }));
    delete root.data();  // gone with its last window, normally
}

TEST_F(WindowTest, AboutBoxLinesFitSixtyFourCharacters)
{
    NotebookWindow& w = make_window();
    prompter->answer(OK);
    w.show_about();
    ASSERT_EQ(prompter->kinds(), QStringList {"info"});
    const QString text = prompter->seen[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Voskel ") + APP_VERSION +
                                QStringLiteral("\n\nA notepad with tabs, sorted into folders and categories. "
                                               "Every\nnotebook lives in one .vsk file")))
        << text.toStdString();
    // The text brings its own line breaks, as the one inside the sentence above shows, so each
    // piece between two breaks is measured by itself.
    for (const QString& line : text.split(u'\n'))
        EXPECT_LE(line.size(), 64) << line.toStdString();
}

TEST_F(WindowTest, ClosingAsksAndWritesTheSettings)
{
    auto* root = new QWidget;
    QPointer<QWidget> root_alive(root);
    QDir().mkpath(QFileInfo(env.settings_file()).absolutePath());
    put(env.settings_file(), R"({"font_size": 19})");
    QPointer<NotebookWindow> w = new NotebookWindow(root);
    ScriptedPrompter* asked = script_prompts(*w);
    QTest::keyClicks(w->current_text(), QStringLiteral("unsaved"));

    asked->answer(Answer::Cancel);
    w->on_close_window();
    // A turn of the event loop, so that a deletion wrongly begun by the cancelled close has the
    // chance to happen before the check.
    QTest::qWait(0);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(windows_snapshot().contains(w.data()));
    EXPECT_EQ(asked->seen.back().text, QStringLiteral("Save changes to this notebook?"));

    // Changed without a save of their own: the close writes them.
    w->view_commands().apply_wrap(QStringLiteral("none"));
    w->view_commands().bump_font(+1);
    // Wipes what the file held until now, so the wrap mode and the size read at the end can have
    // come from the close alone. The size is 19 from the first file plus one step, 20.
    put(env.settings_file(), "{}");
    asked->answer(Answer::No);
    w->on_close_window();
    // The window leaves the registry at once, while the object itself goes in a later turn of the
    // event loop, hence the wait that follows.
    EXPECT_FALSE(windows_snapshot().contains(w.data()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    const QJsonObject settings = read_json(env.settings_file());
    EXPECT_EQ(settings[QStringLiteral("wrap")].toString(), QStringLiteral("none"));
    EXPECT_EQ(settings[QStringLiteral("font_size")].toInt(), 20);
    // The last window gone, the root goes too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root_alive.isNull(); }));
    // Does nothing when the root is gone, as the QPointer is null then; it cleans up if the wait
    // above failed.
    delete root_alive.data();
}

// Two named notebooks and an untitled one are open at Exit; the next start
// without files opens the named ones, each on the tab it was on.
TEST_F(WindowTest, ReopenLastNotebooksAcrossACleanExit)
{
    const QString one = env.file(QStringLiteral("one.vsk"));
    const QString two = env.file(QStringLiteral("two.vsk"));
    put(one, R"({"format": "Voskel", "version": 2, "active": 0, "categories": [],
                 "tabs": [{"name": "A", "content": "a"}, {"name": "B", "content": "b"}, {"name": "C"}]})");
    put(two, R"({"format": "Voskel", "version": 2, "active": 0, "categories": [], "tabs": [{"name": "Z"}]})");
    auto* root = new QWidget;
    QPointer<QWidget> root_alive(root);
    QList<QPointer<NotebookWindow>> before;
    // The empty Path() in the middle makes an untitled window, which must be left out of the saved
    // list without disturbing the order of the other two.
    for (const Path& path : {Path(one), Path(), Path(two)})
        before.append(new NotebookWindow(root, path));
    // The file says tab 0 is active. Choosing tab 2 without saving shows that the tab to reopen
    // comes from the settings and not from the notebook.
    before[0]->deck().select(before[0]->pages()[2]);
    // Off by default: nothing reopens.
    QAction* choice = nullptr;
    for (QAction* top : before[2]->menuBar()->actions())
        for (QAction* entry : top->menu()->actions())
            if (without_mnemonic(entry->text()) == QLatin1String("Reopen last notebook at start"))
                choice = entry;
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isChecked());
    choice->trigger();
    // Switched on in the third window, ticked in the first as well: the choice belongs to the
    // program, not to one window.
    EXPECT_TRUE(before[0]->commands().action(window_ids::REOPEN_LAST)->isChecked());
    // Another window's view change since: the exit keeps it.
    before[1]->view_commands().apply_wrap(QStringLiteral("none"));

    // Called on a window that made neither change. The settings written at the exit must still
    // hold the choice made in the third window and the wrap mode set in the second.
    before[0]->quit_app();
    EXPECT_TRUE(QTest::qWaitFor([&] { return root_alive.isNull(); }));
    const Settings settings = load_settings();
    // Each entry is a path and the index of the tab it was on: one.vsk on its third tab, two.vsk
    // on its first.
    EXPECT_EQ(setting::last_windows(settings), (QList<LastWindow> {{one, 2}, {two, 0}}));
    EXPECT_EQ(setting::wrap(settings), QStringLiteral("none"));
    EXPECT_TRUE(setting::flag(settings, setting::REOPEN_LAST, false));

    root = new QWidget;
    root_alive = root;
    QList<NotebookWindow*> after = reopen_last_windows(root, settings);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0]->document().path(), one);
    EXPECT_EQ(after[0]->current_page()->name, QStringLiteral("C"));
    EXPECT_EQ(after[1]->document().path(), two);
    EXPECT_EQ(after[1]->current_page()->name, QStringLiteral("Z"));
    EXPECT_FALSE(after[0]->is_dirty());
    EXPECT_TRUE(after[0]->commands().action(window_ids::REOPEN_LAST)->isChecked());

    // The last window closing is a clean exit too; a file gone since is
    // named on the status bar, and what is left opens.
    after[1]->on_close_window();
    // two.vsk was closed while another window stayed open, so it is not part of the exit. What the
    // last window shows is what is kept: one.vsk on tab 1.
    after[0]->deck().select(after[0]->pages()[1]);
    after[0]->on_close_window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return root_alive.isNull(); }));
    EXPECT_EQ(setting::last_windows(load_settings()), (QList<LastWindow> {{one, 1}}));
    QFile::remove(one);
    root = new QWidget;
    root_alive = root;
    after = reopen_last_windows(root, load_settings());
    // With its one file gone the start still gives a window, an untitled one, so there is a place
    // for the message.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0]->document().path(), std::nullopt);
    EXPECT_EQ(after[0]->status_bar().left()->text(), QStringLiteral("Could not reopen one.vsk: no longer there"));

    // Switched off: a start without files is untitled again.
    after[0]->commands().action(window_ids::REOPEN_LAST)->trigger();
    // The settings are loaded again here, so the switch has to be in the file as soon as it is
    // triggered and not only after a close.
    EXPECT_TRUE(reopen_last_windows(root, load_settings()).isEmpty());
    // The last window is still open, so nothing has removed the root yet and the test does it
    // here.
    delete root;
}

}  // namespace
}  // namespace voskel
