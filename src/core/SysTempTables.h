#pragma once
#include <QString>

namespace till {

// Temporary tables of the till connection that the report engine prints from. One table is
// built at a time: stt_BeginTempTable, stt_AddColumn per column in order, stt_CreateTempTable;
// stt_DropTempTable after use. Every table starts with RecID, counting from 1. Each call that
// executes is a unit of work of its own (the caller's batches are untouched).
//
// Names are given as the printing code knows them ("##PRTINVHDR"): blanks and leading "#"
// are dropped. A name or kind the checks refuse is reported at once and nothing is executed.

// The bare name: trimmed, every leading "#" removed.
QString stt_TableName(const QString& tableName);

// Drops the table and starts its statement.
void stt_BeginTempTable(const QString& tableName);
// Kind "C" text of `size` characters, "X" long text, "F" float, "M" money, "I" integer,
// "P" picture.
void stt_AddColumn(const QString& columnName, const QString& kind, int size);
// Creates the table begun; false when the table or a column was refused or the CREATE failed.
bool stt_CreateTempTable();
// Drops the table when it exists; true also when there was none.
bool stt_DropTempTable(const QString& tableName);

inline const QString kTempTablesUnit = QStringLiteral("SysTempTables");

} // namespace till
