#pragma once
// A notebook window over a private settings file and a private library of
// folders, shown so that rows have screen places, with helpers that write
// notebooks and drive the sidebar's lists with real pointer events.

#include "app/notebook_window.h"
#include "core/json_text.h"
#include "core/settings.h"
#include "sidebar/sidebar.h"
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
#include <QLabel>
#include <QTest>

#include <memory>

namespace voskel::testing {

class SidebarTest : public ::testing::Test {
public:
    void TearDown() override
    {
        if (prompter) {
            EXPECT_TRUE(prompter->replies.empty()) << "scripted answers left unused";
        }
        window.reset();
    }

    // A folder of the private library, made when missing.
    QString folder(const QString& name)
    {
        const QString path = env.file(QStringLiteral("lib/") + name);
        QDir().mkpath(path);
        return path;
    }

    // A notebook file: tabs as (name, category or empty for loose).
    QString notebook(const QString& folder_path, const QString& name,
                     const std::vector<std::pair<QString, QString>>& tabs = {{QStringLiteral("T"), QString()}},
                     const std::vector<std::pair<QString, QString>>& categories = {})
    {
        Json doc = Json::object();
        doc["format"] = "Voskel";
        doc["version"] = 2;
        Json cats = Json::array();
        for (const auto& [cat, colour] : categories)
            cats.push_back(Json {{"name", to_std(cat)}, {"color", to_std(colour)}, {"collapsed", false}});
        doc["categories"] = cats;
        Json list = Json::array();
        for (const auto& [tab, cat] : tabs) {
            Json t = Json {{"name", to_std(tab)}, {"content", "x"}, {"cursor", "1.0"}};
            if (!cat.isEmpty())
                t["category"] = to_std(cat);
            list.push_back(t);
        }
        doc["tabs"] = list;
        doc["active"] = 0;
        const QString path = folder_path + u'/' + name;
        put(path, dump_json(doc));
        return path;
    }

    void write_settings(const QStringList& cabinets, const QStringList& open_folders, bool hidden = false)
    {
        Json s = Json::object();
        Json c = Json::array();
        for (const QString& f : cabinets)
            c.push_back(to_std(f));
        Json o = Json::array();
        for (const QString& f : open_folders)
            o.push_back(to_std(f));
        s["cabinets"] = c;
        s["open_folders"] = o;
        s["folders_hidden"] = hidden;
        QDir().mkpath(env.file(QStringLiteral("appdata/Voskel")));
        put(env.settings_file(), dump_json(s));
    }

    Settings saved_settings() const { return load_settings(); }

    NotebookWindow& make_window()
    {
        window = std::make_unique<NotebookWindow>(nullptr);
        prompter = script_prompts(*window);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    Sidebar& sidebar() { return window->sidebar(); }
    // Lets the reads of closed notebooks' files end, and their rows come in.
    [[nodiscard]] bool categories_read()
    {
        return testing::wait_until([this] { return !sidebar().lists().reading_categories(); });
    }
    SidebarTree* folders() { return sidebar().folder_tree(); }
    SidebarTree* files() { return sidebar().file_tree(); }

    // The texts of a list's rows, children indented by one '>'.
    static QStringList texts(SidebarTree* tree)
    {
        QStringList out;
        for (QTreeWidgetItem* row : tree->all_rows()) {
            if (row->parent() && !row->parent()->isExpanded())
                continue;
            out.append((row->parent() ? QStringLiteral(">") : QString()) + row->text(0));
        }
        return out;
    }

    // Pointer helpers, at a row's text or its tick box.
    static QPoint at_text(SidebarTree* tree, QTreeWidgetItem* row) { return tree->text_point(row); }
    static QPoint at_box(SidebarTree* tree, QTreeWidgetItem* row) { return tree->box_point(row); }
    static void click(SidebarTree* tree, const QPoint& pos, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, pos);
    }
    // Press on one list, move (possibly over other widgets), release there.
    static void drag(QWidget* from, const QPoint& start, QWidget* over, const QPoint& end)
    {
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        const QPoint target = from->mapFromGlobal(over->mapToGlobal(end));
        QTest::mouseMove(from, (start + target) / 2);
        QTest::mouseMove(from, target);
        QTest::mouseRelease(from, Qt::LeftButton, {}, target);
    }

    TempEnv env;
    std::unique_ptr<NotebookWindow> window;
    ScriptedPrompter* prompter = nullptr;
};

}  // namespace voskel::testing
