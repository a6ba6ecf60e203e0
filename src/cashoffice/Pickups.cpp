/*
 * Stores the money taken out of tills, and the refill of a till's opening float, as batches of SQL
 * statements. A pickup is rounded and checked, its statements and trigger rows are collected in
 * one local batch, and runMove executes that batch and reports whether it was stored, refused or
 * left unknown. The read functions turn stored rows into the structs the screens list, and an
 * amend hands such a row back as the pickup to replace. Company, branch and till come from the
 * session globals, and trigger rows go through one shared request that has to be cleared before
 * each use.
 */
#include "cashoffice/Pickups.h"

#include "cashoffice/CoinageCounts.h"
#include "cashoffice/TillRow.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "print/SlipText.h"

namespace till {

namespace {
// CO and Branch are matched as well as RecID, so a RecID from another branch reads as missing.
const QString kReadPickup = QStringLiteral("SELECT * FROM POSTillPickUps WHERE RecID = ? AND CO = ? AND Branch = ?");
const QString kDeletePickup = QStringLiteral("DELETE FROM POSTillPickUps WHERE RecID = ? AND CO = ? AND Branch = ?");
// Undoes what the replaced pickup had added. Amending 500.00 to 450.00 on the same till takes
// 500.00 off here and kRaisePickups adds 450.00, so PickUps ends 50.00 lower.
const QString kLowerPickups =
    QStringLiteral("UPDATE POSTillMaster SET PickUps = PickUps - ? WHERE CO = ? AND Branch = ? AND TillNo = ?");
// The old pickup's counts follow it to its new moment, cash-up and till.
const QString kMoveCounts =
    QStringLiteral("UPDATE POSTillPickUpCount SET TillNo = ?, CashupNo = ?, PickUpDate = ?, PickUpTime = ? "
                   "WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND PickUpDate = ? AND PickUpTime = ?");
// A pickup belongs to the open cash-up of the till: a till closed meanwhile takes none.
const QString kRaisePickups =
    QStringLiteral("UPDATE POSTillMaster SET LastCashUpDate = ?, LastCashUpTime = ?, PickUps = PickUps + ? "
                   "WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND Status <> ?");
// Status is both set and matched: the caller binds "C" as the new value and "O" as the required
// old one, so a second run for the same record matches no row.
const QString kCofPickup = QStringLiteral("UPDATE POSCOFMaster SET PUCash = ?, PUCheques = ?, PUCreditCards = ?, "
                                          "PUVouchers = ?, PUTransfers = ?, PUWallets = ?, "
                                          "PUTenderAmount1 = ?, PUTenderAmount2 = ?, PUTenderAmount3 = ?, "
                                          "PUTenderAmount4 = ?, PickUpDate = ?, PickUpTime = ?, "
                                          "Status = ? WHERE RecID = ? AND CO = ? AND Branch = ? AND Status = ?");
// Adds to the stored float instead of writing a computed one, so a change made to OpenFloat after
// the till row was read is not overwritten.
const QString kRefill = QStringLiteral("UPDATE POSTillMaster SET OpenFloat = OpenFloat + ? WHERE RecID = ?");

// Shared by the till and the management pickup. The row goes under the session's till in both
// cases, and cofTillNo fills both cash-office columns. The caller passes the date and time in,
// because other statements of its batch find or mark the pickup by the same two texts.
void insertPickup(SqlBatch& batch, int cashupNo, const QString& date, const QString& time, const TTenderValues& a,
                  const QString& cofTillNo)
{
    const SysGlobals& g = Glob();
    SqlInsert pickup(QStringLiteral("POSTillPickUps"));
    pickup.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("CashupNo"), cashupNo)
        .set(QStringLiteral("PickUpDate"), date)
        .set(QStringLiteral("PickUpTime"), time);
    const QStringList& columns = sco_TenderColumns();
    // The column list and the amounts are paired by index alone, so both have to keep the same
    // tender order or an amount lands in another tender's column.
    for (int t = 0; t < kTenderCount; ++t)
        pickup.set(columns[t], a[t]);
    // The whole cash amount counts as notes: cash of 350.50 gives PickupNotes 350.50 and
    // PickupCoins 0.
    pickup.set(QStringLiteral("PickupNotes"), a[tdCash])
        .set(QStringLiteral("PickupCoins"), 0)
        .set(QStringLiteral("CashOfficeTill"), cofTillNo)
        .set(QStringLiteral("COFTillNo"), cofTillNo);
    sfg_StampInsert(pickup);
    batch.add(pickup);
}

// Rounding each amount before the check and the total keeps the row and its total in step. Amounts
// of 10.004 and 5.004 are stored as 10.00 and 5.00 with a total of 15.00, where adding them
// unrounded would give 15.01.
TTenderValues rounded(const TTenderValues& in)
{
    TTenderValues out = in;
    for (double& a : out)
        a = sfg_RoundValue(2, a);
    return out;
}

// The first of the ten amounts, or their total, that may not be stored; empty when all may.
QString amountsRefusal(const TTenderValues& a)
{
    const QStringList& names = sco_TenderColumns();
    // Each tender is checked on its own because the total can hide a bad one: -50.00 and 100.00
    // add up to an acceptable 50.00.
    for (size_t i = 0; i < a.size(); ++i) {
        if (const QString fault = sco_CheckAmount(a[i], names.value(int(i))); !fault.isEmpty())
            return fault;
    }
    // Ten amounts that are each within the limit can still add up to more than it, so the total is
    // checked too.
    return sco_CheckAmount(spk_Total(a), kPickupTotalName);
}

// The pickup row of this till, cash-up and moment: only the move's batch writes it.
TStoreMark pickupMark(int cashupNo, const TPickupOutcome& outcome)
{
    const SysGlobals& g = Glob();
    // The date and time must be the very texts that insertPickup wrote, since the lookup compares
    // them for equality.
    return TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSTillPickUps WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND "
                       "PickUpDate = ? AND PickUpTime = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo, outcome.pickUpDate, outcome.pickUpTime}));
}

// Runs the batch and turns the three store results into the outcome. Only Stored gives true.
// `code` is the screen's code for both kinds of failure, so callers tell them apart by
// outcomeUnknown, not by the code.
bool runMove(SqlBatch& batch, const TStoreMark& mark, TPickupOutcome& outcome, const QString& code)
{
    switch (sfg_StoreMarked(batch, mark, false)) {
    case TStoreOutcome::Stored:
        return true;
    case TStoreOutcome::NotStored:
        outcome.code = code;
        // A statement that missed its required row leaves its own message, such as kPickupGone,
        // and that takes precedence over the general database error text.
        outcome.reason = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        return false;
    case TStoreOutcome::NotKnown:
        break;
    }
    // Entered again it could be stored twice.
    outcome.outcomeUnknown = true;
    outcome.code = code;
    outcome.reason = kPickupOutcomeUnknown + Glob().LastErrorText;
    return false;
}
} // namespace

// Rounds once, after adding, which removes the binary residue of the sum: 0.1 + 0.2 comes out as
// 0.30 and not 0.30000000000000004.
double spk_Total(const TTenderValues& amounts)
{
    double total = 0;
    for (double a : amounts)
        total += a;
    return sfg_RoundValue(2, total);
}

namespace {
// The total is worked out from the ten tender columns with spk_Total, as it was when the pickup
// was stored. An amend therefore takes off the same amount that the pickup had added to PickUps.
TPickupRow pickupOf(const TillQuery& q)
{
    TPickupRow row;
    row.recId = q.toInt64(QStringLiteral("RecID"));
    row.tillNo = q.str(QStringLiteral("TillNo"));
    row.cashupNo = q.toInt(QStringLiteral("CashupNo"));
    row.pickUpDate = q.str(QStringLiteral("PickUpDate"));
    row.pickUpTime = q.str(QStringLiteral("PickUpTime"));
    const QStringList& columns = sco_TenderColumns();
    for (int t = 0; t < kTenderCount; ++t)
        row.amounts[t] = q.toDbl(columns[t]);
    row.total = spk_Total(row.amounts);
    return row;
}
// RecID settles the order of pickups that carry the same time, so the list does not change between
// reads.
const QString kCashupPickups = QStringLiteral("SELECT * FROM POSTillPickUps WHERE CO = ? AND Branch = ? AND TillNo = ? "
                                              "AND CashupNo = ? ORDER BY PickUpTime, RecID");
const QString kCofRecords = QStringLiteral(
    "SELECT * FROM POSCOFMaster WHERE CO = ? AND Branch = ? ORDER BY CashUpNo DESC, RecID DESC LIMIT 200");
} // namespace

// The list is emptied before the query runs, so a failed read leaves no rows of an earlier one.
// True with an empty list means that the cash-up has no pickups.
bool spk_ReadCashupPickups(int cashupNo, QList<TPickupRow>& rows, QString& error)
{
    const SysGlobals& g = Glob();
    rows.clear();
    TillQuery q(kCashupPickups, {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next())
        rows << pickupOf(q);
    return true;
}

bool smp_ReadRecords(QList<TCofRecord>& records, QString& error)
{
    const SysGlobals& g = Glob();
    records.clear();
    TillQuery q(kCofRecords, {g.SessionCO, g.SessionBranch});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    const QStringList& columns = sco_TenderColumns();
    while (q.next()) {
        TCofRecord r;
        r.recId = q.toInt64(QStringLiteral("RecID"));
        r.tillNo = q.str(QStringLiteral("TillNo"));
        r.cashupNo = q.toInt(QStringLiteral("CashUpNo"));
        r.cashupDate = q.str(QStringLiteral("CashUpDate"));
        // Trimmed and put in upper case so that a stored "o " still compares equal to "O".
        r.status = q.str(QStringLiteral("Status")).trimmed().toUpper();
        for (int t = 0; t < kTenderCount; ++t)
            r.amounts[t] = q.toDbl(columns[t]);
        // These are the tender columns of the closed session, not the PU columns that the
        // management pickup fills in.
        r.totalValue = spk_Total(r.amounts);
        r.pickUpDate = q.str(QStringLiteral("PickUpDate"));
        r.pickUpTime = q.str(QStringLiteral("PickUpTime"));
        records << r;
    }
    return true;
}

// `row` is written only when the result is Found and `error` only when it is Failed, so the caller
// has to look at the result before using either.
PickupRead spk_ReadPickup(qint64 recId, TPickupRow& row, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(kReadPickup, {recId, g.SessionCO, g.SessionBranch});
    if (!q.open()) {
        error = q.error();
        return PickupRead::Failed;
    }
    if (!q.next())
        return PickupRead::Missing;
    row = pickupOf(q);
    return PickupRead::Found;
}

// Nothing reaches the database until runMove, so each earlier return simply drops the local batch.
// An amend first takes the old pickup out and then follows the same path as a new one. The row
// that move.amended points to is not owned here and has to stay valid for the whole call.
bool spk_StorePickup(const TPickupMove& move, const SqlBatch& withRows, TPickupOutcome& outcome)
{
    const SysGlobals& g = Glob();
    outcome = TPickupOutcome();
    // The moment is fixed once here. The pickup row, its counts, the till row, the trigger and the
    // lookup after the commit all use these two texts; reading the clock again for one of them
    // could give a different second and break the match.
    outcome.pickUpDate = sfg_DateText(Clock::today());
    outcome.pickUpTime = sfg_TimeText(Clock::time());
    const TTenderValues amounts = rounded(move.amounts);
    outcome.reason = amountsRefusal(amounts);
    if (!outcome.reason.isEmpty())
        return false;
    outcome.total = spk_Total(amounts);
    const int cashupNo = g.SessionCashupNo;

    SqlBatch batch;
    batch.append(withRows);
    if (const TPickupRow* old = move.amended) {
        SqlStatement remove(kDeletePickup, {old->recId, g.SessionCO, g.SessionBranch});
        // If the old pickup has been removed in the meantime, this guard fails the whole batch, so
        // the replacement is not stored beside an amend that someone else made.
        batch.add(remove.requireRows(1, kPickupGone));
        batch.add(SqlStatement(kLowerPickups, {old->total, g.SessionCO, g.SessionBranch, old->tillNo}));
        // The trigger request is shared, so it is cleared before filling; fields left from an
        // earlier trigger would otherwise go out with this one.
        svt_Clear();
        TTriggerRequest& t = TriggerRequest();
        t.TxTp = QStringLiteral("POSPUD");
        t.Account = old->tillNo;
        t.StockCode = QString::number(old->cashupNo);
        t.Description1 = QStringLiteral("DELETE Till Pickup : ") + old->tillNo;
        t.Text1 = old->pickUpDate;
        t.Text2 = old->pickUpTime;
        t.Text3 = QStringLiteral("DELETED Pickup: ") + sp_ShortestText(old->total);
        if (!svt_Build(batch)) {
            outcome.code = QStringLiteral("100T-03");
            outcome.reason = QStringLiteral("Error generating insert SQL for deleterigger. Reason: ") + t.ErrorMessage;
            return false;
        }
        // The first four values are the new till, cash-up and moment, and the last six find the
        // counts by the old ones. With the two groups swapped the update would look for counts
        // under a moment that has only just been made.
        batch.add(
            SqlStatement(kMoveCounts, {g.SessionTillNo, cashupNo, outcome.pickUpDate, outcome.pickUpTime, g.SessionCO,
                                       g.SessionBranch, old->tillNo, old->cashupNo, old->pickUpDate, old->pickUpTime}));
    }
    insertPickup(batch, cashupNo, outcome.pickUpDate, outcome.pickUpTime, amounts, move.cofTillNo);
    if (move.coinageCaptured)
        scc_AppendRekeyCounts(batch, cashupNo, outcome.pickUpDate, outcome.pickUpTime);
    // The cash-up number and the status are both matched. If the till was closed, or closed and
    // opened again on another cash-up, no row fits and the guard refuses the pickup with
    // kPickupTillNotOpen.
    SqlStatement raise(kRaisePickups, {outcome.pickUpDate, outcome.pickUpTime, outcome.total, g.SessionCO,
                                       g.SessionBranch, g.SessionTillNo, cashupNo, QStringLiteral("C")});
    batch.add(raise.requireRows(1, kPickupTillNotOpen));

    // Cleared a second time because an amend has just filled the same request for "POSPUD".
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = QStringLiteral("POSPUP");
    t.Account = g.SessionTillNo;
    t.StockCode = QString::number(cashupNo);
    t.Description1 = QStringLiteral("Till Pickup : ") + g.SessionTillNo;
    t.Text1 = outcome.pickUpDate;
    t.Text2 = outcome.pickUpTime;
    t.Text3 = QStringLiteral("Total Pickup: ") + sp_ShortestText(outcome.total);
    if (!svt_Build(batch)) {
        outcome.code = QStringLiteral("100T-05");
        outcome.reason = QStringLiteral("Error generating inser SQL for deleterigger. Reason: ") + t.ErrorMessage;
        return false;
    }
    // The rounding commits with the pickup, so a retry can never store it twice.
    su_Round_TillTotals(batch);
    // The code tells the screen which path failed: 100T-04 for an amend and 100T-06 for a new
    // pickup.
    return runMove(batch, pickupMark(cashupNo, outcome), outcome,
                   move.amended ? QStringLiteral("100T-04") : QStringLiteral("100T-06"));
}

// Works on a cash-office record instead of an open till, so the cash-up number comes from the
// caller and not from the session, and the function adds no change to POSTillMaster. The pickup
// row and the record's PU columns receive the same rounded amounts.
bool smp_StorePickup(qint64 cofRecId, int cashupNo, const TTenderValues& in, const QString& cofTillNo,
                     const SqlBatch& withRows, TPickupOutcome& outcome)
{
    const SysGlobals& g = Glob();
    outcome = TPickupOutcome();
    outcome.pickUpDate = sfg_DateText(Clock::today());
    outcome.pickUpTime = sfg_TimeText(Clock::time());
    const TTenderValues a = rounded(in);
    outcome.reason = amountsRefusal(a);
    if (!outcome.reason.isEmpty())
        return false;
    outcome.total = spk_Total(a);

    SqlBatch batch;
    batch.append(withRows);
    insertPickup(batch, cashupNo, outcome.pickUpDate, outcome.pickUpTime, a, cofTillNo);
    SqlStatement record(kCofPickup,
                        {a[tdCash], a[tdCheques], a[tdCreditCards], a[tdVouchers], a[tdTransfers], a[tdWallets],
                         a[tdTender1], a[tdTender2], a[tdTender3], a[tdTender4], outcome.pickUpDate, outcome.pickUpTime,
                         QStringLiteral("C"), cofRecId, g.SessionCO, g.SessionBranch, QStringLiteral("O")});
    // Two users can have the same pending record on screen. The one who commits second finds no
    // row with status "O", and the guard then keeps that pickup row out as well.
    batch.add(record.requireRows(1, kCofAlreadyPickedUp));

    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = QStringLiteral("POSPUP");
    t.Account = g.SessionTillNo;
    t.StockCode = QString::number(cashupNo);
    t.Description1 = QStringLiteral("Management Pickup : ") + g.SessionTillNo;
    t.TillNo = g.SessionTillNo;
    t.Text1 = outcome.pickUpDate;
    t.Text2 = outcome.pickUpTime;
    t.Text3 = QStringLiteral("Total Pickup: ") + sp_ShortestText(outcome.total);
    if (!svt_Build(batch)) {
        outcome.code = QStringLiteral("111T-001");
        outcome.reason = QStringLiteral("Error Generating Trigger \r") + t.ErrorMessage;
        return false;
    }
    // Here the record's status, not the pickup row, is looked up to learn whether the commit went
    // through.
    const TStoreMark done = TStoreMark::found(SqlStatement(
        QStringLiteral("SELECT 1 FROM POSCOFMaster WHERE RecID = ? AND CO = ? AND Branch = ? AND Status = ?"),
        {cofRecId, g.SessionCO, g.SessionBranch, QStringLiteral("C")}));
    // No screen code is passed, so a failed store carries only a reason.
    return runMove(batch, done, outcome, QString());
}

// newFloat is set before the write, so it holds the till's new float only when the function
// returns true. A failed check or write leaves `code` empty; a missing row, a failed read and a
// failed trigger each set one.
bool sgr_RefillFloat(double amount, double& newFloat, QString& code, QString& reason)
{
    const SysGlobals& g = Glob();
    code.clear();
    reason.clear();
    reason = sco_CheckAmount(sfg_RoundValue(2, amount), kRefillAmountName);
    if (!reason.isEmpty())
        return false;
    TTillRow row;
    QString error;
    switch (sco_ReadTillRow(row, error)) {
    case TillRowRead::Missing:
        code = QStringLiteral("101T-005");
        reason = QStringLiteral("No record found for Branch \"%1\", Till \"%2\"").arg(g.SessionBranch, g.SessionTillNo);
        return false;
    case TillRowRead::Failed:
        code = QStringLiteral("101T-006");
        reason = QStringLiteral("SQL Error reading object \"POSTillMaster\". Reason: ") + error;
        return false;
    case TillRowRead::Found:
        break;
    }
    const double exFloat = row.dbl(QStringLiteral("OpenFloat"));
    const QString key = row.str(QStringLiteral("UnlockKey"));
    // With an open float of 500.00 and a refill of 200.00 this is 700.00. It is checked again
    // because an acceptable refill can still lift the float above the limit.
    newFloat = sfg_RoundValue(2, exFloat + amount);
    reason = sco_CheckAmount(newFloat, kRefilledFloatName);
    if (!reason.isEmpty())
        return false;

    SqlBatch batch;
    SqlStatement refill(kRefill, {amount, row.recId()});
    // Covers the till row disappearing between the read above and this update; the audit and
    // trigger rows are then not stored either.
    batch.add(refill.requireRows(
        1, QStringLiteral("No record found for Branch \"%1\", Till \"%2\"").arg(g.SessionBranch, g.SessionTillNo)));
    su_Write_TillAudit(batch, g.SessionTillNo, QStringLiteral("N"),
                       QString::number(g.SessionCashupNo) + QStringLiteral(" - OPEN FLOAT"), key);
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    const QDateTime now = Clock::now();
    t.TxTp = QStringLiteral("POSTLO");
    t.Account = g.SessionTillNo;
    t.StockCode = QString::number(g.SessionCashupNo);
    t.LinkCode = key;
    t.Description1 = g.SessionCashierName;
    t.DocNo = sp_ShortestText(newFloat);
    t.Text1 = sfg_DateText(now.date()) + QStringLiteral("  -  ") + sfg_TimeText(now.time());
    // LinkCode carries the till's unlock key, so it is named here as a secret field.
    t.SecretFields = {QStringLiteral("LinkCode")};
    if (!svt_Build(batch)) {
        code = QStringLiteral("101T-004");
        reason = QStringLiteral("Error Generating Trigger \r") + t.ErrorMessage;
        return false;
    }
    if (!tData().til_ExecSQL(batch, true)) {
        reason = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        return false;
    }
    return true;
}

} // namespace till
