/*
 * Creates the widget that parents the notebook windows, finds the folder of the program's data
 * files, and gives the user a personal copy of the sample notebook. The icon and the sample are
 * both found through the same folder lookup. That lookup and the icon need an existing
 * QApplication.
 */
#include "app/app_root.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/folders.h"
#include "core/text.h"
#include "platform/platform.h"
#include "theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStringDecoder>
#include <QWidget>

namespace voskel {

QWidget* create_root()
{
    auto* root = new QWidget;
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->hide();
    const QString icon_path = resource_path(QStringLiteral("Voskel.ico"));
    if (QFileInfo(icon_path).isFile()) {
        const QIcon icon(icon_path);
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }
    Theme::ensure();
    QObject::connect(root, &QObject::destroyed, qApp, &QCoreApplication::quit);
    return root;
}

QString resource_path(const QString& name)
{
    const QString exe_dir = QCoreApplication::applicationDirPath();
    const QString beside = exe_dir + QStringLiteral("/resources");
    const QString installed = QDir::cleanPath(exe_dir + QStringLiteral("/../share/voskel"));
    // The choice is made by folder, not by file: once a resources folder exists beside the
    // program, a file missing there is not looked for in the share folder.
    const QString folder = QFileInfo(beside).isDir() ? beside : installed;
    return folder + u'/' + name;
}

std::optional<QString> welcome_notebook()
{
    const QString sample = resource_path(QStringLiteral("sample.vsk"));
    if (!QFileInfo(sample).isFile())
        return std::nullopt;
    const QString folder = user_notebook_folder();
    const QString target = folder + QStringLiteral("/Welcome.vsk");
    // An existing copy is returned as it is, so the user's changes to it survive later launches.
    if (QFileInfo(target).isFile())
        return target;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const auto bytes = read_whole_file(sample);
    if (!bytes)
        return std::nullopt;
    // A sample that is not valid UTF-8 is not copied at all.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = normalize_line_ends(decoder.decode(*bytes));
    // The decoder notes bad bytes while it decodes, so hasError is asked after that and before
    // anything is written; a truthy result of atomic_write counts as failure.
    if (decoder.hasError() || atomic_write(target, text.toUtf8()))
        return std::nullopt;
    return target;
}

}  // namespace voskel
