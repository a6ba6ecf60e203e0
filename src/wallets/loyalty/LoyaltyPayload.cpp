#include "wallets/loyalty/LoyaltyPayload.h"

#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/InFlight.h"
#include "core/SuperAuth.h"
#include "core/SysAudit.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "tender/TenderPayments.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/wallet/SysCelbuxAPI.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <utility>

namespace till {

namespace {

bool isText(const QString& value, const char* text)
{
    return value.trimmed().compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

QString money(double amount) { return QString::number(sfg_RoundValue(2, amount), 'f', 2); }

// The reply's "status" into `status`. False when the reply is there but no JSON object: the
// routine then ends without touching the outcome.
bool readReplyStatus(QString& status)
{
    const QString& reply = InfinityState().LastResponse;
    if (reply.isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonValue v = o.value(QLatin1String("status"));
    if (v.isString())
        status = v.toString();
    else if (v.isDouble())
        status = QString::number(v.toDouble());
    return true;
}

} // namespace

TPayloadKind slp_PayloadKind(const QString& xType)
{
    if (isText(xType, "R"))
        return TPayloadKind::Redeem;
    if (isText(xType, "RR"))
        return TPayloadKind::RedeemReverse;
    if (isText(xType, "S"))
        return TPayloadKind::SaveYourChange;
    if (isText(xType, "LF"))
        return TPayloadKind::WalletTopUp;
    return TPayloadKind::Unknown;
}

QString slp_ActionText(TPayloadKind kind)
{
    switch (kind) {
    case TPayloadKind::Redeem:
        return QStringLiteral("Processing Zuridude Redeem! Please Wait...");
    case TPayloadKind::RedeemReverse:
        return QStringLiteral("Processing Redeem Reversal! Please Wait...");
    case TPayloadKind::SaveYourChange:
        return QStringLiteral("Processing Save Your Change! Please Wait...");
    case TPayloadKind::WalletTopUp:
        return QStringLiteral("Processing Wallet Top-Up! Please Wait...");
    case TPayloadKind::Unknown:
        break;
    }
    return QStringLiteral("Processing Please Wait...");
}

TLoyaltyPayload::TLoyaltyPayload(const QString& xType) : m_kind(slp_PayloadKind(xType)) {}

void TLoyaltyPayload::Run(const std::function<void(bool)>& showResult)
{
    m_show = showResult;
    switch (m_kind) {
    case TPayloadKind::Redeem:
        Process_RedeemPayload();
        break;
    case TPayloadKind::RedeemReverse:
        Process_RedeemReversal();
        break;
    case TPayloadKind::SaveYourChange:
        Process_SaveYourChange();
        break;
    case TPayloadKind::WalletTopUp:
        Process_WalletTopUp();
        break;
    case TPayloadKind::Unknown:
        break;
    }
    m_show = nullptr;
}

void TLoyaltyPayload::show(bool success)
{
    if (m_show)
        m_show(success);
}

bool TLoyaltyPayload::record(const QString& tranType, double amount)
{
    TInfinityState& s = InfinityState();
    TCurrentDocument& doc = CurrentDocument();
    const bool draw = drawDocNo && m_kind == TPayloadKind::Redeem && doc.Loyalty.LoyaltyDocNo().trimmed().isEmpty();
    if (draw && doc.Header.TempDocNo.isEmpty()) {
        if (!slc_EnsureLoyaltyDocNo()) {
            s.ErrorMessage = kPayloadNoDocNo.arg(Glob().LastErrorText);
            return false;
        }
        s.DocNo = doc.Loyalty.LoyaltyDocNo();
    }
    m_reference = scb_NewReference();
    m_amount = sfg_RoundValue(2, amount);
    TInFlightRequest r;
    r.Kind = kLoyaltyInFlightKind;
    r.Issuer = kZuridudeIssuer;
    r.Reference = m_reference;
    r.TxTp = s.TxTp;
    r.TempDocNo = doc.Header.TempDocNo.isEmpty() ? s.DocNo : doc.Header.TempDocNo;
    r.TranType = tranType;
    r.Amount = m_amount;
    // Not "sent" yet: only its answer, or an answer lost after it left, says it went.
    r.Status = kInFlightRecorded;
    // A reversal names the row it reverses before it leaves.
    if (m_kind == TPayloadKind::RedeemReverse)
        r.TransactionID = confirmedKey;
    // A redeem or a load names its card and the sale's number before it leaves: a till stopped
    // before its answer leaves what support needs to settle it.
    if (m_kind == TPayloadKind::Redeem || m_kind == TPayloadKind::SaveYourChange ||
        m_kind == TPayloadKind::WalletTopUp) {
        r.MemberCard = s.CardNo.trimmed();
        r.TransactionID = s.DocNo;
    }
    if (draw && !doc.Header.TempDocNo.isEmpty())
        return recordWithDocNo(r);
    if (sfg_RecordInFlight(r))
        return true;
    s.ErrorMessage = kPayloadNotRecorded.arg(Glob().LastErrorText);
    return false;
}

bool TLoyaltyPayload::recordWithDocNo(TInFlightRequest request)
{
    TInfinityState& s = InfinityState();
    TCurrentDocument& doc = CurrentDocument();
    // The number is claimed in the record's own commit, so the record names it from the start.
    SqlBatch claim;
    if (su_ClaimDocNo(doc.Header.TxTp, claim)) {
        const QString docNo = Glob().DocBufStr[0].trimmed();
        request.TransactionID = docNo;
        SqlBatch batch;
        sfg_AddInFlightRecord(batch, request);
        batch.append(claim);
        if (tData().til_ExecSQL(batch, false)) {
            doc.Loyalty.LoyaltyDocNo() = docNo;
            s.DocNo = docNo;
            return true;
        }
        if (tData().rowGuardFailure() != su_DocNoClaimLost()) {
            s.ErrorMessage = kPayloadNotRecorded.arg(Glob().LastErrorText);
            return false;
        }
    }
    // Another till drew from the counter first (or it could not be read): the number is drawn
    // on its own, then recorded with the request.
    if (!slc_EnsureLoyaltyDocNo()) {
        s.ErrorMessage = kPayloadNoDocNo.arg(Glob().LastErrorText);
        return false;
    }
    s.DocNo = request.TransactionID = doc.Loyalty.LoyaltyDocNo();
    if (sfg_RecordInFlight(request))
        return true;
    s.ErrorMessage = kPayloadNotRecorded.arg(Glob().LastErrorText);
    return false;
}

bool TLoyaltyPayload::settle(const QString& lostText)
{
    if (si_LastReplyLost()) {
        sfg_MarkInFlight(kLoyaltyInFlightKind, m_reference, kInFlightSent, lostText);
        InfinityState().ErrorMessage = lostText;
        return true;
    }
    // A confirmed save-your-change load is kept by keepLoadUntilStored.
    if (m_kind != TPayloadKind::SaveYourChange)
        sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
    else
        m_loadOpen = true;
    return false;
}

void TLoyaltyPayload::keepLoadUntilStored()
{
    m_loadOpen = false;
    if (!sfg_MarkInFlightTransaction(kLoyaltyInFlightKind, m_reference, kInFlightApproved, InfinityState().DocNo))
        sfg_AppLog(QStringLiteral("Zuridude save-your-change load %1 not marked as taken: %2")
                       .arg(m_reference, Glob().LastErrorText));
}

void TLoyaltyPayload::reverseUnrecordedRedeem(const QString& reversedText, const QString& notReversedText)
{
    // The platform took the cashback; it never keeps it without a payment row.
    TInfinityState& s = InfinityState();
    const TInfinityState request = s;
    // Marked before it leaves: a till stopped before the outcome's commit leaves the record
    // saying a reversal went out, and nothing sends it again. Not marked, it is not sent: the
    // record stays unanswered, and the settling before the sale is emptied keeps it for support.
    const bool marked = sfg_MarkInFlight(kLoyaltyInFlightKind, m_reference, kInFlightReversalOpen,
                                         notReversedText.arg(money(m_amount), s.DocNo, QString()));
    const bool sent = marked && si_RedeemReverse();
    QString status;
    const bool reversed = sent && !si_LastReplyLost() && readReplyStatus(status) && isText(status, "SUCCESS");
    const QString reason = marked ? s.ErrorMessage : Glob().LastErrorText;
    s = request;
    s.StatusCode.clear();
    s.LastResponse.clear();
    s.RequestStatusCode = 0;
    if (reversed) {
        sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
        s.ErrorMessage = reversedText.arg(money(m_amount));
    } else {
        s.ErrorMessage = notReversedText.arg(money(m_amount), s.DocNo, reason);
        if (marked)
            sfg_MarkInFlight(kLoyaltyInFlightKind, m_reference, kInFlightReversalOpen, s.ErrorMessage);
    }
}

void TLoyaltyPayload::keepUnknownRedeem(const QString& why)
{
    TInfinityState& s = InfinityState();
    // The time the record was written, as the list of kept requests shows it.
    QString when;
    QList<TInFlightRequest> rows;
    if (sfg_ReadInFlight(kLoyaltyInFlightKind, rows))
        for (const TInFlightRequest& r : std::as_const(rows))
            if (r.Reference == m_reference)
                when = r.ReqDate + QLatin1Char(' ') + r.ReqTime;
    const QString card = s.CardNo.trimmed().isEmpty() ? kCardNotRecorded : slc_MaskedCard(s.CardNo.trimmed());
    s.ErrorMessage = kRedeemNotKnownKept.arg(money(m_amount), card, when.trimmed(), s.DocNo, why);
    if (!sfg_MarkInFlight(kLoyaltyInFlightKind, m_reference, kInFlightKept, s.ErrorMessage))
        // Left as recorded: the next sale start names it and keeps it for support.
        sfg_AppLog(QStringLiteral("Zuridude redeem %1 not marked as kept for support: %2")
                       .arg(m_reference, Glob().LastErrorText));
    sfg_AppLog(s.ErrorMessage);
}

void TLoyaltyPayload::Process_RedeemPayload()
{
    const QString routine = QStringLiteral("Process_RedeemPayload");
    if (!linkChecked && !sfg_IsInternetConnected()) {
        sfg_ShowWarning(kNoInternetRedeem);
        return;
    }
    TInfinityState& s = InfinityState();
    if (!record(QStringLiteral("R"), s.RedeemAmount)) {
        sfg_ShowSystemError(QStringLiteral("003BT-01"), s.ErrorMessage, kPayloadUnit, routine);
        xErrorMsg = s.ErrorMessage;
        return;
    }
    // A redeem with rows of its own commits its log row with them.
    if (withOutcome)
        si_HoldNextLog();
    const bool accepted = si_Redeem();
    const bool lost = si_LastReplyLost();
    QString status;
    const bool readable = lost || readReplyStatus(status);
    // Any 2xx reply whose status is "SUCCESS" is a redeem: the platform took the cashback.
    const bool redeemed =
        accepted && readable && isText(status, "SUCCESS") && s.RequestStatusCode >= 200 && s.RequestStatusCode <= 299;
    if (!redeemed || !withOutcome)
        si_WriteHeldLog();
    // No answer, or an accepted one the till cannot read: the platform may hold the cashback,
    // or may never have taken it, and a reversal of a redeem it never took would credit the
    // member. It has no look-up of a transaction's fate: the redeem is kept for support.
    if (lost || (accepted && !readable)) {
        keepUnknownRedeem(lost ? kRedeemLostWhy : kRedeemUnreadableWhy);
        sfg_ShowSystemError(QStringLiteral("003BT-01"), s.ErrorMessage, kPayloadUnit, routine);
        show(false);
        xErrorMsg = s.ErrorMessage;
        return;
    }
    if (redeemed && withOutcome) {
        const TStoreOutcome closed = closeWithOutcome();
        if (closed == TStoreOutcome::NotKnown) {
            // The payment row may be there: a reversal could leave a row nobody paid for.
            s.ErrorMessage = kRedeemRecordNotKnown.arg(money(m_amount), s.DocNo, s.ErrorMessage);
            sfg_ShowSystemError(QStringLiteral("003BT-01"), s.ErrorMessage, kPayloadUnit, routine);
            show(false);
            xErrorMsg = s.ErrorMessage;
            return;
        }
        if (closed == TStoreOutcome::NotStored) {
            reverseUnrecordedRedeem(kRedeemNotWrittenReversed, kRedeemNotWrittenNotReversed);
            sfg_ShowSystemError(QStringLiteral("003BT-01"), s.ErrorMessage, kPayloadUnit, routine);
            show(false);
            xErrorMsg = s.ErrorMessage;
            return;
        }
    } else {
        sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
    }
    if (!accepted)
        sfg_ShowSystemError(QStringLiteral("003BT-01"), s.ErrorMessage, kPayloadUnit, routine);
    show(redeemed);
    if (!readable)
        return;
    if (redeemed)
        s.StatusCode = QStringLiteral("200");
    if (s.ErrorMessage.contains(QLatin1String("Duplicate"), Qt::CaseInsensitive))
        s.StatusCode = QStringLiteral("N/A");
    xStatusCode = s.StatusCode;
    xErrorMsg = s.ErrorMessage;
}

void TLoyaltyPayload::Process_RedeemReversal()
{
    const QString routine = QStringLiteral("Process_RedeemReversal");
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(kNoInternetRedeem);
        return;
    }
    TInfinityState& s = InfinityState();
    if (!confirmedKey.isEmpty() && withOutcome && finishConfirmedReversal())
        return;
    if (!confirmedKey.isEmpty() && reversalSentBefore())
        return;
    if (!record(QStringLiteral("RR"), s.RedeemAmount)) {
        sfg_ShowSystemError(QStringLiteral("003I-030"), s.ErrorMessage, kPayloadUnit, routine);
        xErrorMsg = s.ErrorMessage;
        return;
    }
    const bool accepted = si_RedeemReverse();
    if (si_LastReplyLost()) {
        settle(kReversalLost.arg(money(m_amount), s.DocNo));
        sfg_ShowSystemError(QStringLiteral("003I-030"), s.ErrorMessage, kPayloadUnit, routine);
        xErrorMsg = s.ErrorMessage;
        return;
    }
    QString status = s.StatusCode;
    const bool readable = readReplyStatus(status);
    const bool confirmed = accepted && readable && isText(status, "SUCCESS");
    if (confirmed && withOutcome) {
        if (closeWithOutcome() != TStoreOutcome::Stored) {
            // Reversed at the platform: the record stays confirmed so the row goes without a second reversal.
            sfg_MarkInFlightTransaction(kLoyaltyInFlightKind, m_reference, kInFlightConfirmed, confirmedKey);
            s.ErrorMessage = kReversedNotRemoved.arg(money(m_amount));
            show(false);
            xErrorMsg = s.ErrorMessage;
            return;
        }
    } else {
        sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
    }
    if (!accepted) {
        sfg_ShowSystemError(QStringLiteral("003I-030"), s.ErrorMessage, kPayloadUnit, routine);
        return;
    }
    if (!readable)
        return;
    s.StatusCode = status;
    if (!s.StatusCode.isEmpty())
        show(isText(s.StatusCode, "SUCCESS"));
    xStatusCode = s.StatusCode;
    xErrorMsg = s.ErrorMessage;
}

TStoreOutcome TLoyaltyPayload::closeWithOutcome()
{
    SqlBatch batch;
    if (!withOutcome(batch)) {
        const QString reason = Glob().LastErrorText;
        si_WriteHeldLog();
        InfinityState().ErrorMessage = reason;
        return TStoreOutcome::NotStored;
    }
    if (m_kind == TPayloadKind::Redeem) {
        // The redeem stays on record with its row, under the number it was sent with: until the
        // sale is stored, emptying the sale reverses it at the platform.
        sfg_MarkInFlightTransaction(batch, kLoyaltyInFlightKind, m_reference, kInFlightApproved, InfinityState().DocNo);
    } else {
        sfg_ClearInFlight(batch, kLoyaltyInFlightKind, m_reference);
        // A reversed row's redeem goes with it.
        if (m_kind == TPayloadKind::RedeemReverse) {
            TInFlightRequest redeem;
            if (findApprovedRedeem(redeem))
                sfg_ClearInFlight(batch, kLoyaltyInFlightKind, redeem.Reference);
        }
    }
    // The record says what landed: approved with the redeem's row, or gone with the others'.
    const TStoreMark mark = m_kind == TPayloadKind::Redeem
                                ? sfg_InFlightStatusMark(kLoyaltyInFlightKind, m_reference, kInFlightApproved)
                                : sfg_InFlightGoneMark(kLoyaltyInFlightKind, m_reference);
    // The request's log row joins the commit; when that is sure not to have landed the log row
    // goes on its own and the outcome is tried without it, so a log that cannot be written
    // never undoes a redeem. Not known, the log row stays held for the next transaction.
    SqlBatch joint = batch;
    if (si_AddHeldLog(joint)) {
        const TStoreOutcome jointly = sfg_StoreMarked(joint, mark, false);
        if (jointly == TStoreOutcome::Stored)
            si_DropHeldLog();
        if (jointly != TStoreOutcome::NotStored) {
            if (jointly == TStoreOutcome::NotKnown)
                InfinityState().ErrorMessage = Glob().LastErrorText;
            return jointly;
        }
        si_WriteHeldLog();
    }
    const TStoreOutcome alone = sfg_StoreMarked(batch, mark, false);
    if (alone != TStoreOutcome::Stored)
        InfinityState().ErrorMessage = Glob().LastErrorText;
    return alone;
}

bool TLoyaltyPayload::findApprovedRedeem(TInFlightRequest& found)
{
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kLoyaltyInFlightKind, rows))
        return false;
    const TCurrentDocument& doc = CurrentDocument();
    const QString docNo = doc.Header.TempDocNo.isEmpty() ? InfinityState().DocNo : doc.Header.TempDocNo;
    for (const TInFlightRequest& r : std::as_const(rows)) {
        if (r.Status == kInFlightApproved && r.TranType == QLatin1String("R") && r.TempDocNo == docNo &&
            sfg_RoundValue(2, r.Amount) == m_amount) {
            found = r;
            return true;
        }
    }
    return false;
}

bool TLoyaltyPayload::findReversal(const QString& status, TInFlightRequest& found)
{
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kLoyaltyInFlightKind, rows))
        return false;
    const TCurrentDocument& doc = CurrentDocument();
    const QString docNo = doc.Header.TempDocNo.isEmpty() ? InfinityState().DocNo : doc.Header.TempDocNo;
    for (const TInFlightRequest& r : std::as_const(rows)) {
        // The key names the row; the document keeps a row number used again elsewhere apart.
        if (r.Status == status && r.TranType == QLatin1String("RR") && r.TransactionID == confirmedKey &&
            r.TempDocNo == docNo) {
            found = r;
            return true;
        }
    }
    return false;
}

bool TLoyaltyPayload::finishConfirmedReversal()
{
    TInFlightRequest r;
    if (!findReversal(kInFlightConfirmed, r))
        return false;
    m_reference = r.Reference;
    m_amount = r.Amount;
    TInfinityState& s = InfinityState();
    if (closeWithOutcome() != TStoreOutcome::Stored) {
        s.ErrorMessage = kReversedNotRemoved.arg(money(m_amount));
        show(false);
        xErrorMsg = s.ErrorMessage;
        return true;
    }
    s.StatusCode = QStringLiteral("SUCCESS");
    show(true);
    xStatusCode = s.StatusCode;
    xErrorMsg.clear();
    return true;
}

bool TLoyaltyPayload::reversalSentBefore()
{
    // Recorded and never answered: it may have left before the till stopped.
    TInFlightRequest r;
    if (!findReversal(kInFlightSent, r) && !findReversal(kInFlightRecorded, r))
        return false;
    // The platform offers no look-up of a reversal: sending it again could give the cashback
    // back twice, so the row stays with its record for support.
    TInfinityState& s = InfinityState();
    m_reference = r.Reference;
    m_amount = r.Amount;
    s.ErrorMessage = kReversalSentBefore.arg(money(m_amount), s.DocNo);
    sfg_ShowSystemError(QStringLiteral("003I-030"), s.ErrorMessage, kPayloadUnit,
                        QStringLiteral("Process_RedeemReversal"));
    show(false);
    xStatusCode.clear();
    xErrorMsg = s.ErrorMessage;
    return true;
}

void TLoyaltyPayload::Process_SaveYourChange()
{
    // A load answered without a confirmation took nothing: its record goes.
    m_loadOpen = false;
    const auto closeRefused = qScopeGuard([this] {
        if (std::exchange(m_loadOpen, false))
            sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
    });
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(kNoInternetSaveYourChange);
        return;
    }
    TInfinityState& s = InfinityState();
    if (!s.CardNo.trimmed().isEmpty() && isText(s.AllowLoadFunds, "Yes") && sfg_RoundValue(2, s.LoadAmount) > 0) {
        const double load = sfg_RoundValue(2, s.LoadAmount) > sfg_RoundValue(2, s.SaveYourChangeThreshold)
                                ? s.SaveYourChangeThreshold
                                : s.LoadAmount;
        if (!record(QStringLiteral("S"), load)) {
            sfg_ShowWarning(s.ErrorMessage);
            return;
        }
        const bool accepted = si_LoadFunds(kLoadSaveYourChange);
        if (settle(kChangeLoadLost.arg(money(m_amount), s.DocNo))) {
            sfg_ShowWarning(s.ErrorMessage);
            xStatusCode = kSaveYourChangeUnknown;
            return;
        }
        if (!accepted)
            return;
        // A load the platform took stays on record until the sale holding its row is stored.
        QString status = s.StatusCode;
        if (readReplyStatus(status) && isText(status, "SUCCESS"))
            keepLoadUntilStored();
    }
    if (!readReplyStatus(s.StatusCode))
        return;
    if (!s.StatusCode.isEmpty())
        show(isText(s.StatusCode, "SUCCESS"));
    xStatusCode = s.StatusCode;
}

void TLoyaltyPayload::Process_WalletTopUp()
{
    const QString routine = QStringLiteral("Process_WalletTopUp");
    outcomeWritten = false;
    if (!sfg_IsInternetConnected()) {
        sfg_ShowWarning(kNoInternetTopUp);
        return;
    }
    TInfinityState& s = InfinityState();
    if (!record(QStringLiteral("LF"), s.LoadAmount)) {
        sfg_ShowSystemError(QStringLiteral("003I-031"), s.ErrorMessage, kPayloadUnit, routine);
        return;
    }
    const bool accepted = si_LoadFunds(kLoadWalletTopUp);
    if (si_LastReplyLost()) {
        settle(kLoadLost.arg(money(m_amount), s.DocNo));
        sfg_ShowSystemError(QStringLiteral("003I-031"), s.ErrorMessage, kPayloadUnit, routine);
        return;
    }
    QString status = s.StatusCode;
    const bool readable = readReplyStatus(status);
    if (accepted && !readable) {
        // Accepted in words the till cannot read: the card may hold the funds, so it stays on record.
        s.ErrorMessage = kLoadUnreadable.arg(money(m_amount), s.DocNo);
        sfg_MarkInFlight(kLoyaltyInFlightKind, m_reference, kInFlightSent, s.ErrorMessage);
        sfg_ShowSystemError(QStringLiteral("003I-031"), s.ErrorMessage, kPayloadUnit, routine);
        return;
    }
    const bool loaded = accepted && isText(status, "SUCCESS");
    if (loaded && withOutcome) {
        if (closeWithOutcome() != TStoreOutcome::Stored) {
            // Loaded at the platform: the record stays confirmed so the till records it without loading again.
            sfg_MarkInFlightTransaction(kLoyaltyInFlightKind, m_reference, kInFlightConfirmed, confirmedKey);
            s.StatusCode = status;
            show(false);
            xStatusCode = s.StatusCode;
            xErrorMsg = s.ErrorMessage;
            return;
        }
        outcomeWritten = true;
    } else {
        sfg_ClearInFlight(kLoyaltyInFlightKind, m_reference);
    }
    if (!accepted) {
        sfg_ShowSystemError(QStringLiteral("003I-031"), s.ErrorMessage, kPayloadUnit, routine);
        return;
    }
    s.StatusCode = status;
    if (!s.StatusCode.isEmpty())
        show(isText(s.StatusCode, "SUCCESS"));
    xStatusCode = s.StatusCode;
}

namespace {

void fillPlatformState(const TInFlightRequest& r)
{
    const SysGlobals& g = Glob();
    si_ResetState();
    TInfinityState& s = InfinityState();
    const QString sys = QStringLiteral("SYS");
    s.BaseURL = sfg_GetTillParam(sys, 211);
    s.XUsername = sfg_GetTillParam(sys, 212);
    s.XPassword = sfg_GetTillParam(sys, 213);
    s.XPlatformType = sfg_GetTillParam(sys, 214);
    s.CO = g.SessionCO;
    s.Branch = g.SessionBranch;
    s.TxTp = r.TxTp;
    s.DocNo = r.TransactionID;
    s.DeviceId = g.SessionTillNo;
    s.OperatorName = g.SessionCashierName.trimmed().isEmpty() ? QStringLiteral("N/A") : g.SessionCashierName;
    s.Amount = r.Amount;
    s.RedeemAmount = r.Amount;
}

// The reversal of a redeem on record, on `card`, under the number the record names. Marked
// before it leaves, as a reversal of an unrecorded redeem is: a till stopped before the answer
// never sends it twice. Reversed: the record goes. Otherwise it stays "R" with `notReversed`
// and the platform's words, which go into `reason`.
bool reverseOnRecord(const TInFlightRequest& r, const QString& card, const QString& notReversed, QString& reason)
{
    if (!sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightReversalOpen, notReversed.arg(QString()))) {
        // Not marked: not sent, so the next settling still finds it.
        reason = Glob().LastErrorText;
        return false;
    }
    fillPlatformState(r);
    TInfinityState& s = InfinityState();
    s.CardNo = card;
    const bool sent = si_RedeemReverse();
    QString status;
    const bool readable = readReplyStatus(status);
    if (sent && !si_LastReplyLost() && readable && isText(status, "SUCCESS")) {
        if (!sfg_ClearInFlight(kLoyaltyInFlightKind, r.Reference))
            sfg_AppLog(QStringLiteral("Zuridude redeem %1 reversed, its record not removed: %2")
                           .arg(r.Reference, Glob().LastErrorText));
        return true;
    }
    reason = s.ErrorMessage;
    if (reason.isEmpty())
        reason = readable ? QStringLiteral("Zuridude answered with status \"%1\".").arg(status)
                          : QStringLiteral("Zuridude answered in words the till cannot read.");
    sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightReversalOpen, notReversed.arg(reason));
    return false;
}

void tell(const QString& told, bool warn)
{
    sfg_AppLog(told);
    if (warn)
        sfg_ShowWarning(told);
    else
        sfg_ShowInformation(told);
}

// One redeem of a sale that was not stored, taken back at the platform on the card its record
// names (an older record without one: the card of its row).
void reverseUnstoredRedeem(const TInFlightRequest& r, QList<TRedeemRow>& rows, const QList<TInFlightRequest>& records)
{
    const QString amount = money(r.Amount);
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&r](const TRedeemRow& x) { return x.Amount == sfg_RoundValue(2, r.Amount); });
    QString card = r.MemberCard.trimmed();
    if (row != rows.end()) {
        if (card.isEmpty())
            card = row->CardNo;
        // A reversal of that row already sent (confirmed, or its answer never recorded) is
        // never sent again.
        const QString rowKey = tender_RedeemRowKey(row->RecID);
        for (const TInFlightRequest& rr : records) {
            if (rr.TranType != QLatin1String("RR") || rr.TransactionID != rowKey || rr.TempDocNo != r.TempDocNo)
                continue;
            rows.erase(row);
            if (rr.Status == kInFlightConfirmed) {
                SqlBatch batch;
                sfg_ClearInFlight(batch, kLoyaltyInFlightKind, r.Reference);
                sfg_ClearInFlight(batch, kLoyaltyInFlightKind, rr.Reference);
                if (tData().til_ExecSQL(batch, false))
                    sfg_ShowInformation(kUnstoredRedeemReversed.arg(amount, r.TransactionID));
                return;
            }
            const QString told = kUnstoredRedeemNotReversed.arg(amount, r.TransactionID,
                                                                kReversalSentBefore.arg(amount, r.TransactionID));
            sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightReversalOpen, told);
            sfg_ShowWarning(told);
            return;
        }
        rows.erase(row);
    }
    if (card.isEmpty()) {
        const QString told = kUnstoredRedeemNoCard.arg(amount, r.TransactionID);
        sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightReversalOpen, told);
        sfg_ShowWarning(told);
        return;
    }
    const QString notReversed = kUnstoredRedeemNotReversed.arg(amount, r.TransactionID, QStringLiteral("%1"));
    QString reason;
    if (reverseOnRecord(r, card, notReversed, reason))
        sfg_ShowInformation(kUnstoredRedeemReversed.arg(amount, r.TransactionID));
    else
        sfg_ShowWarning(notReversed.arg(reason));
}

// A redeem or a save-your-change load a stopped till left unanswered: whether it left, and
// whether the platform took it, is not known. A reversal of a redeem the platform never had
// could hand the member cashback, and a load has none: it is named once, with what the
// customer and the cashier need, and kept for support.
void keepUnanswered(const TInFlightRequest& r)
{
    const QString card = r.MemberCard.trimmed().isEmpty() ? kCardNotRecorded : slc_MaskedCard(r.MemberCard.trimmed());
    const QString sale = r.TransactionID.trimmed().isEmpty() ? r.TempDocNo : r.TransactionID;
    const QString& text = r.TranType == QLatin1String("R")    ? kUnansweredRedeemKept
                          : r.TranType == QLatin1String("LF") ? kUnansweredTopUpKept
                                                              : kUnansweredLoadKept;
    const QString told = text.arg(money(r.Amount), card, r.ReqDate + QLatin1Char(' ') + r.ReqTime, sale);
    sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightKept, told);
    tell(told, true);
}

} // namespace

void slp_SettleInFlight()
{
    QList<TInFlightRequest> records;
    if (!sfg_ReadInFlight(kLoyaltyInFlightKind, records)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    QMap<QString, QList<TRedeemRow>> rowsOf;
    for (const TInFlightRequest& r : std::as_const(records)) {
        const bool unanswered = r.Status == kInFlightSent || r.Status == kInFlightRecorded;
        if (unanswered && (r.TranType == QLatin1String("R") || r.TranType == QLatin1String("S") ||
                           r.TranType == QLatin1String("LF"))) {
            keepUnanswered(r);
            continue;
        }
        if (r.Status != kInFlightApproved)
            continue;
        if (r.TranType == QLatin1String("S")) {
            // The platform has no reversal of a load: the change stays on the card, on record.
            const QString told = kUnstoredLoadKept.arg(money(r.Amount), r.TransactionID);
            sfg_MarkInFlight(kLoyaltyInFlightKind, r.Reference, kInFlightConfirmed, told);
            sfg_AppLog(told);
            sfg_ShowWarning(told);
            continue;
        }
        if (r.TranType != QLatin1String("R"))
            continue;
        if (!rowsOf.contains(r.TempDocNo)) {
            QList<TRedeemRow> rows;
            QString error;
            if (!slc_ReadRedeemRowsOf(r.TempDocNo, rows, error)) {
                sfg_ShowWarning(kUnstoredRedeemNotReversed.arg(money(r.Amount), r.TransactionID, error));
                continue;
            }
            rowsOf.insert(r.TempDocNo, rows);
        }
        reverseUnstoredRedeem(r, rowsOf[r.TempDocNo], records);
    }
}

namespace {
const QString kSettleKept = QStringLiteral("DELETE FROM SysInFlightRequests WHERE RecID = ? AND CO = ? AND Branch = ? "
                                           "AND TillNo = ? AND Kind = ? AND Status = ?");

bool keptForSupport(const TInFlightRequest& r)
{
    // A confirmed top-up whose document was not stored: its screen, which would record it,
    // is gone once the list can open.
    return r.Status == kInFlightKept || r.Status == kInFlightReversalOpen ||
           (r.Status == kInFlightConfirmed && (r.TranType == QLatin1String("S") || r.TranType == QLatin1String("LF")));
}

QString requestName(const TInFlightRequest& r)
{
    if (r.TranType == QLatin1String("R"))
        return QStringLiteral("redeem");
    if (r.TranType == QLatin1String("RR"))
        return QStringLiteral("redeem reversal");
    if (r.TranType == QLatin1String("S"))
        return QStringLiteral("save-your-change load");
    if (r.TranType == QLatin1String("LF"))
        return QStringLiteral("wallet top-up");
    return r.TranType;
}

QString saleOf(const TInFlightRequest& r)
{
    return r.TransactionID.trimmed().isEmpty() || r.TranType == QLatin1String("RR") ? r.TempDocNo : r.TransactionID;
}

QString maskedCardOf(const TInFlightRequest& r)
{
    return r.MemberCard.trimmed().isEmpty() ? kCardNotRecorded : slc_MaskedCard(r.MemberCard.trimmed());
}
} // namespace

bool slp_ReadKeptForSupport(QList<TInFlightRequest>& rows)
{
    QList<TInFlightRequest> all;
    rows.clear();
    if (!sfg_ReadInFlight(kLoyaltyInFlightKind, all))
        return false;
    for (const TInFlightRequest& r : std::as_const(all))
        if (keptForSupport(r))
            rows << r;
    return true;
}

QString slp_KeptStateText(const TInFlightRequest& r)
{
    if (r.Status == kInFlightKept)
        return QStringLiteral("Unanswered when the till stopped: ask Zuridude");
    if (r.Status == kInFlightReversalOpen)
        return QStringLiteral("Reversal not confirmed: ask Zuridude");
    if (r.TranType == QLatin1String("LF"))
        return QStringLiteral("Loaded to the card, top-up not stored");
    return QStringLiteral("Loaded to the card, sale not stored");
}

bool slp_SettleKeptAuthorised(const TInFlightRequest& r)
{
    SysGlobals& g = Glob();
    g.DocBufStr[0].clear();
    const QString ask = kKeptSettleAsk.arg(requestName(r), money(r.Amount), maskedCardOf(r), saleOf(r));
    if (!ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("Y"), ask) || g.DocBufStr[0].trimmed().isEmpty()) {
        g.LastErrorText = kKeptSettleRefused;
        return false;
    }
    TSysAuditWriter audit;
    audit.Branch = g.SessionBranch;
    audit.ModCode = g.ModuleCode;
    audit.FormCode = r.TxTp.isEmpty() ? QStringLiteral("POSCSH") : r.TxTp;
    // The supervisor who settled stands in the account, as for the other settlements.
    audit.Account = g.DocBufStr[0].trimmed();
    audit.StockCode = saleOf(r).left(20);
    audit.LinkCode = r.Reference.left(20);
    audit.FieldName = QStringLiteral("SysInFlightRequests");
    audit.FieldDesc = QStringLiteral("Zuridude request settled");
    audit.Description1 = QStringLiteral("%1 on card %2, recorded %3 %4")
                             .arg(requestName(r), maskedCardOf(r), r.ReqDate, r.ReqTime)
                             .left(150);
    audit.OldText = slp_KeptStateText(r).left(50);
    audit.NewText = QStringLiteral("Settled with Zuridude");
    audit.OldValue = r.Amount;
    SqlBatch batch;
    if (!audit.WriteAudit(batch)) {
        g.LastErrorText = audit.ReturnMsg;
        return false;
    }
    SqlStatement remove(kSettleKept,
                        {r.RecID, g.SessionCO, g.SessionBranch, g.SessionTillNo, kLoyaltyInFlightKind, r.Status});
    remove.requireRows(1, kKeptSettleGone);
    batch.add(remove);
    if (tData().til_ExecSQL(batch, false))
        return true;
    if (!tData().rowGuardFailure().isEmpty())
        g.LastErrorText = tData().rowGuardFailure();
    return false;
}

} // namespace till
