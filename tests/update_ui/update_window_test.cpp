// The window's update surfaces: the Help entries, the toolbar's update
// button and the About box's pending release.

#include "app/notebook_window.h"
#include "commands/mnemonics.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/scripted_prompter.h"
#include "support/temp_env.h"
#include "support/wait_until.h"
#include "update_ui/update_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace voskel {
namespace {

// Drives a real notebook window from a prepared settings file and reads back what its menu,
// toolbar and About prompt show. The two helpers turn a menu into plain strings to compare. The
// settings must be written before the window is built, and the later steps reuse that same window.
QMenu* menu_titled(QMainWindow& window, const QString& title)
{
    for (QAction* a : window.menuBar()->actions())
        if (without_mnemonic(a->text()) == title)
            return a->menu();
    return nullptr;
}

QStringList entries(QMenu* menu)
{
    QStringList out;
    // Only mnemonics are stripped, so a shortcut after a tab stays in the text, as in
    // "Commands...\tCtrl+Shift+P".
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? "-" : without_mnemonic(a->text()));
    return out;
}

TEST(UpdateWindow, HelpEntriesToolbarButtonAndAbout)
{
    testing::TempEnv env;
    QDir().mkpath(env.file("appdata/Voskel"));
    testing::put(env.settings_file(),
                 R"({"check_for_updates": true, "last_update_check": 9999999999,
                     "latest_release": {"version": "2.1.0", "download_url": null, "page_url": null, "notes": ""}})");
    NotebookWindow window(nullptr);
    auto scripted = std::make_unique<testing::ScriptedPrompter>();
    // Taken before the move, which leaves `scripted` null.
    testing::ScriptedPrompter& prompter = *scripted;
    window.set_prompter(std::move(scripted));

    QMenu* help = menu_titled(window, "Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(entries(help),
              (QStringList {"Commands...\tCtrl+Shift+P", "-", "Check for updates now",
                            "Automatically check for updates", "-", "About Voskel"}));
    // Separators count as actions: 0 is Commands, 1 a separator, 2 the manual check, 3 this one.
    QAction* automatic = help->actions()[3];
    EXPECT_TRUE(automatic->isCheckable());
    EXPECT_TRUE(automatic->isChecked());
    automatic->trigger();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(window.updates().check_updates_var());
    // A newly made WindowSettings shows that the toggle was stored, not just changed in the
    // window.
    EXPECT_FALSE(WindowSettings().check_for_updates());
    automatic->trigger();
    EXPECT_TRUE(WindowSettings().check_for_updates());

    // A release stored by an earlier run shows before any check.
    QPushButton* update = window.commands().button("update");
    ASSERT_NE(update, nullptr);
    // The window is never shown, so isVisible() would be false here; isHidden() tells whether the
    // button itself was hidden.
    EXPECT_FALSE(update->isHidden());
    EXPECT_EQ(update->text(), "  Update to 2.1.0  ↓");
    EXPECT_EQ(update->focusPolicy(), Qt::NoFocus);

    // Queued first, so the reply is ready when the About box prompts.
    prompter.answer(std::monostate {});
    window.show_about();
    EXPECT_TRUE(prompter.seen.back().text.startsWith("Voskel 2.0.11  •  2.1.0 is available\n\n"));
}

}  // namespace
}  // namespace voskel
