#include "core/TableStatistics.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/Schema.h"

namespace till {

namespace {
bool fail(QString* error, const QString& what)
{
    if (error)
        *error = what;
    return false;
}
} // namespace

bool sfg_AnalyzeTables(TtData& data, const QStringList& tables, QString* error)
{
    SqlBatch batch;
    for (const QString& table : tables) {
        const TableDef* def = sfg_FindTable(table);
        if (!def)
            return fail(error, QStringLiteral("not a till table: ") + table);
        batch.add(SqlStatement(QStringLiteral("ANALYZE ") + QString::fromLatin1(def->name)));
    }
    // One unit of work: its statements name no table the write counts can tell, so whatever a
    // connection kept from the filled tables is read again.
    if (!data.til_ExecSQL(batch, false))
        return fail(error, Glob().LastErrorText);
    return true;
}

bool sfg_AnalyzeFilledTables(TtData& data, QString* error)
{
    QStringList filled;
    for (const TableDef& def : sfg_AllTables()) {
        TillQuery q(SqlStatement(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QString::fromLatin1(def.name))), data);
        if (!q.open())
            return fail(error, q.error());
        if (q.next())
            filled << QString::fromLatin1(def.name);
    }
    return sfg_AnalyzeTables(data, filled, error);
}

} // namespace till
