// The theme switch and the menus from the keyboard, through real windows:
// the View menu's Theme entries, the desktop's preference, the repainted
// strip and sidebar (kept as pictures in the build folder), and the
// underlined letters and F10 over the whole command table and menu layout.

#include "app/notebook_window.h"
#include "categories/category_commands.h"
#include "commands/command_table.h"
#include "commands/mnemonics.h"
#include "editor/editor_key_map.h"
#include "editor/note_editor.h"
#include "sidebar/sidebar.h"
#include "sidebar/sidebar_panel.h"
#include "sidebar/sidebar_tree.h"
#include "support/files.h"
#include "support/qstring_print.h"
#include "support/temp_env.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"
#include "tabs/view_commands.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <memory>

namespace voskel {
namespace {

using testing::TempEnv;

class ThemeWindowTest : public ::testing::Test {
public:
    void TearDown() override
    {
        Theme::ensure().set_desktop_scheme(std::nullopt);
        Theme::ensure().set_choice(ThemeChoice::Desktop);
    }

    NotebookWindow& make_window()
    {
        windows.push_back(std::make_unique<NotebookWindow>(nullptr));
        windows.back()->resize(900, 600);
        windows.back()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windows.back().get()));
        return *windows.back();
    }

    void choose(NotebookWindow& w, const char* id)
    {
        w.commands().action(QLatin1String(id))->trigger();
        QApplication::processEvents();  // the sidebar's refresh
    }

    QString saved_theme() const
    {
        return QJsonDocument::fromJson(testing::get(env.settings_file(), QByteArray()))
            .object()
            .value(QStringLiteral("theme"))
            .toString();
    }

    TempEnv env;
    std::vector<std::unique_ptr<NotebookWindow>> windows;
};

// What the strip and the sidebar show, kept beside the other test pictures.
void keep(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(VOSKEL_ARTIFACTS_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}

QColor pixel(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

TEST_F(ThemeWindowTest, TheViewMenuSwitchesEveryWindowLiveAndTheChoiceIsSaved)
{
    NotebookWindow& first = make_window();
    NotebookWindow& second = make_window();
    // Categories, so the kept pictures show the category colours: a tinted
    // row each and the tab's bar.
    first.categories().categories = {{"Work", "amber", false}, {"Ideas", "purple", false}};
    first.category_commands().set_all_categories(true);
    first.commands().run(QStringLiteral("new_tab"));
    first.category_commands().file_pages({first.current_page()}, QStringLiteral("Ideas"));
    first.refresh_sidebar();
    QWidget* strip = first.deck().strip();
    QWidget* rows = first.sidebar().panel()->file_tree->viewport();
    // The strip's top left corner is its own background; the last rows of
    // the notebook list are the sidebar's.
    const QPoint strip_corner(1, 1), empty_row(4, rows->height() - 4);
    EXPECT_EQ(pixel(strip, strip_corner), palette_color("strip"));
    EXPECT_EQ(pixel(rows, empty_row), palette_color("sidebar"));
    EXPECT_TRUE(first.commands().action(view_ids::THEME_DESKTOP)->isChecked()) << "the default";
    keep(strip, QStringLiteral("strip-light"));
    keep(first.sidebar().panel(), QStringLiteral("sidebar-light"));

    choose(first, view_ids::THEME_DARK);
    EXPECT_EQ(Theme::ensure().scheme(), ColourScheme::Dark);
    EXPECT_EQ(saved_theme(), QStringLiteral("dark"));
    for (NotebookWindow* w : {&first, &second}) {
        EXPECT_TRUE(w->commands().action(view_ids::THEME_DARK)->isChecked()) << "ticked in every window";
        const QPalette editor = w->current_text()->palette();
        EXPECT_EQ(editor.color(QPalette::Base), QColor(palette_hex("surface", ColourScheme::Dark)));
        EXPECT_EQ(editor.color(QPalette::Text), QColor(palette_hex("text", ColourScheme::Dark)));
        EXPECT_EQ(editor.color(QPalette::Highlight), QColor(palette_hex("selection", ColourScheme::Dark)));
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(palette_hex("window", ColourScheme::Dark)));
    }
    EXPECT_EQ(pixel(strip, strip_corner), QColor(palette_hex("strip", ColourScheme::Dark)));
    EXPECT_EQ(pixel(rows, empty_row), QColor(palette_hex("sidebar", ColourScheme::Dark)));
    keep(strip, QStringLiteral("strip-dark"));
    keep(first.sidebar().panel(), QStringLiteral("sidebar-dark"));

    // The other window's next write keeps the choice it did not make.
    choose(second, view_ids::WRAP_NONE);
    EXPECT_EQ(saved_theme(), QStringLiteral("dark"));

    choose(second, view_ids::THEME_LIGHT);
    EXPECT_TRUE(first.commands().action(view_ids::THEME_LIGHT)->isChecked());
    EXPECT_EQ(pixel(strip, strip_corner), QColor(palette_hex("strip", ColourScheme::Light)));
    EXPECT_EQ(pixel(rows, empty_row), QColor(palette_hex("sidebar", ColourScheme::Light)));
    EXPECT_EQ(first.current_text()->palette().color(QPalette::Highlight), QColor(QStringLiteral("#cddcff")));
    EXPECT_EQ(saved_theme(), QStringLiteral("light"));

    // A tab made while dark is as dark as the others.
    choose(first, view_ids::THEME_DARK);
    first.commands().run(QStringLiteral("new_tab"));
    EXPECT_EQ(first.current_text()->palette().color(QPalette::Base),
              QColor(palette_hex("surface", ColourScheme::Dark)));
}

TEST_F(ThemeWindowTest, FollowingTheDesktopTakesItsPreferenceAndAChoiceOverridesIt)
{
    NotebookWindow& w = make_window();
    Theme& theme = Theme::ensure();
    ASSERT_EQ(theme.choice(), ThemeChoice::Desktop);
    EXPECT_EQ(theme.scheme(), ColourScheme::Light) << "no answer from the desktop yet";
    theme.set_desktop_scheme(ColourScheme::Dark);
    EXPECT_EQ(theme.scheme(), ColourScheme::Dark);
    EXPECT_EQ(pixel(w.deck().strip(), {1, 1}), QColor(palette_hex("strip", ColourScheme::Dark)));
    choose(w, view_ids::THEME_LIGHT);
    EXPECT_EQ(theme.scheme(), ColourScheme::Light);
    theme.set_desktop_scheme(ColourScheme::Light);
    theme.set_desktop_scheme(ColourScheme::Dark);
    EXPECT_EQ(theme.scheme(), ColourScheme::Light) << "the user's choice stands";
    choose(w, view_ids::THEME_DESKTOP);
    EXPECT_EQ(theme.scheme(), ColourScheme::Dark);
    theme.set_desktop_scheme(std::nullopt);  // the desktop stopped saying
    EXPECT_EQ(theme.scheme(), ColourScheme::Light);
}

// The entries of the menu bar, each menu's checked on its own: every
// entry and title has an underlined letter, none shared within its menu,
// and reads back as the command's label.
void check_menu(const CommandTable& table, const QString& where, const QList<QAction*>& entries,
                const QSet<QString>& labels)
{
    QSet<QChar> seen;
    for (QAction* entry : entries) {
        if (entry->isSeparator())
            continue;
        const QString text = entry->text();
        const QString shown = without_mnemonic(text).section(u'\t', 0, 0);
        const QChar letter = mnemonic_of(text);
        const std::string path = (where + u'/' + shown).toStdString();
        EXPECT_FALSE(letter.isNull()) << path;
        EXPECT_FALSE(seen.contains(letter)) << path << " shares '" << QString(letter).toStdString() << "'";
        seen.insert(letter);
        EXPECT_TRUE(labels.contains(shown)) << path << " is no label of the table";
        // The recent files are the window's, filled at run time.
        if (entry->menu() && shown != table.get(QStringLiteral("recent")).label)
            check_menu(table, where + u'/' + shown, entry->menu()->actions(), labels);
    }
}

TEST_F(ThemeWindowTest, EveryMenuOfTheBarAndEveryEntryHasALetterOfItsOwn)
{
    NotebookWindow& w = make_window();
    const CommandTable& table = w.commands();
    QSet<QString> labels {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Tabs"),
                          QStringLiteral("View"), QStringLiteral("Help")};
    for (const CommandSpec& spec : table.specs()) {
        labels.insert(spec.label);
        EXPECT_TRUE(mnemonic_of(spec.label).isNull()) << spec.id.toStdString() << ": the table's labels carry no marks";
        EXPECT_TRUE(spec.mnemonic.isNull() || spec.label.contains(spec.mnemonic, Qt::CaseInsensitive))
            << spec.id.toStdString() << ": its preferred letter is not in its label";
    }
    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_GE(menus.size(), 5);
    check_menu(table, QStringLiteral("bar"), menus, labels);
}

TEST_F(ThemeWindowTest, F10OpensTheFirstMenuAndTheEditorHasNoUseForIt)
{
    NotebookWindow& w = make_window();
    // F10 alone is no other command's key and no key of the editor's (Shift+F10
    // is its context menu).
    QSet<QKeyCombination> keys;
    for (const CommandSpec& spec : w.commands().specs())
        for (const QKeyCombination& key : spec.keys) {
            EXPECT_FALSE(keys.contains(key))
                << spec.id.toStdString() << " shares " << QKeySequence(key).toString().toStdString();
            keys.insert(key);
        }
    const QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    EXPECT_EQ(EditorKeyMap::page_key(&f10), EditorCommand::none);
    EXPECT_FALSE(EditorKeyMap::editor_overrides_shortcut(&f10));

    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    NoteEditor* editor = w.current_text();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }));
    QTest::keyClick(editor, Qt::Key_F10);
    QMenu* file = w.menuBar()->actions().constFirst()->menu();
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); })) << "F10 opens the File menu";
    EXPECT_EQ(w.menuBar()->activeAction(), w.menuBar()->actions().constFirst());
    QTest::keyClick(file, Qt::Key_Escape);
    QTest::keyClick(w.menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }));
}

}  // namespace
}  // namespace voskel
