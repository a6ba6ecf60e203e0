/*
 * Carries what a card client holds after a request over to the callers: an approved reply becomes
 * a hash of named texts, a refused one becomes red screen lines and a last error text. The reply
 * builders only read, taking fields from the client and a few from till settings, so they have to
 * run while the client still holds that reply. The decline functions also settle the request's
 * in-flight record through the caller's `reference`, either clearing it or marking it with the
 * client's message. They finish with tender_ShowDecline, once the record has been dealt with.
 */
#include "tender/card/CardReplyFields.h"

#include "core/InFlight.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"

namespace till {

namespace {
// The same kind that tender_RecordCardInFlight writes. Clearing and marking address a record by
// this kind plus the reference, so the two texts have to change together.
const QString kCardKind = QStringLiteral("CARD");
} // namespace

// The keys are a contract with the code that looks the values up: QHash::value gives an empty text
// for a missing key, so a misspelt one raises no error. `store` comes from the caller, whereas
// CardDeviceID is read from the till's own settings and not from the reply.
QHash<QString, QString> tender_TJReplyFields(const TSysTJunctionPOSAPI& api, const QString& amount,
                                             const QString& cashback, const QString& store)
{
    return {
        {QStringLiteral("xAmount"), amount},
        {QStringLiteral("xCashback"), cashback},
        {QStringLiteral("Card"), api.Card},
        {QStringLiteral("CardName"), api.CardName},
        {QStringLiteral("ExtPayment"), api.ExtPayment},
        {QStringLiteral("Cryptogram"), api.Cryptogram},
        {QStringLiteral("AuthID"), api.AuthID},
        {QStringLiteral("CardDeviceID"), Glob().CardTerminal.DeviceID},
        {QStringLiteral("Seq"), api.Seq},
        {QStringLiteral("AID"), api.AID},
        {QStringLiteral("RRN"), api.RRN},
        {QStringLiteral("BRANCH145"), store},
        {QStringLiteral("CVMResults"), api.CVMResults},
        {QStringLiteral("Reference"), api.Reference},
        {QStringLiteral("CardEntry"), api.CardEntry},
        {QStringLiteral("PinStatement"), api.PinStatement},
        {QStringLiteral("APL"), api.APL},
        {QStringLiteral("TVR"), api.TVR},
        {QStringLiteral("TSI"), api.TSI},
        {QStringLiteral("CryptogramType"), api.CryptogramType},
    };
}

QHash<QString, QString> tender_NedbankReplyFields(const TSysNedSecureAPI& api, const QString& amount,
                                                  const QString& cashAmount)
{
    // Everything is carried as text, so a budget period of 0 arrives as "0" and not as an empty
    // value, and the signature flag becomes "-1" or "0". BRANCH109 is looked up at the time of the
    // call, not taken from the reply.
    return {
        {QStringLiteral("Amount"), amount},
        {QStringLiteral("CashAmount"), cashAmount},
        {QStringLiteral("PAN"), api.PAN},
        {QStringLiteral("CardholderName"), api.CardholderName},
        {QStringLiteral("BudgetPeriod"), QString::number(api.BudgetPeriod)},
        {QStringLiteral("AuthorisationRequestCryptogram"), api.AuthorisationRequestCryptogram},
        {QStringLiteral("AuthorisationCode"), api.AuthorisationCode},
        {QStringLiteral("Terminal"), api.Terminal},
        {QStringLiteral("PANSequenceNumber"), api.PANSequenceNumber},
        {QStringLiteral("CardAcceptorID"), api.CardAcceptorID},
        {QStringLiteral("AcquirerReference"), api.AcquirerReference},
        {QStringLiteral("BRANCH109"), sfg_GetTillParam(QStringLiteral("BRANCH"), 109)},
        {QStringLiteral("MerchantReference"), api.MerchantReference},
        {QStringLiteral("TransactionIndex"), api.TransactionIndex},
        {QStringLiteral("Product"), api.Product},
        {QStringLiteral("SignatureRequired"), api.SignatureRequired ? QStringLiteral("-1") : QStringLiteral("0")},
        {QStringLiteral("ApplicationLabel"), api.ApplicationLabel},
        {QStringLiteral("ApplicationIdentifier"), api.ApplicationIdentifier},
        {QStringLiteral("TerminalVerificationResult"), api.TerminalVerificationResult},
        {QStringLiteral("TransactionStatusInformation"), api.TransactionStatusInformation},
        {QStringLiteral("TransactionCertificate"), api.TransactionCertificate},
    };
}

QHash<QString, QString> tender_FNBReplyFields(const TFNBSwitchAPI& api, const QString& amount, const QString& cashback,
                                              const QString& verifiedByPin)
{
    // The numeric members are converted with QString::number, so a zero trace or sequence number
    // is passed on as "0". VerifiedByPIN is put in exactly as the caller worded it.
    return {
        {QStringLiteral("xAmount"), amount},
        {QStringLiteral("xCashback"), cashback},
        {QStringLiteral("Pan"), api.Pan},
        {QStringLiteral("BudgetPeriod"), QString::number(api.BudgetPeriod)},
        {QStringLiteral("AuthorisationCode"), api.AuthorisationCode},
        {QStringLiteral("TransactionId"), api.TransactionId},
        {QStringLiteral("TerminalId"), api.TerminalId},
        {QStringLiteral("TransactionSequenceNumber"), QString::number(api.TransactionSequenceNumber)},
        {QStringLiteral("AID"), api.AID},
        {QStringLiteral("RetrievalReferenceNumber"), api.RetrievalReferenceNumber},
        {QStringLiteral("SystemTraceAuditNumber"), QString::number(api.SystemTraceAuditNumber)},
        {QStringLiteral("MerchantId"), api.MerchantId},
        {QStringLiteral("UTI"), api.UTI},
        {QStringLiteral("UsedEntryMethod"), api.UsedEntryMethod},
        {QStringLiteral("VerifiedByPIN"), verifiedByPin},
        {QStringLiteral("AppLabel"), api.AppLabel},
        {QStringLiteral("TVR"), api.TVR},
        {QStringLiteral("TSI"), api.TSI},
        {QStringLiteral("TC"), api.TC},
    };
}

QHash<QString, QString> tender_ESocketReplyFields(const TSysESocketPOSAPI& api, const QString& amount,
                                                  const QString& cashback)
{
    // A zero amount becomes an empty text, which keeps "nothing reported" apart from a figure;
    // 1050 cents come out as "10.50". Only the client's own amounts pass through here, as xAmount
    // and xCashback arrive already formatted.
    const auto cents = [](qint64 v) { return v != 0 ? QString::number(scc_FromCents(v), 'f', 2) : QString(); };
    return {
        {QStringLiteral("xAmount"), amount},
        {QStringLiteral("xCashback"), cashback},
        {QStringLiteral("TransactionAmount"), cents(api.TransactionAmount)},
        {QStringLiteral("CashbackAmount"), cents(api.CashbackAmount)},
        {QStringLiteral("CardNumber"), api.CardNumber},
        {QStringLiteral("CardExpDate"), TSysESocketPOSAPI::ExpiryText(api.ExpiryDate)},
        {QStringLiteral("CardholderName"), api.CardholderName},
        {QStringLiteral("CardProductName"), api.CardProductName},
        {QStringLiteral("ExtendedPaymentPeriod"), QString::number(api.ExtendedPaymentPeriod)},
        {QStringLiteral("ResponseCode"), api.ResponseCode},
        {QStringLiteral("AuthorizationNumber"), api.AuthorizationNumber},
        {QStringLiteral("TerminalId"), api.TerminalId},
        {QStringLiteral("EmvApplicationTransactionCounter"), api.EmvApplicationTransactionCounter},
        {QStringLiteral("RetrievalRefNr"), api.RetrievalRefNr},
        {QStringLiteral("TransactionId"), QString::number(api.TransactionId)},
        {QStringLiteral("MerchantId"), api.MerchantId},
        {QStringLiteral("EmvCryptogram"), api.EmvCryptogram},
        {QStringLiteral("EmvUnpredictableNumber"), api.EmvUnpredictableNumber},
        {QStringLiteral("PanEntryMode"), QString::number(api.PanEntryMode)},
        {QStringLiteral("Sign"), api.Sign},
        {QStringLiteral("EmvApplicationLabel"), api.EmvApplicationLabel},
        {QStringLiteral("EmvApplicationIdentifier"), api.EmvApplicationIdentifier},
        {QStringLiteral("EmvTerminalVerificationResult"), api.EmvTerminalVerificationResult},
        {QStringLiteral("EmvTransactionStatusInformation"), api.EmvTransactionStatusInformation},
        {QStringLiteral("EmvTerminalCapabilities"), api.EmvTerminalCapabilities},
    };
}

// `lines` is passed by value, but its members are references, so these assignments write straight
// into the caller's own strings. Those strings must therefore outlive the call.
void tender_ShowDecline(TCardScreenLines lines, const QString& reason, const QString& message,
                        const QString& description)
{
    Glob().LastErrorText = reason;
    lines.colour = QStringLiteral("red");
    lines.message = message;
    lines.description = description;
}

bool tender_NedbankVoid(TSysNedSecureAPI& api, const QString& reference)
{
    const bool voided = api.VoidReq();
    // The record follows the answer to the void: it is removed only on a confirmed one, and
    // otherwise keeps the client's message beside the open reversal. On false the client's last
    // error is that of the void, which tender_NedbankDeclined then picks up.
    if (voided)
        sfg_ClearInFlight(kCardKind, reference);
    else
        sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, api.LastErrorMessage());
    return voided;
}

void tender_NedbankDeclined(TSysNedSecureAPI& api, const QString& reference, bool onRecord, TCardScreenLines lines)
{
    // Starts as the sale's own refusal and is replaced only when a void fails, so the cashier then
    // reads about the failed void while the screen lines still show the sale's code and
    // description. All three are copies, because the void runs on the same client object.
    QString reason = api.LastErrorMessage();
    // The decline as the sale got it, whatever a void then answers.
    const QString code = api.Result.Code;
    const QString description = api.Result.Description;
    // A requested reversal goes first, whatever `onRecord` says, since tender_NedbankVoid settles
    // the record itself. Clearing the record here as well would wipe out a reversal it has just
    // marked as open.
    if (api.ReverseTxan) {
        if (!tender_NedbankVoid(api, reference))
            reason = api.LastErrorMessage();
    } else if (onRecord) {
        sfg_ClearInFlight(kCardKind, reference);
    }
    // Comes after the void and the record writes so that `reason` is what remains in the last
    // error text. A code of "05" shows as "Declined [05]".
    tender_ShowDecline(lines, reason, QStringLiteral("Declined [") + code + QLatin1Char(']'), description);
}

void tender_FNBDeclined(const TFNBSwitchAPI& api, const QString& reference, bool onRecord, const QString& unknownNote,
                        TCardScreenLines lines)
{
    QString reason = api.LastErrorMessage();
    // The unknown outcome is tested before `onRecord`, because clearing the record of an
    // unanswered request would drop the trace of a payment that may have gone through.
    if (api.OutcomeUnknown()) {
        reason += unknownNote;
        // The client's message is read again instead of using `reason`, which by now also carries
        // the note meant for the cashier. The record gets the bare message.
        sfg_MarkInFlight(kCardKind, reference, kInFlightSent, api.LastErrorMessage());
    } else if (onRecord) {
        sfg_ClearInFlight(kCardKind, reference);
    }
    // The heading joins the switch's status and code: "DECLINED" with "51" gives "DECLINED [51]".
    // The brackets appear even when the code is empty.
    tender_ShowDecline(lines, reason, api.Status + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']'),
                       api.DeclinedMessage);
}

} // namespace till
