#pragma once
// Small file helpers for tests: write a fixture, read a result.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace voskel::testing {

inline void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

// The file's bytes, or `missing` when it cannot be read.
inline QByteArray get(const QString& path, const QByteArray& missing = QByteArrayLiteral("<missing>"))
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

}  // namespace voskel::testing
