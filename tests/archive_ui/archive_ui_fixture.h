#pragma once
// A window over a private library (the sidebar's fixture) with helpers that
// answer the export chooser and read what an archive holds.

#include "archive/archive.h"
#include "archive_ui/archive_commands.h"
#include "archive_ui/archive_job.h"
#include "archive_ui/export_chooser.h"
#include "sidebar/sidebar_fixture.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace voskel::testing {

class ArchiveUiTest : public SidebarTest {
public:
    void TearDown() override
    {
        archive_job_limits() = ArchiveJobLimits {};
        SidebarTest::TearDown();
    }

    ArchiveCommands& archives() { return window->archive_commands(); }

    // Runs `answer` on the chooser once it shows (modal: the call that
    // shows it is still waiting).
    static void on_chooser(std::function<void(ExportChooser&)> answer)
    {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
            auto* chooser = dynamic_cast<ExportChooser*>(QApplication::activeModalWidget());
            if (!chooser || !chooser->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            answer(*chooser);
        });
        timer->start();
    }

    // The chooser's rows as shown, a leading "x " for a ticked one.
    static QStringList rows(const ExportChooser& chooser)
    {
        QStringList out;
        ExportChoiceModel* model = chooser.model();
        for (int i = 0; i < model->rowCount(); ++i)
            out.append((model->ticked(i) ? QStringLiteral("x ") : QStringLiteral("  ")) +
                       model->data(model->index(i), Qt::DisplayRole).toString());
        return out;
    }

    // Export answered by pressing Return in the chooser as it opens.
    void accept_chooser()
    {
        on_chooser([](ExportChooser& c) { QTest::keyClick(c.list(), Qt::Key_Return); });
    }

    // The manifest's members as "file:color".
    static QStringList members(const QString& archive)
    {
        QStringList out;
        const auto manifest = read_archive_manifest(archive);
        if (!manifest)
            return {QStringLiteral("<no manifest>")};
        for (const auto& m : manifest->document["members"])
            out.append(from_std(m["file"].get<std::string>()) + u':' + from_std(m["color"].get<std::string>()));
        return out;
    }

    // The folder's metadata entries as "file:color".
    static QStringList filed(const QString& folder)
    {
        QStringList out;
        for (const CabinetEntry& e : load_cabinet(folder).files)
            out.append(e.file + u':' + e.color);
        return out;
    }

    // Gives notebooks of a folder colours through its metadata file.
    static void colour(const QString& folder, const std::vector<std::pair<QString, QString>>& files)
    {
        CabinetMeta meta = load_cabinet(folder);
        meta.files.clear();
        for (const auto& [file, color] : files)
            meta.files.push_back({file, color});
        ASSERT_TRUE(save_cabinet(folder, meta));
    }
};

}  // namespace voskel::testing
