// Windows that ended without saving come back at the next start as they
// were, from their journals; a save, a No and an unusable journal folder.

#include "app/notebook_window.h"
#include "app/status_bar.h"
#include "app/unsaved_work.h"
#include "core/text_key.h"
#include "document/notebook_document.h"
#include "editor/note_editor.h"
#include "journal/journal_files.h"
#include "journal/journal_recorder.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/tab_commands.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

namespace voskel {
namespace {

using testing::script_prompts;
using testing::ScriptedPrompter;
using testing::TempEnv;

class RestoreTest : public ::testing::Test {
public:
    RestoreTest() : _state(qgetenv("XDG_STATE_HOME"))
    {
        // Journals of this test only, whatever ran before it in this process.
        qputenv("XDG_STATE_HOME", env.file(QStringLiteral("state")).toLocal8Bit());
    }
    ~RestoreTest() override { qputenv("XDG_STATE_HOME", _state); }

    NotebookWindow& make_window(const std::optional<QString>& path = std::nullopt)
    {
        windows.push_back(std::make_unique<NotebookWindow>(nullptr, path));
        prompter = script_prompts(*windows.back());
        return *windows.back();
    }
    // The window goes the way a killed process's does: nothing asked,
    // nothing retired, its journal unlocked.
    void crash(NotebookWindow& w)
    {
        w.journal().writer().flush();
        std::erase_if(windows, [&w](const std::unique_ptr<NotebookWindow>& p) { return p.get() == &w; });
    }
    std::vector<std::unique_ptr<NotebookWindow>> restore()
    {
        RestoredWork work = restore_unsaved_work(nullptr);
        notice = work.notice;
        std::vector<std::unique_ptr<NotebookWindow>> out;
        for (NotebookWindow* w : work.windows)
            out.emplace_back(w);
        return out;
    }
    QStringList journals() const { return QDir(journal_folder()).entryList(QDir::Files | QDir::Hidden); }
    QString notebook_file()
    {
        const QString path = env.file(QStringLiteral("notes.vsk"));
        QJsonArray tabs;
        for (const char* name : {"First", "Second", "Third"})
            tabs.append(QJsonObject {{"name", name}, {"content", QStringLiteral("text of %1").arg(name)}});
        testing::put(path, QJsonDocument(QJsonObject {{"format", "Voskel"}, {"version", 2}, {"tabs", tabs}}).toJson());
        return path;
    }
    static void type(NotebookWindow& w, const QString& text) { QTest::keyClicks(w.current_text(), text); }
    static QString status(NotebookWindow& w) { return w.status_bar().left()->text(); }

    TempEnv env;
    std::vector<std::unique_ptr<NotebookWindow>> windows;
    ScriptedPrompter* prompter = nullptr;
    QString notice;

private:
    QByteArray _state;
};

TEST_F(RestoreTest, AKilledWindowComesBackWithItsTabsTextsCaretsAndCurrentTab)
{
    const QString path = notebook_file();
    NotebookWindow& w = make_window(path);
    w.deck().select(w.pages()[1]);
    w.pages()[1]->note().session().set_caret(4, 4);
    type(w, QStringLiteral(" typed"));
    w.deck().select(w.pages()[2]);
    w.pages()[2]->note().session().set_caret(2, 6);
    ASSERT_EQ(w.windowTitle(), QStringLiteral("*notes.vsk - Voskel"));
    crash(w);
    ASSERT_EQ(journals().size(), 1);

    auto back = restore();
    ASSERT_EQ(back.size(), 1u);
    NotebookWindow& r = *back[0];
    EXPECT_EQ(r.windowTitle(), QStringLiteral("*notes.vsk - Voskel"));
    ASSERT_EQ(r.pages().size(), 3);
    EXPECT_EQ(r.current_page(), r.pages()[2]);
    EXPECT_EQ(r.pages()[1]->note().get_content(), QStringLiteral("text typed of Second"));
    EXPECT_EQ(r.pages()[1]->note().session().position(), 10);
    EXPECT_EQ(r.pages()[2]->note().session().caret(), (Caret {2, 6}));
    EXPECT_TRUE(status(r).startsWith(QStringLiteral("Restored unsaved work from "))) << status(r).toStdString();
    // Its own journal of what it brought back, the old one gone.
    r.journal().writer().flush();
    EXPECT_EQ(journals(), QStringList {QFileInfo(r.journal().writer().file()).fileName()});

    // Saved: the typed text is in the file, and the journal goes.
    ASSERT_TRUE(r.document().save());
    EXPECT_TRUE(testing::get(path).contains("text typed of Second"));
    r.journal().writer().flush();
    EXPECT_EQ(journals(), QStringList());
}

// Tabs closed before a crash come back to Ctrl+Shift+T, with their text and
// place, whether they were closed before the journal started or after.
TEST_F(RestoreTest, TabsClosedBeforeACrashCanBeReopenedAfterIt)
{
    const QString path = notebook_file();
    NotebookWindow& w = make_window(path);
    prompter->answer(true);
    w.tab_commands().close_tab(1);  // starts the journal: its snapshot holds Second
    w.deck().select(w.pages()[0]);
    type(w, QStringLiteral("typed "));
    prompter->answer(true);
    w.tab_commands().close_tab(1);  // Third, journaled as it goes
    ASSERT_EQ(w.pages().size(), 1);
    crash(w);

    auto back = restore();
    ASSERT_EQ(back.size(), 1u);
    NotebookWindow& r = *back[0];
    ASSERT_EQ(r.pages().size(), 1);
    EXPECT_EQ(r.pages()[0]->note().get_content(), QStringLiteral("text of Firsttyped "));
    r.tab_commands().reopen_closed_tab();
    r.tab_commands().reopen_closed_tab();
    ASSERT_EQ(r.pages().size(), 3);
    EXPECT_EQ(r.pages()[1]->note().name, QStringLiteral("Second"));
    EXPECT_EQ(r.pages()[1]->note().get_content(), QStringLiteral("text of Second"));
    EXPECT_EQ(r.pages()[2]->note().name, QStringLiteral("Third"));

    // Reopened before the next crash, they are tabs again, not closed ones.
    r.journal().writer().flush();
    back.clear();
    auto again = restore();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->pages().size(), 3);
    EXPECT_TRUE(again[0]->document().notebook().closed().empty());
}

// What another program writes into the file after the window came back is
// merged before a save writes over it.
TEST_F(RestoreTest, ARestoredNotebookMergesWhatChangedOnDiskBeforeItIsSaved)
{
    const QString path = notebook_file();
    NotebookWindow& w = make_window(path);
    w.deck().select(w.pages()[1]);
    type(w, QStringLiteral("typed"));
    crash(w);
    auto back = restore();
    ASSERT_EQ(back.size(), 1u);
    NotebookWindow& r = *back[0];

    QJsonArray tabs;
    for (const char* name : {"First", "Second", "Third"})
        tabs.append(QJsonObject {{"name", name},
                                 {"content",
                                  QString::fromLatin1(name) == QLatin1String("Third")
                                      ? QStringLiteral("changed on disk")
                                      : QStringLiteral("text of %1").arg(name)}});
    testing::put(path, QJsonDocument(QJsonObject {{"format", "Voskel"}, {"version", 2}, {"tabs", tabs}}).toJson());
    ASSERT_TRUE(r.document().save());
    const QByteArray saved = testing::get(path);
    EXPECT_TRUE(saved.contains("changed on disk")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("typed")) << saved.toStdString();
}

TEST_F(RestoreTest, AnUntitledWindowAndOneWhoseFileIsGoneComeBackUntitled)
{
    const QString path = notebook_file();
    NotebookWindow& named = make_window(path);
    type(named, QStringLiteral("kept "));
    NotebookWindow& untitled = make_window();
    type(untitled, QStringLiteral("draft"));
    // An untitled window never typed in leaves nothing behind.
    make_window();
    crash(named);
    crash(untitled);
    windows.clear();
    ASSERT_TRUE(QFile::remove(path));

    auto back = restore();
    ASSERT_EQ(back.size(), 2u);
    if (back[0]->pages().size() == 1)
        std::swap(back[0], back[1]);
    for (const auto& w : back)
        EXPECT_EQ(w->windowTitle(), QStringLiteral("*Untitled - Voskel"));
    ASSERT_EQ(back[0]->pages().size(), 3);
    EXPECT_EQ(back[0]->pages()[0]->note().get_content(), QStringLiteral("text of Firstkept "));
    EXPECT_TRUE(status(*back[0]).contains(QStringLiteral("notes.vsk no longer exists")))
        << status(*back[0]).toStdString();
    ASSERT_EQ(back[1]->pages().size(), 1);
    EXPECT_EQ(back[1]->pages()[0]->note().get_content(), QStringLiteral("draft"));
    EXPECT_TRUE(status(*back[1]).startsWith(QStringLiteral("Restored unsaved work from ")));
    EXPECT_FALSE(status(*back[1]).contains(QStringLiteral("no longer exists")));
}

// A text the journal names in the notebook's file instead of copying it
// comes back from the file; from a file rewritten before the restart it
// cannot, which the window says; once the journal has written it whole, a
// rewrite takes nothing.
TEST_F(RestoreTest, ATextNamedInTheFileComesBackFromItOrIsSaidToBeLost)
{
    for (const bool settled : {false, true})
        for (const bool rewritten : {false, true}) {
            SCOPED_TRACE(QStringLiteral("settled %1 rewritten %2").arg(settled).arg(rewritten).toStdString());
            const QString path = notebook_file();
            NotebookWindow& w = make_window(path);
            w.journal().name_texts_from = 8;
            ASSERT_TRUE(testing::wait_until([&w] {
                w.document().disk().take_keys_if_known();
                return !(w.document().notebook().base().at(0).key == TextKey {});
            }));
            w.pages()[0]->note().session().set_caret(13, 13);
            type(w, QStringLiteral(" typed"));
            if (settled)
                w.journal().settle();
            crash(w);
            if (rewritten) {
                QString file = QString::fromUtf8(testing::get(path));
                testing::put(path,
                             file.replace(QStringLiteral("text of First"), QStringLiteral("First, redone"))
                                 .replace(QStringLiteral("text of Third"), QStringLiteral("Third, redone"))
                                 .toUtf8());
            }

            auto back = restore();
            ASSERT_EQ(back.size(), 1u);
            NotebookWindow& r = *back[0];
            ASSERT_EQ(r.pages().size(), 3);
            const bool lost = rewritten && !settled;
            EXPECT_EQ(r.pages()[0]->note().get_content(),
                      lost ? QStringLiteral("First, redone") : QStringLiteral("text of First typed"));
            EXPECT_EQ(status(r).contains(QStringLiteral("the unsaved changes to First were lost")), lost)
                << status(r).toStdString();
            // The tabs not typed in come back as they were, and merge with
            // the file as it is now.
            EXPECT_EQ(r.pages()[1]->note().get_content(), QStringLiteral("text of Second"));
            EXPECT_TRUE(r.document().save());
            EXPECT_EQ(testing::get(path).contains("Third, redone"), rewritten);
            windows.clear();
            back.clear();
        }
}

// A journal naming texts in a file that goes or moves while the window
// runs starts afresh, so a crash then still brings every text back; a named
// note renamed since the snapshot is found in a rewritten file by its place.
TEST_F(RestoreTest, NamedTextsFollowTheFileGoneMovedOrRewritten)
{
    auto start = [this](const QString& path) -> NotebookWindow& {
        NotebookWindow& w = make_window(path);
        w.journal().name_texts_from = 8;
        EXPECT_TRUE(testing::wait_until([&w] {
            w.document().disk().take_keys_if_known();
            return !(w.document().notebook().base().at(0).key == TextKey {});
        }));
        w.pages()[0]->note().session().set_caret(13, 13);
        type(w, QStringLiteral(" typed"));
        return w;
    };
    // The restored window's own journal goes, so the next case restores one.
    auto done = [this](std::vector<std::unique_ptr<NotebookWindow>>& back) {
        for (const auto& r : back) {
            r->journal().retire();
            r->journal().writer().flush();
        }
        back.clear();
        windows.clear();
    };
    auto texts = [](NotebookWindow& r) {
        QStringList out;
        for (TabPage* page : r.pages())
            out << page->note().name + u'=' + page->note().get_content();
        return out.join(u'|');
    };
    {
        NotebookWindow& w = start(notebook_file());
        ASSERT_TRUE(QFile::remove(w.document().path().value()));
        w.document().disk().check();
        crash(w);
        auto back = restore();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(texts(*back[0]),
                  QStringLiteral("First=text of First typed|Second=text of Second|Third=text of Third"));
        done(back);
    }
    {
        const QString old_path = notebook_file();
        NotebookWindow& w = start(old_path);
        const QString new_path = env.file(QStringLiteral("moved.vsk"));
        ASSERT_TRUE(QFile::rename(old_path, new_path));
        w.document().retarget(new_path);
        crash(w);
        auto back = restore();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(texts(*back[0]),
                  QStringLiteral("First=text of First typed|Second=text of Second|Third=text of Third"));
        done(back);
    }
    {
        const QString path = notebook_file();
        NotebookWindow& w = start(path);
        w.pages()[0]->note().rename(QStringLiteral("Renamed"));
        crash(w);
        QString file = QString::fromUtf8(testing::get(path));
        testing::put(path, file.replace(QStringLiteral("text of First"), QStringLiteral("First, redone")).toUtf8());
        auto back = restore();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(texts(*back[0]), QStringLiteral("Renamed=First, redone|Second=text of Second|Third=text of Third"));
        EXPECT_TRUE(status(*back[0]).contains(QStringLiteral("the unsaved changes to Renamed were lost")))
            << status(*back[0]).toStdString();
        done(back);
    }
}

TEST_F(RestoreTest, AnsweringNoRetiresTheJournal)
{
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("draft"));
    w.journal().writer().flush();
    ASSERT_EQ(journals().size(), 1);
    prompter->answer(Answer::No);
    ASSERT_TRUE(w.confirm_discard());
    w.journal().writer().flush();
    EXPECT_EQ(journals(), QStringList());
    crash(w);
    EXPECT_TRUE(restore().empty());
}

TEST_F(RestoreTest, AJournalOfAnotherVersionIsSetAsideWithAWord)
{
    ASSERT_EQ(platform::make_private_folder(journal_folder()), 0);
    const QString other = journal_folder() + QStringLiteral("/window-1-1.journal");
    testing::put(other, QByteArray("VSKJOURN\x02\0\0\0\0\0\0\0", 16));
    EXPECT_TRUE(restore().empty());
    EXPECT_TRUE(notice.contains(QStringLiteral("set aside"))) << notice.toStdString();
    EXPECT_EQ(journals(), QStringList {QStringLiteral("window-1-1.journal.kept")});
}

TEST_F(RestoreTest, AJournalFolderThatCannotBeMadeIsSaidOnceAndTheWindowWorks)
{
    testing::put(env.file(QStringLiteral("state")), "a file where the folder should be");
    NotebookWindow& w = make_window();
    type(w, QStringLiteral("a"));
    ASSERT_TRUE(testing::wait_until([&] {
        return status(w).startsWith(QStringLiteral("Unsaved work cannot be journaled: "));
    })) << status(w).toStdString();
    EXPECT_TRUE(status(w).contains(QStringLiteral("Not a directory")));
    // Typing on does not take it away at once...
    type(w, QStringLiteral("b"));
    EXPECT_TRUE(status(w).startsWith(QStringLiteral("Unsaved work cannot be journaled: ")));
    // ...and it is said once.
    w.show_status_message(QStringLiteral("something else"));
    type(w, QStringLiteral("c"));
    w.journal().writer().flush();
    QCoreApplication::processEvents();
    EXPECT_FALSE(status(w).startsWith(QStringLiteral("Unsaved work")));
    EXPECT_EQ(w.current_page()->note().get_content(), QStringLiteral("abc"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*Untitled - Voskel"));
}

}  // namespace
}  // namespace voskel
