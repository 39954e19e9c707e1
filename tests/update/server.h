#pragma once
// Starts release_server.py on 127.0.0.1 for the length of one test suite.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ReleaseServer {
public:
    ReleaseServer()
    {
        const QString script = qEnvironmentVariable("VOSKEL_SOURCE_DIR") + "/tests/update/release_server.py";
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start("python3", {script, _root.path()});
        EXPECT_TRUE(_process.waitForReadyRead(10000)) << "release server did not start";
        _port = _process.readLine().trimmed().toInt();
    }
    ~ReleaseServer()
    {
        _process.kill();
        _process.waitForFinished(5000);
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(_port).arg(path); }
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

private:
    QTemporaryDir _root;
    QProcess _process;
    int _port = 0;
};
