#pragma once
// Starts release_server.py on 127.0.0.1 for the length of one test suite,
// speaking HTTPS when given a certificate and its key.

#include "process.h"
#include "support/dirs.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ReleaseServer {
public:
    explicit ReleaseServer(const QString& cert = {}, const QString& key = {})
        : _scheme(cert.isEmpty() ? "http" : "https")
    {
        const QString script = voskel::testing::source_dir() + "/tests/update/release_server.py";
        QStringList args {script, _root.path()};
        if (!cert.isEmpty())
            args << cert << key;
        _child = spawn_child("python3", args);
        EXPECT_GT(_child.pid, 0) << "release server did not start";
        QByteArray line;
        char c;
        while (::read(_child.out, &c, 1) == 1 && c != '\n')
            line.append(c);
        _port = line.trimmed().toInt();
        EXPECT_GT(_port, 0) << "release server gave no port";
    }
    ~ReleaseServer()
    {
        if (_child.pid > 0) {
            ::kill(_child.pid, SIGKILL);
            ::waitpid(_child.pid, nullptr, 0);
        }
        ::close(_child.out);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(_scheme).arg(_port).arg(path);
    }
    int port() const { return _port; }
    QString root() const { return _root.path(); }
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(_root.path() + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray requests() const
    {
        QFile f(_root.path() + "/requests.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Whether the minute of silence of /stall/NAME has run out: a client that
    // honours its timeout or a cancel has given up well before.
    bool stall_over(const QString& name) const { return requests().contains("stall over " + name.toUtf8()); }

private:
    QTemporaryDir _root;
    QString _scheme;
    Child _child;
    int _port = 0;
};
