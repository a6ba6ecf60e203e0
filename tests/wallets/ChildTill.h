#pragma once
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

#include <QMap>
#include <QStringList>
#include <QTextStream>

namespace till::test {

// A child till's key=value arguments.
inline QMap<QString, QString> childArguments(const QStringList& arguments)
{
    QMap<QString, QString> a;
    for (const QString& arg : arguments)
        a.insert(arg.section(QLatin1Char('='), 0, 0), arg.section(QLatin1Char('='), 1));
    return a;
}

// The database a parent named ("engine=" to "sql=", see childDatabaseArguments); the SQL
// folder goes into the session.
inline TillDbSettings childDatabase(const QMap<QString, QString>& a)
{
    TillDbSettings s;
    s.Engine = a.value(QStringLiteral("engine"));
    s.Database = a.value(QStringLiteral("database"));
    s.Server = a.value(QStringLiteral("server"));
    s.Port = a.value(QStringLiteral("port"));
    s.UserName = a.value(QStringLiteral("user"));
    s.Schema = a.value(QStringLiteral("schema"));
    Glob().SqlPath = a.value(QStringLiteral("sql")) + QLatin1Char('/');
    return s;
}

// The cashier and till the kill tests' child tills sell as, where the parent does not name them.
inline void childCashier()
{
    SysGlobals& g = Glob();
    g.SessionCO = QStringLiteral("01");
    g.SessionBranch = g.DebtorBranch = QStringLiteral("001");
    g.SessionTillNo = QStringLiteral("01");
    g.SessionUserCode = QStringLiteral("CASH1");
    g.SessionCashierName = QStringLiteral("Jane Cashier");
}

// Connects the child till to `s` and makes it the session's database; false, with the
// reason on stderr, when it cannot.
inline bool childConnect(TtData& data, const TillDbSettings& s)
{
    if (!data.connectWith(s, false)) {
        QTextStream(stderr) << Glob().LastErrorText << '\n';
        return false;
    }
    sfg_SetTillData(&data);
    return true;
}

} // namespace till::test
