#include "core/PreparedAhead.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"
#include "core/schema/CashupRunningTotals.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

namespace till {

namespace {
constexpr int kMostKept = 256; // as many as a connection keeps prepared
constexpr int kEachTurn = 6; // prepared between two turns of the event loop

bool preparable(const QString& sql)
{
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    static const QStringList kinds{QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                   QStringLiteral("DELETE"), QStringLiteral("WITH")};
    return kinds.contains(head) && !sql.contains(QLatin1Char(';')) && sql.size() < 64 * 1024;
}
} // namespace

QString sfg_KeptStatementsFile() { return Glob().SqlPath + QStringLiteral("KeptStatements-TILL.json"); }

void sfg_RememberKeptStatements(TtData& data)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected())
        return;
    QJsonArray texts;
    for (const QString& sql : data.keptStatementTexts())
        if (preparable(sql) && texts.size() < kMostKept)
            texts.append(sql);
    if (texts.isEmpty())
        return;
    QDir().mkpath(Glob().SqlPath);
    QSaveFile file(sfg_KeptStatementsFile());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(texts).toJson(QJsonDocument::Compact));
    file.commit();
}

QStringList sfg_ReadKeptStatements()
{
    QFile file(sfg_KeptStatementsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).array())
        if (v.isString() && preparable(v.toString()) && texts.size() < kMostKept)
            texts << v.toString();
    return texts;
}

namespace {
struct TAhead {
    TtData* data = nullptr;
    QStringList texts;
    quint64 connection = 0;
    bool planned = false;
    bool fired = false;
    QList<QPair<QString, int>> toPlan; // the server's name of a prepared statement, its values
};

// The modules that still have texts to prepare: a turn queued for one that has gone since
// does nothing.
QSet<const TtData*>& preparing()
{
    static QSet<const TtData*> modules;
    return modules;
}

std::weak_ptr<TAhead> lastAhead;

// The prepared statements the server has not planned yet, by name and number of values.
QList<QPair<QString, int>> notYetPlanned(TtData& data)
{
    QList<QPair<QString, int>> names;
    QSqlQuery q(data.database());
    if (!q.exec(QStringLiteral("SELECT name, cardinality(parameter_types) FROM pg_prepared_statements "
                               "WHERE generic_plans = 0 AND custom_plans = 0")))
        return names;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    while (q.next())
        if (plainName.match(q.value(0).toString()).hasMatch() && q.value(1).toInt() <= 1000)
            names.append({q.value(0).toString(), q.value(1).toInt()});
    return names;
}

// The kept plan is built as the statement's first run would build it, and its tables and
// indexes are opened, so the server reads their catalogue now; nothing is run. The values are
// not looked at: the connection keeps one plan for every value.
void planOne(TtData& data, const QPair<QString, int>& statement)
{
    QStringList nulls;
    for (int i = 0; i < statement.second; ++i)
        nulls << QStringLiteral("NULL");
    QString text = QStringLiteral("EXPLAIN EXECUTE ") + statement.first;
    if (!nulls.isEmpty())
        text += QLatin1Char('(') + nulls.join(QLatin1Char(',')) + QLatin1Char(')');
    QSqlQuery q(data.database());
    q.exec(text); // a statement the server will not plan so is planned at its first run instead
}

} // namespace

bool sfg_FireDocumentTriggersOnce(TtData& data)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected() || data.unitOpen())
        return false;
    QSqlDatabase db = data.database();
    if (!db.transaction())
        return false;
    bool taken = true;
    for (const QString& sql : sfg_CashupTriggersFirstFiring()) {
        QSqlQuery q(db);
        taken = q.exec(sql) && q.numRowsAffected() == 1;
        if (!taken)
            break;
    }
    // Nothing is kept: the rows, and the totals' row their triggers made, go with the rollback.
    return db.rollback() && taken;
}

namespace {

void prepareTurn(const std::shared_ptr<TAhead>& ahead)
{
    if (!preparing().contains(ahead->data))
        return;
    TtData& data = *ahead->data;
    // A new connection holds none of them; an open unit of work must never meet a refused text.
    if (!data.isConnected() || sfg_ConnectionId(data) != ahead->connection)
        return;
    for (int i = 0; i < kEachTurn && !ahead->texts.isEmpty() && !data.unitOpen(); ++i) {
        QString error;
        data.prepareAhead(ahead->texts.takeFirst(), error); // a text the schema no longer takes is passed over
    }
    if (ahead->texts.isEmpty() && !data.unitOpen()) {
        if (!ahead->planned) {
            ahead->planned = true;
            ahead->toPlan = notYetPlanned(data);
        }
        for (int i = 0; i < kEachTurn && !ahead->toPlan.isEmpty(); ++i)
            planOne(data, ahead->toPlan.takeFirst());
        if (ahead->toPlan.isEmpty() && !ahead->fired) {
            ahead->fired = true;
            sfg_FireDocumentTriggersOnce(data); // one that fails leaves its first firing to the first sale
        }
    }
    if (!ahead->texts.isEmpty() || !ahead->planned || !ahead->toPlan.isEmpty() || !ahead->fired)
        QTimer::singleShot(data.unitOpen() ? 50 : 0, [ahead] { prepareTurn(ahead); });
}
} // namespace

void sfg_PrepareAheadWhileWaiting(TtData& data)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected())
        return;
    auto ahead = std::make_shared<TAhead>();
    ahead->data = &data;
    ahead->texts = sfg_ReadKeptStatements();
    ahead->connection = sfg_ConnectionId(data);
    lastAhead = ahead;
    preparing().insert(&data);
    QTimer::singleShot(0, [ahead] { prepareTurn(ahead); });
}

void sfg_EndPrepareAhead(const TtData& data) { preparing().remove(&data); }

bool sfg_StillPreparingAhead() { return !lastAhead.expired(); }

} // namespace till
