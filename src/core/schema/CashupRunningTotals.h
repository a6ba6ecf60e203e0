#pragma once
#include "core/schema/Schema.h"

namespace till {

// The cash-up's running totals per till, cash-up and document type (POSCashupTotals), kept by
// triggers on the stored headers and lines as they are written.
TableDef sfg_CashupTotalsTable();
// DDL of those triggers.
QStringList sfg_CashupTotalsDDL(SqlEngine engine);
// Fills the running totals from the stored documents, for a database made before them; run in
// the unit of work that creates the table and its triggers.
QStringList sfg_CashupTotalsFill();
// Whether a running sum of Ops changes, of magnitudes up to SumAbs, with no amount off a cent,
// rounds to the same cent as any other order of the same sum (CashupRunningTotals.cpp says why).
bool sfg_CashupSumIsExactToTheCent(qint64 ops, double sumAbs, qint64 offCent);
// PostgreSQL only: one stored header and one line under a key no till writes (no company, no
// document number, a branch of this server session's own), which fire the triggers as a
// sale's would. Run in a unit of work that is rolled back.
QStringList sfg_CashupTriggersFirstFiring();

} // namespace till
