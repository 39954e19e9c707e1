// Any bytes as an archive file and as its manifest member: recognising never
// fails, and only an object of the archive format is ever taken.

#include "archive/archive.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace voskel;

namespace {
QString path;

void check(const std::optional<ArchiveManifest>& m)
{
    if (!m)
        return;
    const auto format = m->document.find("format");
    if (!m->document.is_object() || format == m->document.end() || *format != "VoskelArchive")
        std::abort();
    (void)m->name();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/voskel-fuzz-manifest");
    QDir().mkpath(dir);
    path = dir + QStringLiteral("/in.vsx");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check(parse_archive_manifest(bytes));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    check(read_archive_manifest(path));
    return 0;
}
