#pragma once
// Helpers shared by the core tests: a reference Python for byte layouts, and
// scoped changes of environment variables.

#include "core/records.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}

namespace voskel {

inline void PrintTo(const TabRecord& r, std::ostream* os)
{
    *os << "{name=";
    ::PrintTo(r.name, os);
    *os << " content=";
    ::PrintTo(r.content, os);
    if (r.cursor) {
        *os << " cursor=";
        ::PrintTo(*r.cursor, os);
    }
    if (r.category) {
        *os << " category=";
        ::PrintTo(*r.category, os);
    }
    *os << '}';
}

inline void PrintTo(const CategoryRecord& r, std::ostream* os)
{
    *os << "{" << r.name.toStdString() << ' ' << r.color.toStdString() << (r.collapsed ? " collapsed}" : "}");
}

}  // namespace voskel

namespace voskel::test {

// Runs `python3 -c script` with `input` on its standard input and gives its
// standard output. A failing script fails the calling test.
inline QByteArray run_python(const QString& script, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    if (!p.waitForStarted(30000)) {
        ADD_FAILURE() << "python3 did not start";
        return {};
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << "python3 failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// A Python expression for a text, built from its UTF-8 bytes so that no JSON
// writer of ours stands between the test data and the reference.
inline QString py_str(const QString& s)
{
    return QStringLiteral("bytes.fromhex('%1').decode('utf-8')").arg(QString::fromLatin1(s.toUtf8().toHex()));
}

inline QString py_list(const QStringList& items)
{
    QStringList parts;
    for (const QString& s : items)
        parts << py_str(s);
    return u'[' + parts.join(u',') + u']';
}

// Sets (or, with nothing, unsets) an environment variable until the end of
// the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QString> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = std::string(old);
        if (value)
            ::setenv(name, value->toLocal8Bit().constData(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace voskel::test
