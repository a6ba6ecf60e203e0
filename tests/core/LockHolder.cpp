// Another process holding the till database's write lock: connects to the database named on
// the command line, takes the lock (SQLite: the database's write lock; PostgreSQL: the
// table, so that writes to it wait), says "locked", holds it for the given milliseconds (0:
// until its input closes), lets it go and says "released".
#include "core/DataUTIL.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

using namespace till;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // engine database server port user schema table milliseconds
    if (a.size() != 9) {
        QTextStream(stderr) << "usage: engine database server port user schema table milliseconds\n";
        return 2;
    }
    auto given = [&](int i) { return a.at(i) == QLatin1String("-") ? QString() : a.at(i); };
    TillDbSettings s;
    s.Engine = a.at(1);
    s.Database = a.at(2);
    s.Server = given(3);
    s.Port = given(4);
    s.UserName = given(5);
    s.Schema = given(6);
    const QString table = a.at(7);
    if (!QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$")).match(table).hasMatch())
        return 2;
    TtData data(QStringLiteral("holder"));
    if (!data.connectWith(s, false)) {
        QTextStream(stderr) << Glob().LastErrorText << '\n';
        return 3;
    }
    QSqlQuery q(data.database());
    const bool taken =
        data.engine() == SqlEngine::SQLite
            ? q.exec(QStringLiteral("BEGIN IMMEDIATE"))
            : q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
    if (!taken) {
        QTextStream(stderr) << q.lastError().text() << '\n';
        return 4;
    }
    QTextStream out(stdout);
    out << "locked\n";
    out.flush();
    const unsigned long holdMs = a.at(8).toULong();
    if (holdMs > 0) {
        QThread::msleep(holdMs);
    } else {
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            input.readAll(); // until the test closes it
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        QTextStream(stderr) << q.lastError().text() << '\n';
        return 5;
    }
    out << "released\n";
    out.flush();
    return 0;
}
