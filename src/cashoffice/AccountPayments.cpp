/*
 * Takes a customer's payment on account: lists a day's payments, asks the till server for a
 * balance, fills the open document and stores it under a final number. The steps share
 * CurrentDocument().Header, Glob() and TriggerRequest(), so order matters: sap_PrepareNewPayment
 * comes before sap_FillPaymentHeader, and both before sap_StorePayment. Storing puts the document,
 * the till's totals, the trigger and the clearing of the working rows into one batch; only the
 * document number is taken beforehand. A balance takes two calls, sap_RequestBalance to queue the
 * question and sap_ReadBalance to look for the answer.
 */
#include "cashoffice/AccountPayments.h"
#include "cashoffice/TillRow.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/StoreOutcome.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "print/SysPrintControl.h"

#include <QScopeGuard>

namespace till {

namespace {
const QString kPaymentsRead =
    QStringLiteral("SELECT Status, TxTp, Account, Name, DocNo, Reference, TotalIncl, Cash, CreditCards, Vouchers, "
                   "Wallets FROM DOCHeader "
                   "WHERE CO = ? AND Branch = ? AND TxTp = ? AND TranDate = ? ORDER BY RecID DESC");
// The till server stamps the row it writes; an older row is the answer to an earlier request.
const QString kBalanceRead = QStringLiteral(
    "SELECT * FROM DEBBalance WHERE CO = ? AND Branch = ? AND Account = ? AND AP = ? "
    "AND (DTODate > ? OR (DTODate = ? AND DTOTime >= ?)) ORDER BY DTODate DESC, DTOTime DESC, RecID DESC LIMIT 1");
// Unlike the balance read, this has no period and no earliest moment: it takes the latest row for
// the account, however old.
const QString kAgeingRead = QStringLiteral("SELECT * FROM DEBBalance WHERE CO = ? AND Branch = ? AND Account = ? "
                                           "ORDER BY DTODate DESC, DTOTime DESC, RecID DESC LIMIT 1");
// Adds to the stored totals inside the statement, so no earlier read of them is needed. The
// placeholders are positional, and sap_StorePayment binds them in exactly this order.
const QString kTillTotals = QStringLiteral(
    "UPDATE POSTillMaster SET Cash = Cash + ?, Cheques = Cheques + ?, CreditCards = CreditCards + ?, Vouchers = "
    "Vouchers + ?, "
    "Transfers = Transfers + ?, Wallets = Wallets + ?, TenderAmount1 = TenderAmount1 + ?, TenderAmount2 = "
    "TenderAmount2 + ?, "
    "TenderAmount3 = TenderAmount3 + ?, TenderAmount4 = TenderAmount4 + ?, LastTxTp = ?, LastDocNo = ?, DTODate = ?, "
    "DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?");

// The order is shared with the placeholders of kTillTotals and with the array in
// sap_CheckPaymentAmounts; a change in one place must be made in all three, or amounts land under
// the wrong tender.
const char* const kTenders[] = {"Cash",    "Cheques",       "CreditCards",   "Vouchers",      "Transfers",
                                "Wallets", "TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};

void fillBalance(const TillQuery& q, TDebtorBalance& b)
{
    b.RecID = q.toInt64(QStringLiteral("RecID"));
    b.DCurr = q.toDbl(QStringLiteral("DCurr"));
    b.D030 = q.toDbl(QStringLiteral("D030"));
    b.D060 = q.toDbl(QStringLiteral("D060"));
    b.D090 = q.toDbl(QStringLiteral("D090"));
    b.D120 = q.toDbl(QStringLiteral("D120"));
    b.D150 = q.toDbl(QStringLiteral("D150"));
    b.D180 = q.toDbl(QStringLiteral("D180"));
    b.DOver = q.toDbl(QStringLiteral("DOver"));
    b.DTODate = q.str(QStringLiteral("DTODate"));
    b.DTOTime = q.str(QStringLiteral("DTOTime"));
}

// Looks at the first row only. `balance` is left untouched unless the result is Found, and `error`
// is set only for Failed, so no row is an ordinary answer.
BalanceRead readOne(TillQuery& q, TDebtorBalance& balance, QString& error)
{
    if (!q.open()) {
        error = q.error();
        return BalanceRead::Failed;
    }
    if (!q.next())
        return BalanceRead::Missing;
    fillBalance(q, balance);
    return BalanceRead::Found;
}
} // namespace

bool sap_ReadPayments(const QString& date, QList<TAccountPaymentRow>& rows, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(kPaymentsRead, {g.SessionCO, g.DebtorBranch, kPaymentTxTp, date});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // Cleared only once the query has opened, so a failed read leaves the caller's list as it was.
    rows.clear();
    while (q.next()) {
        TAccountPaymentRow r;
        r.Status = q.str(QStringLiteral("Status")).trimmed();
        r.TxTp = q.str(QStringLiteral("TxTp")).trimmed();
        r.Account = q.str(QStringLiteral("Account")).trimmed();
        r.Name = q.str(QStringLiteral("Name")).trimmed();
        r.DocNo = q.str(QStringLiteral("DocNo")).trimmed();
        r.Reference = q.str(QStringLiteral("Reference"));
        r.TotalIncl = q.toDbl(QStringLiteral("TotalIncl"));
        r.Cash = q.toDbl(QStringLiteral("Cash"));
        r.CreditCards = q.toDbl(QStringLiteral("CreditCards"));
        r.Vouchers = q.toDbl(QStringLiteral("Vouchers"));
        r.Wallets = q.toDbl(QStringLiteral("Wallets"));
        rows << r;
    }
    return true;
}

void sap_ClearOpenDocument()
{
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
}

void sap_PrepareNewPayment()
{
    // Clearing comes first, since it would wipe the fields set below.
    sap_ClearOpenDocument();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kPaymentTxTp;
    h.TillNo = Glob().SessionTillNo;
    h.TranDate = sfg_DateString();
    h.PaymentDate = h.TranDate;
    QString description;
    // When the look-up fails, the description stays as the clearing left it, and Details copies
    // that.
    if (sld_GetTxTpDesc(kPaymentTxTp, description))
        h.TxTpDesc = description;
    h.Details = h.TxTpDesc;
}

BalanceTrigger sap_RequestBalance(const QString& account, TBalanceRequest& request, QString& reason)
{
    // The trigger request is shared by the whole program, so what an earlier one left is cleared
    // before this one is filled.
    svt_Clear();
    TTriggerRequest& r = TriggerRequest();
    r.TxTp = kBalanceTxTp;
    // The balance is the debtor branch's: the till server answers under the request's branch.
    r.Branch = Glob().DebtorBranch;
    r.Account = account;
    SqlBatch batch;
    if (!svt_Build(batch)) {
        reason = r.ErrorMessage;
        return BalanceTrigger::NotBuilt;
    }
    // The moment is taken before the request is written, so an answer can never be older.
    const QDateTime now = Clock::now();
    if (!tData().til_ExecSQL(batch, false)) {
        reason = Glob().LastErrorText;
        return BalanceTrigger::NotWritten;
    }
    // Filled only after the write succeeded. These three values are what sap_ReadBalance needs to
    // tell the answer from older rows.
    request.Account = account;
    request.Date = sfg_DateText(now.date());
    request.Time = sfg_TimeText(now.time());
    return BalanceTrigger::Queued;
}

double TDebtorBalance::total() const
{
    // Rounded once, after adding, so binary fractions do not show: 0.10 + 0.20 gives 0.30.
    return sfg_RoundValue(2, DCurr + D030 + D060 + D090 + D120 + D150 + D180 + DOver);
}

// Missing means no answer yet. For a request made at 10:15:00, a row stamped 10:14:59 that day is
// passed over, while one at 10:15:00 or on a later date is accepted.
BalanceRead sap_ReadBalance(const TBalanceRequest& request, TDebtorBalance& balance, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(kBalanceRead, {g.SessionCO, g.DebtorBranch, request.Account, g.SessionPeriod, request.Date,
                               request.Date, request.Time});
    return readOne(q, balance, error);
}

BalanceRead sap_ReadAgeing(const QString& account, TDebtorBalance& balance, QString& error)
{
    const SysGlobals& g = Glob();
    TillQuery q(kAgeingRead, {g.SessionCO, g.DebtorBranch, account});
    return readOne(q, balance, error);
}

// No tax is split off, so the exclusive and inclusive totals are the same figure, and the whole
// amount is placed in the current ageing bucket.
void sap_SetPaymentAmount(double amount)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    const double a = sfg_RoundValue(2, amount);
    h.TotalExcl = a;
    h.TotalIncl = a;
    h.Balance = a;
    h.DCurr = a;
}

// Expects sap_PrepareNewPayment to have run: EODDate is copied from the TranDate it set, and the
// Details it set are replaced.
void sap_FillPaymentHeader(const QString& reference, double amount)
{
    const SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TranTime = sfg_TimeString().left(8);
    h.Reference = reference;
    h.AP = g.SessionPeriod;
    h.SalesRep = g.SessionSalesRepCode;
    h.VATIndicator = QStringLiteral("N");
    h.WH = sfg_GetTillParam(QStringLiteral("BRANCH"), 1).trimmed();
    h.Details = kPaymentDetails;
    h.AccountType = QStringLiteral("D");
    h.DrCr = QStringLiteral("C");
    h.EODDate = h.TranDate;
    h.CashUpnumber = g.SessionCashupNo;
    sap_SetPaymentAmount(amount);
}

double sap_TenderedTotal()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    return sfg_RoundValue(2, h.Cash + h.Cheques + h.CreditCards + h.Vouchers + h.Transfers + h.Wallets +
                                 h.TenderAmount1 + h.TenderAmount2 + h.TenderAmount3 + h.TenderAmount4);
}

// Returns the first fault found, or an empty text when the amounts pass: first the document's
// total, then each tender under its column name, then the tenders' rounded sum.
QString sap_CheckPaymentAmounts()
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    const double tenders[] = {h.Cash,    h.Cheques,       h.CreditCards,   h.Vouchers,      h.Transfers,
                              h.Wallets, h.TenderAmount1, h.TenderAmount2, h.TenderAmount3, h.TenderAmount4};
    if (const QString fault = sco_CheckAmount(h.TotalIncl, kPaymentAmountName); !fault.isEmpty())
        return fault;
    for (size_t i = 0; i < std::size(tenders); ++i) {
        if (const QString fault = sco_CheckAmount(tenders[i], QString::fromLatin1(kTenders[i])); !fault.isEmpty())
            return fault;
    }
    return sco_CheckAmount(sap_TenderedTotal(), kPaymentTenderedName);
}

// On Stored, `docNo` holds the final number and `reason` is empty. On OutcomeUnknown both are set.
// Every other result leaves `docNo` alone and takes `reason` from the step that failed.
PaymentStore sap_StorePayment(QString& docNo, QString& reason)
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Checked before a number is drawn, so a refused amount uses none up.
    reason = sap_CheckPaymentAmounts();
    if (!reason.isEmpty())
        return PaymentStore::NotStored;
    // The final number commits on its own: a payment that fails later leaves it unused.
    if (!su_Generate_DocNo(kPaymentTxTp) || g.DocBufStr[0].trimmed().isEmpty() ||
        g.DocBufStr[0].trimmed() == QLatin1String("0")) {
        reason = g.LastErrorText;
        return PaymentStore::NoFinalNumber;
    }
    const QString finalNo = g.DocBufStr[0].trimmed();

    // Taken while the header still has its working number, which is needed further down to clear
    // the in-flight rows and to record an unsettled commit.
    const TWorkingKey working = st_WorkingKey();
    TWorkingRows rows;
    // What gets stored is built from these rows, while the amounts checked above came from the
    // open header, so the caller must have the two in step.
    if (!scd_ReadHeader(working, rows) || !scd_ReadPayments(working, rows)) {
        reason = g.LastErrorText;
        return PaymentStore::NotStored;
    }
    const QString previousDocNo = h.DocNo;
    h.DocNo = finalNo;
    bool committed = false;
    // Puts the working number back on every return that does not reach Stored, the unknown outcome
    // included, so the open document can still be found under it.
    const auto restore = qScopeGuard([&] {
        if (!committed)
            h.DocNo = previousDocNo;
    });
    rows.setDocNo(finalNo);

    SqlBatch batch;
    if (!scd_CreateHeaderSQL(rows.Header, batch)) {
        reason = g.LastErrorText;
        return PaymentStore::NotStored;
    }
    for (const TWorkingRow& payment : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(payment, batch)) {
            reason = g.LastErrorText;
            return PaymentStore::NotStored;
        }
    // A voucher tendered on the account is spent by it, once, as a sale spends one.
    scd_UpdateVouchersPaid(rows, batch);

    SqlStatement totals(kTillTotals);
    // Binds the ten amounts, rounded to cents. A payment of 50.00 cash and 25.50 by card binds 50,
    // 0, 25.5 and then seven zeros.
    for (const char* tender : kTenders)
        totals.bind(sfg_RoundValue(2, rows.Header.value(QString::fromLatin1(tender)).toDouble()));
    // The rest follow the statement: last document, stamp, then the key. The key uses the
    // session's branch, because the till row belongs to the till and not to the debtor branch.
    totals.bind(kPaymentTxTp);
    totals.bind(finalNo);
    totals.bind(sfg_DateString());
    totals.bind(sfg_TimeString());
    totals.bind(g.SessionUserCode);
    totals.bind(g.MachineName);
    totals.bind(g.SessionCO);
    totals.bind(g.SessionBranch);
    totals.bind(g.SessionTillNo);
    // An UPDATE that matches no row is no error in SQL. Without this guard the payment could
    // commit with the till's totals unchanged.
    totals.requireRows(1, QStringLiteral("The till's row is not on this till database"));
    batch.add(totals);

    svt_Clear();
    TTriggerRequest& trigger = TriggerRequest();
    trigger.TxTp = kPaymentTxTp;
    trigger.Account = h.Account;
    trigger.Description1 = QStringLiteral("Debtor Payment : ") + finalNo;
    trigger.DocNo = finalNo;
    // Adds to the same batch, so the trigger is written only if the payment is.
    if (!svt_Build(batch)) {
        reason = QStringLiteral("Error Generating Trigger \r") + trigger.ErrorMessage;
        return PaymentStore::TriggerNotBuilt;
    }
    // Keyed by the working number, not the final one. Being in the batch, this and the clearing
    // below take effect only with the payment, so a failed store keeps the working rows.
    sfg_ClearApprovedInFlight(batch, working.DocNo);
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));

    switch (sfg_StoreMarked(batch, sfg_DocumentMark(kPaymentTxTp, finalNo), false)) {
    case TStoreOutcome::Stored:
        break;
    case TStoreOutcome::NotStored:
        // A row guard's own message, such as the one about the till's row, is preferred to the
        // general error text.
        reason = tData().rowGuardFailure().isEmpty() ? g.LastErrorText : tData().rowGuardFailure();
        return PaymentStore::NotStored;
    case TStoreOutcome::NotKnown:
        // Kept under the same kind that sap_InstallUnsettledPayment registers, so that look-up can
        // settle it later. It carries both the final and the working number.
        sfg_RecordUnsettledCommit({kUnsettledAccountPayment, g.SessionCO, g.SessionBranch, g.SessionTillNo,
                                   kPaymentTxTp, finalNo, working.DocNo});
        reason = kPaymentOutcomeUnknown.arg(finalNo) + g.LastErrorText;
        docNo = finalNo;
        return PaymentStore::OutcomeUnknown;
    }
    // From here the guard leaves the final number in the header.
    committed = true;
    g.OpenDocumentTxTp.clear();
    docNo = finalNo;
    return PaymentStore::Stored;
}

bool sap_PrintReceipt(const QString& txTp, const QString& docNo, bool reprint, QString& reason)
{
    TPrintControl& p = PrintCtl();
    p.PrintTxTp = txTp;
    p.PrintDocNo = docNo;
    p.PrintIsReprint = reprint;
    const bool printed = sp_PrintControl();
    // The print settings are shared, so the flag is reset whether or not printing worked;
    // otherwise the next print would count as a reprint.
    p.PrintIsReprint = false;
    if (!printed)
        reason = Glob().LastErrorText;
    return printed;
}

void sap_InstallUnsettledPayment()
{
    // Pairs the look-up that finds whether the document was stored with a callback that only tells
    // the cashier the answer; it neither stores nor reverses anything.
    sfg_SetCommitLookup(kUnsettledAccountPayment, sfg_IsKeptDocumentStored,
                        [](const TUnsettledCommit& kept, CommitSettlement answer) {
                            if (answer == CommitSettlement::Stored)
                                sfg_ShowMessage(kPaymentKeptStored.arg(kept.DocNo));
                            else if (answer == CommitSettlement::NotStored)
                                sfg_ShowWarning(kPaymentKeptNotStored.arg(kept.DocNo));
                            else if (answer == CommitSettlement::Unknown)
                                sfg_ShowWarning(kPaymentKeptUnknown.arg(kept.DocNo));
                        });
}

} // namespace till
