/*
 * Builds triggers that make the database itself reject writes to a table, in the dialect of the
 * connected engine. The constructor creates one trigger per chosen operation and keeps its name;
 * remove(), also run by the destructor, drops them by those names. The data object passed in must
 * stay alive and connected until then, or the triggers remain.
 */
#include "support/RefusedWrites.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace till::test {

namespace {
const char* operationName(int op)
{
    switch (op) {
    case RefusedWrites::Insert:
        return "INSERT";
    case RefusedWrites::Update:
        return "UPDATE";
    default:
        return "DELETE";
    }
}
} // namespace

QString RefusedWrites::refusalText(const QString& table) { return QStringLiteral("test refuses writes to ") + table; }

RefusedWrites::RefusedWrites(TtData& data, const QString& table, int operations, const QString& rowCondition)
    : m_data(data), m_table(table)
{
    // The name is spliced into SQL text, where it cannot be bound as a parameter, so it must be a
    // plain identifier. rowCondition goes in unchecked.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch()) {
        m_error = QStringLiteral("not a table name: ") + table;
        return;
    }
    const bool pg = data.engine() == SqlEngine::PostgreSQL;
    const QString message = refusalText(table);
    if (pg) {
        // A PostgreSQL trigger has to call a function, so the error is raised there; SQLite takes
        // the RAISE in the trigger body.
        const QString function = QStringLiteral("till_refuse_") + table.toLower();
        if (!exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                                 "BEGIN RAISE EXCEPTION '%2'; END $f$")
                      .arg(function, message)))
            return;
    }
    // Insert | Delete is 5, so on table Sales this makes till_refuse_sales_insert and
    // till_refuse_sales_delete and passes over Update.
    for (int op : {Insert, Update, Delete}) {
        if (!(operations & op))
            continue;
        const QString name =
            QStringLiteral("till_refuse_%1_%2").arg(table.toLower(), QString::fromLatin1(operationName(op)).toLower());
        const QString when = rowCondition.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(rowCondition);
        const QString sql =
            pg ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW%4 EXECUTE FUNCTION till_refuse_%5()")
                     .arg(name, QLatin1String(operationName(op)), table, when, table.toLower())
               : QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW%4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                     .arg(name, QLatin1String(operationName(op)), table, when, message);
        if (!exec(sql)) {
            // Drops the triggers already made. A successful drop leaves m_error alone, so the
            // reason for the failure survives.
            remove();
            return;
        }
        m_triggers << name;
    }
    m_active = true;
}

RefusedWrites::~RefusedWrites() { remove(); }

void RefusedWrites::remove()
{
    const bool pg = m_data.engine() == SqlEngine::PostgreSQL;
    // Triggers go before the function, which PostgreSQL will not drop while they depend on it.
    for (const QString& name : std::as_const(m_triggers))
        exec(pg ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, m_table)
                : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    m_triggers.clear();
    if (pg)
        exec(QStringLiteral("DROP FUNCTION IF EXISTS till_refuse_%1()").arg(m_table.toLower()));
    m_active = false;
}

bool RefusedWrites::exec(const QString& sql)
{
    if (!m_data.isConnected()) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    QSqlQuery q(m_data.database());
    if (q.exec(sql))
        return true;
    m_error = sql + QStringLiteral(": ") + q.lastError().text();
    return false;
}

} // namespace till::test
