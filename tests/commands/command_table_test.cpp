// The command table builds menus, cascades and key bindings from one
// declaration per command.

#include "commands/command_table.h"
#include "commands/mnemonics.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

namespace voskel {
namespace {

// Texts of a menu's entries, "-" for a separator and ">" before a cascade.
QStringList entries_of(QMenu* menu)
{
    QStringList out;
    // Marks are stripped, so the expected texts do not depend on which letter a label was given.
    // The key text after the tab stays: "Save\tCtrl+S".
    for (QAction* action : menu->actions())
        out << (action->isSeparator()
                    ? QStringLiteral("-")
                    : (action->menu() ? QStringLiteral(">") : QString()) + without_mnemonic(action->text()));
    return out;
}

// Gives each test a fresh window with the same small table and menu bar. Running a command appends
// its id to ran, so a test can read there what ran and in which order.
class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The id is copied out before the spec is moved into the table, and the callback holds its
        // own copy.
        auto add = [this](CommandSpec spec) {
            const QString id = spec.id;
            spec.run = [this, id] { ran << id; };
            table.add(std::move(spec));
        };
        add({.id = "save", .label = "Save", .keys = {Qt::CTRL | Qt::Key_S}});
        add({.id = "markdown", .label = "Markdown", .submenu = {"md_in", "-", "md_out"}});
        add({.id = "md_in", .label = "Import markdown..."});
        add({.id = "md_out", .label = "Export as markdown...", .keys = {Qt::CTRL | Qt::Key_M}});
        // No submenu is declared here, yet the File menu asks for "@recent" as a cascade; it comes
        // out empty, for the window to fill.
        add({.id = "recent", .label = "Open recent"});
        add({.id = "wrap_word", .label = "Word", .checkable = true});
        add({.id = "wrap_none", .label = "None", .checkable = true});
        add({.id = "updates", .label = "Automatic checks", .checkable = true});
        add({.id = "copy", .label = "Copy", .keys = {Qt::CTRL | Qt::Key_C}, .scope = KeyScope::Idle});
        add({.id = "undo", .label = "Undo", .keys = {Qt::CTRL | Qt::Key_Z}, .scope = KeyScope::Editor});
        // The separators in the View list matter: wrap_word and wrap_none touch and so form one
        // choice, while updates stands between two separators and toggles alone.
        table.build_menu_bar(window.menuBar(),
                             {{"File", {"save", "-", "@markdown", "@recent"}},
                              {"View", {"wrap_word", "wrap_none", "-", "updates", "-", "copy", "undo"}}});
    }

    QMainWindow window;
    CommandTable table;
    QStringList ran;
};

TEST_F(CommandTableTest, CascadesAreFilledFromTheirCommandOrLeftToTheWindow)
{
    QMenu* file = window.menuBar()->actions()[0]->menu();
    EXPECT_EQ(entries_of(file), (QStringList {"Save\tCtrl+S", "-", ">Markdown", ">Open recent"}));
    ASSERT_NE(table.submenu("markdown"), nullptr);
    EXPECT_EQ(entries_of(table.submenu("markdown")),
              (QStringList {"Import markdown...", "-", "Export as markdown...\tCtrl+M"}));
    // The cascade in the File menu is the very menu that submenu() returns, so entries added
    // through that pointer show up in the menu bar.
    EXPECT_TRUE(file->actions().contains(table.submenu("markdown")->menuAction()));
    ASSERT_NE(table.submenu("recent"), nullptr);
    EXPECT_TRUE(table.submenu("recent")->actions().isEmpty());

    table.action("md_out")->trigger();
    table.action("md_in")->trigger();
    EXPECT_EQ(ran, (QStringList {"md_out", "md_in"}));
}

TEST_F(CommandTableTest, NeighbouringCheckableEntriesAreOneChoiceAndASeparatorEndsIt)
{
    table.action("wrap_word")->trigger();
    table.action("wrap_none")->trigger();
    EXPECT_FALSE(table.action("wrap_word")->isChecked());
    EXPECT_TRUE(table.action("wrap_none")->isChecked());
    table.action("updates")->trigger();
    EXPECT_TRUE(table.action("updates")->isChecked());
    EXPECT_TRUE(table.action("wrap_none")->isChecked()) << "a toggle past a separator is no part of the choice";
    // In an exclusive group a second trigger would leave the entry checked.
    table.action("updates")->trigger();
    EXPECT_FALSE(table.action("updates")->isChecked()) << "a toggle alone can be switched off";
}

TEST_F(CommandTableTest, KeysRunTheirCommandIdleKeysLeaveTextFieldsAlone)
{
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* field = new QLineEdit;
    auto* other = new QWidget;
    // A plain QWidget takes no focus by default, so without this policy the setFocus() call
    // further down would have no effect.
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(other);
    window.setCentralWidget(central);
    table.bind_keys(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus and shortcuts depend on the window being active, so the test stops here rather than
    // fail later for an unrelated reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    // The line edit has focus and keeps Ctrl+C for its own copying, so "copy" is missing from the
    // list below.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    // md_out sits inside a cascade that was not opened, and its key works all the same.
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(ran, (QStringList {"save", "md_out"}));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(other, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ran, (QStringList {"save", "md_out", "copy"})) << "the editor binds its own keys";
    // The Editor scope keeps the table from binding the key, but the menu entry still shows it.
    EXPECT_EQ(without_mnemonic(table.action("undo")->text()), QStringLiteral("Undo\tCtrl+Z"));
}

}  // namespace
}  // namespace voskel
