/*
 * Runs a cash withdrawal paid by card, from opening the screen to handing out the cash. FormShow
 * settles any earlier withdrawal of unknown outcome and reads the currency and limits; Accept
 * checks the amount, writes a working document, and has one issuer routine ask the PIN pad. An
 * approval leaves its payment row in CurrentDocument(), its reference in m_inFlightRef and, where
 * the switch allows it, a reversal in m_undo. UpdateData then stores everything in one batch.
 * Order matters: the request is on record before it is sent, and cash is paid out only after the
 * batch is known to be stored.
 */
#include "tender/card/CashWithdrawal.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/UnsettledCommit.h"
#include "core/Lookups.h"
#include "core/NotInBuild.h"
#include "core/SvrTrig.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/DocRenumber.h"
#include "documents/SysCreateDocs.h"
#include "documents/SysTempFiles.h"
#include "print/SysPrtCardWithdrawal.h"
#include "recycler/CashRecycler.h"
#include "tender/card/CardPaymentDriver.h"
#include "tender/card/CardReplyFields.h"
#include "tender/card/CardRequests.h"
#include "tender/card/SysFNBSwitchAPI.h"
#include "tender/card/SysESocketPOSAPI.h"
#include "tender/card/SysNedSecureAPI.h"
#include "tender/card/SysTJunctionPOSAPI.h"


#include <cmath>
#include <memory>

namespace till {

namespace {

// The working header, the in-flight record, the card requests, the stored document's mark and the
// branch server request all carry this type, so it has to be the same value in all of them.
const QString kTxTp = QStringLiteral("POSCBK");
// In-flight records are cleared and marked by this kind together with the issuer's reference.
const QString kCardKind = QStringLiteral("CARD");
const QString kFollowPinPad = QStringLiteral("Follow \"PinPad\" screen prompts for completion.");
const QString kPleaseWait = QStringLiteral("Please wait while processing withdrawal...");
const QString kSuccessful = QStringLiteral("Transaction was successful");
const QString kCompleted = QStringLiteral("Cash withdrawal PED transaction successfully completed.");
const QString kOfflineCompleted = QStringLiteral("Offline PED Cash withdrawal successfully completed.");
const QString kStars = QString(60, QLatin1Char('*'));
// Put in front of the reason already in LastErrorText, hence the closing line break.
const QString kInFlightFailed =
    QStringLiteral("The withdrawal was not sent: its request could not be recorded first.\r");
const QString kNotRecordedReversed = QStringLiteral(
    "The withdrawal was approved but could not be recorded, so the card transaction was reversed.\rPAY OUT NO CASH.\r");
// %1 takes the reason the reversal itself gave; the reason the withdrawal was not stored is added
// after the whole text in NotRecorded.
const QString kNotRecordedOpen = QStringLiteral(
    "The withdrawal was approved but could not be recorded, and the reversal of the card transaction was not "
    "confirmed: %1\rPAY OUT NO CASH. Contact support before the card is used again.\r");
const QString kNotRecordedNoReversal = QStringLiteral(
    "The withdrawal was approved but could not be recorded, and this card switch cannot reverse it.\rPAY OUT NO "
    "CASH. Check the card terminal and contact support.\r");
const QString kOutcomeUnknown = QStringLiteral(
    "\rThe card switch did not answer, so the outcome of this withdrawal is unknown. Check the card terminal; PAY "
    "OUT NO CASH unless the withdrawal is recorded.");
// Both %1 markers are filled by a single arg() call, because arg() replaces every occurrence of
// the lowest-numbered marker.
const QString kCGNotPaid =
    QStringLiteral("The cash-handling unit did NOT pay out %1 of the withdrawal. Pay %1 by hand.");
const QString kPayByHand = QStringLiteral("Pay the withdrawal of %1 out by hand.");

// Fixed two decimals, for slips, logs and reply fields: 150 becomes "150.00", where plainNumber
// gives "150".
QString moneyText(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

// Delphi's FloatToStr: no trailing zeros.
QString plainNumber(double v) { return QString::number(sfg_RoundValue(2, v), 'g', 15); }

// Blank text, text such as "90s" and a number too large for an int all give the fallback; a plain
// "0" is a valid number and is returned as 0.
int wholeNumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Amounts of the payment row in cents back to currency units, half to even.
double fromCents(qint64 cents) { return scc_FromCents(cents); }

// Fills the payment row an approval left with the approved figure, paid out in the till's own
// currency, and the card's verification and entry.
void setApprovedPayment(double paid, const QString& pinStatement, const QString& posEntry)
{
    TDocPaymentGroup& p = CurrentDocument().Payment;
    // The four amounts are equal because a withdrawal pays out exactly what was approved, in one
    // currency. The eSocket routine fills its row itself, since its amounts come back in the
    // settlement currency. Callers run this after tender_AssignCardPayment, so these values are
    // the ones that stand.
    p.Amount = p.VouchAmount = p.CCYAmount = p.CCYChange = paid;
    p.Signature.clear();
    p.CCPinStatement = pinStatement;
    p.CCPOSEntry = posEntry;
}

// Just "Y" after trimming counts as active, here and for the recycler; a blank or lower-case
// setting means no device. The settings are read afresh on each call.
bool cashGuardInUse() { return Glob().CashDeviceActive.trimmed() == QLatin1String("Y"); }
bool recyclerInUse() { return Glob().CashCollectActive.trimmed() == QLatin1String("Y"); }

} // namespace

TCashWithdrawal::TCashWithdrawal() = default;

TCashWithdrawal::~TCashWithdrawal()
{
    // Covers a screen that is destroyed without a successful FormClose. FormClose resets the flag,
    // so the link is not unhooked twice, and the link is not left holding a pointer to a dead
    // screen.
    if (m_cgHooked)
        CashGuardLink::instance().unhookScreen(this);
}

void TCashWithdrawal::changed()
{
    if (onChange)
        onChange();
}

// The screen asks for the PIN pad and the request is recorded as in flight before it is sent;
// false (red, the reason in LastErrorText) when it could not be recorded: it must not be sent.
bool TCashWithdrawal::startAtPinPad(const QString& issuer, const QString& reference, const QString& tranType,
                                    double amount, double cashBack)
{
    // The prompt is shown before the request is recorded. On failure only the colour changes here:
    // the caller returns false, and Accept shows LastErrorText and refreshes the screen.
    // m_inFlightRef is not set here but by the issuer routine once the card is approved.
    messageColour = QStringLiteral("blue");
    messageLine = kFollowPinPad;
    descriptionLine = kPleaseWait;
    changed();

    if (tender_RecordCardInFlight(issuer, reference, kTxTp, tranType, amount, cashBack))
        return true;
    Glob().LastErrorText = kInFlightFailed + Glob().LastErrorText;
    messageColour = QStringLiteral("red");
    return false;
}

// Builds the final document number from the drawn number and two branch settings. With number
// "123", till "07" and year 2031, a prefix setting other than "N" gives "07123"; the suffix
// setting then makes it "0712307" for "T", "071232031" for "Y" and "0712331" for "P". A suffix
// setting outside these three adds nothing.
QString TCashWithdrawal::FormatDocNo(const QString& number, const QString& tillNo, const QString& branch62,
                                     const QString& branch70, int year)
{
    QString docNo = number.trimmed();
    const QString till = tillNo.trimmed();
    // A blank setting also puts the till in front, as only an exact "N" turns the prefix off. The
    // comparison is case-sensitive here, whereas the suffix setting is put in upper case first.
    if (branch62.trimmed() != QLatin1String("N"))
        docNo = till + docNo;
    const QString b70 = branch70.trimmed().toUpper();
    if (b70 != QLatin1String("N")) {
        if (b70 == QLatin1String("T"))
            docNo += till;
        else if (b70 == QLatin1String("Y"))
            docNo += QString::number(year).rightJustified(4, QLatin1Char('0'));
        else if (b70 == QLatin1String("P"))
            docNo += QString::number(year % 100).rightJustified(2, QLatin1Char('0'));
    }
    return docNo;
}

// The user's own limit when the setting is a number other than zero. Blank, unreadable and "0" all
// fall back to 5000, so zero cannot be used to forbid withdrawals.
double TCashWithdrawal::WithdrawalLimit(const QString& user84)
{
    bool ok = false;
    const double v = user84.trimmed().toDouble(&ok);
    return ok && v != 0 ? v : 5000.0;
}

// ---- opening ----

bool TCashWithdrawal::FormShow()
{
    // Returns false when the screen must not open, with xReturn and result already set. Closing is
    // allowed from the start so that each early exit can leave the screen.
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    sCanClose = true;
    sFalied = false;

    // A withdrawal whose record's outcome was left unknown is settled before another is sent.
    if (sfg_SettleAndReportUnsettledCommit() == CommitSettlement::Unknown) {
        // Setting result also stops Accept, which does nothing once a result has been given.
        xReturn = QStringLiteral("ABORT");
        result = TWithdrawalResult::Abort;
        return false;
    }

    // Only an exact "Y" enables withdrawals; a branch with no value set is refused.
    if (sfg_GetTillParam(QStringLiteral("BRANCH"), 41).trimmed() != QLatin1String("Y")) {
        sfg_ShowWarning(QStringLiteral("Withdrawals are not enabled for this branch (Shop 2 Shop)."));
        xReturn = QStringLiteral("ABORT");
        result = TWithdrawalResult::Abort;
        return false;
    }
    const QString issuer = g.CardTerminal.Issuer.trimmed();
    if (issuer == QLatin1String("S2S")) {
        sfg_ShowWarning(QStringLiteral("Withdrawals currently NOT allowed for Shop 2 Shop"));
        xReturn = QStringLiteral("ABORT");
        result = TWithdrawalResult::Abort;
        return false;
    }
    // The currency must be settled before the name and rate are read below, because both reads use
    // sCCYCode. Backing out of the picker is a Cancel with an empty xReturn, not an Abort.
    if (issuer == QLatin1String("EFTCORP") && !SelectSettlementCurrency()) {
        xReturn.clear();
        result = TWithdrawalResult::Cancel;
        return false;
    }
    // Reached with an empty code by the issuers that have no picker, and also when the picker left
    // a blank one; the till's own currency then applies.
    if (sCCYCode.isEmpty())
        sCCYCode = sfg_CurrencySymbol();
    QString name;
    double rate = 0;
    // Returns false itself, so that a failed read can report, set the result and leave in one
    // statement.
    const auto readFailed = [&] {
        sfg_ShowSystemError(QStringLiteral("061T-007"), g.LastErrorText, kWithdrawalUnit, QStringLiteral("FormShow"));
        xReturn = QStringLiteral("ABORT");
        result = TWithdrawalResult::Abort;
        return false;
    };
    if (!sld_GetCCYName(sCCYCode, name))
        return readFailed();
    // The numeric code is left in a global buffer by the name read, so it is copied out before the
    // rate read has a chance to use the same buffers. The rate date is taken from them in the same
    // way.
    sCCYNumCode = g.DocBufInt[0];
    if (!sld_GetCCYRate(sCCYCode, rate))
        return readFailed();
    sCCYRateDate = g.DocBufStr[2];
    // A zero rate is replaced by 1 because the eSocket routine divides the amount by it.
    sCCYRate = rate == 0 ? 1 : rate;

    // The setting is in seconds and the card clients are given milliseconds: blank gives 90, so
    // 90000.
    sReponseTimeOut = wholeNumberOr(sfg_GetTillParam(QStringLiteral("BRANCH"), 124), 90) * 1000;
    amountPrefix = QLatin1Char(' ') + sCCYCode + QLatin1Char(' ');
    // Decides in Accept whether an offline capture is offered after a failed card request.
    // ProcessOfflinePED checks the same right again before it captures anything.
    sUseManualPED = sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N"));

    // The screen is hooked before the first call to the unit, and m_cgHooked records that it has
    // to be unhooked later.
    if (cashGuardInUse()) {
        CashGuardLink& link = CashGuardLink::instance();
        link.hookScreen(this);
        m_cgHooked = true;
        // What the unit holds comes from its content report; nothing is dispensed to learn it.
        qint64 cents = 0;
        // A report of 12345 cents makes 123.45 available. On a fault or a non-zero result
        // sCGAvailable keeps its earlier value and the screen still opens; CGPayout later refuses
        // any amount above that figure.
        const CashGuardAnswer a = link.content(cents);
        if (a.fault) {
            if (status)
                status(QStringLiteral("Error"), QStringLiteral("CashGuard Content [") + a.faultText + QLatin1Char(']'));
        } else {
            showResult(a, QStringLiteral("CashGuard Content"));
            if (a.result == 0)
                sCGAvailable = sfg_RoundValue(2, double(cents) / 100.0);
        }
    }
    // The recycler is not opened here. Clearing gci_DeviceOpen and switching the timer on leaves
    // the opening, the status check and the inventory to InventoryTimer.
    if (recyclerInUse()) {
        denominationsVisible = true;
        gci().gci_DeviceOpen = false;
        inventoryTimerOn = true;
    }
    changed();
    return true;
}

bool TCashWithdrawal::SelectSettlementCurrency()
{
    // Without a picker there is no way to know the settlement currency, so this counts as a
    // cancelled choice.
    if (!screens.pickCurrency) {
        sfg_ShowNotAvailable(QStringLiteral("The settlement currency picker"));
        return false;
    }
    QString code = sfg_GetTillParam(QStringLiteral("CO"), 32);
    // Only "CANCEL" is a refusal; after any other answer, what `code` holds once the picker
    // returns is taken as the choice.
    const QString answer = screens.pickCurrency(code);
    if (answer == QLatin1String("CANCEL"))
        return false;
    sCCYCode = code.trimmed();
    return true;
}

void TCashWithdrawal::showResult(const CashGuardAnswer& a, const QString& operation)
{
    // Without a status listener the answer is dropped. Otherwise a result of 0 is shown as a
    // message and any other as an error, in the form "CashGuard Payout [0 - text]".
    if (!status)
        return;
    status(a.result == 0 ? QStringLiteral("Msg") : QStringLiteral("Error"),
           operation + QStringLiteral(" [") + QString::number(a.result) + QStringLiteral(" - ") + a.message +
               QLatin1Char(']'));
}

// ---- the amount and the document ----

void TCashWithdrawal::SetControlsEnabled(bool flag)
{
    // Closing follows the controls: while Accept has them disabled, Cancel and FormClose are
    // refused as well.
    controlsEnabled = flag;
    sCanClose = flag;
    changed();
}

// Undoes the lock Accept put on the screen, so a refused amount can be corrected and entered
// again. The second changed() is needed because the one in SetControlsEnabled ran before
// focusAmount was set.
void TCashWithdrawal::refuse(const QString& text)
{
    if (status)
        status(QStringLiteral("Error"), text);
    SetControlsEnabled(true);
    focusAmount = true;
    changed();
}

// Returns false with the controls already enabled again, which is why Accept simply returns.
// Nothing has been written or sent to the card switch at this point, so a refusal leaves nothing
// to undo.
bool TCashWithdrawal::ValidateWithdrawalAmount(double amount)
{
    const double limit = WithdrawalLimit(sfg_GetTillParam(QStringLiteral("USER"), 84));
    // Checked before any conversion to cents, which only holds amounts of the columns' range.
    if (const QString fault = sfg_CheckAmount(amount, kWithdrawalAmountName); !fault.isEmpty()) {
        refuse(fault);
        return false;
    }
    const qint64 cents = scc_ToCents(amount);
    // Tested in cents, after Accept has rounded: an entry of 0.004 arrives here as 0.00 and is
    // refused.
    if (cents == 0) {
        refuse(QStringLiteral("Withdrawal amount cannot be zero. Please enter a valid amount."));
        return false;
    }
    // Comparing whole cents keeps binary fractions out of the decision. With a limit of 5000 the
    // bound is 500000, so 5000.00 passes and 5000.01, which is 500001, does not.
    if (cents > scc_ToCents(limit)) {
        refuse(QStringLiteral("Withdrawal amount exceeds the maximum allowed withdrawal amount of ") +
               plainNumber(limit));
        return false;
    }
    // Done before the card is charged, so that a recycler that cannot make up the amount stops the
    // withdrawal early. The levels are those InventoryOperationCompletedEvent filled in when the
    // screen opened.
    if (recyclerInUse()) {
        const double shortfall = tender_RecyclerShortfall(amount, levels);
        if (shortfall > 0) {
            refuse(QStringLiteral("Withdrawal amount will be short with: R ") + plainNumber(shortfall));
            return false;
        }
        if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) {
            sfg_ShowSystemError(QStringLiteral("061T-006"), gci().gci_LastError, kWithdrawalUnit,
                                QStringLiteral("btnAcceptClick.gci_GetStatusAsync"));
            // The error box takes the place of refuse() here, so this path has to unlock the
            // screen itself.
            SetControlsEnabled(true);
            focusAmount = true;
            return false;
        }
    }
    return true;
}

// Clears what an earlier document left and writes a fresh working header under a temporary number.
// The header has to be in the database before the card is asked, as UpdateData reads it back to
// build the stored document.
bool TCashWithdrawal::InitializeTransaction(double amount)
{
    SysGlobals& g = Glob();
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    st_Clear_Header();
    st_Clear_Payment();
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), number)) {
        g.LastErrorText =
            QStringLiteral("Failed to generate the temporary document number. Reason: ") + g.LastErrorText;
        return false;
    }
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = kTxTp;
    QString description;
    // The description is optional: without one the document goes on, as its type code is already
    // set.
    if (sld_GetTxTpDesc(kTxTp, description))
        h.TxTpDesc = description;
    // Both fields start with the temporary number. UpdateData gives DocNo the final one and needs
    // TempDocNo to find the working rows to rename; the card log file is named from TempDocNo too.
    h.DocNo = number;
    h.TempDocNo = number;
    h.Account = g.DefaultCashAccount;
    h.CashUpnumber = g.SessionCashupNo;
    h.ModCode = QStringLiteral("POS");
    // Seventeen digits, down to the millisecond. This is the document's own reference, not the one
    // sent to the card switch.
    h.Reference = Clock::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    h.Details = QStringLiteral("Cash Withdrawal at TILL");
    h.TillNo = g.SessionTillNo;
    h.TranDate = sfg_DateString();
    h.TranTime = sfg_TimeString().left(8);
    h.SalesRep = g.SessionSalesRepCode;
    h.DrCr = QStringLiteral("D");
    h.TotalExcl = sfg_RoundValue(2, amount);
    h.TotalIncl = sfg_RoundValue(2, amount);
    // UpdateTillMasterTotals takes the amount for the till's totals from this field.
    h.CreditCards = sfg_RoundValue(2, amount);
    h.WH = sfg_GetTillParam(QStringLiteral("BRANCH"), 1);
    bool found = false;
    // A failed read and a missing account are kept apart: the return value tells whether the read
    // worked, `found` whether the default cash account exists.
    if (!su_ReadDebMst(h.Account, found)) {
        sfg_ShowSystemError(QStringLiteral("061T-009"), g.LastErrorText, kWithdrawalUnit,
                            QStringLiteral("Process_AccountNo"));
        return false;
    }
    if (!found) {
        sfg_ShowSystemError(QStringLiteral("061T-008"),
                            QStringLiteral("Default Account : ") + h.Account + QStringLiteral(" NOT FOUND on File"),
                            kWithdrawalUnit, QStringLiteral("InitializeTransaction"));
        return false;
    }
    su_ReadDebMstFields();
    // The debtor's fields do not change what this document is.
    h.TxTp = kTxTp;
    h.Details = QStringLiteral("Cash Withdrawal at TILL");
    h.DrCr = QStringLiteral("D");
    h.TotalExcl = h.TotalIncl = h.CreditCards = sfg_RoundValue(2, amount);
    if (!st_Write_Header()) {
        sfg_ShowSystemError(QStringLiteral("061T-010"),
                            QStringLiteral("Error Writing to TempHeader. Reason: ") + g.LastErrorText, kWithdrawalUnit,
                            QStringLiteral("CreateTempDocument"));
        return false;
    }
    g.OpenDocumentTxTp = kTxTp;
    return true;
}

// Turns the approved working document into a stored one. On NotStored, DocNo is back on the
// temporary number and m_inFlightRef is untouched, which NotRecorded relies on to reverse the
// card. On NotKnown the user has already been told by OutcomeUnknown. Only Stored permits printing
// and paying out.
TStoreOutcome TCashWithdrawal::UpdateData()
{
    const TStoreOutcome notStored = TStoreOutcome::NotStored;
    SysGlobals& g = Glob();
    TDocHeaderGroup& h = CurrentDocument().Header;
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), kTxTp, number)) {
        g.LastErrorText = QStringLiteral("Failed to generate the cashback document number. Reason: ") + g.LastErrorText;
        return notStored;
    }
    const QString docNo = FormatDocNo(number, g.SessionTillNo, sfg_GetTillParam(QStringLiteral("BRANCH"), 62),
                                      sfg_GetTillParam(QStringLiteral("BRANCH"), 70), Clock::today().year());
    // Kept so that the header can be put back if the batch is refused or its outcome is not known.
    const QString tempDocNo = h.TempDocNo;

    sdl_AddLine(kStars);
    sdl_AddLine(QStringLiteral("WQM061T: WRITE CASH WITHDRAWAL RECORD"));
    sdl_AddLine(kStars);
    sdl_AddLine(QString());

    // The payment row, the renaming, the stored document, the till totals and the request for
    // the branch server commit together: a withdrawal is either all recorded or not at all.
    const TWorkingKey working = st_WorkingKey();
    TWorkingRows rows;
    // The rows are read under the temporary number and given the final one in memory further down,
    // because the renaming statements are still waiting in the batch and have changed nothing in
    // the database.
    if (!scd_ReadHeader(working, rows))
        return notStored;
    SqlBatch batch;
    // The payment row joins the batch while the document still has its temporary number, ahead of
    // the renaming statements.
    if (!st_Write_Payment(batch))
        return notStored;
    st_ReNumber_Doc(tempDocNo, docNo, batch);
    rows.setDocNo(docNo);
    SqlStatement storedPayment;
    if (!scd_CreateHeaderSQL(rows.Header, batch) || !st_Stored_Payment_SQL(docNo, storedPayment))
        return notStored;
    batch.add(storedPayment);
    // Must come before UpdateTillMasterTotals, which binds DocNo as the till's last document. From
    // here on, each failure path has to restore the temporary number.
    h.DocNo = docNo;
    UpdateTillMasterTotals(batch);
    // This call leaves its reason in TriggerRequest(), so it is copied to LastErrorText, where the
    // callers look for it.
    if (!scd_WriteSvrTrig(kTxTp, batch)) {
        h.DocNo = tempDocNo;
        g.LastErrorText = TriggerRequest().ErrorMessage;
        return notStored;
    }
    // Removing the in-flight record in the same batch means it disappears exactly when the
    // withdrawal is stored. An offline withdrawal has an empty reference and skips this.
    if (!m_inFlightRef.isEmpty())
        sfg_ClearInFlight(batch, kCardKind, m_inFlightRef);
    // The stored document is the mark: the commit can land and still report a failure.
    const TStoreOutcome outcome = sfg_StoreMarked(batch, sfg_DocumentMark(kTxTp, docNo), false);
    // The temporary number is restored, but the final one is passed on, because the later look-up
    // has to search for the document under the number the commit may have stored.
    if (outcome == TStoreOutcome::NotKnown) {
        h.DocNo = tempDocNo;
        OutcomeUnknown(docNo);
        return outcome;
    }
    if (outcome == TStoreOutcome::NotStored) {
        h.DocNo = tempDocNo;
        sfg_ShowSystemError(QStringLiteral("061T-011"),
                            QStringLiteral("Error: Unable to replace temporary document number with the new document "
                                           "number.\r") +
                                g.LastErrorText,
                            kWithdrawalUnit, QStringLiteral("UpdateData"));
        return outcome;
    }
    // The working rows now carry the final number.
    h.TempDocNo = docNo;
    // The record was removed by the batch, so the reference must not be used again to mark or
    // clear it.
    m_inFlightRef.clear();
    return TStoreOutcome::Stored;
}

// Adds one statement to the caller's batch and runs nothing itself. The withdrawal lowers Cash and
// raises CreditCards by the same figure: 200.00 takes 200.00 from one and adds it to the other, so
// their sum is unchanged. The database does the arithmetic on its current values, so no total read
// earlier is written back.
void TCashWithdrawal::UpdateTillMasterTotals(SqlBatch& batch)
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    sdl_AddLine(kStars);
    sdl_AddLine(QStringLiteral("WQM061T: UPDATING TILL MASTER FILE"));
    sdl_AddLine(kStars);
    sdl_AddLine(QString());
    const double amount = sfg_RoundValue(2, h.CreditCards);
    SqlStatement update(QStringLiteral(
        "UPDATE POSTillMaster SET LastTxTp = ?, LastDocNo = ?, Cash = Cash - ?, CreditCards = CreditCards + ?, "
        "DTODate = ?, DTOTime = ?, DTOUser = ?, DTOMacID = ? WHERE CO = ? AND Branch = ? AND TillNo = ?"));
    // The binds follow the eleven placeholders in order: four for the document and amounts, four
    // for the stamp, three for the key. A column added to the statement needs its bind at the same
    // position.
    update.bind(h.TxTp).bind(h.DocNo).bind(amount).bind(amount);
    update.bind(sfg_DateString()).bind(sfg_TimeString()).bind(g.SessionUserCode).bind(g.MachineName);
    update.bind(g.SessionCO).bind(g.SessionBranch).bind(g.SessionTillNo);
    // The till's row must be there: totals that move nowhere would hide the cash paid out.
    update.requireRows(1, QStringLiteral("The till's totals (POSTillMaster) were not found."));
    batch.add(update);
}

// ---- ACCEPT ----

void TCashWithdrawal::Accept(double amountValue)
{
    // One screen makes at most one withdrawal: once a result is set, Accept does nothing.
    // m_running turns away a second call while the first is still waiting on the card or a message
    // box.
    if (m_running || !controlsEnabled || !sCanClose || result != TWithdrawalResult::None)
        return;
    m_running = true;
    // Clears m_running on every way out, including the early returns below.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_running};
    SysGlobals& g = Glob();
    // Rounded once here, so the limit check, the document, the card request and the pay-out all
    // start from the same two-decimal amount.
    const double amount = sfg_RoundValue(2, amountValue);
    if (clearStatus)
        clearStatus();
    SetControlsEnabled(false);
    if (!ValidateWithdrawalAmount(amount))
        return;
    if (!InitializeTransaction(amount)) {
        SetControlsEnabled(true);
        return;
    }
    sFalied = false;
    // State of an earlier attempt must go before a new request: a leftover m_undo would reverse a
    // different transaction, and a leftover reference would clear the wrong in-flight record.
    m_inFlightRef.clear();
    m_undo = nullptr;
    m_undoUnavailable.clear();

    sdl_ClearLines();
    sdl_AddLine(QStringLiteral("[PEDTransaction] Transaction started at ") +
                Clock::now().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    sdl_AddLine(QStringLiteral("Initializing Cash Withdrawal"));
    sdl_AddLine(QStringLiteral("Till Version:     ") + g.ProgramVersion);
    sdl_AddLine(QStringLiteral("Card Issuer:      ") + g.CardTerminal.Issuer);
    sdl_AddLine(QStringLiteral("Amount Requested: ") + moneyText(amount));
    sdl_AddLine(QStringLiteral("Amount In Cents:  ") + QString::number(scc_ToCents(amount)));
    if (status)
        status(QStringLiteral("Warn"), QStringLiteral("Processing card payment..."));
    changed();

    const QString issuer = g.CardTerminal.Issuer;
    bool approved = false;
    // Sets the flag that lets an offline capture be offered below, and shows the reason the issuer
    // routine left in LastErrorText.
    const auto fail = [&](const char* code, const char* routine) {
        sFalied = true;
        sfg_ShowSystemError(QLatin1String(code), g.LastErrorText, kWithdrawalUnit, QLatin1String(routine));
    };
    // Each issuer routine returns true only for an approval, with the payment row filled in and
    // m_inFlightRef set. On false it has already dealt with its own in-flight record, so nothing
    // is reversed here.
    if (issuer == QLatin1String("TJ")) {
        if (!(approved = ProcessTJReq(amount)))
            fail("061T-001", "ProcessTJReq");
    } else if (issuer == QLatin1String("NEDBANK")) {
        if (!(approved = ProcessNedbankReq(amount)))
            fail("061-002", "ProcessNedbankReq");
    } else if (issuer == QLatin1String("FNB")) {
        if (!(approved = ProcessFNBTransactReq(amount)))
            fail("061T-003", "ProcessFNBTransactReq");
    } else if (issuer == QLatin1String("EFTCORP")) {
        if (!(approved = ProcessESocketPOSReq(amount)))
            fail("061T-004", "ProcessESocketPOSReq");
    } else {
        // An issuer with no routine counts as a failed card request, so a user with the right may
        // still capture the withdrawal offline.
        sFalied = true;
        g.LastErrorText = tender_NoIssuerText(issuer);
        sfg_ShowSystemError(QStringLiteral("061T-005"), g.LastErrorText, kWithdrawalUnit,
                            QStringLiteral("ProcessTimer"));
    }
    changed();

    // Set when the card was approved but no stored record is confirmed. It blocks the offline
    // capture, which could otherwise charge the customer a second time, and turns the result into
    // an Abort.
    bool notRecorded = false;
    if (approved) {
        sdl_AddLine(QStringLiteral("Transaction Completed Successfully"));
        if (status)
            status(QStringLiteral("Info"), QStringLiteral("Transaction Completed Successfully"));
        sdl_AddLine(QStringLiteral("Writing temporary payment record to \"TempPayments\""));
        // The slip and the cash come after the stored record, so cash does not leave the till for
        // a withdrawal that is not on file.
        switch (UpdateData()) {
        case TStoreOutcome::Stored:
            scw_PrintCardWithdrawal();
            PayOut(amount);
            sfg_ShowInformation(kCompleted);
            break;
        case TStoreOutcome::NotStored:
            NotRecorded();
            notRecorded = true;
            break;
        case TStoreOutcome::NotKnown:
            // Nothing is reversed or paid on a guess; the look-up settles it.
            notRecorded = true;
            break;
        }
    }
    SetControlsEnabled(true);

    // Offered only when the card request failed and the user has the right. ProcessOfflinePED
    // stands last because it asks the user, and the cheaper conditions should rule it out first.
    if (!notRecorded && sFalied && sUseManualPED && ProcessOfflinePED(amount)) {
        if (const TStoreOutcome recorded = UpdateData(); recorded != TStoreOutcome::Stored) {
            // Only NotStored is reported here; for NotKnown, OutcomeUnknown has already warned the
            // user. Both leave without a slip or a pay-out.
            if (recorded == TStoreOutcome::NotStored)
                sfg_ShowWarning(QStringLiteral("The offline withdrawal could not be recorded. PAY OUT NO CASH.\r") +
                                g.LastErrorText);
            sdl_WriteLog(kWithdrawalUnit, CurrentDocument().Header.TxTp, CurrentDocument().Header.DocNo);
            xReturn = QStringLiteral("ABORT");
            result = TWithdrawalResult::Abort;
            changed();
            return;
        }
        g.WithdrawalSlipOffline = 1;
        scw_PrintCardWithdrawal();
        PayOut(amount);
        sfg_ShowInformation(kOfflineCompleted);
    }

    sdl_WriteLog(kWithdrawalUnit, CurrentDocument().Header.TxTp, CurrentDocument().Header.DocNo);
    // FAILED with Abort is kept for an approval that has no confirmed record.
    if (notRecorded) {
        xReturn = QStringLiteral("FAILED");
        result = TWithdrawalResult::Abort;
    } else {
        xReturn = QStringLiteral("OK");
        result = TWithdrawalResult::OK;
    }
    changed();
}

// Handles an approval whose record was certainly not stored, in one of three ways: a confirmed
// reversal removes the in-flight record, an unconfirmed one leaves it marked as open with the
// switch's reason, and a switch without reversal leaves it marked as sent. In each case the user
// is told to pay out no cash.
void TCashWithdrawal::NotRecorded()
{
    SysGlobals& g = Glob();
    // Saved first, because clearing the payment and contacting the switch may replace
    // LastErrorText.
    const QString reason = g.LastErrorText;
    st_Clear_Payment();
    QString message;
    // Set by the TJ, Nedbank and eSocket routines on approval, and left empty by the FNB one. It
    // is tried once; `why` brings back the client's message.
    if (m_undo) {
        QString why;
        const bool undone = m_undo(why);
        if (undone) {
            sfg_ClearInFlight(kCardKind, m_inFlightRef);
            message = kNotRecordedReversed;
        } else {
            sfg_MarkInFlight(kCardKind, m_inFlightRef, kInFlightReversalOpen, why);
            message = kNotRecordedOpen.arg(why);
        }
    } else {
        if (!m_inFlightRef.isEmpty())
            sfg_MarkInFlight(kCardKind, m_inFlightRef, kInFlightSent,
                             QStringLiteral("Approved but not recorded: ") + reason);
        message = kNotRecordedNoReversal;
    }
    g.LastErrorText = message + reason;
    sdl_AddLine(g.LastErrorText);
    sfg_ShowWarning(g.LastErrorText);
    messageColour = QStringLiteral("red");
    descriptionLine = QStringLiteral("PAY OUT NO CASH");
    changed();
}

// Keeps the details of a commit that may or may not have landed, so that the next FormShow can
// settle it. The card is not reversed: if the document turns out to be stored, a reversal would
// leave a recorded withdrawal without its card payment.
void TCashWithdrawal::OutcomeUnknown(const QString& docNo)
{
    SysGlobals& g = Glob();
    const QString reason = g.LastErrorText;
    st_Clear_Payment();
    // The in-flight record stays as it is: stored, the batch took it; not stored, it names the
    // approved card transaction for support.
    sfg_RecordUnsettledCommit(
        {kUnsettledCardWithdrawal, g.SessionCO, g.SessionBranch, g.SessionTillNo, kTxTp, docNo, m_inFlightRef});
    g.LastErrorText = kCardWithdrawalOutcomeUnknown.arg(docNo) + reason;
    sdl_AddLine(g.LastErrorText);
    sfg_ShowWarning(g.LastErrorText);
    messageColour = QStringLiteral("red");
    descriptionLine = QStringLiteral("PAY OUT NO CASH YET");
    changed();
}

void TCashWithdrawal::Cancel()
{
    // Refused while a withdrawal is running, as the card may already be charged.
    if (!sCanClose || m_running)
        return;
    xReturn = QStringLiteral("CANCEL");
    result = TWithdrawalResult::Cancel;
    changed();
}

// Puts the client's lines in the till's own log as well as in a separate file. The issuer routines
// call this before UpdateData, so TempDocNo still holds the temporary number.
void TCashWithdrawal::SaveLog(const QString& prefix, const QStringList& lines)
{
    sdl_AddLine(lines.join(QLatin1Char('\n')));
    // One withdrawal a document: its log is named for the document alone.
    const QString path = tender_CardLogPath(prefix + CurrentDocument().Header.TempDocNo + QStringLiteral(".log"));
    tender_WriteCardLog(path, lines);
    m_lastLogFile = path;
}

// ---- the issuers ----

bool TCashWithdrawal::ProcessTJReq(double amount)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessTJReq: ");
    TSysTJunctionPOSAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    // Every exit below goes through this, so the client's log is saved for approvals, declines and
    // requests that were not sent.
    const auto finish = [&](bool ok) {
        SaveLog(QStringLiteral("JunctionPOS"), api.LogMessages);
        return ok;
    };
    // The reference is the client's own kind of identifier, known before the request leaves
    // so that a lost reply can still be reversed.
    const QString reference = sfg_NewGuidText();
    tender_SetUpTJ(api, reference, kTxTp, sReponseTimeOut);
    // The whole amount goes in Cash, in cents: 200.00 is sent as 20000.
    api.Cash = scc_ToCents(amount);
    log(QStringLiteral("Set Cash (Withdrawal): ") + QString::number(api.Cash));

    if (!startAtPinPad(QStringLiteral("TJ"), reference, TSysTJunctionPOSAPI::TranFor(kTxTp, true), amount, 0))
        return finish(false);

    if (api.CardReq()) {
        // From here the in-flight record belongs to the approval: UpdateData removes it with the
        // stored document, or NotRecorded settles it.
        m_inFlightRef = reference;
        // The paid figure is read from the client after the call: a Cash of 20000 gives 200.00,
        // and Amount is used only when Cash is 0.
        const qint64 cents = api.Cash != 0 ? api.Cash : api.Amount;
        const double paid = fromCents(cents);
        const QHash<QString, QString> reply = tender_TJReplyFields(api, moneyText(paid), moneyText(paid), api.Store);
        tender_AssignCardPayment(TCardIssuer::TJ, reply, sCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        setApprovedPayment(paid, api.PinStatement, api.CardEntry);
        transactionLine = QStringLiteral("(Reference: ") + api.Reference + QLatin1Char(')');
        transactionVisible = true;
        messageColour = QStringLiteral("green");
        messageLine = api.ResponseText + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']');
        descriptionLine = kSuccessful;
        // Copied out because `api` is gone once this routine returns, while m_undo may run later,
        // after a failed UpdateData. The reversal therefore builds a client of its own from these
        // values.
        const QString baseUrl = api.BaseURL;
        const int timeOut = sReponseTimeOut;
        const QString original = api.Reference;
        m_undo = [baseUrl, timeOut, original](QString& why) {
            TSysTJunctionPOSAPI reverse;
            reverse.SetBaseURL(baseUrl);
            reverse.ReponseTimeOut = timeOut;
            reverse.OriginalReference = original;
            reverse.ReverseTxan = true;
            const bool ok = reverse.ReverseReq();
            why = reverse.LastErrorMessage();
            return ok;
        };
        return finish(true);
    }

    // Taken before any reversal, since the reversal brings its own message. After a confirmed
    // reversal the user sees why the payment failed; after an unconfirmed one, the reversal's
    // message replaces it.
    QString reason = api.LastErrorMessage();
    if (api.ReverseTxan) {
        // One reversal, no retry; an unconfirmed one stays on record for the card screen.
        api.OriginalReference = reference;
        if (api.ReverseReq())
            sfg_ClearInFlight(kCardKind, reference);
        else {
            reason = api.LastErrorMessage();
            sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, reason);
        }
    } else {
        // The client asks for no reversal, so no card transaction is left open and the record can
        // go.
        sfg_ClearInFlight(kCardKind, reference);
    }
    g.LastErrorText = reason;
    messageColour = QStringLiteral("red");
    if (api.HasResponseCode()) {
        messageLine = api.ResponseText + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']');
        // A response code that is not a number is looked up as -1 rather than as the 0 that
        // toInt() returns on failure.
        bool isNumber = false;
        const int n = api.ResponseCode.toInt(&isNumber);
        descriptionLine = TSysTJunctionPOSAPI::GetResponseText(isNumber ? n : -1);
    } else {
        messageLine = QStringLiteral("Failed to process payment");
        descriptionLine = api.LastErrorMessage();
    }
    return finish(false);
}

bool TCashWithdrawal::ProcessNedbankReq(double amount)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessNedbankReq: ");
    QString number;
    // The number is drawn before the client exists, so this failure leaves no card log and no
    // in-flight record.
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSRRN"), number)) {
        g.LastErrorText =
            QStringLiteral("Failed to generate the transaction reference number. Reason: ") + g.LastErrorText;
        messageColour = QStringLiteral("red");
        return false;
    }
    TSysNedSecureAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    const auto finish = [&](bool ok) {
        SaveLog(QStringLiteral("NedSecure"), api.LogMessages);
        return ok;
    };
    tender_SetUpNedbank(api, kTxTp, number, sReponseTimeOut);
    api.CashAmount = scc_ToCents(amount);
    // Read after the set-up, which is given the drawn number. The same reference is put on record,
    // kept in m_inFlightRef and used by the void.
    const QString reference = api.MerchantReference;
    const QString baseUrl = api.BaseURL;

    if (!startAtPinPad(QStringLiteral("NEDBANK"), reference, TSysNedSecureAPI::CommandFor(kTxTp), amount, 0))
        return finish(false);

    if (api.SaleReq()) {
        m_inFlightRef = reference;
        const double paid = fromCents(api.CashAmount);
        const QHash<QString, QString> reply = tender_NedbankReplyFields(api, moneyText(paid), moneyText(paid));
        tender_AssignCardPayment(TCardIssuer::NEDBANK, reply, sCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(),
                                 log);
        setApprovedPayment(paid, api.SignatureRequired ? QStringLiteral("-1") : QStringLiteral("0"), api.Product);
        transactionLine = QStringLiteral("(Merchant Reference: ") + api.MerchantReference + QLatin1Char(')');
        transactionVisible = true;
        messageColour = QStringLiteral("green");
        messageLine = api.Result.Description + QStringLiteral(" [") + api.Result.Code + QLatin1Char(']');
        descriptionLine = kSuccessful;
        const int timeOut = sReponseTimeOut;
        const QString device = api.DeviceSerialNumber;
        // The void is sent by a new client with the same device and merchant reference as the
        // sale, all captured by value because `api` does not outlive this routine.
        m_undo = [baseUrl, timeOut, device, reference](QString& why) {
            TSysNedSecureAPI voidApi;
            voidApi.SetBaseURL(baseUrl);
            voidApi.ReponseTimeOut = timeOut;
            voidApi.DeviceSerialNumber = device;
            voidApi.MerchantReference = reference;
            const bool ok = voidApi.VoidReq();
            why = voidApi.LastErrorMessage();
            return ok;
        };
        return finish(true);
    }

    // Always on record: startAtPinPad put it there before it was sent.
    tender_NedbankDeclined(api, reference, true, {messageColour, messageLine, descriptionLine});
    return finish(false);
}

bool TCashWithdrawal::ProcessFNBTransactReq(double amount)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessFNBTransactReq: ");
    TFNBSwitchAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    // Defined ahead of the number draw, so a log is saved even when no number could be drawn.
    const auto finish = [&](bool ok) {
        SaveLog(QStringLiteral("FNBSwitch"), api.LogMessages);
        return ok;
    };
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSRRN"), number)) {
        g.LastErrorText = QStringLiteral("Failed to generate the transaction ID number. Reason: ") + g.LastErrorText;
        messageColour = QStringLiteral("red");
        return finish(false);
    }
    tender_SetUpFNB(api, kTxTp, number, sReponseTimeOut, sCCYNumCode);
    // The switch takes a withdrawal as its amount, with nothing in AmountOther.
    api.Amount = scc_ToCents(amount);
    // The temporary number is sent, because the final one is not drawn until the card is approved.
    api.MerchantOrderNumber = CurrentDocument().Header.TempDocNo;
    const QString reference = api.TransactionId;

    if (!startAtPinPad(QStringLiteral("FNB"), reference, TFNBSwitchAPI::TransactionTypeFor(kTxTp, api.Amount, 0),
                       amount, 0))
        return finish(false);

    if (api.TransactReq()) {
        m_inFlightRef = reference;
        const double paid = fromCents(api.Amount);
        const QHash<QString, QString> reply = tender_FNBReplyFields(
            api, moneyText(paid), moneyText(paid), api.VerifiedByPIN ? QStringLiteral("-1") : QStringLiteral("0"));
        tender_AssignCardPayment(TCardIssuer::FNB, reply, sCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        setApprovedPayment(paid, api.VerifiedByPIN ? QStringLiteral("-1") : QStringLiteral("0"), api.UsedEntryMethod);
        transactionLine = QStringLiteral("(Transaction ID: ") + api.TransactionId + QLatin1Char(')');
        transactionVisible = true;
        messageColour = QStringLiteral("green");
        messageLine = api.Status + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']');
        descriptionLine = kSuccessful;
        // The switch has no reversal: an unrecorded approval stays on record for support.
        m_undo = nullptr;
        return finish(true);
    }

    // Always on record: startAtPinPad put it there before it was sent.
    tender_FNBDeclined(api, reference, true, kOutcomeUnknown, {messageColour, messageLine, descriptionLine});
    return finish(false);
}

// Differs from the other issuers in its currency: the PED works in the settlement currency, while
// the document and the till's totals stay in the till's own.
bool TCashWithdrawal::ProcessESocketPOSReq(double amount)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessESocketPOSReq: ");
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTXN"), number)) {
        g.LastErrorText = QStringLiteral("Failed to generate the transaction ID number. Reason: ") + g.LastErrorText;
        messageColour = QStringLiteral("red");
        return false;
    }
    const qint64 id = tender_ESocketTransactionId(number);
    // The PED is asked in the settlement currency, as a card payment is.
    const double amountCcy = sfg_RoundValue(2, amount / sCCYRate);

    // Shared: an approval that cannot be recorded is reversed through the same client, which
    // keeps the transaction as it sent it.
    const auto api = std::make_shared<TSysESocketPOSAPI>();
    auto log = [&](const QString& text) { api->WriteLog(P + text); };
    const auto finish = [&](bool ok) {
        SaveLog(QStringLiteral("ESocketPOS"), api->LogMessages);
        return ok;
    };
    tender_ConnectESocket(*api, sReponseTimeOut);
    api->TxTp = kTxTp;
    api->CurrencyCode = sCCYNumCode;
    api->TransactionId = id;
    api->TransactionAmount = 0;
    // The withdrawal is sent entirely as cashback, with a purchase amount of 0. At a rate of 18.5,
    // 370.00 in the till's currency is 20.00 to the PED, so 2000 goes here.
    api->CashbackAmount = scc_ToCents(amountCcy);
    api->TillInitTerminal = false;
    const QString reference = QString::number(id);
    log(QStringLiteral("Set CashbackAmount: ") + QString::number(api->CashbackAmount));

    // Amount 0 with the cashback in the settlement currency, so the record matches what is sent.
    if (!startAtPinPad(QStringLiteral("EFTCORP"), reference, TSysESocketPOSAPI::TypeFor(kTxTp), 0, amountCcy))
        return finish(false);

    if (api->PEDPaymentReq()) {
        m_inFlightRef = reference;
        const QHash<QString, QString> reply = tender_ESocketReplyFields(*api, moneyText(amount), moneyText(amount));
        tender_AssignCardPayment(TCardIssuer::EFTCORP, reply, sCCYCode, sCCYRate, sCCYRateDate, api->LastResponse(),
                                 log);
        TDocPaymentGroup& p = CurrentDocument().Payment;
        // The PED's amounts are in the settlement currency: back in the till's currency they
        // give the payment row; Amount and VouchAmount are what the document and the till
        // totals carry, so the row adds up to its header.
        const auto tillAmount = [this](qint64 c) { return sfg_RoundValue(2, double(c) / 100.0 * sCCYRate); };
        // Converts back with the rate: 2000 cents at 18.5 is 370.00 again. Rounding on the way out
        // and back can shift a cent, which is why Amount and VouchAmount below take the requested
        // amount instead. Without a cashback figure the requested amount stands in.
        const double a = api->CashbackAmount != 0 ? tillAmount(api->CashbackAmount) : sfg_RoundValue(2, amount);
        p.Amount = p.VouchAmount = sfg_RoundValue(2, amount);
        // TransactionAmount was set to 0 above, so CCYAmount stays 0 unless the client has changed
        // it; the cash handed out is shown in CCYChange.
        p.CCYAmount = api->TransactionAmount != 0 ? a : 0;
        p.CCYChange = api->CashbackAmount != 0 ? a : 0;
        p.Signature.clear();
        p.CCPinStatement = api->Sign;
        p.CCPOSEntry = TSysESocketPOSAPI::PEDGetText(QStringLiteral("PanEntryMode"), api->PanEntryMode);
        transactionLine = QStringLiteral("(Transaction ID: ") + QString::number(api->TransactionId) + QLatin1Char(')');
        transactionVisible = true;
        messageColour = QStringLiteral("green");
        messageLine = TSysESocketPOSAPI::PEDGetText(QStringLiteral("ResponseCode"), api->ResponseCode);
        descriptionLine = kSuccessful;
        // Capturing the shared pointer keeps the client alive after this routine returns, until
        // m_undo is replaced or destroyed.
        m_undo = [api](QString& why) {
            const bool ok = api->ReverseTransaction();
            why = api->LastErrorMessage();
            return ok;
        };
        return finish(true);
    }

    QString reason = api->LastErrorMessage();
    // The client may already have tried a reversal of its own. If that is still open the record
    // stays, marked with the reason; if it is closed, or none was tried, the record is cleared.
    // When one was tried, the text shown gives the first failure and then the reversal's message.
    if (api->ReversalTried()) {
        if (api->ReversalOpen())
            sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, api->LastErrorMessage());
        else
            sfg_ClearInFlight(kCardKind, reference);
        reason = api->FailureBeforeReversal() + QLatin1Char('\r') + reason;
    } else {
        sfg_ClearInFlight(kCardKind, reference);
    }
    tender_ShowDecline({messageColour, messageLine, descriptionLine}, reason,
                       TSysESocketPOSAPI::PEDGetText(QStringLiteral("ResponseCode"), api->ResponseCode),
                       TSysESocketPOSAPI::PEDGetText(QStringLiteral("MessageReasonCode"), api->MessageReasonCode));
    return finish(false);
}

// Captures a withdrawal approved on a terminal outside the till's control. It fills in only the
// payment row; Accept stores it through UpdateData as for an online approval, but with no
// in-flight reference and so nothing to clear.
bool TCashWithdrawal::ProcessOfflinePED(double amount)
{
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N")))
        return false;
    // Starts with an answer other than "OK", so a missing capture screen ends as a refusal.
    TCardPaymentAnswer a{QStringLiteral("START"), amount, 0};
    if (screens.offlineCapture)
        a = screens.offlineCapture(amount);
    else
        sfg_ShowNotAvailable(kOfflineCaptureCaption);
    if (a.xReturn != QLatin1String("OK"))
        return false;
    // Removes what the failed card attempt may have left. There is no switch reply to read, so the
    // row's fields are set by hand below.
    st_Clear_Payment();
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("CR");
    p.Status = QStringLiteral("0");
    p.LineNo = 1;
    p.Amount = amount;
    p.VouchAmount = amount;
    p.CardType = QStringLiteral("OFFLINEPED");
    p.CCYCode = sCCYCode;
    p.CCYRate = sCCYRate;
    p.CCYRateDate = sCCYRateDate;
    if (sCCYRate != 0)
        p.CCYAmount = sfg_RoundValue(2, amount * sCCYRate);
    // The row is written with the document, in UpdateData.
    m_inFlightRef.clear();
    return true;
}

// ---- pay-out ----

void TCashWithdrawal::PayOut(double amount)
{
    // The withdrawal is already stored, so a device that fails undoes nothing; the user is told
    // what to pay by hand. When both devices are active, CashGuard alone is used, and the return
    // keeps the recycler from paying the same amount again.
    if (cashGuardInUse()) {
        double paid = 0;
        if (CGPayout(amount, paid)) {
            if (paid > 0)
                WriteCashGuardLog(paid);
            // Also covers a fault, where CGPayout returns true with nothing paid. If 150.00 of
            // 200.00 came out, the warning asks for 50.00.
            if (paid < amount)
                sfg_ShowWarning(kCGNotPaid.arg(moneyText(amount - paid)));
        } else {
            sfg_ShowWarning(kPayByHand.arg(moneyText(amount)));
        }
        return;
    }
    if (recyclerInUse() && !PayOutWithdrawal(amount))
        sfg_ShowWarning(kPayByHand.arg(moneyText(amount)));
}

// False means the unit was not asked at all. True means it was asked, and `paid` tells how much is
// taken as dispensed, possibly nothing.
bool TCashWithdrawal::CGPayout(double amount, double& paid)
{
    paid = 0;
    if (sfg_RoundValue(2, amount) > sCGAvailable) {
        sfg_ShowSystemError(QStringLiteral("061T-025"),
                            QStringLiteral("Withdrawal Amount Exceeds Available CASH In Till"), kWithdrawalUnit,
                            QStringLiteral("CGPayout"));
        sCanClose = true;
        return false;
    }
    const qint32 cents = qint32(scc_ToCents(amount));
    qint32 rest = 0;
    const CashGuardAnswer a = CashGuardLink::instance().payout(cents, 0, rest, CurrentDocument().Header.DocNo);
    if (a.fault) {
        sfg_ShowSystemError(QStringLiteral("061T-024"), QStringLiteral("Failed to process payout: ") + a.faultText,
                            kWithdrawalUnit, QStringLiteral("CGPayout"));
        return true;
    }
    showResult(a, QStringLiteral("CashGuard Payout"));
    sCGRestAmount = rest;
    // A failed payout pays nothing unless the unit says it paid part of it.
    qint64 unpaid = cents;
    // On success the rest is clamped between 0 and the request, so an odd figure cannot make the
    // paid amount negative or too large. On failure a rest strictly in between is believed: 5000
    // left of 20000 means 150.00 was paid. A rest of 0 or of the whole request counts as nothing
    // paid.
    if (a.result == 0)
        unpaid = std::clamp<qint64>(rest, 0, cents);
    else if (rest > 0 && rest < cents)
        unpaid = rest;
    paid = fromCents(cents - unpaid);
    // Keeps the running figure in step with what left the unit, and not below zero, without asking
    // for a new content report.
    sCGAvailable = std::max(0.0, sfg_RoundValue(2, sCGAvailable - paid));
    return true;
}

void TCashWithdrawal::WriteCashGuardLog(double amount)
{
    // The row names the withdrawal's own document, so the unit's movements can be matched.
    cg_WriteLog(QStringLiteral("O"), kTxTp, CurrentDocument().Header.DocNo, amount);
}

bool TCashWithdrawal::PayOutWithdrawal(double amount)
{
    if (screens.showWaitWindow)
        screens.showWaitWindow(QStringLiteral("Processing cash withdrawal..."));
    // The amount is negated because the money goes out. The wait window is closed on success and
    // failure alike, before any error box appears.
    const bool ok = gci_ChangeAsync(-amount);
    if (screens.closeWaitWindow)
        screens.closeWaitWindow();
    if (!ok)
        sfg_ShowSystemError(QStringLiteral("061T-023"), gci().gci_LastError, kWithdrawalUnit,
                            QStringLiteral("gci_ChangeAsync"));
    return ok;
}

// ---- the recycler's opening ----

void TCashWithdrawal::InventoryTimer()
{
    // Switched off first, so the opening runs once and cannot start again while its message boxes
    // are up. The steps are open, status and inventory, and a failed step ends the sequence.
    inventoryTimerOn = false;
    TRecyclerState& g = gci();
    const auto step = [this](const QString& text) {
        if (screens.showWaitWindow)
            screens.showWaitWindow(text);
    };
    const auto endStep = [this] {
        if (screens.closeWaitWindow)
            screens.closeWaitWindow();
    };
    step(kRecyclerPleaseWait);
    g.gci_SeqCounter = 0;
    endStep();
    if (!g.gci_DeviceOpen) {
        step(kRecyclerOpening);
        // The open is attempted only when the port type could be determined, as && skips the
        // second call otherwise.
        const bool opened = GetBrueBoxPortType() && gci_OpenAsync();
        endStep();
        if (!opened) {
            sfg_ShowSystemError(QStringLiteral("061T-018"), g.gci_LastError, kWithdrawalUnit,
                                QStringLiteral("FormShow.gci_OpenAsync"));
            changed();
            return;
        }
    }
    g.gci_DeviceOpen = true;
    step(kRecyclerGettingStatus);
    const bool status = gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0);
    endStep();
    if (!status) {
        sfg_ShowSystemError(QStringLiteral("061T-019"), g.gci_LastError, kWithdrawalUnit,
                            QStringLiteral("FormShow.gci_GetStatusAsync"));
        changed();
        return;
    }
    step(kRecyclerInventory);
    const bool inventory = InventoryOperationCompletedEvent();
    endStep();
    if (!inventory)
        sfg_ShowSystemError(QStringLiteral("061T-020"), g.gci_LastError, kWithdrawalUnit,
                            QStringLiteral("FormShow.InventoryOperationCompletedEvent"));
    changed();
}

// Turns the recycler's last inventory reply into the levels ValidateWithdrawalAmount checks
// against. With no reply, or a reply with a non-zero result, the levels are left as they were and
// the reason is put in gci_LastError, which InventoryTimer shows.
bool TCashWithdrawal::InventoryOperationCompletedEvent()
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = kRecyclerInventoryFailed;
        sfg_ShowSystemError(QStringLiteral("061T-021"), kRecyclerInventoryFailed, kWithdrawalUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != 0) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("061T-022"), g.gci_LastError, kWithdrawalUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    tender_FillRecyclerLevels(gci_InventoryElement(reply->document), levels);
    return true;
}

// ---- the cash-handling unit's events and the close ----

void TCashWithdrawal::OnCGErrorEvent(int errorCode, const QString&, const QString&)
{
    // An error frees the close flag so the user can leave, yet m_running still holds back Cancel
    // and FormClose while Accept is at work. Code 0 also replaces the Accept button with Activate
    // and marks the link as not ready, so ActivateDevice initialises it again.
    sCGErrorText = CashGuardLink::CashGuardErrorText(errorCode);
    sfg_ShowSystemError(QStringLiteral("021T-004"), sCGErrorText, kWithdrawalUnit,
                        QStringLiteral("CGActiveXApiCGErrorEvent"));
    sCanClose = true;
    if (errorCode == 0) {
        activateVisible = true;
        activateEnabled = true;
        acceptVisible = false;
        CashGuardLink::instance().CashGuardReady = false;
    }
    changed();
}

void TCashWithdrawal::ActivateDevice()
{
    if (!cashGuardInUse() || !activateEnabled || m_running)
        return;
    // Reconnecting the unit needs a supervisor's approval; without it the buttons stay as they
    // are.
    if (!sfg_AskSupervisor(QStringLiteral("TIL"), 0, QStringLiteral("N"), QString()))
        return;
    CashGuardLink& link = CashGuardLink::instance();
    activateVisible = false;
    activateEnabled = false;
    changed();
    // A link that is still ready goes straight to the login.
    if (!link.CashGuardReady) {
        const CashGuardAnswer a = link.initialise();
        if (a.fault) {
            sfg_ShowSystemError(QStringLiteral("Error"),
                                QStringLiteral("Failed to initialize CashGuard: ") + a.faultText, kWithdrawalUnit,
                                QStringLiteral("btnCashDeviceClick"));
            changed();
            return;
        }
        showResult(a, QStringLiteral("Initialize - CashGuard API"));
        link.CashGuardReady = a.result == 0;
    }
    const CashGuardAnswer login = link.login();
    if (login.fault) {
        sfg_ShowSystemError(QStringLiteral("Error"),
                            QStringLiteral("Failed to log in to CashGuard: ") + login.faultText, kWithdrawalUnit,
                            QStringLiteral("btnCashDeviceClick"));
    } else {
        showResult(login, QStringLiteral("Login CashGuard Device"));
        if (login.result == 0)
            link.CashGuardLoggedOut = false;
    }
    acceptVisible = true;
    changed();
}

// Returns false to keep the screen open, either while a withdrawal runs or when the recycler would
// not close.
bool TCashWithdrawal::FormClose()
{
    if (!sCanClose || m_running)
        return false;
    TRecyclerState& g = gci();
    if (recyclerInUse() && g.gci_DeviceOpen) {
        // On failure gci_DeviceOpen stays true and the link stays hooked, so closing can simply be
        // tried again. The ports are released only after the device has closed.
        if (!gci_CloseAsync()) {
            sfg_ShowSystemError(QStringLiteral("061T-000"), g.gci_LastError, kWithdrawalUnit,
                                QStringLiteral("FormClose.gci_CloseAsync"));
            return false;
        }
        g.gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    if (m_cgHooked) {
        CashGuardLink::instance().unhookScreen(this);
        m_cgHooked = false;
    }
    return true;
}

namespace {
// Tells the user what became of a withdrawal that OutcomeUnknown kept, once its document has been
// looked up.
void reportWithdrawal(const TUnsettledCommit& kept, CommitSettlement answer)
{
    switch (answer) {
    case CommitSettlement::Stored: {
        // A stored document needs no more than a message, as its batch also removed the in-flight
        // record. The amount comes from the stored header; if that row cannot be read, the message
        // says "its amount" instead.
        TillQuery q(
            QStringLiteral("SELECT CreditCards FROM DOCHeader WHERE CO = ? AND Branch = ? AND TxTp = ? AND DocNo = ?"),
            {kept.CO, kept.Branch, kept.TxTp, kept.DocNo});
        sfg_ShowMessage(kCardWithdrawalKeptStored.arg(kept.DocNo, q.first() ? moneyText(q.value(0).toDouble())
                                                                            : QStringLiteral("its amount")));
        break;
    }
    case CommitSettlement::NotStored:
        // WorkingDocNo carries the card's in-flight reference here, as OutcomeUnknown passed it,
        // not a document number. It is empty for an offline withdrawal, which has no record to
        // mark. The card was approved, so the record is kept and marked rather than cleared.
        if (!kept.WorkingDocNo.isEmpty())
            sfg_MarkInFlight(kCardKind, kept.WorkingDocNo, kInFlightSent,
                             QStringLiteral("Approved but not recorded: document ") + kept.DocNo);
        sfg_ShowWarning(kCardWithdrawalKeptNotStored.arg(kept.DocNo));
        break;
    // Still undecided: FormShow aborts on this answer, so no further withdrawal is sent until it
    // is settled.
    case CommitSettlement::Unknown:
        sfg_ShowWarning(kCardWithdrawalKeptUnknown.arg(kept.DocNo));
        break;
    case CommitSettlement::NothingKept:
        break;
    }
}
} // namespace

// Ties this kind of kept commit to its look-up and its report. It has to run before FormShow
// settles a kept withdrawal.
void tender_InstallUnsettledWithdrawal()
{
    sfg_SetCommitLookup(kUnsettledCardWithdrawal, sfg_IsKeptDocumentStored, reportWithdrawal);
}

} // namespace till
