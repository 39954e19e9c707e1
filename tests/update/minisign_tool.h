#pragma once
// Keys and signatures made by the minisign tool itself, the counterpart the
// program's verifier must agree with.

#include "process.h"
#include "support/files.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace voskel::testing {

inline QByteArray run_tool(const QString& program, const QStringList& args)
{
    QByteArray out;
    EXPECT_EQ(run_child(program, args, &out), 0) << program.toStdString() << ' ' << args.join(' ').toStdString();
    return out;
}

// A minisign key pair made by the minisign tool itself, without a password.
struct KeyPair {
    QString secret;
    QString public_line;
};

inline KeyPair make_keys(const QString& folder, const QString& name)
{
    const QString pub = folder + '/' + name + ".pub", sec = folder + '/' + name + ".sec";
    run_tool("minisign", {"-G", "-W", "-p", pub, "-s", sec});
    return {sec, QString::fromUtf8(get(pub).split('\n').value(1).trimmed())};
}

inline void sign(const KeyPair& key, const QString& file, const QString& comment, const QString& out,
                 const QStringList& extra = {})
{
    run_tool("minisign", QStringList {"-S", "-s", key.secret, "-m", file, "-t", comment, "-x", out} + extra);
}

}  // namespace voskel::testing
