/*
 * Closes the session's till: the session is copied into POSTillHistory, the POSTillMaster row is
 * reset for the next one and a trigger row is queued, all in one batch. A forced close also leaves
 * a pending cash-office record, which a management pickup later settles. Callers put the closing
 * float, mode and difference into the shared values of sct() first, and find the error text there
 * afterwards. sct_AppendClose only builds the statements, sct_CloseTill also runs them, and
 * sct_Closed then brings the session globals in line. A caller that runs the batch itself has to
 * call sct_Closed after its own commit.
 */
#include "cashoffice/TillClose.h"

#include "cashoffice/TillRow.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/TillStatus.h"
#include "print/SlipText.h"

#include <cmath>

namespace till {

// One instance serves the whole program and keeps its values between closes. sct_AppendClose
// resets the error text, function text, date and time, but takes the float, mode and difference as
// it finds them, so these have to be set again for each close.
TCloseTillValues& sct()
{
    static TCloseTillValues values;
    return values;
}

namespace {
// A null QString would be bound as SQL NULL; this stores an empty text instead.
QVariant text(const QString& v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); }

// A number of the row as read; a null reads as 0, as the till's rows never hold NULL numbers.
QVariant number(const TTillRow& row, const QString& column)
{
    // The value is passed on as it was read, without a detour through double, so it keeps its own
    // type and precision.
    const QVariant v = row.values.value(column);
    return v.isNull() ? QVariant(0) : v;
}

// POSTillHistory, in its column order: where each value comes from.
enum class From { Row, RowText, CloseDate, CloseFloat, OverUnder, Blank, Stamp };
// For Row and RowText the name serves twice, as the till row's column to read and the history
// column to write. For Stamp it also selects which stamp is written.
struct HistoryColumn {
    const char* name;
    From from;
};

// A column reaches the history only if it is listed here, apart from DateClose and TimeClose,
// which historyInsert adds. UnlockKey, WalletKey and WalletPIN are not listed, so those secrets of
// the session are not copied.
const HistoryColumn kHistory[] = {
    {"CO", From::RowText},
    {"Branch", From::RowText},
    {"TillNo", From::RowText},
    {"CashierID", From::RowText},
    {"CashUpDate", From::CloseDate},
    {"CashUpNo", From::Row},
    {"Name", From::RowText},
    {"OpenFloat", From::Row},
    {"CloseFloat", From::CloseFloat},
    {"Cash", From::Row},
    {"Cheques", From::Row},
    {"CreditCards", From::Row},
    {"Vouchers", From::Row},
    {"Transfers", From::Row},
    {"TenderAmount1", From::Row},
    {"TenderAmount2", From::Row},
    {"TenderAmount3", From::Row},
    {"TenderAmount4", From::Row},
    {"CashCount", From::Row},
    {"ChequesCount", From::Row},
    {"CreditCardsCount", From::Row},
    {"VouchersCount", From::Row},
    {"TransfersCount", From::Row},
    {"Tender1Count", From::Row},
    {"Tender2Count", From::Row},
    {"Tender3Count", From::Row},
    {"Tender4Count", From::Row},
    {"TenderCode1", From::RowText},
    {"TenderCode2", From::RowText},
    {"TenderCode3", From::RowText},
    {"TenderCode4", From::RowText},
    {"Pickups", From::Row},
    {"Payouts", From::Row},
    {"OverUnder", From::OverUnder},
    {"LastCashUpDate", From::RowText},
    {"LastCashUpTime", From::RowText},
    {"LastTxTp", From::RowText},
    {"LastDocNo", From::RowText},
    {"DTODate", From::Stamp},
    {"DTOTime", From::Stamp},
    {"DTOUser", From::Stamp},
    {"DTOMacID", From::Stamp},
    {"TillMessage", From::RowText},
    {"SealNo", From::RowText},
    {"SealSecurity", From::RowText},
    {"DefaultFloat", From::Row},
    {"VoidCount", From::Row},
    {"RoundingUP", From::Row},
    {"RoundingDown", From::Row},
    {"CashCountGross", From::Row},
    {"TenderForm1", From::RowText},
    {"TenderForm2", From::RowText},
    {"TenderForm3", From::RowText},
    {"TenderForm4", From::RowText},
    {"ManDiscount", From::Row},
    {"ManTotal", From::Row},
    {"ReturnTill", From::RowText},
    {"ReturnVouchers", From::RowText},
    {"DepositSlipNo", From::Blank},
    {"DepositDate", From::Blank},
    {"DepositTime", From::Blank},
    {"ReliefTill", From::RowText},
    {"AdminTill", From::RowText},
    {"SysLock", From::RowText},
    {"DefaultName", From::RowText},
    {"ExpressTill", From::RowText},
    {"ExpressStatus", From::RowText},
    {"TellerTill", From::RowText},
    {"ExpressCallTime", From::Row},
    {"ExpressCallTill", From::RowText},
    {"Wallets", From::Row},
    {"WalletsCount", From::Row},
    {"COFTillNo", From::RowText},
    {"CashDevice", From::RowText},
    {"DateOpen", From::RowText},
    {"TimeOpen", From::RowText},
};

// Works from the row in memory, not from a SELECT inside the batch, so later statements of the
// same batch cannot change what the history records.
SqlStatement historyInsert(const TTillRow& row)
{
    const TCloseTillValues& v = sct();
    // Read once, so that the DTO stamps and DateClose and TimeClose show the same moment.
    const QDateTime now = Clock::now();
    SqlInsert ins(QStringLiteral("POSTillHistory"));
    for (const HistoryColumn& c : kHistory) {
        const QString name = QString::fromLatin1(c.name);
        switch (c.from) {
        case From::Row:
            ins.set(name, number(row, name));
            break;
        case From::RowText:
            ins.set(name, text(row.str(name)));
            break;
        // On a forced close this is the day the till was opened, while DateClose below still holds
        // the actual day of closing.
        case From::CloseDate:
            ins.set(name, v.sct_CloseDate);
            break;
        case From::CloseFloat:
            ins.set(name, v.sct_CloseFloat);
            break;
        // The till row's UnderOver is never set: the history keeps what the cash-up showed.
        case From::OverUnder:
            ins.set(name, sfg_RoundValue(2, v.sct_OverUnder));
            break;
        case From::Blank:
            ins.set(name, QStringLiteral(""));
            break;
        // The stamp is chosen by column name and the last branch takes whatever is left, now
        // DTOMacID. A new Stamp column needs its own branch, or it receives the machine name.
        case From::Stamp:
            if (name == QLatin1String("DTODate"))
                ins.set(name, sfg_DateText(now.date()));
            else if (name == QLatin1String("DTOTime"))
                ins.set(name, sfg_TimeText(now.time()));
            else if (name == QLatin1String("DTOUser"))
                ins.set(name, Glob().SessionUserCode);
            else
                ins.set(name, Glob().MachineName);
            break;
        }
    }
    ins.set(QStringLiteral("DateClose"), sfg_DateText(now.date()))
        .set(QStringLiteral("TimeClose"), sfg_TimeText(now.time()));
    return ins;
}

// Built only for a forced close. It keeps the session's tender amounts after the till row has been
// reset, so that the office can still pick the money up later.
SqlStatement officeRecordInsert(const TTillRow& row)
{
    SqlInsert ins(QStringLiteral("POSCOFMaster"));
    for (const char* c : {"CO", "Branch", "TillNo"})
        ins.set(QString::fromLatin1(c), text(row.str(QString::fromLatin1(c))));
    ins.set(QStringLiteral("CashUpNo"), row.integer(QStringLiteral("CashupNo")))
        .set(QStringLiteral("CashUpDate"), sfg_DateText(Clock::today()))
        .set(QStringLiteral("Name"), text(row.str(QStringLiteral("Name"))))
        .set(QStringLiteral("OpenFloat"), row.dbl(QStringLiteral("OpenFloat")))
        .set(QStringLiteral("CloseFloat"), row.dbl(QStringLiteral("CloseFloat")));
    // These are the amounts that smp_ReadRecords lists and adds up for the management pickup.
    for (const QString& tender : sco_TenderColumns())
        ins.set(tender, row.dbl(tender));
    for (const char* c : {"PUCash", "PUCheques", "PUCreditCards", "PUVouchers", "PUTransfers", "PUTenderAmount1",
                          "PUTenderAmount2", "PUTenderAmount3", "PUTenderAmount4", "OverUnder"})
        ins.set(QString::fromLatin1(c), 0);
    for (const char* c :
         {"TenderCode1", "TenderCode2", "TenderCode3", "TenderCode4", "DateOpen", "TimeOpen", "DateClose", "TimeClose"})
        ins.set(QString::fromLatin1(c), text(row.str(QString::fromLatin1(c))));
    // "O" marks the record as pending. smp_StorePickup accepts only this status and changes it to
    // "C" when it fills in the pickup date and time.
    ins.set(QStringLiteral("PickUpDate"), QStringLiteral(""))
        .set(QStringLiteral("PickUpTime"), QStringLiteral(""))
        .set(QStringLiteral("Status"), QStringLiteral("O"));
    sfg_StampInsert(ins);
    return ins;
}

// Clears the till row for the next session. `cashupNo` has to be the number from the row that the
// history was built from, because the WHERE clause uses it to recognise that session.
SqlStatement resetUpdate(int cashupNo)
{
    const SysGlobals& g = Glob();
    SqlUpdate reset(QStringLiteral("POSTillMaster"));
    // The closing float becomes the next opening float: closing with 300.00 leaves OpenFloat
    // 300.00 and CloseFloat 0.
    reset.set(QStringLiteral("CashupNo"), 0)
        .set(QStringLiteral("Name"), QStringLiteral(""))
        .set(QStringLiteral("CashierID"), QStringLiteral("0"))
        .set(QStringLiteral("Status"), QStringLiteral("C"))
        .set(QStringLiteral("OpenFloat"), sct().sct_CloseFloat)
        .set(QStringLiteral("CloseFloat"), 0);
    for (const char* c : {"Cash",          "Cheques",          "CreditCards",   "Vouchers",       "Transfers",
                          "TenderAmount1", "TenderAmount2",    "TenderAmount3", "TenderAmount4",  "CashCount",
                          "ChequesCount",  "CreditCardsCount", "VouchersCount", "TransfersCount", "Tender1Count",
                          "Tender2Count",  "Tender3Count",     "Tender4Count",  "Pickups",        "Payouts"})
        reset.set(QString::fromLatin1(c), 0);
    for (const char* c : {"TenderCode1", "TenderCode2", "TenderCode3", "TenderCode4", "LastCashUpDate",
                          "LastCashUpTime", "LastTxTp", "LastDocNo"})
        reset.set(QString::fromLatin1(c), QStringLiteral(""));
    sfg_StampUpdate(reset);
    for (const char* c : {"TillMessage", "SealNo", "SealSecurity"})
        reset.set(QString::fromLatin1(c), QStringLiteral(""));
    for (const char* c : {"VoidCount", "RoundingUP", "RoundingDown", "CashCountGross"})
        reset.set(QString::fromLatin1(c), 0);
    // The unlock key belongs to the session that ends here, so it must not remain on the closed
    // till.
    reset.set(QStringLiteral("UnlockKey"), QStringLiteral(""));
    for (const char* c : {"ManDiscount", "ManTotal", "UnderOver", "Wallets", "WalletsCount"})
        reset.set(QString::fromLatin1(c), 0);
    reset.set(QStringLiteral("WalletKey"), QStringLiteral("")).set(QStringLiteral("WalletPIN"), QStringLiteral(""));
    // Only the session that was read is closed: a closed or newly opened row changes nothing.
    reset.where(QStringLiteral("CO = ? AND Branch = ? AND TillNo = ? AND Status <> ? AND CashupNo = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo, QStringLiteral("C"), cashupNo});
    // If no row matches, the guard fails the batch with kTillAlreadyClosed, and the history row
    // added before it is not stored. Two closes of the same session therefore cannot both leave a
    // history row.
    SqlStatement s = reset;
    s.requireRows(1, kTillAlreadyClosed);
    return s;
}
} // namespace

// Runs nothing itself. After false the batch may already hold some of the statements, for example
// when the trigger cannot be built, so the caller must drop it and not execute it.
bool sct_AppendClose(SqlBatch& batch)
{
    TCloseTillValues& v = sct();
    const SysGlobals& g = Glob();
    v.sct_ErrorText.clear();
    v.sct_FunctionText = QStringLiteral("Close Till");
    v.sct_CloseDate = sfg_DateText(Clock::today());
    v.sct_CloseTime = sfg_TimeText(Clock::time());
    // NaN needs the isfinite test, since it compares false with both limits and would pass them.
    // Zero and kMaxCashOfficeAmount itself are accepted.
    if (!std::isfinite(v.sct_CloseFloat) || v.sct_CloseFloat < 0 || v.sct_CloseFloat > kMaxCashOfficeAmount) {
        v.sct_ErrorText = QStringLiteral("Closing Float %1 is not an amount the till can hold")
                              .arg(sp_ShortestText(v.sct_CloseFloat));
        return false;
    }

    TTillRow row;
    QString reason;
    switch (sco_ReadTillRow(row, reason)) {
    case TillRowRead::Missing:
        v.sct_ErrorText = kTillMasterNotFound + g.SessionTillNo;
        return false;
    case TillRowRead::Failed:
        v.sct_ErrorText = kTillMasterReadError + reason;
        return false;
    case TillRowRead::Found:
        break;
    }
    // Catches a till that is already closed before anything is built. A close that happens after
    // this read is caught by the row guard of resetUpdate.
    if (row.str(QStringLiteral("Status")).compare(QLatin1String("C"), Qt::CaseInsensitive) == 0) {
        v.sct_ErrorText = kTillAlreadyClosed;
        return false;
    }
    // Mode 1 is the forced close and every other value is a normal one. A forced close is booked
    // on the day the till was opened, so the close date set above is replaced.
    const bool forced = v.sct_CloseMode == 1;
    if (forced)
        v.sct_CloseDate = row.str(QStringLiteral("DateOpen"));

    su_Round_TillTotals(batch);
    if (forced) {
        v.sct_FunctionText = QStringLiteral("FORCE Close Till");
        batch.add(officeRecordInsert(row));
        double total = 0;
        for (const QString& tender : sco_TenderColumns())
            total += row.dbl(tender);
        total = sfg_RoundValue(2, total - v.sct_CloseFloat);
        batch.add(SqlStatement(
            QStringLiteral("UPDATE POSTillMaster SET Pickups = Pickups + ? WHERE CO = ? AND Branch = ? AND TillNo = ?"),
            {total, g.SessionCO, g.SessionBranch, g.SessionTillNo}));
    }
    // Taken from the row just read and not from the session globals, so the reset guard and the
    // trigger name the cash-up that was actually copied to the history.
    const int cashupNo = row.integer(QStringLiteral("CashupNo"));
    batch.add(historyInsert(row));
    batch.add(resetUpdate(cashupNo));

    // The trigger request is shared with other moves; clearing it keeps their fields out of this
    // row.
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = QStringLiteral("POSTLC");
    t.Account = g.SessionTillNo;
    t.StockCode = QString::number(cashupNo);
    t.DocNo = sp_ShortestText(v.sct_CloseFloat);
    t.Description1 = v.sct_FunctionText;
    t.Text1 = forced ? QStringLiteral("FORCE CLOSE") : QString();
    t.Text2 = v.sct_CloseDate + QStringLiteral("  -  ") + v.sct_CloseTime;
    if (!svt_Build(batch)) {
        v.sct_ErrorText = QStringLiteral("Error Generating Trigger \r") + t.ErrorMessage;
        return false;
    }
    return true;
}

// Call this only after the batch has committed. Called earlier, a failed close would leave the
// program treating the till as closed while its row is still open.
void sct_Closed()
{
    SysGlobals& g = Glob();
    g.SessionTillStatus = QStringLiteral("C");
    g.SessionCashupNo = 0;
    g.SessionCashierName.clear();
    g.TillSettings.UnLockKey.clear();
}

// The session globals change only after the batch has been executed, so on failure the cashier is
// still on the open cash-up and can try again.
bool sct_CloseTill()
{
    SqlBatch batch;
    if (!sct_AppendClose(batch))
        return false;
    if (!tData().til_ExecSQL(batch, false)) {
        // The message of a failed row guard, such as kTillAlreadyClosed, says more than the
        // general database error and is preferred when there is one.
        sct().sct_ErrorText = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        return false;
    }
    sct_Closed();
    return true;
}

} // namespace till
