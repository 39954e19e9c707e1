// Spelling in the window: the View menu's "Spelling" cascade, its default and
// its keeping in the settings, dictionaries missing or damaged, and a word
// added to the dictionary in one window seen in another.

#include "app/notebook_window.h"
#include "commands/command_table.h"
#include "commands/mnemonics.h"
#include "editor/editor_spelling.h"
#include "editor/note_editor.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "tabs/spelling_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace voskel {
namespace {

using testing::get;
using testing::put;
using testing::TempEnv;
using testing::wait_until;

// The entries of a menu: text, with "*" after a checked one and "~" after a
// disabled one.
QStringList entries(const QMenu* menu)
{
    // Entries keep the order of the menu, which the checks on last() and on whole lists count on.
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(without_mnemonic(a->text()) + (a->isChecked() ? QStringLiteral("*") : QString()) +
                   (a->isEnabled() ? QString() : QStringLiteral("~")));
    return out;
}

// Members go in reverse order of declaration, so the windows are destroyed before the temporary
// folder and the environment they were made in.
class SpellingWindowTest : public ::testing::Test {
protected:
    // The tests compare against the system's en_US dictionary. A fatal failure in SetUp keeps the
    // test body from running, so a machine without the dictionary reports this line.
    void SetUp() override { ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.dic"))); }
    NotebookWindow& make_window()
    {
        // The vector holds pointers, so a reference returned earlier stays valid when a second
        // window makes the vector grow.
        windows.push_back(std::make_unique<NotebookWindow>(nullptr));
        windows.back()->set_prompter(std::make_unique<testing::ScriptedPrompter>());
        return *windows.back();
    }
    // A window's own spelling cascade over other folders and locale.
    struct Cascade {
        // Declared before the commands and so destroyed after them: the callback given to the
        // commands writes into this list.
        std::vector<QString> status;
        std::unique_ptr<SpellingCommands> commands;
        CommandTable table;
        QMenuBar bar;
        QMenu* menu() const { return table.submenu(spelling_ids::SPELLING); }
    };
    std::unique_ptr<Cascade> cascade_of(NotebookWindow& w, const QStringList& folders, const char* locale)
    {
        // The Cascade lives on the heap, so the raw pointer captured below stays good when the
        // unique_ptr is returned to the caller.
        auto c = std::make_unique<Cascade>();
        c->commands = std::make_unique<SpellingCommands>(
            w.deck_sync(), w.settings(), [c = c.get()](const QString& text) { c->status.push_back(text); }, folders,
            QLocale(QString::fromLatin1(locale)));
        // The table must know the commands before the bar is built from it, because the bar names
        // the cascade only by its id.
        c->commands->declare_commands(c->table);
        c->table.build_menu_bar(&c->bar, {{"View", {cascade(spelling_ids::SPELLING)}}});
        c->commands->start();
        return c;
    }
    void set_spelling(const char* value)
    {
        // mkpath also succeeds when the folder is already there.
        QDir().mkpath(env.file(QStringLiteral("appdata/Voskel")));
        // The value is pasted in unescaped, so it must be a plain code such as en_US. Tests call
        // this before make_window(), so that the window finds the choice already in the settings.
        put(env.settings_file(), QByteArray("{\"spelling\": \"") + value + "\"}");
    }

    TempEnv env;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<NotebookWindow>> windows;
};

TEST_F(SpellingWindowTest, TheCascadeListsTheDictionariesAndKeepsTheChoice)
{
    set_spelling("en_US");
    NotebookWindow& w = make_window();
    QMenu* menu = w.commands().submenu(spelling_ids::SPELLING);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(entries(menu).contains(QStringLiteral("English (United States)*")));
    EXPECT_EQ(entries(menu).last(), QStringLiteral("Off"));
    Speller* speller = w.current_text()->spelling().speller();
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(speller->files().code, QStringLiteral("en_US"));

    // Off is a choice like the others: it drops the speller at once and is written as "off"
    // instead of removing the key, which would read as never chosen.
    w.commands().action(spelling_ids::SPELLING_OFF)->trigger();
    EXPECT_EQ(w.current_text()->spelling().speller(), nullptr);
    EXPECT_EQ(entries(menu).last(), QStringLiteral("Off*"));
    EXPECT_TRUE(get(env.settings_file()).contains("\"spelling\": \"off\""));
    // Pages made later take the choice too, and so does the next window.
    NotebookWindow& next = make_window();
    EXPECT_EQ(next.current_text()->spelling().speller(), nullptr);
    // A dictionary's command id is "spelling:" followed by its code.
    next.commands().action(QStringLiteral("spelling:en_US"))->trigger();
    EXPECT_NE(next.current_text()->spelling().speller(), nullptr);
    EXPECT_TRUE(get(env.settings_file()).contains("\"spelling\": \"en_US\""));
}

// No settings are written first, so the locale alone decides. The French case counts on a system
// folder that has no French dictionary.
TEST_F(SpellingWindowTest, NeverChosenItFollowsTheLocaleWhenItsDictionaryIsThere)
{
    NotebookWindow& w = make_window();
    const QStringList system = {QStringLiteral("/usr/share/hunspell")};
    // The temporary cascade lives to the end of the statement, long enough for current() to be
    // compared.
    EXPECT_EQ(cascade_of(w, system, "en_US")->commands->current(), QStringLiteral("en_US"));
    EXPECT_EQ(cascade_of(w, system, "en_CA")->commands->current(), QStringLiteral("en_US")) << "the language's";
    const auto french = cascade_of(w, system, "fr_FR");
    EXPECT_EQ(french->commands->current(), QString());
    EXPECT_TRUE(entries(french->menu()).contains(QStringLiteral("Off*")));
    EXPECT_FALSE(get(env.settings_file()).contains("spelling")) << "a default is not written";
}

TEST_F(SpellingWindowTest, WithoutDictionariesTheCascadeSaysSoAndSpellingIsOff)
{
    // The settings ask for en_US, so an Off result comes from the missing dictionaries and not
    // from the choice.
    set_spelling("en_US");
    NotebookWindow& w = make_window();
    // The folder is never created, so this covers a folder that does not exist. The cascade works
    // on the same window's pages, which is why the window's own speller is gone afterwards.
    const auto none = cascade_of(w, {dir.filePath(QStringLiteral("empty"))}, "en_US");
    EXPECT_EQ(entries(none->menu()), (QStringList {"No dictionaries installed~", "Off*"}));
    EXPECT_EQ(none->commands->current(), QString());
    EXPECT_EQ(w.current_text()->spelling().speller(), nullptr);
    // Having no dictionaries is shown in the menu alone; the status bar is for ones that were
    // found and left out.
    EXPECT_TRUE(none->status.empty());
}

TEST_F(SpellingWindowTest, ADamagedOrHugeDictionaryIsLeftOutWithAWordInTheStatusBar)
{
    NotebookWindow& w = make_window();
    // The .aff is a real one, so the damage lies in the .dic alone.
    put(dir.filePath(QStringLiteral("en_US.aff")), get(QStringLiteral("/usr/share/hunspell/en_US.aff")));
    put(dir.filePath(QStringLiteral("en_US.dic")), "not a word list\n\x01\x02");
    put(dir.filePath(QStringLiteral("de_DE.aff")), "SET UTF-8\n");
    put(dir.filePath(QStringLiteral("de_DE.dic")), "1\nWort\n");
    // One byte over the limit. The size rules de_DE out before its content matters, so it is
    // missing from the first listing, while en_US is listed until loading it fails.
    QFile(dir.filePath(QStringLiteral("de_DE.dic"))).resize(MAX_DIC_BYTES + 1);
    const auto damaged = cascade_of(w, {dir.path()}, "en_US");
    EXPECT_EQ(entries(damaged->menu()), (QStringList {"English (United States)*", "Off"})) << "not known yet";
    // The damage is reported later, through the event loop, so the test waits for both messages
    // before reading them by index.
    ASSERT_TRUE(wait_until([&] { return damaged->status.size() == 2; }));
    EXPECT_EQ(damaged->status[0], QStringLiteral("Spelling: left out de_DE (too large)"));
    EXPECT_EQ(damaged->status[1],
              QStringLiteral("Spelling: the English (United States) dictionary was left out (damaged)"));
    // The damaged dictionary keeps its entry but loses the tick to Off.
    EXPECT_EQ(entries(damaged->menu()), (QStringList {"English (United States)", "Off*"}));
    EXPECT_EQ(w.current_text()->spelling().speller(), nullptr);
}

TEST_F(SpellingWindowTest, AWordAddedInOneWindowIsKeptAndKnownInAnother)
{
    set_spelling("en_US");
    NotebookWindow& first = make_window();
    NotebookWindow& second = make_window();
    for (NotebookWindow* w : {&first, &second}) {
        // Loading must be finished before misspelled_at() is asked, or the answer would depend on
        // timing.
        w->current_text()->spelling().speller()->wait_loaded();
        w->current_text()->set_content(QStringLiteral("voskelish"));
    }
    NoteEditor* editor = first.current_text();
    ASSERT_TRUE(editor->spelling().misspelled_at(3));
    ASSERT_TRUE(second.current_text()->spelling().misspelled_at(3));
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    editor->setFocus();
    // Position 3 lies inside "voskelish", so the menu opens for that word.
    editor->set_text_cursor(TextCursor(&editor->buffer(), 3));
    // The check after keyClick runs at once, so the timer has to be queued beforehand and fire
    // while the menu is open.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup the callback just returns, and the checks below fail instead of a null
        // pointer being used.
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (a->text() == ADD_TO_DICTIONARY) {
                menu->close();
                a->trigger();
                return;
            }
    });
    QTest::keyClick(editor, Qt::Key_Menu);
    EXPECT_FALSE(editor->spelling().misspelled_at(3));
    EXPECT_FALSE(second.current_text()->spelling().misspelled_at(3)) << "the other window";
    EXPECT_EQ(get(PersonalWords::default_path()), QByteArray("voskelish\n"));
    EXPECT_EQ(PersonalWords::default_path(), env.file(QStringLiteral("appdata/Voskel/personal_words.txt")));
}

}  // namespace
}  // namespace voskel
