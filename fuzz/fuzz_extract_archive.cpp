// Any bytes as an archive, unpacked into a scratch folder: nothing is ever
// written outside the target folder, nothing there is a link or a folder,
// and every path reported lies directly inside it.

#include "archive/archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

using namespace voskel;

namespace {
QString root, target, input;

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = QDir::tempPath() + QStringLiteral("/voskel-fuzz-extract");
    QDir(root).removeRecursively();
    target = root + QStringLiteral("/out");
    input = root + QStringLiteral("/in.zip");
    QDir().mkpath(target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QString error;
    const auto written = extract_archive(input, target, &error);
    if (written) {
        for (const QString& p : *written)
            if (QFileInfo(p).path() != target)
                std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    if (entries(root) != QStringList({QStringLiteral("in.zip"), QStringLiteral("out")}))
        std::abort();
    for (const QFileInfo& info :
         QDir(target).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink() || info.isDir())
            std::abort();
        QFile::remove(info.filePath());
    }
    return 0;
}
