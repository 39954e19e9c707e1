// Files handed over by a later launch while the window waits on the user: a
// question, a file dialog, or an earlier hand-over that is still opening.

#include "app/forward_queue.h"
#include "app/notebook_window.h"
#include "app/window_registry.h"
#include "editor/note_editor.h"
#include "library_ui/node_rename.h"
#include "library_ui/sidebar_commands.h"
#include "sidebar/sidebar_tree.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/inline_rename.h"
#include "tabs/tab_deck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace voskel {
namespace {

using testing::ScriptedPrompter;
using testing::TempEnv;

// An unreadable file reads as no bytes.
QByteArray read_bytes(const QString& path)
{
    return testing::get(path, QByteArray());
}

using testing::put;

// Scripted answers, given while the prompt stands open: a real modal dialog
// runs its own event loop meanwhile, and `while_open` runs inside it.
class OpenPrompter : public ScriptedPrompter {
public:
    std::function<void()> while_open;
    // Without a dialog the hook runs bare inside the prompt, as work that
    // spins the event loop in the middle of an open would.
    bool with_dialog = true;

    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override
    {
        hold(parent);
        return ScriptedPrompter::ask_yes_no_cancel(parent, title, text);
    }
    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& initial, const QString& ext,
                                     const QStringList& filters) override
    {
        hold(parent);
        return ScriptedPrompter::save_file(parent, title, initial, ext, filters);
    }

private:
    void hold(QWidget* parent)
    {
        const auto hook = std::exchange(while_open, nullptr);
        if (!hook)
            return;
        if (!with_dialog) {
            hook();
            return;
        }
        QDialog dialog(parent);
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
            hook();
            dialog.accept();
        });
        dialog.exec();
    }
};

class ForwardWhileBusy : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = env.file("a.txt");
        b = env.file("b.txt");
        c = env.file("c.txt");
        put(a, "original text of a");
        put(b, "text of b");
        put(c, "text of c");
    }
    void TearDown() override
    {
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    NotebookWindow& make_window(const std::optional<QString>& path = std::nullopt)
    {
        window = new NotebookWindow(nullptr, path);
        auto owned = std::make_unique<OpenPrompter>();
        prompter = owned.get();
        window->set_prompter(std::move(owned));
        EXPECT_EQ(first_window(), window.data());
        return *window;
    }

    void type(const QString& text) { QTest::keyClicks(window->current_text(), text); }

    // Waits until the queue has looked at least once more whether it may
    // open what waits: whatever is open must hold it back.
    void wait_for_a_retry()
    {
        QSignalSpy retried(queue.findChild<QTimer*>(), &QTimer::timeout);
        ASSERT_TRUE(retried.wait(5000));
    }

    TempEnv env;
    QString a, b, c;
    QPointer<NotebookWindow> window;
    OpenPrompter* prompter = nullptr;
    ForwardQueue queue {[]() -> QObject* { return first_window(); }, window_forward_actions()};
};

TEST_F(ForwardWhileBusy, AFileHandedOverDuringTheCloseQuestionOpensNothingBeneathIt)
{
    NotebookWindow& w = make_window(a);
    type("typed ");
    prompter->answer(Answer::No);
    prompter->while_open = [&] {
        queue.push({b});
        EXPECT_EQ(queue.pending(), 1);
        wait_for_a_retry();
        // Neither saved without asking nor replaced under the question.
        EXPECT_EQ(w.document().path(), a);
        EXPECT_EQ(read_bytes(a), "original text of a");
    };
    w.close();
    ASSERT_EQ(prompter->kinds(), QStringList {"yes_no_cancel"});
    EXPECT_EQ(prompter->seen[0].text, "Save changes to a.txt?");
    EXPECT_TRUE(prompter->replies.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // The answer was No: the file keeps its text, and with the window gone
    // the handed-over file has nowhere to open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue.pending() == 0; }));
    EXPECT_EQ(read_bytes(a), "original text of a");
}

TEST_F(ForwardWhileBusy, AFileHandedOverDuringSaveAsWaitsUntilTheUsersTextIsSaved)
{
    NotebookWindow& w = make_window();
    type("my own words");
    const QString chosen = env.file("mine.vsk");
    prompter->answer(std::optional<QString>(chosen));
    prompter->while_open = [&] {
        queue.push({b});
        wait_for_a_retry();
        EXPECT_EQ(queue.pending(), 1);
        EXPECT_FALSE(w.document().path());
        EXPECT_EQ(w.current_text()->content(), "my own words");
    };
    EXPECT_TRUE(w.document().save_as());
    EXPECT_EQ(w.document().path(), chosen);
    const QByteArray saved = read_bytes(chosen);
    EXPECT_TRUE(saved.contains("my own words")) << saved.constData();
    EXPECT_FALSE(saved.contains("text of b")) << saved.constData();

    // Once the dialog has closed the file opens, over a notebook now saved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document().path() == b; }));
    EXPECT_EQ(w.current_text()->content(), "text of b");
    EXPECT_EQ(prompter->kinds(), QStringList {"save"});
    EXPECT_EQ(read_bytes(chosen), saved);
}

TEST_F(ForwardWhileBusy, AFileHandedOverWhileAnotherIsOpeningWaitsItsTurn)
{
    NotebookWindow& w = make_window();
    type("scratch");
    // Opening b asks about the untitled text; c comes in meanwhile.
    prompter->with_dialog = false;
    prompter->answer(Answer::No);
    prompter->while_open = [&] {
        queue.push({c});
        QCoreApplication::processEvents();
        EXPECT_EQ(queue.pending(), 1);
        EXPECT_FALSE(w.document().path());
    };
    queue.push({b});
    // b opened once its question was answered, then c, in the order they came.
    EXPECT_EQ(w.document().path(), c);
    EXPECT_EQ(queue.pending(), 0);
    EXPECT_EQ(prompter->kinds(), QStringList {"yes_no_cancel"});
    EXPECT_EQ(prompter->seen[0].text, "Save changes to this notebook?");
    const QStringList recent = w.recent().mid(0, 2);
    EXPECT_EQ(recent, (QStringList {c, b}));
}

// A name half typed into an in-place field (a tab's, or a sidebar row's,
// which ends as it loses the focus) is not ended by a file handed over: the
// file waits until the user ends the name, and then opens.
TEST_F(ForwardWhileBusy, AFileHandedOverWhileANameIsTypedWaitsForTheNameToBeEnded)
{
    const QString folder = env.file("Work");
    QDir().mkpath(folder);
    QDir().mkpath(QFileInfo(env.settings_file()).absolutePath());
    put(env.settings_file(), ("{\"cabinets\": [\"" + folder + "\"], \"open_folders\": []}").toUtf8());
    NotebookWindow& w = make_window(a);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    struct Case {
        const char* what;
        std::function<QLineEdit*()> open_field;
        std::function<bool()> renamed;
    };
    const Case cases[] = {
        {"a tab's name",
         [&w] {
             w.deck().begin_rename(w.current_page());
             return w.deck().rename_box() ? w.deck().rename_box()->entry() : nullptr;
         },
         [&w] { return w.current_page() && w.current_page()->name == QStringLiteral("games"); }},
        {"a folder's name",
         [&w, &folder] {
             w.sidebar_commands()._rename_row_for(RowKind::Folder, folder);
             return w.sidebar_commands().rename_box() ? w.sidebar_commands().rename_box()->entry() : nullptr;
         },
         [this] { return QFileInfo(env.file("games")).isDir(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!w.document().path() || *w.document().path() != a)
            w.open_notebook(a);
        // The page's editor, built a turn after the open, takes the focus.
        ASSERT_TRUE(testing::wait_until([&w] { return w.current_page() && w.current_page()->has_editor(); }));
        const QPointer<QLineEdit> field = c.open_field();
        ASSERT_TRUE(field);
        ASSERT_TRUE(testing::wait_until([field] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("gam"));

        queue.push({b});
        wait_for_a_retry();
        EXPECT_EQ(w.document().path(), a);
        ASSERT_TRUE(field) << "the name field ended";
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), QStringLiteral("gam"));

        QTest::keyClicks(field, QStringLiteral("es"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(c.renamed());
        ASSERT_TRUE(testing::wait_until([&w, this] { return w.document().path() == b; }));
        EXPECT_EQ(queue.pending(), 0);
    }
}

}  // namespace
}  // namespace voskel
