/*
 * Takes payments, refunds and other moves of money through the Celbux wallet service, where a move
 * counts once it has been accepted and then confirmed. An in-flight record is stored before a move
 * is sent, set to confirming before its confirmation leaves, and later set to approved or
 * confirmed, or cleared once the move is released or reversed. TCelbuxCycle drives this for the
 * open sale and stores the payment row, while the scb_ functions carry the steps it shares with
 * callers that pass in their own settings. Records left by an interrupted run are settled from
 * their status, asking the service when that alone does not decide. The open document, the session
 * values and the last error text are shared globals, so the order of calls matters.
 */
#include "wallets/wallet/CelbuxCycle.h"

#include "core/AmountRange.h"
#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "documents/SysTempFiles.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

#include <cmath>

namespace till {

namespace {

QString param(int no) { return sfg_GetTillParam(QStringLiteral("SYS"), no); }

QString logName(const char* kind, const QString& reference)
{
    return QLatin1String(kind) + reference + QStringLiteral(".log");
}

bool isType(const QString& type, const char* code)
{
    return type.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// Rounds before formatting, so the text shown to the cashier has two decimals, as in 12.5 giving
// 12.50.
QString amountText(double amount) { return QString::number(sfg_RoundValue(2, amount), 'f', 2); }

} // namespace

// Reads the settings afresh from the till parameters. The currency falls back in steps: SYS 175,
// then CO 32 with its name from CO 29, then the till's currency symbol. A name found by the
// look-up replaces the one from CO 29.
TCelbuxSettings TCelbuxSettings::read()
{
    TCelbuxSettings s;
    s.URLEndpoint = param(170);
    s.BearerToken = param(171);
    bool ok = false;
    const int seconds = param(172).trimmed().toInt(&ok);
    // The parameter is in seconds and the client wants milliseconds: 45 gives 45000. Blank,
    // non-numeric, zero and negative values take the default instead.
    s.TimeOutMs = (ok && seconds > 0 ? seconds : kWalletDefaultTimeOutSeconds) * 1000;
    s.StoreID = param(173);
    s.MEID = param(174);
    s.Prefix = param(176);
    s.NameSpace = param(218);
    s.VoucherType = param(219);
    const QString co32 = sfg_GetTillParam(QStringLiteral("CO"), 32);
    s.CCYCode = param(175);
    if (s.CCYCode.isEmpty()) {
        s.CCYCode = co32;
        s.CCYName = sfg_GetTillParam(QStringLiteral("CO"), 29);
    }
    if (s.CCYCode.isEmpty())
        s.CCYCode = sfg_CurrencySymbol();
    QString name;
    // The look-up hands back the symbol and numeric code through the global buffers, so they are
    // copied here, before the rate look-up below, which returns its date through the same string
    // buffer.
    if (sld_GetCCYName(s.CCYCode, name)) {
        s.CCYName = name;
        s.CCYSymbol = Glob().DocBufStr[1];
        s.CCYNumCode = Glob().DocBufInt[0];
    }
    double rate = 0;
    if (sld_GetCCYRate(s.CCYCode, rate))
        s.CCYRateDate = Glob().DocBufStr[2];
    // A rate of zero, which is also the starting value when the look-up finds none, becomes 1, so
    // that the stored payment row carries a usable rate.
    s.CCYRate = std::fabs(rate) <= 1e-12 ? 1 : rate;
    // Follows the company setting alone: a wallet currency set in SYS 175 changes CCYCode but not
    // this one.
    s.ShownCurrency = co32.isEmpty() ? sfg_CurrencySymbol() : co32;
    return s;
}

// Gives the amount in whole cents. 1.005 times 100 is held as 100.49999999999999; rounding to six
// places restores 100.5, and the tie then goes to the even cent, 100, whereas 1.015 gives 102. A
// faulty or oversized amount gives 0, which looks the same as a real zero, so callers run
// scb_CheckAmount first.
qint32 scb_Cents(double amount)
{
    if (sfg_AmountFault(amount, AmountSign::AnySign) != AmountFault::None)
        return 0;
    // The decimal the amount stands for, to six places, then to the even cent.
    const double cents = std::nearbyint(std::round(amount * 100.0 * 1e6) / 1e6);
    // The result must fit 32 bits, so the largest amount is 21474836.47. Without this test the
    // cast below would be undefined for anything bigger.
    if (std::fabs(cents) > 2147483647.0)
        return 0;
    return qint32(cents);
}

// Returns an empty string when the amount can be sent, otherwise the message to show.
QString scb_CheckAmount(double amount)
{
    const QString fault = sfg_CheckAmount(amount, kWalletAmountName);
    if (!fault.isEmpty())
        return fault;
    // Uses the same rounding as scb_Cents, so the two agree at the limit: 21474836.47 passes and
    // 21474836.48 is refused here instead of turning into 0 cents there.
    if (std::nearbyint(std::round(amount * 100.0 * 1e6) / 1e6) > 2147483647.0)
        return kWalletAmountTooLarge;
    return {};
}

// Checks in a fixed order and stops at the first fault: zero amount, blank voucher number, amount
// out of range, then the default cash account. The field output tells the screen which input is at
// fault; it stays None when the account is the problem. A status text is set for the first two
// faults alone.
bool scb_CheckCashOfficeInput(double amount, const QString& typed, TCelbuxInput& field, QString& statusError,
                              QString& reason)
{
    field = TCelbuxInput::None;
    statusError.clear();
    // Zero is tested with a small tolerance because the amount is a double, and before the range
    // check so that it gets its own message.
    if (std::fabs(amount) <= 1e-12) {
        statusError = QStringLiteral("Voucher Amount cannot be ZERO");
        field = TCelbuxInput::Amount;
        reason = QStringLiteral("Voucher amount cannot be zero.");
        return false;
    }
    if (typed.trimmed().isEmpty()) {
        statusError = QStringLiteral("Please enter the Voucher Number");
        field = TCelbuxInput::Voucher;
        reason = QStringLiteral("Voucher number is required.");
        return false;
    }
    if (const QString fault = scb_CheckAmount(amount); !fault.isEmpty()) {
        field = TCelbuxInput::Amount;
        reason = fault;
        return false;
    }
    // The debtor must be there before money moves: nothing is sent without it.
    return su_CheckDefaultAccount(Glob().DefaultCashAccount, reason);
}

// Fills the shared document header for a cash office transaction. The type description is looked
// up first, so an unknown type leaves the header untouched, while a missing debtor is found after
// the fields have been set.
bool scb_StartCashOfficeHeader(const QString& txTp, const QString& tempDocNo, QString& reason)
{
    SysGlobals& g = Glob();
    QString description;
    if (!sld_GetTxTpDesc(txTp, description)) {
        reason = g.LastErrorText;
        return false;
    }
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = txTp;
    h.TxTpDesc = description;
    // The temporary number stands in both fields, and it is TempDocNo that in-flight records are
    // matched on later.
    h.DocNo = tempDocNo;
    h.TempDocNo = tempDocNo;
    h.ModCode = QStringLiteral("POS");
    h.TillNo = g.SessionTillNo;
    h.TranDate = sfg_DateString();
    h.TranTime = sfg_TimeString().left(8);
    h.SalesRep = g.SessionSalesRepCode;
    h.AP = g.SessionPeriod;
    h.CashUpnumber = g.SessionCashupNo;
    h.WH = sfg_GetTillParam(QStringLiteral("BRANCH"), 1);
    bool found = false;
    // A failed read and a debtor that does not exist give the same message. The fields may be
    // taken over below only after a successful read.
    if (!su_ReadDebMst(g.DefaultCashAccount, found) || !found) {
        reason = QStringLiteral("Default Account : ") + g.DefaultCashAccount + QStringLiteral(" NOT FOUND on File");
        return false;
    }
    su_ReadDebMstFields();
    return true;
}

// Puts the prefix and a dash before the number unless they are already in it: with prefix AB, 123
// becomes AB-123 and AB-123 stays as it is.
QString scb_PrefixedVoucher(const QString& number, const QString& prefix)
{
    // No prefix set: the number as typed, with no separator before it.
    if (prefix.trimmed().isEmpty())
        return number;
    // The mark is looked for anywhere in the number, not just at its start, so 9AB-123 is also
    // left alone.
    const QString mark = prefix + QLatin1Char('-');
    return number.contains(mark) ? number : mark + number;
}

// Loads the client for a new move. The voucher, amount and reference belong to the single request
// and are set by the caller afterwards.
void TCelbuxSettings::fill(TSysCelbuxAPI& c) const
{
    c.URLEndpoint = URLEndpoint;
    c.NameSpace = NameSpace;
    c.BearerToken = BearerToken;
    c.StoreID = StoreID;
    c.MerchantID = MEID;
    c.Currency = CCYCode;
    c.VoucherType = VoucherType;
    c.Metadata = Glob().SessionCashierName;
    c.ReadTimeOutMs = TimeOutMs;
}

namespace {

// A client for one look-up, release or reversal of an earlier move.
void fillFollowUp(const TCelbuxSettings& settings, TSysCelbuxAPI& c)
{
    // Unlike TCelbuxSettings::fill, this sets no currency or voucher type; the earlier move is
    // identified by its reference and transaction id.
    c.URLEndpoint = settings.URLEndpoint;
    c.NameSpace = settings.NameSpace;
    c.BearerToken = settings.BearerToken;
    c.StoreID = settings.StoreID;
    c.MerchantID = settings.MEID;
    c.Metadata = Glob().SessionCashierName;
    c.ReadTimeOutMs = settings.TimeOutMs;
}

// The service's status for a transaction it does not know.
constexpr int kUnknownTransaction = -6;

} // namespace

// Asks the service what became of a move and changes nothing there or in the in-flight record.
// NotTaken means no money is held or moved, Open means accepted but not confirmed, and Unknown
// means the answer does not decide. An empty transactionId is filled in from a matching answer.
TCelbuxFate scb_LookUpMove(const TCelbuxSettings& settings, const QString& reference, QString& transactionId,
                           double amount, QString& reason)
{
    TSysCelbuxAPI c;
    fillFollowUp(settings, c);
    c.TransactionID = transactionId;
    c.OldReference = reference;
    if (!c.cbViewPayment()) {
        // Needs a real reply with that status. Silence or another error proves nothing about the
        // move, so it ends as Unknown and the record must be kept.
        if (c.LastReplied() && c.Status == kUnknownTransaction)
            return TCelbuxFate::NotTaken;
        reason = c.LastErrorMessage();
        return TCelbuxFate::Unknown;
    }
    // Only an answer about this move decides.
    const bool sameTid = transactionId.isEmpty() ? !c.TransactionID.isEmpty() : c.TransactionID == transactionId;
    // The reference must match, and so must the id when the caller has one; without one, the
    // answer must at least supply it. An amount of 0 in the answer is not held against it, but any
    // other must equal the cents sent, such as 1250 for 12.50.
    if (!sameTid || c.Reference != reference || (c.Amount != 0 && c.Amount != scb_Cents(amount))) {
        reason = QStringLiteral("Celbux answered the look-up with another transaction (TID %1, reference %2).")
                     .arg(c.TransactionID, c.Reference);
        return TCelbuxFate::Unknown;
    }
    transactionId = c.TransactionID;
    // Tested before ConfirmID, so a move that was confirmed and later reversed counts as not
    // taken. A reverse id is enough, whatever the state says.
    if (!c.ReverseID.isEmpty() || isType(c.State, "Reversed") || isType(c.State, "Failed") ||
        isType(c.State, "Released"))
        return TCelbuxFate::NotTaken;
    return c.ConfirmID.isEmpty() ? TCelbuxFate::Open : TCelbuxFate::Confirmed;
}

// Releases an accepted but unconfirmed move by sending a confirmation with 0. The release has its
// own new reference and names the move in OldReference. The in-flight record is not touched:
// callers clear it after a true result.
bool scb_ReleaseMove(const TCelbuxSettings& settings, const QString& reference, const QString& transactionId,
                     QString& reason)
{
    TSysCelbuxAPI c;
    fillFollowUp(settings, c);
    c.TransactionID = transactionId;
    c.OldReference = reference;
    c.Reference = scb_NewReference();
    if (c.cbConfirm(0))
        return true;
    reason = c.LastErrorMessage();
    return false;
}

// Confirms an accepted move and finds out the truth when the confirmation fails. Yes means the
// money moved, and the record is still there for the caller to advance. NotTaken means it did not,
// and the record is cleared. Unknown leaves the record for a later settlement. Statements in
// withMark are committed together with the mark, before the confirmation is sent.
TCelbuxConfirmed scb_ConfirmMove(const TCelbuxSettings& settings, TSysCelbuxAPI& c, const QString& sent,
                                 const QString& transactionId, double amount, const SqlBatch* withMark,
                                 QList<QSqlRecord>* drawn, QString& reason)
{
    // The mark commits before the confirmation leaves: a till stopped while it is out, or a
    // reply lost, leaves a record that is looked up, never released on a guess.
    SqlBatch mark;
    sfg_MarkInFlightTransaction(mark, kWalletInFlightKind, sent, kInFlightConfirming, transactionId);
    bool marked = false;
    if (withMark) {
        mark.append(*withMark);
        marked = tData().til_ExecSQL(mark, false, drawn);
        // The caller's statements did not go in, so the batch is rebuilt with the mark alone and
        // tried again below. Their failure does not hold back the confirmation.
        if (!marked) {
            mark.clear();
            sfg_MarkInFlightTransaction(mark, kWalletInFlightKind, sent, kInFlightConfirming, transactionId);
        }
    }
    if (!marked)
        marked = tData().til_ExecSQL(mark, false);
    if (!marked) {
        // Never confirmed: released now, or by the next Celbux screen.
        reason = kMarkNotStored.arg(Glob().LastErrorText);
        QString release;
        if (scb_ReleaseMove(settings, sent, transactionId, release) && sfg_ClearInFlight(kWalletInFlightKind, sent))
            return TCelbuxConfirmed::NotTaken;
        reason += QLatin1Char('\r') + release;
        return TCelbuxConfirmed::Unknown;
    }
    // The confirmation travels under a new reference with OldReference empty, and -1 confirms
    // where 0 releases. Callers must copy the move's own reference out of the client before this
    // point.
    c.Reference = scb_NewReference();
    c.OldReference.clear();
    c.TransactionID = transactionId;
    if (c.cbConfirm(-1))
        return TCelbuxConfirmed::Yes;

    // The first error is kept as the main reason; what the look-up or release reports goes into
    // look and is added at the end if the outcome stays unknown.
    reason = c.LastErrorMessage();
    QString tid = transactionId, look;
    switch (scb_LookUpMove(settings, sent, tid, amount, look)) {
    case TCelbuxFate::Confirmed:
        // Celbux took the confirmation; only its answer was lost.
        return TCelbuxConfirmed::Yes;
    case TCelbuxFate::Open:
        // NotTaken is returned only if the release was accepted and the record cleared. If either
        // fails, the outcome is reported as unknown and a remaining record can be settled later.
        if (scb_ReleaseMove(settings, sent, tid, look) && sfg_ClearInFlight(kWalletInFlightKind, sent)) {
            reason += kConfirmNotTaken;
            return TCelbuxConfirmed::NotTaken;
        }
        break;
    case TCelbuxFate::NotTaken:
        if (sfg_ClearInFlight(kWalletInFlightKind, sent)) {
            reason += kConfirmNotTaken;
            return TCelbuxConfirmed::NotTaken;
        }
        look = Glob().LastErrorText;
        break;
    case TCelbuxFate::Unknown:
        break;
    }
    reason += kConfirmOutcomeUnknown;
    if (!look.isEmpty())
        reason += QLatin1Char('\r') + look;
    return TCelbuxConfirmed::Unknown;
}

// Runs one move from start to finish without showing anything: store the record, call the given
// client operation, confirm, and optionally mark the record confirmed. The caller supplies
// voucher, amount and request date in move and gets the references, transaction id and response
// back in it. On false, reason holds the message.
bool scb_MoveFunds(const TCelbuxSettings& settings, bool (TSysCelbuxAPI::*operation)(), const char* logKind,
                   const TInFlightRequest& request, TCelbuxMove& move, QString& reason, const SqlBatch* withMark,
                   QList<QSqlRecord>* drawn, bool markConfirmed)
{
    const QString sent = scb_NewReference();
    // Sent keeps the till's own reference, the key of the in-flight record. Reference starts out
    // equal but is replaced by the one the client holds after an accepted move.
    move.Sent = sent;
    move.Reference = sent;
    move.TransactionId.clear();
    move.Response.clear();

    TSysCelbuxAPI c;
    settings.fill(c);
    c.VoucherNo = move.VoucherNo;
    c.Amount = scb_Cents(move.Amount);
    c.RequestDT = move.RequestDate;
    c.Reference = sent;

    // A copy keeps the caller's document details while kind, issuer, reference and amount are
    // forced to match what is sent.
    TInFlightRequest r = request;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = sent;
    r.Amount = move.Amount;
    // Nothing is sent unless the record is stored, since a move without one could not be found
    // again after a stop.
    if (!sfg_RecordInFlight(r)) {
        reason = kNotSentNoRecord.arg(Glob().LastErrorText);
        return false;
    }
    if (!(c.*operation)()) {
        // Read before the release below, because that is a message of its own and LastSent speaks
        // of the latest one.
        const bool wasSent = c.LastSent();
        c.Reference = scb_NewReference();
        c.OldReference = sent;
        c.cbConfirm(0);
        // The record goes if the service answered the release, or if the move never left the till.
        // Otherwise it may still be open there, and the record stays for the next settlement.
        if (c.LastReplied() || !wasSent)
            sfg_ClearInFlight(kWalletInFlightKind, sent);
        c.SaveLog(logName(logKind, sent));
        reason = c.LastErrorMessage();
        return false;
    }
    // Copied before confirming, because scb_ConfirmMove gives the same client a new reference.
    move.TransactionId = c.TransactionID;
    move.Reference = c.Reference;
    move.Response = c.LastResponse();
    if (scb_ConfirmMove(settings, c, sent, move.TransactionId, move.Amount, withMark, drawn, reason) !=
        TCelbuxConfirmed::Yes) {
        c.SaveLog(logName(logKind, move.Reference));
        return false;
    }
    // Not marked, the record stays "confirming" and the next screen asks Celbux about it.
    if (markConfirmed)
        sfg_MarkInFlightTransaction(kWalletInFlightKind, sent, kInFlightConfirmed, move.TransactionId);
    return true;
}

void TCelbuxCycle::fill(TSysCelbuxAPI& c) const { m_settings.fill(c); }

// Stores the in-flight record for a payment or refund on the open document and shows the error
// itself on failure. The temporary document number lets SettleLeftBehind tell the open sale's
// moves from older ones, and the type separates PAY from refunds.
bool TCelbuxCycle::record(const QString& tranType, double amount, const QString& reference, const QString& errorCode,
                          const QString& program, const QString& routine)
{
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TInFlightRequest r;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = reference;
    r.TxTp = h.TxTp;
    r.TempDocNo = h.TempDocNo;
    r.TranType = tranType;
    r.Amount = sfg_RoundValue(2, amount);
    if (sfg_RecordInFlight(r))
        return true;
    sfg_ShowSystemError(errorCode, kNotSentNoRecord.arg(Glob().LastErrorText), program, routine);
    return false;
}

// Undoes a confirmed move in two messages, the reversal and then the confirmation of that
// reversal; both must succeed. True also means that the in-flight record is cleared.
bool scb_ReverseTransaction(const TCelbuxSettings& settings, const QString& reference, const QString& transactionId,
                            QString& reason)
{
    TSysCelbuxAPI c;
    fillFollowUp(settings, c);
    c.TransactionID = transactionId;
    c.OldReference = reference;
    c.Reference = scb_NewReference();
    bool done = c.cbReverse();
    if (done) {
        c.Reference = scb_NewReference();
        c.OldReference.clear();
        done = c.cbConfirm(-1);
    }
    if (!done) {
        reason = c.LastErrorMessage();
        // Kept as confirmed with the reason, so SettleLeftBehind tries the reversal again, except
        // for deposits, which it leaves alone in that status.
        sfg_MarkInFlight(kWalletInFlightKind, reference, kInFlightConfirmed, reason);
        return false;
    }
    // The money is back at this point, but a record that cannot be cleared would be settled a
    // second time, so this too is reported as a failure.
    if (!sfg_ClearInFlight(kWalletInFlightKind, reference)) {
        reason = Glob().LastErrorText;
        return false;
    }
    return true;
}

// Stores the wallet payment row for a confirmed move, using the voucher, reference, transaction id
// and response already set on this object. The row and the approved mark commit in one batch, so
// neither exists without the other. If the row cannot be stored the move is reversed, and false is
// returned whether or not that worked.
bool TCelbuxCycle::writeRow(double amount, const QString& inFlightReference, const QString& errorCode,
                            const QString& program, const QString& routine)
{
    // Marked confirming: should the till stop before the row is stored, the next screen looks
    // it up and reverses it.
    st_Clear_Payment();
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("WL");
    p.LineNo = 1;
    p.CardNo = VoucherNo;
    p.CardType = kCelbuxIssuer;
    p.VoucherType = QStringLiteral("C");
    p.VoucherNo = VoucherNo;
    p.VoucherBranch = Glob().SessionBranch;
    p.VouchDate = sfg_DateString(0);
    p.VouchAmount = amount;
    p.Amount = amount;
    p.CCSessionID = TransactionId;
    p.CCRRN = Reference;
    p.CCMerchantID = m_settings.StoreID;
    p.CCMerchantRef = m_settings.MEID;
    p.CCYCode = m_settings.CCYCode;
    p.CCYRate = m_settings.CCYRate;
    p.CCYAmount = amount;
    p.Response = Response;

    SqlBatch batch;
    QString reason;
    bool stored = st_Write_Payment(batch);
    if (stored) {
        // The record stays, approved, with the row: until the sale is stored its emptying
        // reverses the move.
        sfg_MarkInFlightTransaction(batch, kWalletInFlightKind, inFlightReference, kInFlightApproved, TransactionId);
        stored = tData().til_ExecSQL(batch, false);
        // The commit may have landed although its answer was lost. Reversing then would leave a
        // payment on the document with no money behind it, so the record is read back first.
        if (!stored && tData().commitOutcomeUnknown()) {
            // The record is approved exactly when the commit holding the row landed.
            QList<TInFlightRequest> rows;
            if (sfg_ReadInFlight(kWalletInFlightKind, rows))
                for (const TInFlightRequest& r : rows)
                    if (r.Reference == inFlightReference && r.Status == kInFlightApproved)
                        stored = true;
        }
    }
    if (!stored)
        reason = Glob().LastErrorText;
    st_Clear_Payment();
    if (stored)
        return true;

    sdl_AddLine(routine + QStringLiteral(": Payment row not written - reversing: ") + reason);
    QString reversal;
    // The cashier must know which case applies: reversed means the money is back, not reversed
    // means the record may still need settling.
    if (scb_ReverseTransaction(m_settings, inFlightReference, TransactionId, reversal))
        sfg_ShowSystemError(errorCode, kNotRecordedReversed.arg(reason), program, routine);
    else
        sfg_ShowSystemError(errorCode, kNotRecordedNotReversed.arg(reason + QLatin1Char('\r') + reversal), program,
                            routine);
    return false;
}

// Confirms for the sale screens, with no extra statements to commit, and shows the error itself. A
// move not taken and one with an unknown outcome both give false; what happens to the record was
// decided in scb_ConfirmMove.
bool TCelbuxCycle::confirm(TSysCelbuxAPI& c, double amount, const QString& sentReference, const QString& errorCode,
                           const QString& program, const QString& routine, const char* logKind)
{
    QString reason;
    if (scb_ConfirmMove(m_settings, c, sentReference, TransactionId, amount, nullptr, nullptr, reason) ==
        TCelbuxConfirmed::Yes)
        return true;
    sdl_AddLine(routine + QStringLiteral(": Confirmation failed - Error: \r") + reason);
    sfg_ShowSystemError(errorCode, reason, program, routine);
    c.SaveLog(logName(logKind, Reference));
    return false;
}

// Takes a wallet payment for the open document: check, record, send, confirm, store the row. True
// means that the row is stored. Failures are shown here, so the caller need not show them again.
bool TCelbuxCycle::ProcessPayment(double amount, const QString& typedVoucher)
{
    const QString program = QStringLiteral("WQM006T");
    const QString routine = QStringLiteral("ProcessPayment");
    // Kept in a local because Reference is overwritten after an accepted payment, while the
    // in-flight record stays under this one.
    const QString sentReference = scb_NewReference();
    Reference = sentReference;
    VoucherNo = scb_PrefixedVoucher(typedVoucher.trimmed(), m_settings.Prefix);
    TransactionId.clear();
    Response.clear();
    StatusText.clear();
    ErrorText.clear();

    // Checked before anything is recorded, so a refused amount leaves no record and scb_Cents
    // below cannot fall back to 0 for being too large.
    if (const QString fault = scb_CheckAmount(amount); !fault.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("006T-005"), fault, program, routine);
        return false;
    }
    TSysCelbuxAPI c;
    fill(c);
    c.VoucherNo = VoucherNo;
    c.Amount = scb_Cents(amount);
    c.Reference = sentReference;
    if (!record(QStringLiteral("PAY"), amount, sentReference, QStringLiteral("006T-004"), program, routine))
        return false;
    sdl_AddLine(routine + QStringLiteral(": Sending payment ") + sentReference);

    if (c.cbPay()) {
        TransactionId = c.TransactionID;
        Reference = c.Reference;
        Response = c.LastResponse();
        c.Metadata = Glob().SessionCashierName;
        if (!confirm(c, amount, sentReference, QStringLiteral("006T-002"), program, routine, "cbPay"))
            return false;
        return writeRow(amount, sentReference, QStringLiteral("006T-003"), program, routine);
    }

    // 0 is the service's success: a failure it gave no status for (no reply, an unreadable or
    // unmatched one) says so instead, and the client's reason stands in for a blank error.
    StatusText = c.Status != 0 ? QString::number(c.Status)
                               : (c.LastReplied() ? QStringLiteral("FAILED") : QStringLiteral("NO REPLY"));
    ErrorText = c.Error.trimmed().isEmpty() ? c.LastErrorMessage().simplified() : c.Error;
    sdl_AddLine(routine + QStringLiteral(": Payment failed - Error: \r") + c.LastErrorMessage());
    // Must be read before cbConfirm, which changes what the client last sent.
    const bool paySent = c.LastSent();
    c.OldReference = sentReference;
    c.Reference = scb_NewReference();
    c.cbConfirm(0);
    // Released once the service heard the release (or never heard the payment); else the
    // next screen releases it.
    if (c.LastReplied() || !paySent)
        sfg_ClearInFlight(kWalletInFlightKind, sentReference);
    // Prints StatusText and ErrorText, so both must be set by now. The slip comes after the
    // release, so a printer problem cannot delay it.
    printDeclinedSlip(amount);
    sfg_ShowSystemError(QStringLiteral("006T-001"), c.LastErrorMessage(), program, routine);
    c.SaveLog(logName("cbPay", sentReference));
    return false;
}

// Refunds by transaction id when refundType is T in either case, otherwise by voucher number. The
// order is that of ProcessPayment, but a declined refund prints no slip.
bool TCelbuxCycle::ProcessRefund(double amount, const QString& refundType, const QString& text)
{
    const QString program = QStringLiteral("WQM006TA");
    const QString routine = QStringLiteral("ProcessRefund");
    const bool byTransaction = isType(refundType, "T");
    const QString sentReference = scb_NewReference();
    Reference = sentReference;
    // A transaction id is used exactly as given, since a voucher prefix would spoil it. It then
    // also stands as the voucher number in the stored payment row.
    VoucherNo = byTransaction ? text : scb_PrefixedVoucher(text, m_settings.Prefix);
    TransactionId.clear();
    Response.clear();
    StatusText.clear();
    ErrorText.clear();

    if (const QString fault = scb_CheckAmount(amount); !fault.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("006AT-006"), fault, program, routine);
        return false;
    }
    TSysCelbuxAPI c;
    fill(c);
    c.VoucherNo = VoucherNo;
    // The text goes into both fields, and the type decides below which of the two refund calls is
    // made.
    c.TransactionID = VoucherNo;
    c.Amount = scb_Cents(amount);
    c.OldReference.clear();
    c.Reference = sentReference;
    if (!record(byTransaction ? QStringLiteral("RFT") : QStringLiteral("RFV"), amount, sentReference,
                QStringLiteral("006AT-005"), program, routine))
        return false;
    sdl_AddLine(routine + QStringLiteral(": Sending refund ") + sentReference);

    const bool accepted = byTransaction ? c.cbRefund() : c.cbRefund2();
    if (!accepted) {
        StatusText = QString::number(c.Status);
        ErrorText = c.Error;
        sdl_AddLine(routine + QStringLiteral(": Refund failed - Error: \r") + c.LastErrorMessage());
        sfg_ShowSystemError(byTransaction ? QStringLiteral("006AT-001") : QStringLiteral("006AT-002"),
                            c.LastErrorMessage(), program, routine);
        // Saved before the release, for the same reason as in ProcessPayment.
        const bool refundSent = c.LastSent();
        c.Reference = scb_NewReference();
        c.OldReference = sentReference;
        c.cbConfirm(0);
        if (c.LastReplied() || !refundSent)
            sfg_ClearInFlight(kWalletInFlightKind, sentReference);
        c.SaveLog(logName("cbRefund", sentReference));
        return false;
    }

    TransactionId = c.TransactionID;
    Reference = c.Reference;
    Response = c.LastResponse();
    if (!confirm(c, amount, sentReference, QStringLiteral("006AT-003"), program, routine, "cbRefund"))
        return false;
    return writeRow(amount, sentReference, QStringLiteral("006AT-004"), program, routine);
}

// Reverses one confirmed move whose sale was not stored and tells the cashier the result. Any type
// other than PAY is worded as a refund.
void TCelbuxCycle::settleApproved(const TCelbuxSettings& settings, const TInFlightRequest& r)
{
    const QString amount = amountText(r.Amount);
    const bool refund = r.TranType != QLatin1String("PAY");
    QString reason;
    sdl_AddLine(QStringLiteral("SettleApproved: Reversing the unstored wallet %1 %2")
                    .arg(refund ? QStringLiteral("refund") : QStringLiteral("payment"), r.Reference));
    if (scb_ReverseTransaction(settings, r.Reference, r.TransactionID, reason))
        sfg_ShowInformation((refund ? kUnstoredRefundReversed : kUnstoredPaymentReversed).arg(amount, r.Reference));
    else
        sfg_ShowWarning(kUnstoredNotReversed.arg(amount, r.Reference, reason));
}

// Reverses the approved records of all documents, the open one included, whereas SettleLeftBehind
// spares the open one. It must therefore not run while the open document is still going to be
// stored with its payments.
void TCelbuxCycle::SettleApproved()
{
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kWalletInFlightKind, rows)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    // Looks for an approved record first, so the settings are not read when there is nothing to
    // reverse.
    bool any = false;
    for (const TInFlightRequest& r : std::as_const(rows))
        any = any || r.Status == kInFlightApproved;
    if (!any)
        return;
    const TCelbuxSettings settings = TCelbuxSettings::read();
    for (const TInFlightRequest& r : std::as_const(rows))
        if (r.Status == kInFlightApproved)
            settleApproved(settings, r);
}

// Settles what an earlier run left, by status. Approved moves of other documents and confirmed
// moves that are not deposits are reversed. Sent moves without a transaction id are released. The
// rest, and those whose release failed, are looked up and then handled by the answer. Moves that
// cannot be settled keep their record and the cashier is warned.
void TCelbuxCycle::SettleLeftBehind(const TCelbuxSettings& settings)
{
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kWalletInFlightKind, rows))
        return;
    const QString openDocument = CurrentDocument().Header.TempDocNo;
    for (const TInFlightRequest& r : rows) {
        const QString amount = amountText(r.Amount);
        const bool deposit = r.TxTp == kDepositTxTp;
        QString reason;
        // A confirmed deposit is money properly received and waits for the deposit screen, so it
        // must not be reversed here.
        if (r.Status == kInFlightConfirmed && deposit)
            continue;
        // The open document's payments stay until it is stored or emptied.
        if (r.Status == kInFlightApproved && r.TempDocNo == openDocument)
            continue;
        if (r.Status == kInFlightApproved) {
            settleApproved(settings, r);
            continue;
        }
        if (r.Status == kInFlightConfirmed) {
            if (scb_ReverseTransaction(settings, r.Reference, r.TransactionID, reason))
                sfg_ShowInformation(kLeftOpenReversed.arg(amount, r.Reference));
            else
                sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, reason));
            continue;
        }
        // Never accepted: no confirmation can have left for it.
        if (r.Status == kInFlightSent && r.TransactionID.isEmpty() &&
            scb_ReleaseMove(settings, r.Reference, r.TransactionID, reason)) {
            if (sfg_ClearInFlight(kWalletInFlightKind, r.Reference))
                sfg_ShowInformation(kLeftOpenReleased.arg(amount, r.Reference));
            else
                sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, Glob().LastErrorText));
            continue;
        }
        // Its confirmation may have left: Celbux says what became of it.
        QString tid = r.TransactionID;
        // Clears what a failed release may have written, so the look-up starts with an empty
        // reason.
        reason.clear();
        switch (scb_LookUpMove(settings, r.Reference, tid, r.Amount, reason)) {
        case TCelbuxFate::Confirmed:
            if (deposit) {
                // The customer paid and Celbux credited: the deposit screen records it.
                if (!sfg_MarkInFlightTransaction(kWalletInFlightKind, r.Reference, kInFlightConfirmed, tid))
                    sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, Glob().LastErrorText));
            } else if (scb_ReverseTransaction(settings, r.Reference, tid, reason)) {
                sfg_ShowInformation(kLeftOpenReversed.arg(amount, r.Reference));
            } else {
                sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, reason));
            }
            break;
        case TCelbuxFate::Open:
            // Accepted but never confirmed, so a release is enough and no reversal is needed. The
            // record is cleared only after the release succeeds.
            if (scb_ReleaseMove(settings, r.Reference, tid, reason) &&
                sfg_ClearInFlight(kWalletInFlightKind, r.Reference))
                sfg_ShowInformation(kLeftOpenReleased.arg(amount, r.Reference));
            else
                sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, reason + Glob().LastErrorText));
            break;
        case TCelbuxFate::NotTaken:
            if (sfg_ClearInFlight(kWalletInFlightKind, r.Reference))
                sfg_ShowInformation(kLeftOpenNotTaken.arg(amount, r.Reference));
            else
                sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, Glob().LastErrorText));
            break;
        // Nothing is sent or cleared: the record stays as it is and is looked at again on the next
        // call.
        case TCelbuxFate::Unknown:
            sfg_ShowWarning(kLeftOpenUnsettled.arg(amount, r.Reference, reason));
            break;
        }
    }
}

// Prints the merchant's slip for a declined payment from StatusText, ErrorText and the open
// document's header. A printer fault gives a warning and nothing more, so the payment's own error
// handling goes on.
void TCelbuxCycle::printDeclinedSlip(double amount) const
{
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // Normal print is laid out 39 characters wide; the large titles further down are centred in
    // 27.
    const QString rule(39, QLatin1Char('='));
    const QString dash(39, QLatin1Char('-'));
    TRawPrint p;
    p.zDeviceName = ss_SlipPrinterName();
    if (!p.OpenDevice()) {
        sfg_ShowWarning(ss_SlipNotPrinted(p.lastError()));
        return;
    }
    auto line = [&](const QString& text) { p.WriteString(text, false); };
    auto bold = [&](const QString& text) {
        p.WriteString(g.PrtBoldOn);
        p.WriteString(text, true);
        p.WriteString(g.PrtReverseBoldOff);
        p.WriteString(QString(), false);
    };
    line(QStringLiteral(" "));
    bold(g.CompanyDetails.COName.left(40));
    // Blank address lines are skipped, so they leave no gaps on the slip.
    for (const QString& a : {g.BranchDetails.BRBusAddress1, g.BranchDetails.BRBusAddress2,
                             g.BranchDetails.BRBusAddress3, g.BranchDetails.BRBusAddress4})
        if (!a.trimmed().isEmpty())
            line(a.left(39));
    if (!g.BranchDetails.BRTel.trimmed().isEmpty())
        line(QStringLiteral("Tel : ") + g.BranchDetails.BRTel);
    if (!g.BranchDetails.BRFax.trimmed().isEmpty())
        line(QStringLiteral("Fax : ") + g.BranchDetails.BRFax);
    line(QStringLiteral("Reg No.: ") + g.CompanyDetails.CORegNo);
    line(QStringLiteral("VAT No.: ") + g.CompanyDetails.COVATNo);
    line(rule);
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kLargePrint);
    bold(sfg_CentreText(QStringLiteral("PURCHASE"), 27));
    bold(sfg_CentreText(QStringLiteral("MERCHANT COPY"), 27));
    p.WriteString(esc::kInitialise);
    p.WriteString(esc::kAfterTitleMode);
    line(rule);
    line(QStringLiteral("Date : ") + sfg_DateString(0) + QStringLiteral("  ") + sfg_TimeString());
    QString cashier = g.SessionCashierName;
    while (cashier.endsWith(QLatin1Char(' ')))
        cashier.chop(1);
    line(QStringLiteral("Till : ") + g.SessionTillNo + QLatin1Char('/') + cashier);
    QString desc = h.TxTpDesc;
    while (desc.endsWith(QLatin1Char(' ')))
        desc.chop(1);
    line(desc + QStringLiteral(" No. :  ") + h.TempDocNo);
    line((h.Account.trimmed() + QLatin1Char('/') + h.Name.trimmed()).left(39));
    line(dash);
    // The reason in lines of the slip's width, each centred.
    QStringList reasonLines{QString()};
    // Fills lines of up to 39 characters word by word. After a 30-character line the room is 39 -
    // 30 - 1 = 8, so a 10-character word starts a new line. A 45-character word is cut into 39 and
    // 6. With no error text, the single empty line is printed.
    for (const QString& word : ErrorText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (QString rest = word; !rest.isEmpty();) {
            QString& last = reasonLines.last();
            // One character is kept for the space before the word, except at the start of a line.
            const int room = 39 - int(last.size()) - (last.isEmpty() ? 0 : 1);
            if (rest.size() <= room) {
                last += (last.isEmpty() ? QString() : QStringLiteral(" ")) + rest;
                rest.clear();
            } else if (last.isEmpty()) {
                last = rest.left(39);
                rest = rest.mid(39);
                reasonLines << QString();
            } else {
                reasonLines << QString();
            }
        }
    }
    if (reasonLines.size() > 1 && reasonLines.last().isEmpty())
        reasonLines.removeLast();
    for (const QString& reason : reasonLines)
        line(sfg_CentreText(reason, 39));
    line(sfg_CentreText(QStringLiteral("STATUS: ") + StatusText, 29));
    line(dash);
    const QString total = QString::asprintf("%10.2f", amount);
    // The label's 12 characters plus 27 make the full 39. For 125.50 the total is 10 characters,
    // so 17 blanks go between. qMax keeps the count from going negative for a very long total.
    bold(QStringLiteral("TOTAL AMOUNT") + QString(qMax(0, 27 - int(total.size())), QLatin1Char(' ')) + total);
    line(dash);
    line(QStringLiteral(" "));
    line(sfg_CentreText(QStringLiteral("THANK YOU"), 39));
    // Blank lines feed the printed text past the cutter before the cut.
    for (int i = 0; i < 5; ++i)
        line(QStringLiteral(" "));
    p.WriteString(esc::kCut);
    line(QStringLiteral(" "));
    // Closing can fail as well, so a slip that was opened without trouble can still end in the
    // warning.
    if (!p.CloseDevice())
        sfg_ShowWarning(ss_SlipNotPrinted(p.lastError()));
}

} // namespace till
