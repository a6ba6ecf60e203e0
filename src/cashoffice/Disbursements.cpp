/*
 * Pays cash out of the session till or receives cash into it, records each movement in POSPayOuts,
 * and reads, prints and re-sends those records. sdb_StoreDisbursement is the centre: the caller's
 * own rows, the till update, the POSPayOuts row and the trigger go into one batch. If the result
 * of that batch is unclear, outcomeUnknown in the caller's TDisbursement carries this to the next
 * try, so a retry must use the same object and document number. Triggers are built through one
 * shared request, which has to be cleared, filled and built in that order. Printing works from the
 * stored row, and re-sending from a row handed in.
 */
#include "cashoffice/Disbursements.h"

#include "cashoffice/TillRow.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <cmath>

namespace till {

namespace {
// An SQL SUM without GROUP BY returns one row even when the cash-up has no pickups; the value is
// then NULL.
const QString kCashPickedUp = QStringLiteral(
    "SELECT SUM(Cash) AS PickedUp FROM POSTillPickUps WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?");
// The columns are changed relative to what they hold, so sales posted since the till was read are
// not overwritten. The amount is bound twice: a payout of 50 takes PayOuts from 100 to 150 and
// Cash from 900 to 850.
const QString kPayoutTill = QStringLiteral(
    "UPDATE POSTillMaster SET PayOuts = PayOuts + ?, Cash = Cash - ?, LastTxTp = ?, LastDocNo = ? WHERE RecID = ?");
// The mirror image of the payout, on the same columns, so these two statements keep PayOuts as
// payouts less receipts.
const QString kReceiptTill = QStringLiteral(
    "UPDATE POSTillMaster SET PayOuts = PayOuts - ?, Cash = Cash + ?, LastTxTp = ?, LastDocNo = ? WHERE RecID = ?");
// There is no till in the key, so a document of another till in the branch can be read too;
// kReadDay is limited to the session till.
const QString kReadRow =
    QStringLiteral("SELECT * FROM POSPayOuts WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?");
const QString kReadDay = QStringLiteral("SELECT * FROM POSPayOuts WHERE CO = ? AND Branch = ? AND TillNo = ? AND "
                                        "PayDate = ? AND TxTp = ? ORDER BY PayTime, RecID");
const QString kTillGone = QStringLiteral("Till record not found");
const QString kRule = QString(40, QLatin1Char('='));

// Shared by the single read and the day list. Both select all columns, so a field added here
// reaches both.
TDisbursementRow rowOf(const TillQuery& q)
{
    TDisbursementRow r;
    r.txTp = q.str(QStringLiteral("TxTp"));
    r.docNo = q.str(QStringLiteral("DocNo"));
    r.tillNo = q.str(QStringLiteral("TillNo"));
    r.payDate = q.str(QStringLiteral("PayDate"));
    r.payTime = q.str(QStringLiteral("Paytime"));
    r.payee = q.str(QStringLiteral("Payee"));
    r.details = q.str(QStringLiteral("Details"));
    r.reference = q.str(QStringLiteral("Reference"));
    r.payoutCode = q.str(QStringLiteral("PayoutCode"));
    r.amount = q.toDbl(QStringLiteral("Amount"));
    r.cashupNo = q.toInt(QStringLiteral("CashupNo"));
    return r;
}
} // namespace

// The amount includes the tax, so the tax share is taken out of it: 115.00 at a rate of 15 gives
// 115 x 15 / 115 = 15.00. A rate of -100 would divide by zero and gives 0.
double sdb_VatOf(double amount, double rate)
{
    if (rate + 100 == 0)
        return 0;
    return sfg_RoundValue(2, amount * rate / (rate + 100));
}

// Opening float plus cash less the cash already picked up: 500 + 1200 - 800 leaves 900. tillRecId
// is set before the pickups are read, so it may hold a value although the function returns false;
// `available` is set only on success.
bool sdb_AvailableCash(double& available, qint64& tillRecId, QString& error)
{
    const SysGlobals& g = Glob();
    TTillRow row;
    switch (sco_ReadTillRow(row, error)) {
    case TillRowRead::Missing:
        error = QStringLiteral("No TILL Record Found: ") + g.SessionTillNo;
        return false;
    case TillRowRead::Failed:
        return false;
    case TillRowRead::Found:
        break;
    }
    tillRecId = row.recId();
    // The cash-up number comes from the till row just read and not from the session, so the
    // pickups belong to the same cash-up as the float and cash.
    TillQuery q(kCashPickedUp,
                {g.SessionCO, g.SessionBranch, g.SessionTillNo, row.integer(QStringLiteral("CashupNo"))});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    const double pickedUp = q.next() ? q.toDbl(QStringLiteral("PickedUp")) : 0;
    available = sfg_RoundValue(2, row.dbl(QStringLiteral("OpenFloat")) + row.dbl(QStringLiteral("Cash")) - pickedUp);
    return true;
}

// Validates, settles any earlier unclear try, then builds and runs the batch. The caller's object
// is changed even on failure: date, time and rounded amounts are written back to it. `code` is
// filled only when the trigger cannot be built; other failures give just a reason.
bool sdb_StoreDisbursement(TDisbursement& d, const SqlBatch& withRows, QString& code, QString& reason)
{
    const SysGlobals& g = Glob();
    code.clear();
    reason.clear();
    // Any type other than kPayoutTxTp is handled as a receipt.
    const bool payout = d.txTp == kPayoutTxTp;
    const QDateTime now = Clock::now();
    d.payDate = sfg_DateText(now.date());
    d.payTime = sfg_TimeText(now.time());
    // Rounding comes before the checks, so an amount of 0.004 becomes 0.00 and is refused instead
    // of being stored as an empty movement.
    d.amount = sfg_RoundValue(2, d.amount);
    d.vatAmount = sfg_RoundValue(2, d.vatAmount);
    // The isfinite test is needed for NaN, which would pass both comparisons that follow it.
    if (!std::isfinite(d.amount) || d.amount <= 0 || d.amount > kMaxCashOfficeAmount) {
        reason = QStringLiteral("Amount %1 is not an amount the till can hold").arg(sp_ShortestText(d.amount));
        return false;
    }
    reason = sco_CheckAmount(d.vatAmount, kDisbursementVatName);
    // Tax equal to the whole amount is still accepted; only more than the amount is refused.
    if (reason.isEmpty() && d.vatAmount > d.amount)
        reason = kVatAboveAmount;
    if (!reason.isEmpty())
        return false;

    // The row looked for is the one this batch inserts alongside the till update, so finding it
    // shows that the movement was stored. The select must keep matching the columns written below.
    const TStoreMark mark = TStoreMark::found(SqlStatement(
        QStringLiteral(
            "SELECT 1 FROM POSPayOuts WHERE CO = ? AND Branch = ? AND TillNo = ? AND TxTp = ? AND DocNo = ?"),
        {g.SessionCO, g.SessionBranch, g.SessionTillNo, d.txTp, d.docNo}));
    // The last try of this number may have been stored: it is never written twice.
    if (d.outcomeUnknown) {
        // Stored ends here as a success, without touching the till again. NotKnown keeps the flag
        // set, so the next call asks again. NotStored clears the flag and carries on with a normal
        // store under the same number.
        switch (sfg_ReadStoreMark(mark)) {
        case TStoreOutcome::Stored:
            d.outcomeUnknown = false;
            return true;
        case TStoreOutcome::NotKnown:
            reason = kDisbursementOutcomeUnknown.arg(d.docNo);
            return false;
        case TStoreOutcome::NotStored:
            d.outcomeUnknown = false;
            break;
        }
    }

    SqlBatch batch;
    batch.append(withRows);
    SqlStatement till(payout ? kPayoutTill : kReceiptTill, {d.amount, d.amount, d.txTp, d.docNo, d.tillRecId});
    // An UPDATE that matches no row is not an SQL error. Without the required count, a vanished
    // till row would let the payout be recorded while the till's cash stayed unchanged.
    batch.add(till.requireRows(1, kTillGone));

    SqlInsert row(QStringLiteral("POSPayOuts"));
    // The free texts are cut to 50, 50 and 20 characters, so a later read or print shows the
    // shortened text. DTODate and DTOTime reuse the movement's own date and time, so the two pairs
    // cannot differ.
    row.set(QStringLiteral("CO"), g.SessionCO)
        .set(QStringLiteral("Branch"), g.SessionBranch)
        .set(QStringLiteral("TillNo"), g.SessionTillNo)
        .set(QStringLiteral("DocNo"), d.docNo)
        .set(QStringLiteral("TxTp"), d.txTp)
        .set(QStringLiteral("PayoutCode"), d.payoutCode)
        .set(QStringLiteral("PayDate"), d.payDate)
        .set(QStringLiteral("Paytime"), d.payTime)
        .set(QStringLiteral("Payee"), d.payee.left(50))
        .set(QStringLiteral("Details"), d.details.left(50))
        .set(QStringLiteral("Reference"), d.reference.left(20))
        .set(QStringLiteral("Supervisor"), QString())
        .set(QStringLiteral("Amount"), d.amount)
        .set(QStringLiteral("VATAmount"), d.vatAmount)
        .set(QStringLiteral("GLAcNo"), d.glAcNo)
        .set(QStringLiteral("CashupNo"), g.SessionCashupNo)
        .set(QStringLiteral("SAPGLAcNo"), QString())
        .set(QStringLiteral("DTODate"), d.payDate)
        .set(QStringLiteral("DTOTime"), d.payTime)
        .set(QStringLiteral("DTOUser"), g.SessionUserCode)
        .set(QStringLiteral("DTOMacID"), g.MachineName);
    batch.add(row);

    // The request is shared by the whole program's triggers; clearing it keeps values of an
    // earlier trigger out of fields that are not set here. `t` refers to that shared object, which
    // is also where svt_Build leaves its error message.
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = d.txTp;
    // The general fields are used in their own way here: StockCode carries the date and LinkCode
    // the cash-up number. sdb_ResendTrigger fills them the same way, so change both together.
    t.StockCode = d.payDate;
    t.LinkCode = QString::number(g.SessionCashupNo);
    t.Description1 =
        (payout ? QStringLiteral("Disbursement from Till : ") : QStringLiteral("Replenishment to Till : ")) +
        g.SessionTillNo;
    t.DocNo = d.docNo;
    t.TillNo = g.SessionTillNo;
    t.Text1 = d.payDate;
    t.Text2 = d.payTime;
    t.Text3 = (payout ? QStringLiteral("Total PayOut : ") : QStringLiteral("Total Replenishment: ")) +
              sp_ShortestText(d.amount);
    // The trigger is built before anything is executed, so a failure here leaves the till and
    // POSPayOuts untouched.
    if (!svt_Build(batch)) {
        code = payout ? QStringLiteral("121T-003") : QStringLiteral("131T-003");
        reason = QStringLiteral("Error Generating Trigger \r") + t.ErrorMessage;
        return false;
    }
    switch (sfg_StoreMarked(batch, mark, true)) {
    case TStoreOutcome::Stored:
        return true;
    case TStoreOutcome::NotStored:
        // A row guard's own text, such as kTillGone, is preferred to the general database error
        // because it names the cause.
        reason = tData().rowGuardFailure().isEmpty() ? Glob().LastErrorText : tData().rowGuardFailure();
        return false;
    case TStoreOutcome::NotKnown:
        break;
    }
    // From here on the movement may or may not exist. The flag makes the next call look for the
    // stored row before it writes again.
    d.outcomeUnknown = true;
    reason = kDisbursementOutcomeUnknown.arg(d.docNo) + QLatin1Char('\r') + Glob().LastErrorText;
    return false;
}

// A document that does not exist is an error just like a failed query; the words EDatabaseError
// and Exception in the message tell the two apart. `row` is assigned only on success.
bool sdb_ReadDisbursement(const QString& txTp, const QString& docNo, TDisbursementRow& row, QString& error)
{
    const SysGlobals& g = Glob();
    const auto raised = [&error](const QString& kind, const QString& message) {
        error = QStringLiteral("[%1.sdb_ReadDisbursement] SQL Error Reading object \"POSPayOuts\". Reason: %2: %3")
                    .arg(kDisbursementUnit, kind, message);
        return false;
    };
    TillQuery q(kReadRow, {g.SessionCO, g.SessionBranch, txTp, docNo});
    if (!q.open())
        return raised(QStringLiteral("EDatabaseError"), q.error());
    if (!q.next())
        return raised(QStringLiteral("Exception"),
                      QStringLiteral("[%1.sdb_ReadDisbursement] NO PAYOUT \"%2\" FOUND").arg(kDisbursementUnit, docNo));
    row = rowOf(q);
    return true;
}

// Prints from the stored row, so a reprint shows what was recorded. True does not prove that a
// slip came out, because a row that cannot be read also returns true; false means that the printer
// failed.
bool sdb_PrintDisbursement(const QString& txTp, const QString& docNo, QString& error)
{
    error.clear();
    TDisbursementRow r;
    QString readError;
    if (!sdb_ReadDisbursement(txTp, docNo, r, readError))
        return true; // nothing to print, nothing said
    const SysGlobals& g = Glob();
    const bool payout = txTp == kPayoutTxTp;
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    printer.zJobName = payout ? QStringLiteral("Payout") : QStringLiteral("TillReceipt");
    if (printer.OpenDevice()) {
        const auto line = [&printer](const QString& text) { printer.WriteString(text, false); };
        line(QStringLiteral(" "));
        printer.WriteString(esc::kInitialise);
        printer.WriteString(esc::kLargePrint);
        printer.WriteString(esc::kReverseOn);
        line(sfg_CentreText(payout ? QStringLiteral("TILL PAYOUT") : QStringLiteral("TILL RECEIPT"), 24));
        printer.WriteString(esc::kInitialise);
        line(QStringLiteral(" "));
        printer.WriteString(QByteArray("\x1b\x45\x01", 3));
        line(sp_PrintableText(g.BranchDetails.BRName).left(50));
        printer.WriteString(esc::kInitialise);
        line(kRule);
        // Date, time and till number are those of the record, while the cashier name is that of
        // the current session.
        line(QStringLiteral("Date  : ") + r.payDate + QStringLiteral("  ") + r.payTime);
        line(QStringLiteral("Till  : ") + r.tillNo + QStringLiteral("/") +
             sp_PrintableText(g.SessionCashierName).trimmed());
        line(kRule);
        line(QStringLiteral("Doc.No.: ") + r.docNo);
        line(QStringLiteral("Payee  : ") + sp_PrintableText(r.payee).trimmed());
        line(QStringLiteral("Ref No.: ") + sp_PrintableText(r.reference).trimmed());
        line(QStringLiteral("Details: ") + sp_PrintableText(r.details).trimmed());
        line(kRule);
        printer.WriteString(QByteArray("\x1b\x45\x01", 3));
        line((payout ? QStringLiteral("PAYOUT AMOUNT: ") : QStringLiteral("RECEIVED AMOUNT: ")) +
             sp_FixedText(r.amount, 8, 2));
        printer.WriteString(esc::kInitialise);
        line(QString(40, QLatin1Char('-')));
        line(QStringLiteral(" "));
        line(QStringLiteral(" "));
        line(QStringLiteral("Recipient Signature:_________________"));
        for (int i = 0; i < 4; ++i)
            line(QStringLiteral(" "));
        printer.WriteString(esc::kCut);
    }
    // CloseDevice is called whether or not the device opened, and its errors join those of opening
    // and writing in one message.
    if (!printer.CloseDevice() || !printer.lastError().isEmpty()) {
        error = QStringLiteral(
                    "[%1.sdb_PrintDisbursement] Could not print the cash disbursement slip. Please check the printer. "
                    "Reason: EPrinter: %2")
                    .arg(kDisbursementUnit, printer.lastError());
        return false;
    }
    return true;
}

// Builds and runs a batch that holds only what svt_Build adds: no till update and no POSPayOuts
// insert is put in here, so this function does not repeat the cash movement. Till, date and
// cash-up number come from the given row, since the current session may be on a later cash-up.
// `code` stays empty when the execution fails and is set only when the build fails.
bool sdb_ResendTrigger(const TDisbursementRow& row, QString& code, QString& reason)
{
    code.clear();
    reason.clear();
    const bool payout = row.txTp == kPayoutTxTp;
    SqlBatch batch;
    svt_Clear();
    TTriggerRequest& t = TriggerRequest();
    t.TxTp = row.txTp;
    t.StockCode = row.payDate;
    t.LinkCode = QString::number(row.cashupNo);
    // A receipt goes again with its own texts, as it went the first time.
    t.Description1 =
        (payout ? QStringLiteral("Till Payout for : ") : QStringLiteral("Replenishment to Till : ")) + row.tillNo;
    t.DocNo = row.docNo;
    t.TillNo = row.tillNo;
    t.Text1 = row.payDate;
    t.Text2 = row.payTime;
    t.Text3 = (payout ? QStringLiteral("Total PayOut : ") : QStringLiteral("Total Replenishment: ")) +
              sp_ShortestText(row.amount);
    if (!svt_Build(batch)) {
        code = payout ? QStringLiteral("120T-002") : QStringLiteral("130T-002");
        reason = QStringLiteral("Error Generating Trigger \r") + t.ErrorMessage;
        return false;
    }
    if (!tData().til_ExecSQL(batch, true)) {
        reason = Glob().LastErrorText;
        return false;
    }
    return true;
}

// The date is compared as stored, so it must be in the form sfg_DateText gives. A day without
// movements returns true with an empty list; a failed query returns false, also with an empty
// list, so the result must be checked.
bool sdb_ReadDay(const QString& txTp, const QString& payDate, QList<TDisbursementRow>& rows, QString& error)
{
    const SysGlobals& g = Glob();
    rows.clear();
    TillQuery q(kReadDay, {g.SessionCO, g.SessionBranch, g.SessionTillNo, payDate, txTp});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next())
        rows << rowOf(q);
    return true;
}

} // namespace till
