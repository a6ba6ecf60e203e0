#pragma once
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "support/TillTestEnv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace till::test {

// The test's database for a child till (read by childDatabase), with the program's SQL folder.
inline QStringList childDatabaseArguments(const QString& programFolder)
{
    const SysGlobals& g = Glob();
    const TillDbSettings& s = g.TillDb;
    const bool pg = testOnPostgres();
    return {QStringLiteral("engine=") + (pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")),
            QStringLiteral("database=") + (pg ? s.Database : g.AppPath + s.Database),
            QStringLiteral("server=") + s.Server,
            QStringLiteral("port=") + s.Port,
            QStringLiteral("user=") + s.UserName,
            QStringLiteral("schema=") + s.Schema,
            QStringLiteral("sql=") + programFolder + QStringLiteral("SQL")};
}

// Starts a child till and serves the test's fakes until it ends (the test kills it from a
// fake's handler); success only when it was killed, else what it said.
inline ::testing::AssertionResult runUntilKilled(QProcess& child, const QString& program, const QStringList& arguments)
{
    child.start(program, arguments);
    if (!child.waitForStarted(10000))
        return ::testing::AssertionFailure() << "the till did not start: " << child.errorString().toStdString();
    QElapsedTimer waited;
    waited.start();
    while (child.state() != QProcess::NotRunning && waited.elapsed() < 30000)
        QTest::qWait(5);
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::CrashExit) {
        const QByteArray said = child.readAllStandardOutput() + child.readAllStandardError();
        child.kill();
        child.waitForFinished(10000);
        return ::testing::AssertionFailure() << "the till was not killed: " << said.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace till::test
