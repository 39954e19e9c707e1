#pragma once
// Benchmarks keep their settings and files in a private folder.

#include <QTemporaryDir>

namespace voskel::bench {

struct Env {
    QTemporaryDir dir;
    Env()
    {
        qputenv("APPDATA", dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("HOME", dir.path().toUtf8());
    }
};

inline Env& env()
{
    static Env e;
    return e;
}

}  // namespace voskel::bench
