#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace till {

enum class SqlEngine { SQLite, PostgreSQL };

// Column kinds of the till database. Text compares without regard to case on both engines.
enum class ColKind {
    Text, // text; Width is the widest width any writer uses (0: no stated size)
    Int, // 32-bit integer
    BigInt, // 64-bit integer
    Num, // amount or quantity, double
    Blob, // binary
};

struct ColumnDef {
    const char* name;
    ColKind kind = ColKind::Text;
    int width = 0;
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns; // RecID is added to every table
    std::vector<std::vector<const char*>> uniqueKeys; // upserts name one of these as their conflict target
    std::vector<std::vector<const char*>> indexes;
};

// Short forms for the table definitions.
inline ColumnDef T(const char* n, int w = 0) { return {n, ColKind::Text, w}; }
inline ColumnDef I(const char* n) { return {n, ColKind::Int, 0}; }
inline ColumnDef BI(const char* n) { return {n, ColKind::BigInt, 0}; }
inline ColumnDef N(const char* n) { return {n, ColKind::Num, 0}; }
inline ColumnDef B(const char* n) { return {n, ColKind::Blob, 0}; }
// The four stamp columns that most rows carry.
std::vector<ColumnDef> stampColumns();

// A counter row of SysChangeCounts that every insert, update or delete on its tables moves,
// by triggers the schema defines on both engines.
struct ChangeCounterDef {
    const char* name;
    std::vector<const char*> tables;
};
// The counters the schema keeps.
const std::vector<ChangeCounterDef>& sfg_ChangeCounters();
// The counter of what the sale's per-customer loads (contracts, combos, variant promotions) read.
inline constexpr const char* kSaleLoadsCounter = "SALELOADS";
// The counter of the debtor rows (su_ReadDebMst keeps its last read by it).
inline constexpr const char* kDebtorsCounter = "DEBTORS";
// The counter of the accounting periods (sld_GetPeriod keeps its last read by it).
inline constexpr const char* kPeriodsCounter = "PERIODS";
// The counter of the tender types (the tender keeps its last read of SysTender by it).
inline constexpr const char* kTendersCounter = "TENDERS";
// The counter of the quick-scan sub-menu buttons (every sale's start keeps its load by it).
inline constexpr const char* kQuickScanCounter = "QUICKSCAN";
// The counter of the document types (sld_GetTxTpDesc keeps its reads by it).
inline constexpr const char* kTxTypesCounter = "TXTYPES";

// The whole schema: every group of tables (one file each under core/schema/).
std::vector<TableDef> sfg_AllTables();
const TableDef* sfg_FindTable(const QString& table);

// Table groups, listed in sfg_AllTables().
std::vector<TableDef> schemaSessionTables(); // users, company, branch, periods, grids
std::vector<TableDef> schemaParameterTables(); // parameters, access, tenders, tax, codes
std::vector<TableDef> schemaLookupTables(); // the look-up catalogue
std::vector<TableDef> schemaControlTables(); // numbering, triggers, heartbeat, monitor, logs
std::vector<TableDef> schemaMasterTables(); // debtors, stock, prices, contracts
std::vector<TableDef> schemaDocumentTables(); // open, stored and parked documents, vouchers
std::vector<TableDef> schemaStockInfoTables(); // stock balances and item pictures
std::vector<TableDef> schemaVoidTables(); // voided lines of open documents
std::vector<TableDef> schemaPromotionTables(); // combo and variant promotions

// DDL for one table (CREATE TABLE IF NOT EXISTS plus its keys and indexes).
QStringList sfg_TableDDL(const TableDef& table, SqlEngine engine);
// ALTER TABLE statements adding the table's columns missing from `present` (names of the
// existing table's columns, compared without regard to case). Nothing is ever dropped.
QStringList sfg_MissingColumnsDDL(const TableDef& table, const QStringList& present, SqlEngine engine);
// DDL of the change counters' triggers (after every table), made again as they stand.
QStringList sfg_ChangeCounterDDL(SqlEngine engine);
// DDL for the whole schema, the engine's set-up first, the triggers last.
QStringList sfg_SchemaDDL(SqlEngine engine);

} // namespace till
