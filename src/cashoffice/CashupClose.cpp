/*
 * Puts a cash-up's final pickup and the close of its till into one SqlBatch, so that they are
 * stored together or not at all. sco_CloseCashup first settles a kept commit of the same cash-up,
 * then queues its statements, runs them, and settles again at once when the commit's outcome is
 * unknown. The last two functions tell the settling code how to find out whether a close was
 * stored, by its history row, and what to show the cashier.
 */
#include "cashoffice/CashupClose.h"

#include "cashoffice/CoinageCounts.h"
#include "cashoffice/TillClose.h"
#include "cashoffice/TillRow.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/SysDialogs.h"
#include "print/SlipText.h"

namespace till {

namespace {
// The WHERE clause keeps a cash-up from being closed twice: once the row holds another cash-up
// number or the status bound last, it matches nothing and requireRows fails the batch. Pickups is
// raised in SQL, so the amount is added to what the row holds at that moment.
const QString kPickupsUpdate =
    QStringLiteral("UPDATE POSTillMaster SET LastCashUpDate = ?, LastCashUpTime = ?, Pickups = Pickups + ? "
                   "WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ? AND Status <> ?");
// Without a final pickup the close still requires the row to hold this open cash-up.
const QString kOpenCashupGuard = QStringLiteral("UPDATE POSTillMaster SET CashupNo = CashupNo WHERE CO = ? AND Branch "
                                                "= ? AND TillNo = ? AND CashupNo = ? AND Status <> ?");
// The history row written by the close counts the final pickup stored before it in the same
// unit of work, as the row it copies would have held it.
const QString kHistoryPickup =
    QStringLiteral("UPDATE POSTillHistory SET Pickups = Pickups + ?, LastCashUpDate = ?, LastCashUpTime = ? "
                   "WHERE RecID = (SELECT MAX(RecID) FROM POSTillHistory WHERE CO = ? AND Branch = ? AND TillNo = ? "
                   "AND CashUpNo = ?)");

// Indexed like TTenderValues: the insert binds amounts[t] to entry t, so a changed order would
// store one tender's money under another.
const char* const kPickupColumns[kTenderCount] = {"Cash",          "Cheques",      "CreditCards",   "Vouchers",
                                                  "Transfers",     "Wallets",      "TenderAmount1", "TenderAmount2",
                                                  "TenderAmount3", "TenderAmount4"};
} // namespace

QString sco_CashOfficeTillNo()
{
    const QString till = sfg_GetTillParam(QStringLiteral("BRANCH"), 136).trimmed();
    return till.isEmpty() ? sfg_GetTillParam(QStringLiteral("BRANCH"), 17) : till;
}

bool sco_CloseCashup(const TFinalPickupRequest& request, TFinalPickupResult& result)
{
    const SysGlobals& g = Glob();
    result = TFinalPickupResult();
    // Taken once, so the pickup row, the till row, the trigger and the history row carry the same
    // moment.
    result.pickUpDate = sfg_DateText(Clock::today());
    result.pickUpTime = sfg_TimeText(Clock::time());
    const auto fail = [&](const QString& code, const QString& reason) {
        result.code = code;
        result.reason = reason;
        return false;
    };

    // A close of this cash-up whose commit was not confirmed: stored, or tried again now.
    TUnsettledCommit kept;
    // Kind and number must both match; DocNo holds the number as text, hence the conversion.
    // Another kept record does not hold up this close.
    if (sfg_ReadUnsettledCommit(kept) && kept.Kind == kUnsettledCashupClose &&
        kept.DocNo == QString::number(request.cashupNo)) {
        switch (sfg_SettleUnsettledCommit()) {
        case CommitSettlement::Stored:
            result.notice = kCloseWasStored.arg(kept.DocNo);
            sct_Closed();
            return true;
        case CommitSettlement::Unknown:
            result.outcomeUnknown = true;
            return fail(QStringLiteral("010T-009"), kCloseStillUnknown.arg(kept.DocNo));
        default:
            break;
        }
    }

    // Rounded one by one before they are summed, so Pickups rises by exactly what the tender
    // columns hold: 10.004 and 5.004 are stored as 10.00 and 5.00 and total 15.00, where the raw
    // sum 15.008 would give 15.01.
    TTenderValues amounts = request.amounts;
    for (double& a : amounts)
        a = sfg_RoundValue(2, a);
    const double total = sco_TenderTotal(amounts);

    SqlBatch batch;
    if (total != 0) {
        SqlInsert pickup(QStringLiteral("POSTillPickUps"));
        pickup.set(QStringLiteral("CO"), g.SessionCO)
            .set(QStringLiteral("Branch"), g.SessionBranch)
            .set(QStringLiteral("TillNo"), g.SessionTillNo)
            .set(QStringLiteral("CashupNo"), request.cashupNo)
            .set(QStringLiteral("PickUpDate"), result.pickUpDate)
            .set(QStringLiteral("PickUpTime"), result.pickUpTime);
        for (int t = 0; t < kTenderCount; ++t)
            pickup.set(QString::fromLatin1(kPickupColumns[t]), amounts[t]);
        // The cash goes whole into PickupNotes with PickupCoins at 0, so the two add up to the
        // Cash column.
        pickup.set(QStringLiteral("PickupNotes"), amounts[tdCash])
            .set(QStringLiteral("PickupCoins"), 0)
            .set(QStringLiteral("CashOfficeTill"), request.cofTillNo)
            .set(QStringLiteral("COFTillNo"), request.cofTillNo);
        sfg_StampInsert(pickup);
        batch.add(pickup);
        if (request.coinageCaptured)
            scc_AppendRekeyCounts(batch, request.cashupNo, result.pickUpDate, result.pickUpTime);
        SqlStatement update(kPickupsUpdate, {result.pickUpDate, result.pickUpTime, total, g.SessionCO, g.SessionBranch,
                                             g.SessionTillNo, request.cashupNo, QStringLiteral("C")});
        update.requireRows(1, kTillAlreadyClosed);
        batch.add(update);

        // The trigger request is shared, so it is cleared first; a field left from an earlier
        // trigger could otherwise go out with this one. svt_Build gets the same batch, which ties
        // the trigger to the pickup.
        svt_Clear();
        TTriggerRequest& t = TriggerRequest();
        t.TxTp = QStringLiteral("POSPUP");
        t.Account = g.SessionTillNo;
        t.StockCode = QString::number(request.cashupNo);
        t.Description1 = QStringLiteral("Final Till Pickup : ") + g.SessionTillNo;
        t.TillNo = g.SessionTillNo;
        t.Text1 = result.pickUpDate;
        t.Text2 = result.pickUpTime;
        t.Text3 = QStringLiteral("Total Pickup: ") + sp_ShortestText(total);
        if (!svt_Build(batch))
            return fail(QStringLiteral("010T-008"), kPickupTriggerFailed + t.ErrorMessage);
    } else {
        SqlStatement guard(kOpenCashupGuard,
                           {g.SessionCO, g.SessionBranch, g.SessionTillNo, request.cashupNo, QStringLiteral("C")});
        guard.requireRows(1, kTillAlreadyClosed);
        batch.add(guard);
    }

    // The close values are a shared object too: mode, float and difference must be in it before
    // sct_AppendClose runs.
    TCloseTillValues& close = sct();
    close.sct_CloseMode = 0;
    close.sct_CloseFloat = request.closeFloat;
    close.sct_OverUnder = request.overUnder;
    if (!sct_AppendClose(batch))
        return fail(QStringLiteral("010T-003"), close.sct_ErrorText);
    // Queued after the close's own statements, because its subquery looks for the newest history
    // row of this cash-up, which those statements insert.
    if (total != 0) {
        SqlStatement history(kHistoryPickup, {total, result.pickUpDate, result.pickUpTime, g.SessionCO, g.SessionBranch,
                                              g.SessionTillNo, request.cashupNo});
        history.requireRows(1, kTillAlreadyClosed);
        batch.add(history);
    }
    if (!tData().til_ExecSQL(batch, false)) {
        if (tData().commitOutcomeUnknown()) {
            const QString cashup = QString::number(request.cashupNo);
            // Copied before the settling below, which goes to the database again and could replace
            // the shared error text.
            const QString reason = Glob().LastErrorText;
            // Recorded before settling, which takes no arguments and works from the kept record.
            // If the answer is still unknown, the record is what a later call finds when it
            // compares DocNo with its own cash-up number.
            sfg_RecordUnsettledCommit(
                {kUnsettledCashupClose, g.SessionCO, g.SessionBranch, g.SessionTillNo, QString(), cashup, QString()});
            // The link may be made again at once.
            switch (sfg_SettleUnsettledCommit()) {
            case CommitSettlement::Stored:
                result.notice = kCloseWasStored.arg(cashup);
                result.pickupStored = total != 0;
                sct_Closed();
                return true;
            case CommitSettlement::NotStored:
                result.notice = kCloseNotStored.arg(cashup);
                close.sct_ErrorText = result.notice;
                return fail(QStringLiteral("010T-003"), result.notice);
            default:
                result.outcomeUnknown = true;
                close.sct_ErrorText = kCloseOutcomeUnknown + reason;
                return fail(QStringLiteral("010T-009"), close.sct_ErrorText);
            }
        }
        const QString reason = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        close.sct_ErrorText = reason;
        return fail(QStringLiteral("010T-003"), reason);
    }
    result.pickupStored = total != 0;
    // Reached only when the close is known to be stored, as on the settled paths above.
    sct_Closed();
    return true;
}

// The history row is written in the close's own unit of work, so finding one proves the whole
// close. A false return means "not stored" only when `answered` is true.
bool sco_IsCloseStored(const TUnsettledCommit& close, bool& answered)
{
    static const QString kStored = QStringLiteral(
        "SELECT COUNT(*) FROM POSTillHistory WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashUpNo = ?");
    TillQuery q(kStored, {close.CO, close.Branch, close.TillNo, close.DocNo.toInt()});
    // COUNT(*) gives a row even when nothing matches, so a missing first row means the read
    // failed.
    answered = q.first();
    return answered && q.value(0).toLongLong() > 0;
}

void sco_InstallUnsettledClose()
{
    sfg_SetCommitLookup(kUnsettledCashupClose, sco_IsCloseStored,
                        [](const TUnsettledCommit& close, CommitSettlement answer) {
                            if (answer == CommitSettlement::Stored)
                                sfg_ShowMessage(kCloseWasStored.arg(close.DocNo));
                            else if (answer == CommitSettlement::NotStored)
                                sfg_ShowMessage(kCloseNotStored.arg(close.DocNo));
                            else if (answer == CommitSettlement::Unknown)
                                sfg_ShowSystemError(QStringLiteral("010T-009"), kCloseStillUnknown.arg(close.DocNo),
                                                    QStringLiteral("WQM010T"), QStringLiteral("sco_CloseCashup"));
                        });
}

} // namespace till
