/*
 * Loads the session company's denominations, lays the saved counts of one pickup over them, works
 * out amounts and totals, and replaces or re-keys the stored counts. The caller's row list is what
 * the functions share: scc_ReadDenominations fills it, and scc_ReadCounts only updates rows
 * already there, so the denominations must be read first. scc_SaveCounts writes the amounts as
 * they stand, so scc_Recalc has to run after a count changes and before the save. Company, branch
 * and till come from the session globals at the time of each call.
 */
#include "cashoffice/CoinageCounts.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <cmath>

namespace till {

namespace {
// RecID settles the order of equal values, so the row that comes first for a repeated code is the
// same on each read.
const QString kDenominationsRead = QStringLiteral(
    "SELECT CoinCode, Description, CoinValue, CoinType FROM SYSCoinMaster WHERE CO = ? ORDER BY CoinValue, RecID");
const QString kCountsRead = QStringLiteral(
    "SELECT CoinCode, CoinCount, Amount FROM POSTillPickUpCount "
    "WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND PickUpDate = ? AND PickUpTime = ? ORDER BY RecID");
const QString kCountsDelete = QStringLiteral(
    "DELETE FROM POSTillPickUpCount WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND PickUpDate = ? "
    "AND PickUpTime = ?");
// The first two parameters are the new date and time; the last two pick out the rows by their old
// ones.
const QString kCountsRekey =
    QStringLiteral("UPDATE POSTillPickUpCount SET PickUpDate = ?, PickUpTime = ? "
                   "WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND PickUpDate = ? AND PickUpTime = ?");
} // namespace

bool scc_ReadDenominations(QList<TCoinRow>& rows, QString& error)
{
    rows.clear();
    TillQuery q(kDenominationsRead, {Glob().SessionCO});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TCoinRow row;
        row.code = q.str(QStringLiteral("CoinCode"));
        row.description = q.str(QStringLiteral("Description"));
        row.value = q.toDbl(QStringLiteral("CoinValue"));
        row.type = q.str(QStringLiteral("CoinType"));
        rows << row;
    }
    return true;
}

bool scc_ReadCounts(int cashupNo, const QString& pickUpDate, const QString& pickUpTime, QList<TCoinRow>& rows,
                    QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(kCountsRead, {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo, pickUpDate, pickUpTime});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        const QString code = q.str(QStringLiteral("CoinCode"));
        // Codes match without regard to case. If two saved rows carry the same code, the later one
        // by RecID overwrites the earlier.
        for (TCoinRow& row : rows) {
            if (row.code.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            // The count is stored as a floating-point number: 12.9 is read as 12. Negative counts,
            // 1e12 and above, and NaN become 0, which keeps the cast to qint64 in range.
            const double count = std::trunc(q.toDbl(QStringLiteral("CoinCount")));
            row.count = count > 0 && count < 1e12 ? qint64(count) : 0;
            // This is the amount as saved; it is not worked out from count and value until
            // scc_Recalc runs.
            row.amount = q.toDbl(QStringLiteral("Amount"));
            break;
        }
    }
    return true;
}

TCoinTotals scc_Recalc(QList<TCoinRow>& rows)
{
    TCoinTotals totals;
    for (TCoinRow& row : rows) {
        // Rounding removes binary residue: 3 x 0.10 gives 0.30000000000000004 and is kept as 0.30.
        row.amount = sfg_RoundValue(2, double(row.count) * row.value);
        // A row whose type is neither C nor N still adds to counted, so coins plus notes can
        // differ from counted.
        totals.counted = sfg_RoundValue(2, totals.counted + row.amount);
        if (row.type.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
            totals.coins = sfg_RoundValue(2, totals.coins + row.amount);
        else if (row.type.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0)
            totals.notes = sfg_RoundValue(2, totals.notes + row.amount);
    }
    return totals;
}

bool scc_SaveCounts(int cashupNo, const QString& pickUpDate, const QString& pickUpTime, const QList<TCoinRow>& rows,
                    bool writeRows)
{
    const SysGlobals& g = Glob();
    SqlBatch batch;
    // The delete has to go in ahead of the inserts, since it matches on the same key and would
    // remove the new rows. With writeRows false it is the whole batch and simply clears the
    // pickup's counts.
    batch.add(
        SqlStatement(kCountsDelete, {g.SessionCO, g.SessionBranch, g.SessionTillNo, cashupNo, pickUpDate, pickUpTime}));
    if (writeRows) {
        for (const TCoinRow& row : rows) {
            SqlInsert ins(QStringLiteral("POSTillPickUpCount"));
            ins.set(QStringLiteral("CO"), g.SessionCO)
                .set(QStringLiteral("Branch"), g.SessionBranch)
                .set(QStringLiteral("TillNo"), g.SessionTillNo)
                .set(QStringLiteral("CashupNo"), cashupNo)
                .set(QStringLiteral("PickUpDate"), pickUpDate)
                .set(QStringLiteral("PickUpTime"), pickUpTime)
                .set(QStringLiteral("CoinCode"), row.code)
                .set(QStringLiteral("Description"), row.description)
                .set(QStringLiteral("CoinType"), row.type)
                .set(QStringLiteral("CoinCount"), double(row.count))
                .set(QStringLiteral("Amount"), row.amount)
                .set(QStringLiteral("CoinValue"), row.value);
            batch.add(ins);
        }
    }
    return tData().til_ExecSQL(batch, true);
}

void scc_AppendRekeyCounts(SqlBatch& batch, int cashupNo, const QString& pickUpDate, const QString& pickUpTime)
{
    const SysGlobals& g = Glob();
    // Nothing runs here; the caller executes the batch. The marker is passed twice because an
    // unfinished count carries it as both date and time.
    batch.add(SqlStatement(kCountsRekey, {pickUpDate, pickUpTime, g.SessionCO, g.SessionBranch, g.SessionTillNo,
                                          cashupNo, kPickupInProgress, kPickupInProgress}));
}

} // namespace till
