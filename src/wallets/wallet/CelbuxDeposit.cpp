/*
 * Takes a customer's wallet deposit at the till through payment, crediting at Celbux and
 * recording, with m_stage holding how far it got: None, Paid, Credited and back to None. Deposit
 * is the entry point and resumes at the stage reached, so a repeated call after a failure neither
 * takes the money again nor sends a credited deposit again. TakeUpPaid rebuilds that stage after a
 * restart from the TempHeader row and the in-flight records. Reverse steps back from Credited to
 * Paid, and HandBack from Paid to None. The methods share the open document's header and the
 * session globals, so the working row, the header in memory and the members have to change
 * together.
 */
#include "wallets/wallet/CelbuxDeposit.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/SqlBatch.h"
#include "core/SvrTrig.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocRenumber.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "wallets/wallet/CelbuxWithdrawal.h"
#include "wallets/wallet/SysPrtCelBuxVoucher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <cmath>

namespace till {

namespace {

// Column names of the ten tenders, used for reading the working row, for the text shown to the
// cashier and for binding the till totals. Their order has to match tenderOf and the SET list of
// kTillTotals, because they are paired by index alone; a swap would book cash as cheques without
// an error.
const char* const kTenders[] = {"Cash",    "Cheques",       "CreditCards",   "Vouchers",      "Transfers",
                                "Wallets", "TenderAmount1", "TenderAmount2", "TenderAmount3", "TenderAmount4"};

// The placeholders are filled by position in record(): ten tender amounts in kTenders order, six
// values for the last document and the change stamp, then the four keys of the till's cash-up,
// twenty in all.
const QString kTillTotals = QStringLiteral(
    "UPDATE POSTillMaster SET Cash = Cash + ?, Cheques = Cheques + ?, CreditCards = CreditCards + ?, Vouchers = "
    "Vouchers + ?, "
    "Transfers = Transfers + ?, Wallets = Wallets + ?, TenderAmount1 = TenderAmount1 + ?, TenderAmount2 = "
    "TenderAmount2 + ?, "
    "TenderAmount3 = TenderAmount3 + ?, TenderAmount4 = TenderAmount4 + ?, LastTxTp = ?, LastDocNo = ?, DTODate = ?, "
    "DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?");

QString money(double amount) { return QString::number(sfg_RoundValue(2, amount), 'f', 2); }

// Gives a pointer into the header itself, so TakeUpPaid can write a tender through it and
// TendersText can read one. The index is not checked and has to stay below the size of kTenders.
double* tenderOf(TDocHeaderGroup& h, int index)
{
    double* columns[] = {&h.Cash,    &h.Cheques,       &h.CreditCards,   &h.Vouchers,      &h.Transfers,
                         &h.Wallets, &h.TenderAmount1, &h.TenderAmount2, &h.TenderAmount3, &h.TenderAmount4};
    return columns[index];
}

} // namespace

// Draws the next number of the document type's series and builds the final document number from
// it, the till, two branch parameters and the current year. docNo is set only on success;
// otherwise the reason is filled.
bool scw_DrawDocNo(const QString& txTp, bool exact62, QString& docNo, QString& reason)
{
    const SysGlobals& g = Glob();
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), txTp, number)) {
        reason = g.LastErrorText;
        return false;
    }
    // A number below one comes from a series seeded on the spot: it is never stored.
    if (number.trimmed().toLongLong() <= 0) {
        reason = kWalletNumberNotDrawn;
        return false;
    }
    docNo = scw_DocNo(number, g.SessionTillNo, sfg_GetTillParam(QStringLiteral("BRANCH"), 62),
                      sfg_GetTillParam(QStringLiteral("BRANCH"), 70), exact62, Clock::today().year());
    return true;
}

void TCelbuxDeposit::status(const char* kind, const QString& text)
{
    statusKind = QLatin1String(kind);
    statusText = text;
}

// Reads the open document's header, so it has to be called before that is cleared. Tenders that
// are zero, within a tiny tolerance for floating-point residue, are left out: Cash 50 and
// CreditCards 25.5 give "Cash 50.00, CreditCards 25.50".
QString TCelbuxDeposit::TendersText() const
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    QStringList parts;
    for (int i = 0; i < int(std::size(kTenders)); ++i)
        if (std::fabs(*tenderOf(h, i)) > 1e-9)
            parts << QLatin1String(kTenders[i]) + QLatin1Char(' ') + money(*tenderOf(h, i));
    return parts.isEmpty() ? QStringLiteral("no tender") : parts.join(QStringLiteral(", "));
}

// True when a paid deposit was found and made the open document. False has two meanings that the
// caller tells apart by LookError: empty means there is none, filled means the till could not
// look. `warn` affects just the message about credited deposits that have no working document.
bool TCelbuxDeposit::TakeUpPaid(bool warn)
{
    SysGlobals& g = Glob();
    LookError.clear();
    // Unread, a credited deposit would look merely paid and be sent again.
    QList<TInFlightRequest> inFlight;
    if (!sfg_ReadInFlight(kWalletInFlightKind, inFlight)) {
        LookError = g.LastErrorText;
        return false;
    }
    // Deposit writes this row after the tender succeeded, so finding one means the customer has
    // paid. If there are several, the lowest number is taken up.
    TillQuery q(QStringLiteral("SELECT DocNo FROM TempHeader WHERE CO = ? AND Branch = ? AND TillNo = ? AND TxTp = ? "
                               "ORDER BY DocNo"),
                {g.SessionCO, g.DebtorBranch, g.SessionTillNo, kDepositTxTp});
    if (!q.open()) {
        LookError = q.error();
        return false;
    }
    const QString docNo = q.next() ? q.str(QStringLiteral("DocNo")) : QString();
    // Points into inFlight, which therefore must stay unchanged until the stage has been set at
    // the end.
    const TInFlightRequest* credited = nullptr;
    for (const TInFlightRequest& r : std::as_const(inFlight)) {
        // An unconfirmed request does not count as credited; its deposit is taken up as Paid, and
        // Deposit settles that request before sending again.
        if (r.TxTp != kDepositTxTp || r.Status != kInFlightConfirmed)
            continue;
        // Without a working document, each confirmed deposit falls through to the warning, since
        // nothing is left to record it from.
        if (!docNo.isEmpty() && r.TempDocNo == docNo)
            credited = &r;
        else if (warn)
            sfg_ShowWarning(kDepositCreditedOrphan.arg(money(r.Amount), r.Reference));
    }
    if (docNo.isEmpty())
        return false;

    st_Clear_Header();
    st_Clear_Payment();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kDepositTxTp;
    h.TempDocNo = docNo;
    h.DocNo = docNo;
    TWorkingRows rows;
    if (scd_ReadHeader(st_WorkingKey(), rows)) {
        const TWorkingRow& r = rows.Header;
        h.ModCode = r.value(QStringLiteral("ModCode")).toString();
        h.Account = r.value(QStringLiteral("Account")).toString();
        h.TillNo = r.value(QStringLiteral("TillNo")).toString();
        h.TranDate = r.value(QStringLiteral("TranDate")).toString();
        h.Reference = r.value(QStringLiteral("Reference")).toString();
        h.UField2 = r.value(QStringLiteral("UField2")).toString();
        h.UField3 = r.value(QStringLiteral("UField3")).toString();
        h.TotalIncl = r.value(QStringLiteral("TotalIncl")).toDouble();
        h.TotalExcl = r.value(QStringLiteral("TotalExcl")).toDouble();
        for (int i = 0; i < int(std::size(kTenders)); ++i)
            *tenderOf(h, i) = r.value(QLatin1String(kTenders[i])).toDouble();
    }
    g.OpenDocumentTxTp = kDepositTxTp;
    m_tempDocNo = docNo;
    // The row came from the table, so Deposit must not write it a second time.
    m_headerWritten = true;
    UserName = h.UField2;
    VoucherNo = scb_PrefixedVoucher(UserName.trimmed(), m_settings.Prefix);
    Amount = h.TotalIncl;
    Reference = h.Reference;
    Response.clear();
    RequestDate.clear();
    DocNo.clear();
    // No final number is taken from the working row, so record() draws a new one.
    m_docNo.clear();
    if (credited) {
        m_stage = Stage::Credited;
        m_inFlightRef = credited->Reference;
        // The in-flight record overrides the header's reference, because the header update after
        // crediting may have failed without being reported.
        Reference = credited->Reference;
        TransactionId = credited->TransactionID;
    } else {
        // Whatever an earlier try left open is released before it is sent again.
        m_stage = Stage::Paid;
        m_sentBefore = true;
        TransactionId.clear();
    }
    return true;
}

// Empties the working tables, then builds the new deposit's header in memory. The row itself is
// not written until the tender is done. `amount` is expected to be rounded already.
bool TCelbuxDeposit::openDocument(double amount, const QString& typedUser, QString& reason)
{
    SysGlobals& g = Glob();
    // What a cancelled tender left (approved cards are settled as for any emptied document).
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Payment();
    QString tempDocNo;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), tempDocNo)) {
        reason = QStringLiteral("Failed to generate temporary document number.\r\n") + g.LastErrorText;
        return false;
    }
    if (!scb_StartCashOfficeHeader(kDepositTxTp, tempDocNo, reason))
        return false;
    TDocHeaderGroup& h = CurrentDocument().Header;
    // After the debtor's fields, which must not replace these.
    h.Account = g.DefaultCashAccount;
    // The till's own reference; serviceCycle replaces it with the one in the reply once Celbux has
    // credited the deposit.
    h.Reference = scb_NewReference();
    h.Details = QStringLiteral("Celbux Deposit/Topup at TILL");
    h.DrCr = QStringLiteral("C");
    h.UField1 = kCelbuxIssuer;
    // Kept as typed, without prefix, because TakeUpPaid reads the user name back from this field
    // and takeUser compares it with what is typed later.
    h.UField2 = typedUser;
    h.TotalExcl = h.TotalIncl = amount;
    g.OpenDocumentTxTp = kDepositTxTp;

    m_tempDocNo = tempDocNo;
    m_docNo.clear();
    // A fresh document has no earlier request at Celbux, so the first send skips the settling
    // step.
    m_sentBefore = false;
    UserName = typedUser;
    // The prefix is added once: with prefix "AB", both "123" and "AB-123" become "AB-123".
    VoucherNo = scb_PrefixedVoucher(typedUser.trimmed(), m_settings.Prefix);
    Amount = amount;
    Reference = h.Reference;
    TransactionId.clear();
    Response.clear();
    return true;
}

// Each block runs only at its own stage, so a call after a failure carries on where the last one
// stopped. If 100.00 was paid and Celbux refused, the stage stays Paid; a second call with 150
// opens no tender and still sends 100.00, because amountValue is read at stage None alone.
bool TCelbuxDeposit::Deposit(double amountValue, const QString& typedUser, QString& reason)
{
    SysGlobals& g = Glob();
    field = Field::None;
    reason.clear();
    statusKind.clear();
    statusText.clear();
    DocNo.clear();
    if (m_stage == Stage::None) {
        // Rounded before anything else, so the check, the tender, the header and the request all
        // work with the same cents.
        const double amount = sfg_RoundValue(2, amountValue);
        QString statusError;
        if (!scb_CheckCashOfficeInput(amount, typedUser, field, statusError, reason)) {
            if (!statusError.isEmpty())
                status("Error", statusError);
            return false;
        }
        // A new deposit never clears one the customer paid for.
        if (TakeUpPaid(false)) {
            // The members now describe the deposit found, and the stage is no longer None.
            // Stopping here shows the cashier whose deposit it is; the next call continues with it
            // instead of the new input.
            reason = kDepositTakenUp.arg(money(Amount), UserName);
            return false;
        }
        // An unread table may hold a paid deposit, which openDocument would wipe along with the
        // other working rows.
        if (!LookError.isEmpty()) {
            reason = kDepositLookFailed + LookError;
            return false;
        }
        // Before the tender: no payment is taken for a deposit the till cannot number.
        if (!scw_CheckSeries(kDepositTxTp, reason)) {
            status("Error", reason);
            return false;
        }
        if (!openDocument(amount, typedUser, reason))
            return false;
        // A cancelled tender ends without a reason being set here. The stage stays None, so the
        // next call starts a new document.
        if (!tender || !tender())
            return false;
        // Set as soon as the money is taken, so that no failure further down can lead to a second
        // tender.
        m_stage = Stage::Paid;
        m_headerWritten = false;
    }
    // Skipped once credited: the money is already in that user's wallet, and the record has to
    // name the same user.
    if (m_stage == Stage::Paid && !takeUser(typedUser, reason))
        return false;
    if (m_stage == Stage::Paid && !m_headerWritten) {
        // The header carries the tenders: a cash tender has no payment row of its own.
        if (!st_Write_Header()) {
            reason = kDepositPaidNotCredited.arg(money(Amount),
                                                 QStringLiteral("Error Writing to TempHeader\r") + g.LastErrorText);
            return false;
        }
        m_headerWritten = true;
    }
    // Settling comes first, so that what is left among the in-flight records is either a confirmed
    // deposit or one still undecided. takeUpEarlierTry then tells these apart.
    if (m_stage == Stage::Paid && m_sentBefore) {
        TCelbuxCycle::SettleLeftBehind(m_settings);
        if (!takeUpEarlierTry(reason))
            return false;
    }
    // Tested again because takeUpEarlierTry may have moved the stage to Credited, in which case
    // nothing may be sent.
    if (m_stage == Stage::Paid) {
        // Set before the request leaves, so that after any failure the next call settles the old
        // request before sending another.
        m_sentBefore = true;
        if (!serviceCycle(reason)) {
            reason = kDepositPaidNotCredited.arg(money(Amount), reason);
            return false;
        }
        m_stage = Stage::Credited;
    }
    // On failure the stage stays Credited: the next call goes straight to recording, and Reverse
    // remains possible.
    if (!record(reason)) {
        reason = kDepositCreditedNotRecorded.arg(money(Amount), reason);
        return false;
    }
    // Closed before printing, so a slip that fails cannot make the deposit run again.
    m_stage = Stage::None;

    // The slip once the deposit is on record; a printer fault only warns. A deposit taken up
    // after a restart has no reply kept: the slip shows what the till knows of it.
    QString reply = Response;
    if (reply.isEmpty())
        reply = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("TID"), TransactionId},
                                                            {QStringLiteral("Reference"), Reference},
                                                            {QStringLiteral("Amount"), scb_Cents(Amount)}})
                                      .toJson(QJsonDocument::Compact));
    // A deposit taken up after a restart has no request time, so the slip carries the time of
    // recording.
    if (RequestDate.isEmpty())
        RequestDate = Clock::now().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    QString slipError;
    if (!spcb_PrintVoucher(reply, VoucherNo, Reference, QStringLiteral("N"), QStringLiteral("D"), RequestDate,
                           g.SessionCashierName, m_settings.StoreID, m_settings.MEID, m_settings.CCYCode, slipError))
        sfg_ShowWarning(QStringLiteral("Could not print the celbux deposit slip. Please check the printer.\r") +
                        slipError);
    status("Info", QStringLiteral("Celbux cash deposit processed."));
    return true;
}

// True lets Deposit go on, either as Credited when a confirmed record was found, or still as Paid
// when no record is left and the deposit may be sent. False means an earlier request is undecided,
// and sending now could credit the customer twice.
bool TCelbuxDeposit::takeUpEarlierTry(QString& reason)
{
    // An earlier try Celbux credited is recorded, never sent again; one Celbux could not say
    // anything about yet is not sent again either.
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kWalletInFlightKind, rows)) {
        reason = kDepositPaidNotCredited.arg(money(Amount), Glob().LastErrorText);
        return false;
    }
    for (const TInFlightRequest& r : std::as_const(rows)) {
        if (r.TxTp != kDepositTxTp || r.TempDocNo != m_tempDocNo)
            continue;
        if (r.Status != kInFlightConfirmed) {
            reason = kDepositEarlierTryOpen.arg(money(Amount), r.Reference);
            return false;
        }
        m_stage = Stage::Credited;
        m_inFlightRef = r.Reference;
        Reference = r.Reference;
        TransactionId = r.TransactionID;
    }
    return true;
}

bool TCelbuxDeposit::takeUser(const QString& typedUser, QString& reason)
{
    // A paid deposit may go to a corrected user name; its amount stays what was paid.
    if (typedUser == UserName)
        return true;
    if (typedUser.trimmed().isEmpty()) {
        status("Error", QStringLiteral("Please enter the Voucher Number"));
        field = Field::Voucher;
        reason = QStringLiteral("Voucher number is required.");
        return false;
    }
    TDocHeaderGroup& h = CurrentDocument().Header;
    // Once the row exists it is updated before the members change, so a failed update leaves the
    // old user in both places. Before that the header in memory is enough, as st_Write_Header
    // stores it.
    if (m_headerWritten) {
        const TWorkingKey key = st_WorkingKey();
        SqlStatement update = SqlUpdate(QStringLiteral("TempHeader"))
                                  .set(QStringLiteral("UField2"), typedUser)
                                  .where(key.condition())
                                  .statement();
        key.bindTo(update);
        SqlBatch batch;
        batch.add(update);
        if (!tData().til_ExecSQL(batch, false)) {
            reason = kDepositPaidNotCredited.arg(money(Amount), Glob().LastErrorText);
            return false;
        }
    }
    h.UField2 = typedUser;
    UserName = typedUser;
    VoucherNo = scb_PrefixedVoucher(typedUser.trimmed(), m_settings.Prefix);
    return true;
}

// Sends the deposit and copies the outcome into the members even when it failed, so the last
// reference and reply stay available. It does not change the stage; Deposit does so on success.
bool TCelbuxDeposit::serviceCycle(QString& reason)
{
    status("Warn", QStringLiteral("Processing Celbux cash deposit..."));
    RequestDate = Clock::now().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    TInFlightRequest r;
    r.TxTp = kDepositTxTp;
    // Ties the in-flight record to this working document; TakeUpPaid and takeUpEarlierTry find it
    // again by this number.
    r.TempDocNo = m_tempDocNo;
    r.TranType = QStringLiteral("DEP");
    TCelbuxMove move;
    move.VoucherNo = VoucherNo;
    move.Amount = Amount;
    move.RequestDate = RequestDate;
    // The final argument keeps the record, marked as confirmed, until record() clears it. Without
    // that mark, a restart between crediting and recording would leave the deposit looking merely
    // paid.
    const bool credited =
        scb_MoveFunds(m_settings, &TSysCelbuxAPI::cbDeposit, "cbDeposit", r, move, reason, nullptr, nullptr, true);
    // The in-flight record is filed under the reference sent, while the reply may bring another
    // one. Clearing and reversing therefore use m_inFlightRef, and the document uses Reference.
    m_inFlightRef = move.Sent;
    Reference = move.Reference;
    TransactionId = move.TransactionId;
    Response = move.Response;
    if (!credited)
        return false;
    // The working header keeps what the service gave, for a record after a restart; the
    // record itself takes the values from here, so a failure of this write changes nothing.
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.Reference = Reference;
    h.UField3 = TransactionId;
    const TWorkingKey key = st_WorkingKey();
    SqlStatement update = SqlUpdate(QStringLiteral("TempHeader"))
                              .set(QStringLiteral("Reference"), Reference)
                              .set(QStringLiteral("UField3"), TransactionId)
                              .where(key.condition())
                              .statement();
    key.bindTo(update);
    SqlBatch batch;
    batch.add(update);
    tData().til_ExecSQL(batch, false);
    return true;
}

// Settles a commit that reported failure but may have gone through. If the records cannot be read
// it answers false, so the deposit counts as not recorded and is tried again under the same
// number.
bool TCelbuxDeposit::recordedMeanwhile() const
{
    // The record is gone exactly when the commit holding the document landed.
    if (!tData().commitOutcomeUnknown())
        return false;
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kWalletInFlightKind, rows))
        return false;
    for (const TInFlightRequest& r : std::as_const(rows))
        if (r.Reference == m_inFlightRef)
            return false;
    return true;
}

// Turns the working document into the stored one. The statements are collected in one batch and
// run at the end, so an early return leaves the working rows as they were; a final number already
// drawn is kept in m_docNo.
bool TCelbuxDeposit::record(QString& reason)
{
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    // The final number commits on its own, once: a retry uses the same.
    if (m_docNo.isEmpty() && !scw_DrawDocNo(kDepositTxTp, true, m_docNo, reason))
        return false;
    const QString docNo = m_docNo;

    // Taken before DocNo changes below, while the header still carries the working number that the
    // rows are stored under.
    const TWorkingKey working = st_WorkingKey();
    TWorkingRows rows;
    if (!scd_ReadHeader(working, rows) || !scd_ReadPayments(working, rows)) {
        reason = g.LastErrorText;
        return false;
    }
    rows.Header.setValue(QStringLiteral("Reference"), Reference);
    rows.Header.setValue(QStringLiteral("UField3"), TransactionId);
    rows.setDocNo(docNo);
    const QString previousDocNo = h.DocNo;
    h.DocNo = docNo;
    bool committed = false;
    // Puts the working number back on each failing path, so a retry finds the header as it was
    // before this attempt.
    const auto restore = qScopeGuard([&] {
        if (!committed)
            h.DocNo = previousDocNo;
    });

    // The renaming, the stored document, its spent vouchers, the till totals, the request for
    // the branch server, the in-flight records' closing and the emptying of the working rows
    // commit together.
    SqlBatch batch;
    st_ReNumber_Doc(m_tempDocNo, docNo, batch);
    if (!scd_CreateHeaderSQL(rows.Header, batch)) {
        reason = QStringLiteral("Failed to create local documents.\r") + g.LastErrorText;
        return false;
    }
    for (const TWorkingRow& payment : std::as_const(rows.Payments))
        if (!scd_CreatePaymentsSQL(payment, batch)) {
            reason = QStringLiteral("Failed to create local documents.\r") + g.LastErrorText;
            return false;
        }
    if (!scd_UpdateVouchersPaid(rows, batch)) {
        reason = g.LastErrorText;
        return false;
    }
    SqlStatement totals(kTillTotals);
    // Bound in kTenders order to match the first ten placeholders, and rounded so that the till
    // totals do not collect fractions of a cent.
    for (const char* tender : kTenders)
        totals.bind(sfg_RoundValue(2, rows.Header.value(QLatin1String(tender)).toDouble()));
    totals.bind(kDepositTxTp).bind(docNo);
    totals.bind(sfg_DateString()).bind(sfg_TimeString()).bind(g.SessionUserCode).bind(g.MachineName);
    totals.bind(g.SessionCO).bind(g.SessionBranch).bind(g.SessionTillNo).bind(g.SessionCashupNo);
    // Totals that move nowhere would hide the money taken.
    totals.requireRows(1, QStringLiteral("Failed to update POS Till Master record."));
    batch.add(totals);
    if (!scd_WriteSvrTrig(kDepositTxTp, batch)) {
        reason = QStringLiteral("Failed to write server trigger.\r") + TriggerRequest().ErrorMessage;
        return false;
    }
    // Has to be in the same batch as the document: recordedMeanwhile takes the record's absence as
    // proof of the commit, and a record left behind would offer the deposit for recording again.
    sfg_ClearInFlight(batch, kWalletInFlightKind, m_inFlightRef);
    sfg_ClearApprovedInFlight(batch, m_tempDocNo);
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    // An unclear commit counts as success when the in-flight record has gone; otherwise a retry
    // could store the same deposit twice.
    if (!tData().til_ExecSQL(batch, false) && !recordedMeanwhile()) {
        reason = tData().rowGuardFailure().isEmpty() ? g.LastErrorText : tData().rowGuardFailure();
        return false;
    }
    committed = true;
    g.OpenDocumentTxTp.clear();
    DocNo = docNo;
    // Cleared only after the commit. A failed attempt keeps its number for the retry, and the next
    // deposit draws its own.
    m_docNo.clear();
    return true;
}

// Takes the credit back at Celbux while the customer's payment stays in the till. Success leaves
// the stage at Paid, from where the deposit can be sent again or handed back. With nothing
// credited it returns true without calling the service.
bool TCelbuxDeposit::Reverse(QString& reason)
{
    reason.clear();
    if (m_stage != Stage::Credited)
        return true;
    if (!scb_ReverseTransaction(m_settings, m_inFlightRef, TransactionId, reason))
        return false;
    m_stage = Stage::Paid;
    TransactionId.clear();
    return true;
}

// Drops a paid deposit that will not be credited: the working rows are emptied and the hand-back
// is logged. A credited deposit is refused, since the customer would otherwise have both the money
// and the wallet credit. With no deposit open it succeeds and does nothing.
bool TCelbuxDeposit::HandBack(QString& reason)
{
    SysGlobals& g = Glob();
    reason.clear();
    if (m_stage == Stage::Credited) {
        reason = QStringLiteral("The deposit was credited at Celbux: it is recorded, or reversed, before the payment "
                                "goes back.");
        return false;
    }
    if (m_stage == Stage::None)
        return true;
    // Read now because the header is cleared before the method ends, and the log line has to show
    // which tenders went back.
    const QString tenders = TendersText();
    // An approved card of the emptied document is settled as for any other document.
    sfg_SettleInFlight();
    SqlBatch batch;
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    // An empty batch means there is nothing to delete and counts as success. On failure the stage
    // stays Paid and the header in memory is untouched, so the call can be repeated.
    if (!batch.isEmpty() && !tData().til_ExecSQL(batch, false)) {
        reason = g.LastErrorText;
        return false;
    }
    g.OpenDocumentTxTp.clear();
    sfg_AppLog(QStringLiteral("Celbux deposit %1 of %2 for %3 not credited: the payment was handed back (%4)")
                   .arg(m_tempDocNo, money(Amount), VoucherNo, tenders));
    st_Clear_Header();
    st_Clear_Payment();
    m_stage = Stage::None;
    m_tempDocNo.clear();
    m_docNo.clear();
    return true;
}

} // namespace till
