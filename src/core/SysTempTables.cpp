/*
 * Builds one temporary table at a time from a definition collected in memory and sent as a single
 * CREATE. Begin drops any table of that name and resets the shared pending definition, each added
 * column is checked and appended, and create runs the statement and clears the definition. The
 * first refusal is shown at once and marks the definition refused, so the later calls do nothing
 * and create returns false. Callers can therefore add all their columns unchecked and test only
 * the final result.
 */
#include "core/SysTempTables.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/schema/TempTableDDL.h"

namespace till {

namespace {

// The definition between begin and create. Once `refused` is set, only a new begin or the create
// call clears it.
struct PendingTable {
    bool started = false;
    bool refused = false;
    QString name;
    QVector<TempColumnDef> columns;
};

PendingTable& pending()
{
    static PendingTable table;
    return table;
}

const QString kBadTableName = QStringLiteral(
    "The temporary table name \"%1\" is not valid: it must start with a letter and hold only letters, digits or \"_\" "
    "(at most 63 characters).");
const QString kTillTableName = QStringLiteral("The temporary table name \"%1\" is the name of a till database table.");
const QString kBadColumnName = QStringLiteral(
    "The column name \"%1\" of temporary table \"%2\" is not valid: it must start with a letter and hold only letters, "
    "digits or \"_\" (at most 63 characters).");
const QString kBadKind = QStringLiteral(
    "The column \"%1\" of temporary table \"%2\" has the kind \"%3\"; the kinds are C, X, F, M, I and P.");
const QString kBadSize = QStringLiteral("The text column \"%1\" of temporary table \"%2\" needs a size of at least 1.");
const QString kNotBegun = QStringLiteral("No temporary table has been begun.");

// Leaves the message in LastErrorText and the log before the dialog opens, so both already hold it
// while the dialog waits.
void refuse(const QString& code, const QString& message, const char* routine)
{
    Glob().LastErrorText = message;
    sfg_AppLog(message);
    sfg_ShowSystemError(code, message, kTempTablesUnit, QString::fromLatin1(routine));
}

// The name's check; the message when it is refused.
QString tableNameProblem(const QString& name)
{
    if (!sfg_IsTempTableIdentifier(name))
        return kBadTableName.arg(name);
    // A temporary table would hide the real one from every read of this connection.
    if (sfg_FindTable(name))
        return kTillTableName.arg(name);
    return {};
}

bool execute(const QString& ddl)
{
    SqlBatch batch;
    batch.add(SqlStatement(ddl));
    return tData().til_ExecSQL(batch, true);
}

} // namespace

// "  ##PRTINVHDR " becomes "PRTINVHDR". A "#" further inside the name stays and is left for the
// name check.
QString stt_TableName(const QString& tableName)
{
    QString name = tableName.trimmed();
    int hashes = 0;
    while (hashes < name.size() && name.at(hashes) == QLatin1Char('#'))
        ++hashes;
    return name.mid(hashes);
}

bool stt_DropTempTable(const QString& tableName)
{
    const QString name = stt_TableName(tableName);
    const QString problem = tableNameProblem(name);
    if (!problem.isEmpty()) {
        refuse(QStringLiteral("STT-001"), problem, "stt_DropTempTable");
        return false;
    }
    return execute(sfg_DropTempTableDDL(name, tData().engine()));
}

void stt_BeginTempTable(const QString& tableName)
{
    PendingTable& t = pending();
    // Discards whatever an earlier begin left without its create, so no old columns reach the new
    // table.
    t = PendingTable{};
    t.started = true;
    t.name = stt_TableName(tableName);
    const QString problem = tableNameProblem(t.name);
    if (!problem.isEmpty()) {
        t.refused = true;
        refuse(QStringLiteral("STT-001"), problem, "stt_BeginTempTable");
        return;
    }
    // CREATE needs the name to be free. If the drop fails, the definition is marked refused and no
    // CREATE is attempted.
    if (!stt_DropTempTable(t.name))
        t.refused = true;
}

void stt_AddColumn(const QString& columnName, const QString& kind, int size)
{
    PendingTable& t = pending();
    // Columns added without a begin are ignored silently here; stt_CreateTempTable then reports
    // STT-005.
    if (!t.started || t.refused)
        return;
    const QString name = columnName.trimmed();
    const QString k = kind.trimmed();
    if (!sfg_IsTempTableIdentifier(name)) {
        t.refused = true;
        refuse(QStringLiteral("STT-002"), kBadColumnName.arg(name, t.name), "stt_AddColumn");
        return;
    }
    if (!sfg_IsTempColumnKind(k)) {
        t.refused = true;
        refuse(QStringLiteral("STT-003"), kBadKind.arg(name, t.name, kind), "stt_AddColumn");
        return;
    }
    // Only kind "C" has its size checked; the other kinds carry theirs along unchecked.
    if (k == QLatin1String("C") && size < 1) {
        t.refused = true;
        refuse(QStringLiteral("STT-004"), kBadSize.arg(name, t.name), "stt_AddColumn");
        return;
    }
    t.columns.push_back({name, k, size});
}

bool stt_CreateTempTable()
{
    PendingTable& t = pending();
    if (!t.started) {
        refuse(QStringLiteral("STT-005"), kNotBegun, "stt_CreateTempTable");
        return false;
    }
    const PendingTable table = t;
    // Cleared before the outcome is known, so a second create without a new begin is refused even
    // after a failed one.
    t = PendingTable{};
    // The refusal has been shown where it happened.
    if (table.refused)
        return false;
    return execute(sfg_CreateTempTableDDL(table.name, table.columns, tData().engine()));
}

} // namespace till
