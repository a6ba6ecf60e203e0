/*
 * Pays a Celbux voucher out in cash, keeping the service and the till in step. Withdraw checks the
 * input and the number series, settles an earlier commit of unknown outcome, has serviceCycle move
 * the funds, then has record store the document, payment, till totals and the closing of the
 * in-flight record in one batch. A stored result leads to the slip and the drawer, a result not
 * stored to a reversal at the service, and an unknown one to a kept note with nothing reversed.
 * That note is answered later through the look-up that scw_InstallUnsettledWithdrawal registers.
 */
#include "wallets/wallet/CelbuxWithdrawal.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/SqlBatch.h"
#include "core/SvrTrig.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/UnsettledCommit.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocRenumber.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "core/RawPrinter.h"
#include "print/SysSlip.h"
#include "wallets/wallet/SysPrtCelBuxVoucher.h"

#include <QSqlRecord>
#include <cmath>
#include <utility>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM151TA");
}

// Builds the printed number from the drawn one, with the till number in front unless parameter 62
// is "N" and a suffix chosen by parameter 70. For number 1234, till 05 and year 2026: 62 empty
// with 70 "P" gives "05123426", 62 empty with "Y" gives "0512342026", and 62 "N" with "T" gives
// "123405". With `exact62` a lower-case "n" does not drop the prefix; without it, it does.
QString scw_DocNo(const QString& number, const QString& tillNo, const QString& branch62, const QString& branch70,
                  bool exact62, int year)
{
    QString docNo = number.trimmed();
    const QString till = tillNo.trimmed();
    const bool noPrefix =
        exact62 ? branch62 == QLatin1String("N") : branch62.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0;
    if (!noPrefix)
        docNo = till + docNo;
    // Parameter 70 is matched in either case whatever `exact62` says; other values add no suffix.
    const QString b70 = branch70.toUpper();
    if (b70 == QLatin1String("T"))
        docNo += till;
    else if (b70 == QLatin1String("Y"))
        docNo += QString::number(year).rightJustified(4, QLatin1Char('0'));
    else if (b70 == QLatin1String("P"))
        docNo += QString::number(year % 100).rightJustified(2, QLatin1Char('0'));
    return docNo;
}

// Looks at the series without drawing from it. It runs before the service is asked, because a
// missing series found afterwards would mean taking back funds already moved.
bool scw_CheckSeries(const QString& txTp, QString& reason)
{
    const SysGlobals& g = Glob();
    const QString what =
        txTp == kWithdrawalTxTp ? QStringLiteral("Celbux cash withdrawals") : QStringLiteral("Celbux deposits");
    TillQuery q(
        QStringLiteral("SELECT Number FROM SYSNumbers WHERE CO = ? AND Branch = ? AND ModCode = ? AND TxTp = ?"),
        {g.SessionCO, g.SessionBranch, QStringLiteral("POS"), txTp});
    // A failed read is told apart from a missing series, since the first may pass on a retry and
    // the second needs the series set up.
    if (!q.open()) {
        reason = kWalletSeriesUnread.arg(what, txTp, q.error());
        return false;
    }
    // A counter below zero is one the till seeded itself when the series was missing.
    if (!q.next() || q.toInt64(QStringLiteral("Number")) < 0) {
        // Zero is let through here; record still refuses a drawn number below one.
        reason = kWalletSeriesMissing.arg(what, txTp);
        return false;
    }
    return true;
}

// Kind and text are set together, so a text never stands under the kind of an earlier step.
void TCelbuxWithdrawal::status(const char* kind, const QString& text)
{
    statusKind = QLatin1String(kind);
    statusText = text;
}

// True only when the withdrawal is on record, which is when cash may be handed out. After false,
// `reversed` and `outcomeUnknown` tell how far it got; both are reset here with the last document
// number, so a second try does not show the first one's result.
bool TCelbuxWithdrawal::Withdraw(double amountValue, const QString& typedVoucher, QString& reason)
{
    field = Field::None;
    reversed = false;
    outcomeUnknown = false;
    reason.clear();
    DocNo.clear();
    // Rounded once at the start, so the check, the service, the document and the till totals work
    // with the same figure.
    const double amount = sfg_RoundValue(2, amountValue);
    QString statusError;
    if (!scb_CheckCashOfficeInput(amount, typedVoucher, field, statusError, reason)) {
        if (!statusError.isEmpty())
            status("Error", statusError);
        return false;
    }
    SysGlobals& g = Glob();
    if (!scw_CheckSeries(kWithdrawalTxTp, reason)) {
        status("Error", reason);
        return false;
    }
    // A record kept with an unknown outcome is settled first: its note holds one.
    if (sfg_SettleAndReportUnsettledCommit() == CommitSettlement::Unknown) {
        // Stored, NotStored and NothingKept let the withdrawal go on; only an answer still unknown
        // blocks it, before any funds move.
        reason = kWithdrawalKeptFirst;
        status("Error", reason);
        return false;
    }
    // The prefixed form is used from here on: in the request, the document and the slip.
    VoucherNo = scb_PrefixedVoucher(typedVoucher.trimmed(), m_settings.Prefix);
    if (!serviceCycle(amount, reason))
        return false;

    QString recordError;
    // Funds have moved at the service by now, so each way out below has to pay out, reverse or
    // leave a note.
    const TStoreOutcome recorded = record(amount, recordError);
    if (recorded == TStoreOutcome::NotKnown) {
        // Stored or not, nothing is reversed on a guess: the in-flight record stays for the
        // look-up, which pays out or reverses.
        outcomeUnknown = true;
        sdl_AddLine(QStringLiteral("btnWithdrawClick: Record outcome not known: ") + recordError);
        // The note carries the document's key, to look for it in the database, and the in-flight
        // reference, to find the service's move.
        sfg_RecordUnsettledCommit({kUnsettledCelbuxWithdrawal, g.SessionCO, g.SessionBranch, g.SessionTillNo,
                                   kWithdrawalTxTp, m_pendingDocNo, m_inFlightRef});
        reason = kWithdrawalOutcomeUnknown.arg(m_pendingDocNo, recordError);
        status("Error", QStringLiteral("Celbux withdrawal outcome not known: pay out no cash yet."));
        return false;
    }
    if (recorded == TStoreOutcome::Stored) {
        // The slip once the withdrawal is on record; a printer fault only warns.
        QString slipError;
        // Neither the slip nor the drawer changes the result: the withdrawal is stored, and
        // returning false would invite a second one.
        if (!spcb_PrintVoucher(Response, VoucherNo, Reference, QStringLiteral("N"), QStringLiteral("W"), RequestDate,
                               g.SessionCashierName, m_settings.StoreID, m_settings.MEID, m_settings.CCYCode,
                               slipError))
            sfg_ShowWarning(QStringLiteral("Could not print the celbux withdrawal slip. Please check the printer.\r") +
                            slipError);
        // The cash is handed out of the drawer: the kick as a job of its own on the slip's printer.
        std::unique_ptr<RawPrinter> drawer = sfg_CreateRawPrinter();
        drawer->zDeviceName = ss_SlipPrinterName();
        // The chain stops at the first step that fails, so lastError belongs to that step.
        if (!(drawer->OpenDevice() && drawer->WriteString(esc::kDrawerKick) && drawer->CloseDevice()))
            sfg_ShowWarning(QStringLiteral("The cash drawer did not open: open it by hand to pay out the cash.\r") +
                            drawer->lastError());
        status("Info", QStringLiteral("Celbux cash withdrawal processed."));
        return true;
    }

    // Confirmed at the service but not at the till: take it back before any cash leaves.
    sdl_AddLine(QStringLiteral("btnWithdrawClick: Not recorded - reversing: ") + recordError);
    QString reversal;
    // The reversal names the reference that was sent and the service's transaction. If it fails
    // too, the reason shows both errors, the recording's first.
    reversed = scb_ReverseTransaction(m_settings, m_inFlightRef, TransactionId, reversal);
    reason = reversed ? kWithdrawalNotRecordedReversed.arg(recordError)
                      : kWithdrawalNotRecordedNotReversed.arg(recordError + QLatin1Char('\r') + reversal);
    return false;
}

// Runs the move at the service and keeps its results in the members for record, the slip and a
// possible reversal. The result is the service's confirmation alone; whether the document numbers
// were drawn does not affect it.
bool TCelbuxWithdrawal::serviceCycle(double amount, QString& reason)
{
    status("Warn", QStringLiteral("Processing Celbux cash withdrawal..."));
    // Taken once, so the request and the slip show the same time.
    RequestDate = Clock::now().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    TInFlightRequest r;
    r.TxTp = kWithdrawalTxTp;
    r.TranType = QStringLiteral("WDR");
    TCelbuxMove move;
    move.VoucherNo = VoucherNo;
    move.Amount = amount;
    move.RequestDate = RequestDate;
    // Numbers left from an earlier try must not reach record when this call draws none.
    m_tempDocNo.clear();
    m_number.clear();
    // The document's two numbers, the temporary then the final, are drawn in the confirming
    // mark's commit: each commit after the wait for the service costs several times a later one.
    SqlBatch draws;
    // The order matters: the results are read by position below, the temporary number at 0 and the
    // final one at 1.
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), draws);
    sld_AddNumberDraw(QStringLiteral("POS"), kWithdrawalTxTp, draws);
    QList<QSqlRecord> drawn;
    const bool confirmed =
        scb_MoveFunds(m_settings, &TSysCelbuxAPI::cbWithdraw, "cbWithdraw", r, move, reason, &draws, &drawn);
    // Unless both numbers came back, the members stay empty and record draws its own.
    if (confirmed && drawn.size() == 2) {
        m_tempDocNo = QString::number(drawn.at(0).value(0).toLongLong());
        m_number = QString::number(drawn.at(1).value(0).toLongLong());
        sld_NoteCounterExists(QStringLiteral("POS"), QStringLiteral("POSTIL"));
        sld_NoteCounterExists(QStringLiteral("POS"), kWithdrawalTxTp);
    }
    // Two references are kept. The one sent is the key for closing the in-flight record and for
    // the reversal; the one in Reference goes on the document and the slip.
    m_inFlightRef = move.Sent;
    Reference = move.Reference;
    TransactionId = move.TransactionId;
    Response = move.Response;
    return confirmed;
}

// Each return ahead of sfg_StoreMarked is NotStored, as the batch has not been sent by then and
// Withdraw may reverse at once. Only the commit itself can leave the outcome unknown.
TStoreOutcome TCelbuxWithdrawal::record(double amount, QString& reason)
{
    SysGlobals& g = Glob();
    m_pendingDocNo.clear();
    const TStoreOutcome notStored = TStoreOutcome::NotStored;
    st_Clear_Header();
    st_Clear_Payment();
    // The two numbers, unless the confirmation's mark drew them: the temporary then the final,
    // each committing alone.
    QString tempDocNo = std::exchange(m_tempDocNo, QString());
    // exchange empties the member as it takes the value, so a drawn number serves one document at
    // most.
    QString number = std::exchange(m_number, QString());
    if (tempDocNo.isEmpty() && !sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), tempDocNo)) {
        reason = QStringLiteral("Failed to generate temporary document number.\r\n") + g.LastErrorText;
        return notStored;
    }
    // A number below one comes from a series seeded on the spot: it is never stored.
    if ((number.isEmpty() && !sld_GenerateNumber(QStringLiteral("POS"), kWithdrawalTxTp, number)) ||
        number.trimmed().toLongLong() <= 0) {
        // Text that is no number reads as 0 and is refused here as well.
        reason = kWalletNumberNotDrawn;
        return notStored;
    }
    const QString docNo = scw_DocNo(number, g.SessionTillNo, sfg_GetTillParam(QStringLiteral("BRANCH"), 62),
                                    sfg_GetTillParam(QStringLiteral("BRANCH"), 70), false, Clock::today().year());

    TDocHeaderGroup& h = CurrentDocument().Header;
    // Called only after scb_StartCashOfficeHeader has succeeded, so these values have the last
    // word over what that call leaves in the header.
    auto setHeader = [&] {
        h.TxTp = kWithdrawalTxTp;
        h.Account = g.DefaultCashAccount;
        h.Details = QStringLiteral("Celbux Cash Withdrawal at TILL");
        h.DrCr = QStringLiteral("D");
        h.UField1 = kCelbuxIssuer;
        h.UField2 = VoucherNo;
        h.UField3 = TransactionId;
        h.Reference = Reference;
        // The whole amount stands under Wallets and the other tenders are zeroed, so the tender
        // fields add up to TotalIncl.
        h.TotalExcl = h.TotalIncl = h.Wallets = amount;
        h.Cash = h.Cheques = h.CreditCards = h.Vouchers = h.Transfers = 0;
    };
    if (!scb_StartCashOfficeHeader(kWithdrawalTxTp, tempDocNo, reason))
        return notStored;
    setHeader();
    // One payment row carries the full amount. It takes its date from the header, so it has to be
    // filled after the header is started.
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.LineNo = 1;
    p.PayCode = QStringLiteral("WL");
    p.Amount = amount;
    p.CardNo = VoucherNo;
    p.CardType = kCelbuxIssuer;
    p.CCAuthID = TransactionId;
    p.CCRRN = TransactionId;
    p.CCUUID = Reference;
    p.CCMerchantID = m_settings.MEID;
    p.VoucherBranch = m_settings.StoreID;
    p.VoucherType = QStringLiteral("C");
    p.VoucherNo = VoucherNo;
    p.VouchDate = h.TranDate;
    p.VouchAmount = amount;
    p.VouchName = kCelbuxIssuer;
    p.CCYCode = m_settings.CCYCode;

    // The working rows in place of the last document's, their renaming, the stored document,
    // the till totals, the request for the branch server and the in-flight record's closing
    // commit together.
    SqlBatch batch;
    // The statements run in the order they are added: old working rows out, new ones in under the
    // temporary number, then renamed. The stored-document statements are built for the final
    // number and so must follow the renaming.
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    if (!st_Write_Header(batch)) {
        reason = QStringLiteral("Error Writing to TempHeader\r") + g.LastErrorText;
        return notStored;
    }
    if (!st_Write_Payment(batch)) {
        reason = QStringLiteral("Error Writing to TempPayments\r") + g.LastErrorText;
        return notStored;
    }
    st_ReNumber_Doc(tempDocNo, docNo, batch);
    SqlStatement storedHeader, storedPayment;
    if (!st_Stored_Header_SQL(docNo, storedHeader) || !st_Stored_Payment_SQL(docNo, storedPayment)) {
        reason = QStringLiteral("Failed to create local documents.\r") + g.LastErrorText;
        return notStored;
    }
    batch.add(storedHeader);
    batch.add(storedPayment);
    // Set before the trigger is written; both failures below put the temporary number back, so the
    // header in memory does not claim a document that was not confirmed as stored.
    h.DocNo = docNo;

    // The totals move by difference: a withdrawal of 200.00 lowers Cash by 200.00 and raises
    // Wallets by 200.00, leaving their sum as it was. A till or cash-up that matches no row fails
    // the whole batch through requireRows.
    SqlStatement update(QStringLiteral(
        "UPDATE POSTillMaster SET Cash = Cash - ?, Wallets = Wallets + ?, LastTxTp = ?, LastDocNo = ?, DTODate = ?, "
        "DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ? AND CashupNo = ?"));
    update.bind(amount).bind(amount).bind(kWithdrawalTxTp).bind(docNo);
    update.bind(sfg_DateString()).bind(sfg_TimeString()).bind(g.SessionUserCode).bind(g.MachineName);
    update.bind(g.SessionCO).bind(g.SessionBranch).bind(h.TillNo).bind(g.SessionCashupNo);
    // Totals that move nowhere would hide the cash paid out.
    update.requireRows(1, QStringLiteral("Failed to update POS Till Master record."));
    batch.add(update);
    if (!scd_WriteSvrTrig(kWithdrawalTxTp, batch)) {
        h.DocNo = tempDocNo;
        reason = QStringLiteral("Failed to write server trigger.\r") + TriggerRequest().ErrorMessage;
        return notStored;
    }
    // Closed inside the batch: if the batch does not land, the in-flight record stays open and the
    // move can still be found and reversed.
    sfg_ClearInFlight(batch, kWalletInFlightKind, m_inFlightRef);
    // The stored document is the mark: the commit can land and still report a failure.
    m_pendingDocNo = docNo;
    // m_pendingDocNo is set by now because Withdraw needs the number for its message and note when
    // the answer is NotKnown.
    const TStoreOutcome outcome = sfg_StoreMarked(batch, sfg_DocumentMark(kWithdrawalTxTp, docNo), false);
    if (outcome != TStoreOutcome::Stored) {
        h.DocNo = tempDocNo;
        // When a required row was missing, the guard's own text says which one, so it goes before
        // the general error.
        reason = tData().rowGuardFailure().isEmpty() ? g.LastErrorText : tData().rowGuardFailure();
        return outcome;
    }
    // Session and header move on only after the commit. The working rows now carry the final
    // number, so TempDocNo has to follow them.
    g.OpenDocumentTxTp = kWithdrawalTxTp;
    h.TempDocNo = docNo;
    DocNo = docNo;
    return TStoreOutcome::Stored;
}

namespace {
// Tells the cashier how a kept withdrawal ended. Only NotStored leads to a move at the service;
// NothingKept says nothing.
void reportWithdrawal(const TUnsettledCommit& kept, CommitSettlement answer)
{
    switch (answer) {
    case CommitSettlement::Stored: {
        // The kept note holds no amount, so it is read from the stored document; if that fails,
        // the message falls back to "its amount".
        TillQuery q(
            QStringLiteral("SELECT TotalIncl FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
            {kept.CO, kept.Branch, kept.TxTp, kept.DocNo});
        const QString amount =
            q.first() ? QString::number(q.value(0).toDouble(), 'f', 2) : QStringLiteral("its amount");
        sfg_ShowMessage(kWithdrawalKeptStored.arg(kept.DocNo, amount));
        break;
    }
    case CommitSettlement::NotStored:
        // The confirmed move is still on record: the left-behind settling reverses it.
        sfg_ShowWarning(kWithdrawalKeptNotStored.arg(kept.DocNo));
        // The settings are read afresh, as this runs apart from the withdrawal object that made
        // the note.
        TCelbuxCycle::SettleLeftBehind(TCelbuxSettings::read());
        break;
    case CommitSettlement::Unknown:
        // Nothing is reversed here, because the document may still turn out to be stored.
        sfg_ShowWarning(kWithdrawalKeptUnknown.arg(kept.DocNo));
        break;
    case CommitSettlement::NothingKept:
        break;
    }
}
} // namespace

void scw_InstallUnsettledWithdrawal()
{
    // Ties the kind under which Withdraw leaves its note to the document look-up and the report
    // above; it has to run before such a note is settled.
    sfg_SetCommitLookup(kUnsettledCelbuxWithdrawal, sfg_IsKeptDocumentStored, reportWithdrawal);
}

} // namespace till
