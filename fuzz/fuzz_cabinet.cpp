// Any bytes as a folder's metadata file: loading never fails, every colour it
// gives is one of the eight, and what it gives is saved and read back equal.

#include "core/constants.h"
#include "library/cabinet.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace voskel;

namespace {
QString folder;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = QDir::tempPath() + QStringLiteral("/voskel-fuzz-cabinet/Projects");
    QDir().mkpath(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(folder + QStringLiteral("/voskel-folder.json"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const CabinetMeta meta = load_cabinet(folder);
    if (meta.name != QStringLiteral("Projects") || !is_category_color(meta.color))
        std::abort();
    for (const CabinetEntry& e : meta.files)
        if (!is_category_color(e.color))
            std::abort();
    if (!save_cabinet(folder, meta) || !(load_cabinet(folder) == meta))
        std::abort();
    return 0;
}
