/*
 * Runs ANALYZE on till tables, either on request or as a working table grows.
 * sfg_AnalyzeFilledTables finds the tables that hold a row and hands them to sfg_AnalyzeTables,
 * which sends them as one batch. sfg_NoteWorkingRows works alone and remembers what it has
 * gathered for each connection and table.
 */
#include "core/TableStatistics.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"
#include "core/WriteCounts.h"
#include "core/schema/Schema.h"

#include <QHash>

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
        // One unknown name ends the call before anything runs, so the tables listed before it are
        // not analysed either.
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
        // One row is enough to show that the table is filled, so nothing is counted.
        TillQuery q(SqlStatement(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QString::fromLatin1(def.name))), data);
        if (!q.open())
            return fail(error, q.error());
        if (q.next())
            filled << QString::fromLatin1(def.name);
    }
    return sfg_AnalyzeTables(data, filled, error);
}

void sfg_NoteWorkingRows(TtData& data, const char* table, qsizetype rows)
{
    if (data.engine() != SqlEngine::PostgreSQL || !data.isConnected())
        return;
    static constexpr qsizetype kMarks[] = {100, 1000};
    qsizetype mark = 0;
    // The marks ascend, so the last one reached stays: 250 rows give 100, 1,500 give 1,000, and 99
    // leave 0.
    for (qsizetype m : kMarks)
        if (rows >= m)
            mark = m;
    if (mark == 0)
        return;
    // The highest mark gathered, by connection and table.
    static QHash<QString, qsizetype> gathered;
    const QString at = QString::number(sfg_ConnectionId(data)) + QLatin1Char('/') + QString::fromLatin1(table);
    // A jump straight to 1,000 also covers the mark of 100.
    if (gathered.value(at) >= mark)
        return;
    const TableDef* def = sfg_FindTable(QString::fromLatin1(table));
    if (!def)
        return;
    // Noted before the run, so a failed ANALYZE is not tried again at this mark.
    gathered.insert(at, mark);
    QString error;
    data.runStatement(SqlStatement(QStringLiteral("ANALYZE ") + QString::fromLatin1(def->name)), nullptr, error);
}

} // namespace till
