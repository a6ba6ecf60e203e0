/*
 * Carries one card payment from the card screen to the issuer's client and into the current
 * document. FormShow settles the currency, rate and time-out and takes up requests left in flight;
 * PayNow checks the amounts and calls one Process method by issuer. That method records the
 * request in flight, sends it, copies an approval into the document's payment group and lets
 * RecordApprovedPayment store it. The in-flight row is what ReverseLeftBehind later works from.
 * Glob().LastErrorText is shared with the store functions, so reasons are copied before those
 * calls and set after them.
 */
#include "tender/card/CardPaymentDriver.h"

#include "core/AmountRange.h"
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/HttpTransport.h"
#include "core/InFlight.h"
#include "core/Lookups.h"
#include "core/NotInBuild.h"
#include "core/SysDebugLogs.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/StoreOutcome.h"
#include "documents/CurrentDocument.h"
#include "documents/SysTempFiles.h"
#include "tender/card/CardReplyFields.h"
#include "tender/card/CardRequests.h"
#include "tender/card/S2SCardPayment.h"
#include "tender/card/SysESocketPOSAPI.h"
#include "tender/card/SysFNBSwitchAPI.h"
#include "tender/card/SysNedSecureAPI.h"
#include "tender/card/SysTJunctionPOSAPI.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace till {

namespace {

const QString kUnit = QStringLiteral("WQM004T");
const QString kCardKind = QStringLiteral("CARD");
const QString kFollowPinPad = QStringLiteral("Follow \"PinPad\" screen prompts for completion.");
const QString kPleaseWait = QStringLiteral("Please wait while processing payment...");
const QString kSuccessful = QStringLiteral("Transaction was successful");
// This text ends in a carriage return because the store's reason is appended directly behind it;
// kNotRecordedNotReversed, kApprovedNotKnown and kInFlightFailed are built the same way.
const QString kNotRecorded = QStringLiteral(
    "The card payment was approved but could not be recorded, so it was reversed. No payment was taken.\r");
const QString kNotRecordedNotReversed = QStringLiteral(
    "The card payment was approved but could not be recorded, and the reversal was not confirmed. Contact support "
    "before the card is used again.\r");
const QString kApprovedNotKnown = QStringLiteral(
    "The card payment of %1 (reference %2) was approved, but whether the till recorded it is not known: the "
    "database did not confirm it. It is NOT reversed and must not be taken again; the next card screen settles it "
    "from what is stored.\r");
const QString kInFlightFailed =
    QStringLiteral("The card payment was not sent: its request could not be recorded first.\r");
const QString kLeftBehind = QStringLiteral(
    "A card payment of %1 (reference %2, %3 %4) was sent but its outcome was never recorded. It is reversed now.");
// Takes the same four arguments in the same order as kLeftBehind, because ReverseLeftBehind picks
// one of the two and fills it with a single arg() call. A change to the placeholders of one needs
// the same change in the other.
const QString kApprovedNotStored = QStringLiteral(
    "A card payment of %1 (reference %2, %3 %4) was approved for a sale that was not completed. It is reversed now.");
const QString kLeftBehindOpen = QStringLiteral(
    "The card payment of %1 (reference %2) could not be reversed: %3\rContact support; do not take that payment "
    "again.");
const QString kLeftBehindOtherIssuer = QStringLiteral(
    "A card payment of %1 (reference %2) through \"%3\" was sent but its outcome was never recorded. Contact "
    "support.");
// The issuer's name, %5, appears twice, and arg() replaces both places with the one value.
const QString kApprovedOtherIssuer = QStringLiteral(
    "A card payment of %1 (reference %2, %3 %4) through \"%5\" was approved for a sale that was not completed. The "
    "till cannot reverse payments through \"%5\": refund it to the card at the card terminal, or contact support.");
// Starts with a carriage return because it follows a reason that is already in the message, as do
// the next three texts.
const QString kOutcomeUnknown = QStringLiteral(
    "\rThe card switch did not answer, so the outcome of this card payment is unknown. Check the card terminal "
    "before taking another card payment; the payment is not sent again.");
const QString kESocketReversed =
    QStringLiteral("\rThe card terminal's reply was lost, so the transaction was reversed. No payment was taken.");
const QString kESocketNotReversed = QStringLiteral(
    "\rThe transaction could not be reversed; it is reversed when the card screen next opens. Check the card "
    "terminal before taking another card payment.");
const QString kS2SOutcomeUnknown = QStringLiteral(
    "\rThe outcome of this scan-to-pay payment is unknown. Check it with the service before taking another payment; "
    "it stays on record.");
const QString kS2SOtherAmount = QStringLiteral("The service answered for %1 where %2 was asked.");
// The statuses that say the service took nothing.
const QStringList kS2SDeclines{QStringLiteral("Failed"), QStringLiteral("Declined"), QStringLiteral("Cancelled"),
                               QStringLiteral("Canceled")};
const QString kS2SNoAnswer = QStringLiteral("No answer from the scan-to-pay service within %1 seconds.");

// An approval with its payment row stays on record until the document holding the row is
// stored (or its emptying reverses it); one without a row is settled with the approval.
void keepUntilStored(SqlBatch& batch, const QString& reference, bool writesRow)
{
    // Both calls add to the caller's batch and store nothing themselves, so the change of the
    // in-flight row travels with the payment row and not ahead of it.
    if (writesRow)
        sfg_MarkInFlightApproved(batch, kCardKind, reference);
    else
        sfg_ClearInFlight(batch, kCardKind, reference);
}

// A reversal's record: gone once confirmed, else kept open with the peer's words.
bool settleReversal(const QString& reference, bool reversed, const QString& peerError)
{
    // Here the in-flight row is written at once, without a batch. The result passes through
    // unchanged, so RecordApprovedPayment can choose its text by whether the reversal was
    // confirmed. The peer's words must be fetched before the call, as the callers do by passing
    // them as an argument.
    if (reversed)
        sfg_ClearInFlight(kCardKind, reference);
    else
        sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, peerError);
    return reversed;
}

// The TJ, Nedbank and FNB requests use this to decide whether an approval writes a payment row:
// for DEBPMR it writes none, and the in-flight row is cleared with the approval instead.
bool isDEBPMR(const QString& txTp) { return txTp.trimmed().compare(QLatin1String("DEBPMR"), Qt::CaseInsensitive) == 0; }

QString moneyText(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

// Empty text, text with other characters and a number too large for int all give the fallback. A
// missing time-out parameter therefore becomes the caller's 90 seconds and not 0.
int wholeNumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

using Issuer = TCardIssuer;

// One column of the card payment row and where each issuer's reply fills it from: the reply
// property of that issuer's client, in the order of Issuer ("" leaves the column empty).
struct TPaymentColumn {
    // Used for the log line, and also compared with "CardNo" in assignPayment to log the masked
    // number; renaming that label would put the reply's own value into the line.
    const char* label;
    // Turns the reply's text into the column's type; the card number is masked here, before it
    // reaches the payment row.
    std::function<void(TDocPaymentGroup&, const QString&)> set;
    // Indexed by int(issuer), so the position decides whose reply property is read. A new issuer
    // needs a larger array and an entry in each row; entries that are left out would be null
    // pointers, which assignPayment dereferences.
    const char* from[5];
};

// Text that is not a number reads as 0, and a missing amount therefore gives 0.00 without an
// error.
double num(const QString& v) { return sfg_RoundValue(2, v.toDouble()); }
// Accepts whole numbers in the int range; "", "3.0" or a longer number give 0.
int whole(const QString& v)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Built on the first call and kept for the life of the program. The property names must match the
// keys of the hash that the issuer's reply function fills. A name that is not in the hash is no
// error: it yields empty text, which the setter still stores, so a misspelt amount key would
// record 0.
const std::vector<TPaymentColumn>& paymentColumns()
{
    using P = TDocPaymentGroup;
    // clang-format off
    static const std::vector<TPaymentColumn> columns{
        //                                                                TJ              NEDBANK                           FNB                          EFTCORP                              S2S
        {"Amount", [](P& p, const QString& v) { p.Amount = num(v); },       {"xAmount",     "Amount",                         "xAmount",                   "xAmount",                           "AmountLessCashback"}},
        {"VouchAmount", [](P& p, const QString& v) { p.VouchAmount = num(v); }, {"xCashback", "CashAmount",                   "xCashback",                 "xCashback",                         ""}},
        {"CCYAmount", [](P& p, const QString& v) { p.CCYAmount = num(v); }, {"xAmount",     "Amount",                         "xAmount",                   "TransactionAmount",                 "AmountLessCashback"}},
        {"CCYChange", [](P& p, const QString& v) { p.CCYChange = num(v); }, {"xCashback",   "CashAmount",                     "xCashback",                 "CashbackAmount",                    "xCashback"}},
        {"CardNo", [](P& p, const QString& v) { p.CardNo = scc_MaskCardNumber(v); }, {"Card", "PAN",                          "Pan",                       "CardNumber",                        ""}},
        {"CardExpDate", [](P& p, const QString& v) { p.CardExpDate = v; }, {"",         "",                               "",                          "CardExpDate",                       ""}},
        {"CardName", [](P& p, const QString& v) { p.CardName = v; },        {"CardName",    "CardholderName",                 "",                          "CardholderName",                    ""}},
        {"CardType", [](P& p, const QString& v) { p.CardType = v; },        {"",            "",                               "",                          "CardProductName",                   "Platform"}},
        {"CardBudget", [](P& p, const QString& v) { p.CardBudget = whole(v); }, {"ExtPayment", "BudgetPeriod",                "BudgetPeriod",              "ExtendedPaymentPeriod",             ""}},
        {"AuthCode", [](P& p, const QString& v) { p.AuthCode = v; },        {"Cryptogram",  "AuthorisationRequestCryptogram", "AuthorisationCode",         "ResponseCode",                      ""}},
        {"CCAuthID", [](P& p, const QString& v) { p.CCAuthID = v; },        {"AuthID",      "AuthorisationCode",              "TransactionId",             "AuthorizationNumber",               "RequestID"}},
        {"CCTerminalID", [](P& p, const QString& v) { p.CCTerminalID = v; }, {"CardDeviceID", "Terminal",                     "TerminalId",                "TerminalId",                        "TerminalID"}},
        {"CCSessionID", [](P& p, const QString& v) { p.CCSessionID = v; },  {"Seq",         "PANSequenceNumber",              "TransactionSequenceNumber", "EmvApplicationTransactionCounter",  "RequestID"}},
        {"CCAcceptorID", [](P& p, const QString& v) { p.CCAcceptorID = v; }, {"AID",        "CardAcceptorID",                 "AID",                       "",                                  ""}},
        {"CCRRN", [](P& p, const QString& v) { p.CCRRN = v; },              {"RRN",         "AcquirerReference",              "RetrievalReferenceNumber",  "RetrievalRefNr",                    ""}},
        {"CCTxanID", [](P& p, const QString& v) { p.CCTxanID = whole(v); }, {"",            "",                               "SystemTraceAuditNumber",    "TransactionId",                     "TxnID"}},
        {"CCMerchantID", [](P& p, const QString& v) { p.CCMerchantID = v; }, {"BRANCH145",  "BRANCH109",                      "MerchantId",                "MerchantId",                        ""}},
        {"CCMerchantRef", [](P& p, const QString& v) { p.CCMerchantRef = v; }, {"CVMResults", "MerchantReference",            "MerchantId",                "EmvCryptogram",                     ""}},
        {"CCUUID", [](P& p, const QString& v) { p.CCUUID = v; },            {"Reference",   "TransactionIndex",               "UTI",                       "EmvUnpredictableNumber",            "Reference"}},
        {"CCPOSEntry", [](P& p, const QString& v) { p.CCPOSEntry = v; },    {"CardEntry",   "Product",                        "UsedEntryMethod",           "PanEntryMode",                      ""}},
        {"CCPinStatement", [](P& p, const QString& v) { p.CCPinStatement = v; }, {"PinStatement", "SignatureRequired",        "VerifiedByPIN",             "Sign",                              ""}},
        {"Signature", [](P& p, const QString& v) { p.Signature = v; },      {"Sign",        "",                               "SignatureRequired",         "",                                  ""}},
        {"CCEMVAppLabel", [](P& p, const QString& v) { p.CCEMVAppLabel = v; }, {"APL",      "ApplicationLabel",               "AppLabel",                  "EmvApplicationLabel",               ""}},
        {"CCEMVAID", [](P& p, const QString& v) { p.CCEMVAID = v; },        {"AID",         "ApplicationIdentifier",          "AID",                       "EmvApplicationIdentifier",          ""}},
        {"CCEMVTVR", [](P& p, const QString& v) { p.CCEMVTVR = v; },        {"TVR",         "TerminalVerificationResult",     "TVR",                       "EmvTerminalVerificationResult",     ""}},
        {"CCEMVTSI", [](P& p, const QString& v) { p.CCEMVTSI = v; },        {"TSI",         "TransactionStatusInformation",   "TSI",                       "EmvTransactionStatusInformation",   ""}},
        {"CCEMVTC", [](P& p, const QString& v) { p.CCEMVTC = v; },          {"CryptogramType", "TransactionCertificate",      "TC",                        "EmvTerminalCapabilities",           ""}},
    };
    // clang-format on
    return columns;
}

// Fills the current payment from one issuer's reply properties, logging each assignment.
void assignPayment(Issuer issuer, const QHash<QString, QString>& reply, const QString& ccyCode, double ccyRate,
                   const QString& ccyRateDate, const QString& response, const std::function<void(const QString&)>& log)
{
    // Writes into the open document's payment group and does not empty it first. Callers clear the
    // group beforehand, because columns without a source for this issuer are passed over and would
    // keep the values of an earlier payment.
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.PayCode = QStringLiteral("CR");
    p.LineNo = 1;
    p.Status = QStringLiteral("0");
    p.CCYCode = ccyCode;
    p.CCYRate = ccyRate;
    p.CCYRateDate = ccyRateDate;
    p.Response = response;
    for (const TPaymentColumn& c : paymentColumns()) {
        const char* source = c.from[int(issuer)];
        if (!*source)
            continue;
        const QString value = reply.value(QLatin1String(source));
        c.set(p, value);
        // The setter ran just before, so p.CardNo already holds the masked number and is logged in
        // place of the reply's text.
        if (log)
            log(QStringLiteral("Assigned ") + QLatin1String(c.label) + QStringLiteral(": ") +
                (QLatin1String(c.label) == QLatin1String("CardNo") ? p.CardNo : value));
    }
}

} // namespace

// The way in for code outside this unit: the column table and assignPayment are local to it, and
// this passes the arguments on unchanged so that both routes fill the payment alike.
void tender_AssignCardPayment(TCardIssuer issuer, const QHash<QString, QString>& reply, const QString& ccyCode,
                              double ccyRate, const QString& ccyRateDate, const QString& response,
                              const std::function<void(const QString&)>& log)
{
    assignPayment(issuer, reply, ccyCode, ccyRate, ccyRateDate, response, log);
}

TCardPaymentDriver::TCardPaymentDriver() = default;
TCardPaymentDriver::~TCardPaymentDriver() = default;

void TCardPaymentDriver::changed()
{
    // The callback is optional; without a screen attached the driver runs the same and leaves its
    // state in the fields.
    if (onChange)
        onChange();
}

void TCardPaymentDriver::wait(int msecs)
{
    // A pause of zero, as a test may set it, returns without entering an event loop.
    if (msecs <= 0)
        return;
    // A local event loop keeps timers and painting going during the pause. User input is held back
    // until later, so a click cannot start Exit or another action in the middle of a reversal.
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// False means the card screen must not go on: the settlement currency was not picked or a currency
// lookup failed. The order matters, as the rate belongs to the code chosen first, and the
// left-behind requests at the end need the time-out already in milliseconds.
bool TCardPaymentDriver::FormShow()
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    sTransactionUUID.clear();
    sCanClose = true;
    offlineEnabled = sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N"));

    // With this issuer the PED works in a settlement currency the cashier picks, so the payment
    // cannot go on without a picker. An empty answer means a currency was picked; other text is a
    // cancel.
    if (g.CardTerminal.Issuer.trimmed() == QLatin1String("EFTCORP")) {
        if (!screens.pickCurrency) {
            sfg_ShowNotAvailable(QStringLiteral("The settlement currency picker"));
            xReturn = QStringLiteral("CANCEL");
            return false;
        }
        QString code = xCCYCode;
        const QString answer = screens.pickCurrency(code);
        xCCYCode = code;
        // A cancelled pick ends the payment before anything is sent.
        if (!answer.isEmpty()) {
            xReturn = QStringLiteral("CANCEL");
            return false;
        }
    }
    // The code comes from the first source that has one: the caller or the picker, then the till
    // parameter, then the currency symbol. The parameter's name is replaced below when the lookup
    // finds one.
    if (xCCYCode.isEmpty()) {
        xCCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32);
        sCCYName = sfg_GetTillParam(QStringLiteral("CO"), 29);
    }
    if (xCCYCode.isEmpty())
        xCCYCode = sfg_CurrencySymbol();

    QString name;
    if (!sld_GetCCYName(xCCYCode, name))
        return false;
    if (!name.isEmpty())
        sCCYName = name;
    // The name lookup leaves its further results in the global buffers. Keep these reads directly
    // behind it and before the rate lookup, since a later lookup may refill the same buffers.
    sCCYSymbol = g.DocBufStr[1];
    sCCYNumCode = g.DocBufInt[0];
    double rate = 0;
    if (!sld_GetCCYRate(xCCYCode, rate))
        return false;
    sCCYRateDate = g.DocBufStr[2];
    // The rate is a divisor below, so 0 is taken as 1. With a rate of 18 an amount of 180.00 is
    // shown as 10.00; with 1 it stays 180.00.
    sCCYRate = rate == 0 ? 1 : rate;

    // In seconds up to the multiplication further down: without a usable parameter 90 becomes
    // 90000 milliseconds.
    sReponseTimeOut = wholeNumberOr(sfg_GetTillParam(QStringLiteral("BRANCH"), 124), 90);
    currencyText = QLatin1Char(' ') + xCCYCode + QLatin1Char(' ');
    amountText = moneyText(xAmount / sCCYRate);

    const QString txTp = xTxTp.trimmed();
    // Three conditions must hold together: the transaction type is POSCSH or POSASL, the branch
    // parameter is exactly "Y", and the issuer is not S2S. PayNow relies on the result and takes
    // the cashback as 0 when it is false, whatever the field holds.
    cashbackAllowed = (txTp.compare(QLatin1String("POSCSH"), Qt::CaseInsensitive) == 0 ||
                       txTp.compare(QLatin1String("POSASL"), Qt::CaseInsensitive) == 0) &&
                      sfg_GetTillParam(QStringLiteral("BRANCH"), 87) == QLatin1String("Y") &&
                      g.CardTerminal.Issuer.trimmed().compare(QLatin1String("S2S"), Qt::CaseInsensitive) != 0;
    cashbackReadOnly = !cashbackAllowed;
    sReponseTimeOut *= 1000;

    // Comes last because the reversals use sReponseTimeOut in milliseconds, and before the screen
    // offers a new payment, so older requests are dealt with first.
    ReverseLeftBehind();
    return true;
}

// Returns the first fault found, or empty text when the amounts are good. The sum is checked on
// its own because two amounts that each fit can together exceed the limit.
QString tender_CheckCardAmounts(double amount, double cashback)
{
    QString fault = sfg_CheckAmount(amount, kCardAmountName);
    if (fault.isEmpty())
        fault = sfg_CheckAmount(cashback, kCashbackAmountName);
    if (fault.isEmpty())
        fault = sfg_CheckAmount(amount + cashback, kCardTotalName);
    return fault;
}

void TCardPaymentDriver::PayNow(double cashbackField)
{
    // m_ran is set on the next line and not reset here, so one driver object makes at most one
    // payment attempt; a second press, or a press during the first, has no effect.
    if (!payNowEnabled || !sCanClose || m_ran)
        return;
    m_ran = true;
    SysGlobals& g = Glob();
    if (clearStatus)
        clearStatus();
    payNowEnabled = false;
    offlineEnabled = false;
    cashbackReadOnly = true;
    // Exit does nothing while this is false, so the screen cannot be left between sending the
    // request and settling its outcome. Both ways out of PayNow set it back to true before they
    // ask for the close.
    sCanClose = false;
    const double cashback = cashbackAllowed ? sfg_RoundValue(2, cashbackField) : 0;
    if (const QString fault = tender_CheckCardAmounts(xAmount, cashback); !fault.isEmpty()) {
        // Nothing goes to the switch for an amount the till could not keep.
        xReturn = QStringLiteral("FAILED");
        g.LastErrorText = fault;
        sfg_ShowWarning(fault);
        sCanClose = true;
        accepted = false;
        closeNow = true;
        changed();
        return;
    }

    // assignPayment skips the columns an issuer does not fill, so the payment group is emptied
    // before the request and not only after a failure.
    st_Clear_Payment();
    sdl_AddLine(QStringLiteral("[PEDTransaction] Transaction started at ") +
                Clock::now().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    if (status)
        status(QStringLiteral("Warn"), QStringLiteral("Processing card payment..."));
    changed();

    // The issuer picks exactly one Process method. Each returns true only when the approval has
    // also been stored, so an approved payment that could not be recorded reaches the failure
    // branch below. An issuer without a method sends nothing and is reported as a system error.
    const QString issuer = g.CardTerminal.Issuer;
    bool approved = false;
    bool known = true;
    if (issuer == QLatin1String("TJ"))
        approved = ProcessTJReq(cashback);
    else if (issuer == QLatin1String("S2S"))
        approved = ProcessS2SCardPaymentReq(cashback);
    else if (issuer == QLatin1String("NEDBANK"))
        approved = ProcessNedbankReq(cashback);
    else if (issuer == QLatin1String("FNB"))
        approved = ProcessFNBTransactReq(cashback);
    else if (issuer == QLatin1String("EFTCORP"))
        approved = ProcessESocketPOSReq(cashback);
    else
        known = false;

    if (!known) {
        xReturn = QStringLiteral("FAILED");
        g.LastErrorText = tender_NoIssuerText(issuer);
        sfg_ShowSystemError(QStringLiteral("005-001"), g.LastErrorText, kUnit, QStringLiteral("ProcessTimer"));
    } else if (approved) {
        xReturn = QStringLiteral("OK");
        sdl_AddLine(QStringLiteral("Transaction Completed Successfully"));
        if (status)
            status(QStringLiteral("Info"), QStringLiteral("Card payment processed"));
    } else {
        // The messages show LastErrorText, so a Process method must leave its reason there as its
        // last act on that text; an in-flight write after it would wipe the reason before the
        // cashier sees it.
        xReturn = QStringLiteral("FAILED");
        if (issuer == QLatin1String("TJ"))
            sfg_ShowInformation(QStringLiteral("005I-001\r") + g.LastErrorText);
        else if (issuer == QLatin1String("NEDBANK"))
            sfg_ShowInformation(QStringLiteral("005I-002\r") + g.LastErrorText);
        else if (issuer == QLatin1String("FNB"))
            sfg_ShowInformation(QStringLiteral("005I-003\r") + g.LastErrorText);
        else
            sfg_ShowSystemError(QStringLiteral("005I-004"), g.LastErrorText, kUnit,
                                issuer == QLatin1String("EFTCORP") ? QStringLiteral("ProcessESocketPOSReq")
                                                                   : QStringLiteral("ProcessS2SCardPaymentReq"));
    }
    sCanClose = true;
    // The result is complete before changed() is called, so the screen sees the outcome and the
    // request to close in one step.
    accepted = xReturn == QLatin1String("OK");
    closeNow = true;
    changed();
}

void TCardPaymentDriver::Offline()
{
    if (!offlineEnabled || !sCanClose || m_ran)
        return;
    // The right was read in FormShow to enable the button and is asked again at the moment of use,
    // so the button's state alone does not open the capture.
    if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 90, QStringLiteral("N")))
        return;
    // Without a capture dialog the answer stays "START" with the amount unchanged. That is not
    // "OK", so the payment counts as not accepted while the screen still closes.
    TCardPaymentAnswer a{QStringLiteral("START"), xAmount, 0};
    if (screens.offlineCapture)
        a = screens.offlineCapture(xAmount, 0);
    else
        sfg_ShowNotAvailable(kOfflineCaptureCaption);
    xReturn = a.xReturn;
    xAmount = a.xAmount;
    xCashback = a.xCashback;
    accepted = xReturn == QLatin1String("OK");
    closeNow = true;
}

void TCardPaymentDriver::Exit()
{
    // While PayNow waits for the card switch sCanClose is false and leaving is refused; a request
    // on its way is not cancelled from here.
    if (!sCanClose)
        return;
    xReturn = QStringLiteral("CANCEL");
    accepted = false;
    closeNow = true;
}

// Takes the lines by reference and reads them only when writing. A log callback that appends to
// the same list therefore gets the file's own path into the file, provided it runs before the
// write. Nedbank and eSocket pass no intro and no callback, and their lines are saved as they
// stand.
QString TCardPaymentDriver::SaveLog(const QString& prefix, const QStringList& lines, const QString& logIntro,
                                    std::function<void(const QString&)> log)
{
    // A payment's log is named for its moment too: one sale may try several card payments.
    const QString path =
        tender_CardLogPath(prefix + CurrentDocument().Header.TempDocNo + QLatin1Char('_') +
                           Clock::now().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".log"));
    // The intro goes to `lines` too when they are the client's own log.
    if (log && !logIntro.isEmpty())
        log(logIntro + path);
    tender_WriteCardLog(path, lines);
    m_lastLogFile = path;
    return path;
}

// Tries a reversal up to three times with a pause after each failure. The caller must set
// ReverseTxan and the original reference first: with the flag false the loop does not run and the
// result is false. When the flag goes false during the attempts the loop ends early without the
// warning. The in-flight row is left to the caller.
bool TCardPaymentDriver::ReverseTJ(TSysTJunctionPOSAPI& api, const QString& logPrefix)
{
    for (int attempt = 0; attempt < 3 && api.ReverseTxan; ++attempt) {
        if (api.ReverseReq())
            return true;
        wait(reversalGapMs);
    }
    if (api.ReverseTxan) {
        sfg_ShowWarning(kReverseFailedTJ);
        // Cuts the length of "ProcessTJReq: " off the front of the text, so that logPrefix takes
        // its place and the log line does not carry the prefix twice.
        api.WriteLog(logPrefix + kReverseFailedTJ.mid(QStringLiteral("ProcessTJReq: ").size()),
                     TLogMessageType::lmtWarning);
    }
    return false;
}

// Stores an approval and deals with a refusal; true only when the store confirmed it. The payment
// row and the change of the in-flight row go in one batch. Callers give either `reverse`, for
// issuers that can undo a payment, or `unreversed`, which supplies the texts for those that
// cannot. One of the two must be set, since calling an empty std::function throws.
bool TCardPaymentDriver::RecordApprovedPayment(const QString& reference, bool writesRow,
                                               const std::function<bool()>& reverse,
                                               const std::function<TUnreversed(const QString&)>& unreversed,
                                               const std::function<void(const QString&)>& log)
{
    SysGlobals& g = Glob();
    SqlBatch batch;
    if (writesRow) {
        log(QStringLiteral("Preparing to write temporary payment record."));
        st_Write_Payment(batch);
    }
    keepUntilStored(batch, reference, writesRow);
    // The record says what landed: approved with its row, or gone without one.
    const TStoreMark mark = writesRow ? sfg_InFlightStatusMark(kCardKind, reference, kInFlightApproved)
                                      : sfg_InFlightGoneMark(kCardKind, reference);
    const TStoreOutcome outcome = sfg_StoreMarked(batch, mark, false);
    if (outcome == TStoreOutcome::Stored) {
        if (writesRow)
            log(QStringLiteral("Successfully wrote temporary payment record."));
        return true;
    }
    // Copied at once, because the reversal and the in-flight writes below reuse the same global
    // text.
    const QString reason = g.LastErrorText;
    log(QStringLiteral("ERROR - Failed to write temporary payment record. ") + reason);
    if (outcome == TStoreOutcome::NotKnown) {
        // The row may be there: a reversal would leave a payment row nobody paid.
        g.LastErrorText = kApprovedNotKnown.arg(moneyText(xAmount + xCashback), reference) + reason;
        sfg_ShowWarning(g.LastErrorText);
    } else if (reverse) {
        // Approved but not on record: the card must not stay charged for a sale that has no
        // payment row.
        const bool reversed = reverse();
        g.LastErrorText = (reversed ? kNotRecorded : kNotRecordedNotReversed) + reason;
        sfg_ShowWarning(g.LastErrorText);
    } else {
        const TUnreversed texts = unreversed(reason);
        // `kept` goes on the in-flight row for whoever settles it, `told` to the cashier. The
        // message is set after the write, which starts the error text afresh.
        sfg_MarkInFlight(kCardKind, reference, kInFlightSent, texts.kept);
        g.LastErrorText = texts.told;
    }
    messageColour = QStringLiteral("red");
    // Common to the three failures above: with the amounts at 0 and the payment group empty,
    // nothing of this card payment can reach the tender as paid, even where the card was charged.
    xAmount = 0;
    xCashback = 0;
    st_Clear_Payment();
    return false;
}

// Sends the payment to the TJ terminal. Failures split in two: when the client asks for a reversal
// the in-flight row follows its result, otherwise the row is removed. An approval goes on to
// RecordApprovedPayment with a reversal ready in case the store refuses it.
bool TCardPaymentDriver::ProcessTJReq(double cashback)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessTJReq: ");
    TSysTJunctionPOSAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    log(QStringLiteral("TSysTJunctionPOSAPI instance created."));

    // A reference already held is kept; an approval or the next FormShow clears it. The local copy
    // below is needed because the member is emptied on approval while the in-flight row is still
    // to be settled under that reference.
    if (sTransactionUUID.isEmpty())
        sTransactionUUID = sfg_NewGuidText();
    const QString reference = sTransactionUUID;
    const QString txTp = xTxTp.isEmpty() ? CurrentDocument().Header.TxTp : xTxTp;
    tender_SetUpTJ(api, reference, txTp, sReponseTimeOut);
    // The row carries the store asked for; the reply's own "store" overwrites api.Store.
    const QString store = api.Store;
    // In whole cents: 150.00 is sent as 15000. Cash is set only when there is a cashback, and
    // TranFor below chooses the transaction by whether it is 0.
    api.Amount = scc_ToCents(xAmount);
    if (cashback != 0)
        api.Cash = scc_ToCents(cashback);
    log(QStringLiteral("Set ResponseTimeOut: ") + QString::number(api.ReponseTimeOut));
    log(QStringLiteral("Set TxTp: ") + api.TxTp);
    log(QStringLiteral("Set BaseURL: ") + api.BaseURL);
    log(QStringLiteral("Set Amount: ") + QString::number(api.Amount));
    log(QStringLiteral("Set Store: ") + api.Store);
    log(QStringLiteral("Set Chain: ") + api.Chain);
    log(QStringLiteral("Set POS: ") + api.POS);
    log(QStringLiteral("Set Cash (CashBack): ") + QString::number(api.Cash));

    messageColour = QStringLiteral("blue");
    messageLine = kFollowPinPad;
    descriptionLine = kPleaseWait;
    changed();

    // Later exits go through this, so the log is saved whatever the outcome. In
    // finish(RecordApprovedPayment(...)) the argument is evaluated first, which puts the lines
    // about storing and reversing into the file as well.
    const auto finish = [&](bool result) {
        SaveLog(QStringLiteral("JunctionPOS_"), api.LogMessages, P + QStringLiteral("Saving log messages to file: "),
                [&](const QString& line) { api.WriteLog(line); });
        return result;
    };

    // The request is on record before it leaves, so a lost reply or a killed till can still be
    // reversed; nothing is recorded for a type that sends nothing.
    const QString tran = TSysTJunctionPOSAPI::TranFor(txTp, api.Cash != 0);
    if (!tran.isEmpty() &&
        !tender_RecordCardInFlight(QStringLiteral("TJ"), reference, txTp, tran, sfg_RoundValue(2, xAmount), cashback)) {
        g.LastErrorText = kInFlightFailed + g.LastErrorText;
        log(g.LastErrorText);
        messageColour = QStringLiteral("red");
        return finish(false);
    }

    const bool ok = api.CardReq();
    if (ok) {
        sTransactionUUID.clear();
        log(QStringLiteral("Transaction Reference: ") + api.Reference);
        // Read back from the client after the request, so the document records what the client now
        // holds and not simply what was asked.
        xAmount = scc_FromCents(api.Amount);
        xCashback = scc_FromCents(api.Cash);
        QHash<QString, QString> reply =
            tender_TJReplyFields(api, QString::number(xAmount, 'f', 2), QString::number(xCashback, 'f', 2), store);
        reply.insert(QStringLiteral("Sign"), api.Sign ? QStringLiteral("True") : QStringLiteral("False"));
        assignPayment(Issuer::TJ, reply, xCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        transactionLine = QStringLiteral("(Reference: ") + api.Reference + QLatin1Char(')');
        messageColour = QStringLiteral("green");
        messageLine = api.ResponseText + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']');
        descriptionLine = kSuccessful;

        // Runs only when the store refused the approval. It aims the reversal at the reference of
        // the reply and sets the flag ReverseTJ needs, while the in-flight row is settled under
        // the reference the request was recorded with.
        const auto reverse = [&] {
            api.OriginalReference = api.Reference;
            api.ReverseTxan = true;
            const bool reversed = ReverseTJ(api, P);
            return settleReversal(reference, reversed, api.LastErrorMessage());
        };
        return finish(RecordApprovedPayment(reference, !isDEBPMR(xTxTp), reverse, {}, log));
    }

    const QString reason = api.LastErrorMessage();
    // Without a response code the line shows -1, and the client's own failure takes the place of
    // the missing response text.
    const QString code = api.HasResponseCode() ? api.ResponseCode : QStringLiteral("-1");
    const QString text = api.HasResponseCode() || !api.ResponseText.isEmpty() ? api.ResponseText : reason;
    // The client raises this flag when the failed request has to be undone. If ReverseTJ confirms
    // it the in-flight row goes; if not, the row stays as an open reversal with the last failure,
    // for the next card screen to try again.
    if (api.ReverseTxan) {
        if (ReverseTJ(api, P))
            sfg_ClearInFlight(kCardKind, reference);
        else
            sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, api.LastErrorMessage());
    } else if (!tran.isEmpty()) {
        // The switch answered (or never got the request): nothing is left to undo.
        sfg_ClearInFlight(kCardKind, reference);
    }
    // Set after the in-flight writes, which start the error text afresh.
    g.LastErrorText = reason;
    messageColour = QStringLiteral("red");
    messageLine = text + QStringLiteral(" [") + code + QLatin1Char(']');
    bool isNumber = false;
    // A code that is not a number cannot be looked up and takes the description for -1, as a
    // missing code does.
    const int n = code.toInt(&isNumber);
    descriptionLine = TSysTJunctionPOSAPI::GetResponseText(isNumber ? n : -1);
    return finish(false);
}

// Puts a request on record in the till's currency before it is sent. False means it could not be
// recorded, and the caller must then not send it, since a lost reply would leave no trace. The
// store's reason is read before the combined text replaces it.
bool TCardPaymentDriver::RecordInFlight(const QString& issuer, const QString& reference, const QString& txTp,
                                        const QString& tran, double cashback)
{
    if (tender_RecordCardInFlight(issuer, reference, txTp, tran, sfg_RoundValue(2, xAmount), cashback))
        return true;
    Glob().LastErrorText = kInFlightFailed + Glob().LastErrorText;
    messageColour = QStringLiteral("red");
    messageLine = Glob().LastErrorText;
    return false;
}

// Sends a sale to the cloud PED. The generated number goes into the client's set-up, and the
// client's merchant reference is then the key of the in-flight row and of a later void.
bool TCardPaymentDriver::ProcessNedbankReq(double cashback)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessNedbankReq: ");
    QString number;
    // Fails before there is a client or a log, so this way out saves no log file; nothing has been
    // sent yet.
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSRRN"), number)) {
        g.LastErrorText =
            QStringLiteral("Failed to generate the merchant reference number. Reason: ") + g.LastErrorText;
        messageColour = QStringLiteral("red");
        return false;
    }
    TSysNedSecureAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    const auto finish = [&](bool result) {
        SaveLog(QStringLiteral("NedSecure_"), api.LogMessages, QString(), {});
        return result;
    };
    const QString txTp = xTxTp.isEmpty() ? CurrentDocument().Header.TxTp : xTxTp;
    tender_SetUpNedbank(api, txTp, number, sReponseTimeOut);
    api.Amount = scc_ToCents(xAmount);
    api.OriginalMerchantTrace = xOriginalMerchantTrace;
    if (cashback != 0)
        api.CashAmount = scc_ToCents(cashback);
    // ReverseLeftBehind voids a sale by this text alone, so the row must be recorded under the
    // reference the service receives.
    const QString reference = api.MerchantReference;

    messageColour = QStringLiteral("blue");
    messageLine = kFollowPinPad;
    descriptionLine = kPleaseWait;
    changed();

    const QString command = TSysNedSecureAPI::CommandFor(txTp);
    // An empty command means the transaction type has none, and no row is written. Otherwise the
    // sale stops here when the row cannot be stored.
    if (!command.isEmpty() && !RecordInFlight(QStringLiteral("NEDBANK"), reference, txTp, command, cashback)) {
        log(g.LastErrorText);
        return finish(false);
    }

    // Voids the sale; true when the service confirmed it. The in-flight row follows the outcome.
    const auto voidSale = [&]() { return tender_NedbankVoid(api, reference); };

    if (api.SaleReq()) {
        xAmount = scc_FromCents(api.Amount);
        xCashback = scc_FromCents(api.CashAmount);
        // Cleared directly before filling, since this issuer has no source for the expiry date,
        // the card type, CCTxanID and the signature, and those columns must stay empty.
        st_Clear_Payment();
        const QHash<QString, QString> reply =
            tender_NedbankReplyFields(api, QString::number(xAmount, 'f', 2), QString::number(xCashback, 'f', 2));
        assignPayment(Issuer::NEDBANK, reply, xCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        transactionLine = QStringLiteral("(Merchant Reference: ") + api.MerchantReference + QLatin1Char(')');
        messageColour = QStringLiteral("green");
        messageLine = api.Result.Description + QStringLiteral(" [") + api.Result.Code + QLatin1Char(']');
        descriptionLine = kSuccessful;
        // Not on record, the sale is voided so the card is not charged for it.
        return finish(RecordApprovedPayment(reference, !isDEBPMR(xTxTp), voidSale, {}, log));
    }

    // A sale without a command was never put on record.
    tender_NedbankDeclined(api, reference, !command.isEmpty(), {messageColour, messageLine, descriptionLine});
    return finish(false);
}

// Sends the payment to the FNB switch. There is no reversal on this path, so an approval that
// cannot be stored stays in flight as sent, and ReverseLeftBehind can only warn about it.
bool TCardPaymentDriver::ProcessFNBTransactReq(double cashback)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessFNBTransactReq: ");
    TFNBSwitchAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    const auto finish = [&](bool result) {
        SaveLog(QStringLiteral("FNBSwitch_"), api.LogMessages, P + QStringLiteral("Saving log messages to file: "),
                [&](const QString& line) { api.WriteLog(line); });
        return result;
    };
    log(QStringLiteral("FNB Switch API instance created."));
    log(QStringLiteral("Generating system transaction ID..."));
    QString number;
    // finish is already defined here, so the failed number is saved in a log file before leaving,
    // although nothing was sent.
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSRRN"), number)) {
        g.LastErrorText =
            QStringLiteral("Failed to generate the transaction reference number. Reason: ") + g.LastErrorText;
        log(g.LastErrorText);
        messageColour = QStringLiteral("red");
        return finish(false);
    }
    log(QStringLiteral("System transaction ID generated: ") + number);

    const QString txTp = xTxTp.isEmpty() ? CurrentDocument().Header.TxTp : xTxTp;
    tender_SetUpFNB(api, txTp, number, sReponseTimeOut, sCCYNumCode);
    api.Amount = scc_ToCents(xAmount);
    api.AmountOther = scc_ToCents(cashback);
    // A sale already numbered is ordered under that number.
    api.MerchantOrderNumber = CurrentDocument().Header.DocNo.trimmed().isEmpty() ? CurrentDocument().Header.TempDocNo
                                                                                 : CurrentDocument().Header.DocNo;
    // Holds copies of the values, so the list must stay below the last assignment to the client
    // for the log to show what is sent. The device address passes through ExtractHostFromURL
    // instead of being logged as it stands.
    const std::pair<const char*, QString> set[] = {
        {"BaseURL", api.BaseURL},
        {"ResponseTimeOut", QString::number(api.ReponseTimeOut)},
        {"TxTp", api.TxTp},
        {"SourceId", api.SourceId},
        {"TransactionId", api.TransactionId},
        {"OperatorId", api.OperatorId},
        {"OperatorName", api.OperatorName},
        {"Amount", QString::number(api.Amount)},
        {"TransactionCurrencyCode", api.TransactionCurrencyCode},
        {"MerchantId", api.MerchantId},
        {"TerminalId", api.TerminalId},
        {"AmountOther", QString::number(api.AmountOther)},
        {"SupervisorId", api.SupervisorId},
        {"SupervisorName", api.SupervisorName},
        {"ShiftId", api.ShiftId},
        {"SerialNumber", api.SerialNumber},
        {"DeviceHostAddress", TFNBSwitchAPI::ExtractHostFromURL(api.DeviceHostAddress)},
        {"UniqueId", api.UniqueId},
        {"EntryMethod", api.EntryMethod},
        {"MerchantOrderNumber", api.MerchantOrderNumber},
    };
    for (const auto& [name, value] : set)
        log(QStringLiteral("Set ") + QLatin1String(name) + QStringLiteral(": ") + value);

    messageColour = QStringLiteral("blue");
    messageLine = kFollowPinPad;
    descriptionLine = kPleaseWait;
    changed();

    // The transaction ID doubles as the key of the in-flight row. It is copied before the request,
    // so the row is still found if the reply changes the client's field.
    const QString reference = api.TransactionId;
    const QString type = TFNBSwitchAPI::TransactionTypeFor(txTp, api.Amount, api.AmountOther);
    if (!type.isEmpty() && !RecordInFlight(QStringLiteral("FNB"), reference, txTp, type, cashback)) {
        log(g.LastErrorText);
        return finish(false);
    }

    if (api.TransactReq()) {
        log(QStringLiteral("TransactReq successful. Preparing to assign FNB response to payment variables."));
        // An amount of 0 after the reply leaves the asked amount in place: 15000 sets 150.00, 0
        // keeps what xAmount held. The cashback below follows the same rule.
        if (api.Amount != 0)
            xAmount = scc_FromCents(api.Amount);
        if (api.AmountOther != 0)
            xCashback = scc_FromCents(api.AmountOther);
        QHash<QString, QString> reply =
            tender_FNBReplyFields(api, QString::number(xAmount, 'f', 2), QString::number(xCashback, 'f', 2),
                                  api.VerifiedByPIN ? QStringLiteral("True") : QStringLiteral("False"));
        reply.insert(QStringLiteral("SignatureRequired"),
                     api.SignatureRequired ? QStringLiteral("True") : QStringLiteral("False"));
        assignPayment(Issuer::FNB, reply, xCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        transactionLine = QStringLiteral("(Transaction ID: ") + api.TransactionId + QLatin1Char(')');
        messageColour = QStringLiteral("green");
        messageLine = api.Status + QStringLiteral(" [") + api.ResponseCode + QLatin1Char(']');
        descriptionLine = kSuccessful;
        // The switch has no reversal: a request not on record stays there for support to settle.
        const auto unreversed = [&](const QString& reason) {
            const QString text =
                P + QStringLiteral("ERROR - Writing temporary payment record failed. Details: ") + reason;
            log(text);
            return TUnreversed{text, text};
        };
        return finish(RecordApprovedPayment(reference, !isDEBPMR(xTxTp), {}, unreversed, log));
    }

    // A request of a type the switch has no name for was never put on record.
    tender_FNBDeclined(api, reference, !type.isEmpty(), kOutcomeUnknown, {messageColour, messageLine, descriptionLine});
    return finish(false);
}

// Sends the payment to the eSocket PED in the settlement currency and converts the approved
// amounts back. The client may already have tried a reversal when the request fails, so the
// failure branch asks what became of it before touching the in-flight row.
bool TCardPaymentDriver::ProcessESocketPOSReq(double cashback)
{
    SysGlobals& g = Glob();
    const QString P = QStringLiteral("ProcessESocketPOSReq: ");
    QString number;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTXN"), number)) {
        g.LastErrorText = QStringLiteral("Failed to generate the transaction Id number. Reason: ") + g.LastErrorText;
        messageColour = QStringLiteral("red");
        messageLine = g.LastErrorText;
        return false;
    }
    const qint64 id = tender_ESocketTransactionId(number);
    // The PED is asked in the settlement currency.
    const double amountCcy = sfg_RoundValue(2, xAmount / sCCYRate);
    const double cashbackCcy = sfg_RoundValue(2, cashback / sCCYRate);

    TSysESocketPOSAPI api;
    auto log = [&](const QString& text) { api.WriteLog(P + text); };
    const auto finish = [&](bool result) {
        SaveLog(QStringLiteral("ESocketPOS_"), api.LogMessages, QString(), {});
        return result;
    };
    tender_ConnectESocket(api, sReponseTimeOut);
    api.TxTp = xTxTp;
    api.CurrencyCode = sCCYNumCode;
    api.CCYName = sCCYName;
    api.TransactionId = id;
    api.TransactionAmount = scc_ToCents(amountCcy);
    api.CashbackAmount = scc_ToCents(cashbackCcy);
    api.TillInitTerminal = g.CardTerminalInit;
    // The in-flight key is the id as decimal text; ReverseLeftBehind turns it back into the number
    // with toLongLong, so it must contain nothing else.
    const QString reference = QString::number(id);

    messageColour = QStringLiteral("blue");
    messageLine = kFollowPinPad;
    descriptionLine = kPleaseWait;
    changed();

    // The transaction is on record before it leaves, in the amounts the PED is asked for, so a
    // lost reply or a killed till can still be reversed.
    const QString type = TSysESocketPOSAPI::TypeFor(xTxTp);
    // ReverseLeftBehind converts the stored amount to cents without applying a rate. Recorded in
    // the till's currency, the example above would later be reversed as 180.00 instead of 10.00,
    // which is why RecordInFlight, which stores xAmount, is not used here.
    if (!type.isEmpty() &&
        !tender_RecordCardInFlight(QStringLiteral("EFTCORP"), reference, xTxTp, type, amountCcy, cashbackCcy)) {
        g.LastErrorText = kInFlightFailed + g.LastErrorText;
        messageColour = QStringLiteral("red");
        messageLine = g.LastErrorText;
        log(g.LastErrorText);
        return finish(false);
    }

    if (api.PEDPaymentReq()) {
        // Back to the till's currency: 1000 cents at a rate of 18 give 180.00. An amount of 0
        // leaves the asked one in place.
        if (api.TransactionAmount != 0)
            xAmount = sfg_RoundValue(2, double(api.TransactionAmount) / 100.0 * sCCYRate);
        if (api.CashbackAmount != 0)
            xCashback = sfg_RoundValue(2, double(api.CashbackAmount) / 100.0 * sCCYRate);
        st_Clear_Payment();
        const QHash<QString, QString> reply =
            tender_ESocketReplyFields(api, QString::number(xAmount, 'f', 2), QString::number(xCashback, 'f', 2));
        assignPayment(Issuer::EFTCORP, reply, xCCYCode, sCCYRate, sCCYRateDate, api.LastResponse(), log);
        transactionLine = QStringLiteral("(Transaction ID: ") + QString::number(api.TransactionId) + QLatin1Char(')');
        messageColour = QStringLiteral("green");
        messageLine = TSysESocketPOSAPI::PEDGetText(QStringLiteral("ResponseCode"), api.ResponseCode);
        descriptionLine = kSuccessful;
        const bool writesRow = CurrentDocument().Header.TxTp != QLatin1String("DEBPMR");
        // A single reversal attempt, made only when the approval could not be stored; unconfirmed,
        // it leaves the row open for the next card screen.
        const auto reverse = [&] {
            const bool reversed = api.ReverseTransaction();
            return settleReversal(reference, reversed, api.LastErrorMessage());
        };
        return finish(RecordApprovedPayment(reference, writesRow, reverse, {}, log));
    }

    QString reason = api.LastErrorMessage();
    // The client has already tried to undo the transaction. An open reversal keeps its row, and
    // the message joins the first failure with the reversal's own; a completed one removes the
    // row, and only the first failure is told. `reason` was read above, before the in-flight
    // writes.
    if (api.ReversalTried()) {
        if (api.ReversalOpen()) {
            sfg_MarkInFlight(kCardKind, reference, kInFlightReversalOpen, api.LastErrorMessage());
            reason = api.FailureBeforeReversal() + QLatin1Char('\r') + reason + kESocketNotReversed;
        } else {
            sfg_ClearInFlight(kCardKind, reference);
            reason = api.FailureBeforeReversal() + kESocketReversed;
        }
    } else if (!type.isEmpty()) {
        // Declined, or never sent: nothing is left to undo.
        sfg_ClearInFlight(kCardKind, reference);
    }
    tender_ShowDecline({messageColour, messageLine, descriptionLine}, reason,
                       TSysESocketPOSAPI::PEDGetText(QStringLiteral("ResponseCode"), api.ResponseCode),
                       TSysESocketPOSAPI::PEDGetText(QStringLiteral("MessageReasonCode"), api.MessageReasonCode));
    return finish(false);
}

void TCardPaymentDriver::SettleApproved()
{
    // Read here as well, because this runs without FormShow, which would otherwise have set the
    // time-out; 90 seconds without a usable parameter, in milliseconds.
    sReponseTimeOut = wholeNumberOr(sfg_GetTillParam(QStringLiteral("BRANCH"), 124), 90) * 1000;
    ReverseLeftBehind(true);
}

// Settles requests whose payment never reached a stored document. FormShow calls it for the whole
// list, SettleApproved for the approvals alone. A request is reversed only if the till still runs
// the issuer that took it, because the connection comes from the till's present settings;
// otherwise the cashier is warned. A confirmed reversal removes the row, a failed one stays on
// record.
void TCardPaymentDriver::ReverseLeftBehind(bool approvedOnly)
{
    QList<TInFlightRequest> rows;
    // When the list cannot be read nothing is reversed; the rows are untouched and can be taken up
    // the next time.
    if (!sfg_ReadInFlight(kCardKind, rows)) {
        sfg_ShowWarning(Glob().LastErrorText);
        return;
    }
    const SysGlobals& g = Glob();
    const QString openDocument = CurrentDocument().Header.TempDocNo;
    for (const TInFlightRequest& r : rows) {
        // With approvedOnly an approved row is taken whichever document it belongs to, the open
        // one included, and the others are passed over. Without it, an approved row of the open
        // document is the one kind left alone; a row that was only sent is taken even if it
        // belongs to that document.
        const bool approved = r.Status == kInFlightApproved;
        // The approvals of the open document are its payments; only its emptying settles them.
        if (approvedOnly ? !approved : approved && r.TempDocNo == openDocument)
            continue;
        // Names the full charge, so 150.00 with 50.00 cashback is told as 200.00.
        const QString amount = moneyText(r.Amount + r.CashBack);
        const QString told =
            (approved ? kApprovedNotStored : kLeftBehind).arg(amount, r.Reference, r.ReqDate, r.ReqTime);
        if (r.Issuer == QLatin1String("NEDBANK") && g.CardTerminal.Issuer == QLatin1String("NEDBANK")) {
            // A cloud-PED sale whose outcome was never recorded is voided by its reference.
            sfg_ShowInformation(told);
            TSysNedSecureAPI api;
            api.ReponseTimeOut = sReponseTimeOut;
            api.SetBaseURL(
                QString::fromLatin1(QUrl(sfg_GetTillParam(QStringLiteral("BRANCH"), 108).trimmed()).toEncoded()));
            api.DeviceSerialNumber = g.CardTerminal.DeviceID;
            api.MerchantReference = r.Reference;
            api.WriteLog(QStringLiteral("ProcessNedbankReq: Voiding the unrecorded request ") + r.Reference);
            if (api.VoidReq())
                sfg_ClearInFlight(kCardKind, r.Reference);
            else {
                // The new status replaces approved, so a run with approvedOnly passes over the row
                // from now on; the full run at the opening of a card screen takes it up again.
                sfg_MarkInFlight(kCardKind, r.Reference, kInFlightReversalOpen, api.LastErrorMessage());
                sfg_ShowWarning(kLeftBehindOpen.arg(amount, r.Reference, api.LastErrorMessage()));
            }
            SaveLog(QStringLiteral("NedSecure_"), api.LogMessages, QString(), {});
            continue;
        }
        if (r.Issuer == QLatin1String("EFTCORP") && g.CardTerminal.Issuer == QLatin1String("EFTCORP")) {
            // An eSocket transaction whose outcome was never recorded is reversed by its id.
            sfg_ShowInformation(told);
            TSysESocketPOSAPI api;
            tender_ConnectESocket(api, sReponseTimeOut);
            api.TransactionId = r.Reference.toLongLong();
            // Stored in the settlement currency when the request was recorded, so no rate is
            // applied.
            api.TransactionAmount = scc_ToCents(r.Amount);
            api.WriteLog(QStringLiteral("ProcessESocketPOSReq: Reversing the unrecorded transaction ") + r.Reference);
            // The recorded type goes with the id and the amount, as this new client knows nothing
            // of the original transaction.
            if (api.PEDTransactReversal(r.TranType))
                sfg_ClearInFlight(kCardKind, r.Reference);
            else {
                sfg_MarkInFlight(kCardKind, r.Reference, kInFlightReversalOpen, api.LastErrorMessage());
                sfg_ShowWarning(kLeftBehindOpen.arg(amount, r.Reference, api.LastErrorMessage()));
            }
            SaveLog(QStringLiteral("ESocketPOS_"), api.LogMessages, QString(), {});
            continue;
        }
        // Catches the rows not handled above and not for TJ: S2S and FNB requests, and those of an
        // issuer the till no longer uses. Their rows are kept, so the warning comes back at the
        // next card screen until the row is settled.
        if (r.Issuer != QLatin1String("TJ") || g.CardTerminal.Issuer != QLatin1String("TJ")) {
            // What the till knows of it: approved, or only sent.
            if (approved)
                sfg_ShowWarning(kApprovedOtherIssuer.arg(amount, r.Reference, r.ReqDate, r.ReqTime, r.Issuer));
            else
                sfg_ShowWarning(kLeftBehindOtherIssuer.arg(amount, r.Reference, r.Issuer));
            continue;
        }
        sfg_ShowInformation(told);
        TSysTJunctionPOSAPI api;
        api.ReponseTimeOut = sReponseTimeOut;
        api.SetBaseURL(g.CardTerminal.HostAddress.trimmed());
        // ReverseTJ needs both set: the reference names the transaction to undo, and with the flag
        // false it would make no attempt.
        api.OriginalReference = r.Reference;
        api.ReverseTxan = true;
        api.WriteLog(QStringLiteral("ProcessTJReq: Reversing the unrecorded request ") + r.Reference);
        const bool reversed = ReverseTJ(api, QStringLiteral("ProcessTJReq: "));
        if (reversed)
            sfg_ClearInFlight(kCardKind, r.Reference);
        else {
            sfg_MarkInFlight(kCardKind, r.Reference, kInFlightReversalOpen, api.LastErrorMessage());
            sfg_ShowWarning(kLeftBehindOpen.arg(amount, r.Reference, api.LastErrorMessage()));
        }
        // SaveLog names the file after the open document and not after the row's own; the
        // reference in the first log line ties it to the request.
        SaveLog(QStringLiteral("JunctionPOS_"), api.LogMessages, QString(), {});
    }
}

// Asks the installed scan-to-pay provider for the payment on another thread and waits for it. Its
// answer counts as approved, declined or unknown; in doubt it is unknown, and the in-flight row
// stays. The path has no reversal, so clearing that row too early would lose the only trace of a
// charge.
bool TCardPaymentDriver::ProcessS2SCardPaymentReq(double cashback)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    const QString P = QStringLiteral("ProcessS2SCardPaymentReq: ");
    QStringList lines;
    auto log = [&](const QString& text) {
        // There is no card client here to hold a log, so the lines are built with the static
        // LogLine, which also masks card numbers.
        lines << TCardClient::LogLine(P + text, TLogMessageType::lmtInformation, TLogDirection::ldNone);
    };
    const double charged = sfg_RoundValue(2, (xAmount + cashback) / sCCYRate);

    TS2SCardPaymentRequest rq;
    rq.AppID = g.CardTerminal.UniqueID;
    rq.CO = g.SessionCO;
    rq.Branch = g.SessionBranch;
    rq.TillNo = g.SessionTillNo;
    rq.TxTp = CurrentDocument().Header.TxTp;
    rq.ShopCodeHeader = rq.ShopCodeParam = sfg_GetTillParam(QStringLiteral("SYS"), 206);
    rq.Platform = g.CardTerminal.Issuer;
    rq.Queue = sfg_GetTillParam(QStringLiteral("SYS"), 209);
    rq.TerminalID = g.CardTerminal.DeviceID;
    // 90000 milliseconds give 90 seconds for the device and 100 for the whole request, which is
    // also how long this side waits. The ten seconds leave room for the device's own time-out to
    // come back as an answer.
    const int seconds = int(sfg_RoundValue(0, sReponseTimeOut / 1000.0));
    rq.Timeout = seconds + 10;
    rq.DeviceTimeout = seconds;
    rq.AmountCents = scc_ToCents(charged);
    const QString docNo = CurrentDocument().Header.DocNo.trimmed().isEmpty() ? CurrentDocument().Header.TempDocNo
                                                                             : CurrentDocument().Header.DocNo;
    rq.DocNo = QStringLiteral("TMP") + docNo;
    // The time to the millisecond serves both as the service's reference and as the key of the
    // in-flight row.
    rq.Reference = Clock::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    rq.CardPrintSlip = QStringLiteral("Y");
    rq.ShowTips = QStringLiteral("N");
    rq.Module = g.ModuleCode;
    rq.UserCode = g.SessionUserCode;
    rq.AppName = g.ProgramFileName;
    rq.Version = g.ProgramVersion;
    rq.DeviceId = g.MachineName;

    messageColour = QStringLiteral("blue");
    messageLine = QStringLiteral("Initializing payment...");
    descriptionLine = kPleaseWait;
    changed();
    messageLine = QStringLiteral("Waiting for payment confirmation...");
    descriptionLine = kFollowPinPad;
    changed();

    // Shared with the worker, because the worker may still write its reply after the wait has run
    // out and this method has returned. The request is captured by value for the same reason.
    auto reply = std::make_shared<TS2SCardPaymentReply>();
    TS2SCardPayments* provider = &tender_S2SCardPayments();
    bool answered = false;
    const auto finish = [&](bool result) {
        // The reply's log is read only once the worker has finished; after a time-out it may still
        // be writing there. The provider's lines go before the driver's.
        if (answered)
            lines = reply->LogMessages + lines;
        SaveLog(QStringLiteral("Shop2Shop_"), lines, P + QStringLiteral("Saving log messages to file: "), log);
        return result;
    };
    // Asked before the request is recorded, so a till without a provider leaves no in-flight row
    // behind.
    if (!tender_S2SCardPaymentsInstalled()) {
        g.LastErrorText = QStringLiteral("API Error: ") + sfg_NotAvailableText(kS2SCardPaymentCaption);
        messageColour = QStringLiteral("red");
        messageLine = QStringLiteral("Error");
        return finish(false);
    }
    // On record before it leaves: a late answer or a refused payment write can still be settled.
    const QString reference = rq.Reference;
    if (!RecordInFlight(QStringLiteral("S2S"), reference, rq.TxTp, QStringLiteral("PAY"), cashback)) {
        log(g.LastErrorText);
        return finish(false);
    }
    // Kept on record, its outcome unknown: the cashier is told to check before paying again.
    const auto unknown = [&](const QString& why) {
        // The row is kept as sent with the reason, and the next card screen warns of it. The ways
        // into this are no answer in time, a request not reported as made, an unrecognised status
        // and a different amount.
        sfg_MarkInFlight(kCardKind, reference, kInFlightSent, why);
        // Set after the in-flight write, which starts the error text afresh.
        g.LastErrorText = QStringLiteral("API Error: ") + why + kS2SOutcomeUnknown;
        messageColour = QStringLiteral("red");
        messageLine = QStringLiteral("Error");
        return finish(false);
    };
    answered =
        sfg_RunWaiting([provider, rq, reply] { *reply = provider->RequestS2SCardPayment(rq); }, rq.Timeout * 1000);
    if (!answered)
        return unknown(kS2SNoAnswer.arg(rq.Timeout));
    const TS2SCardPaymentReply r = *reply;
    if (!r.Requested)
        return unknown(r.LastErrorMessage);
    const bool succeeded = r.Status.compare(QLatin1String("Succeeded"), Qt::CaseInsensitive) == 0;
    // Clearing the row needs a status from the known declines. Anything else, such as an empty or
    // pending status, could still become a charge and is treated as unknown.
    if (!succeeded && !kS2SDeclines.contains(r.Status.trimmed(), Qt::CaseInsensitive))
        return unknown(QStringLiteral("Payment Status: ") + r.Status + QStringLiteral(" (") + r.StatusReason +
                       QStringLiteral(")."));
    if (!succeeded) {
        // The service took nothing, so there is nothing left to settle. The error text is set
        // after this write for the same reason as above.
        sfg_ClearInFlight(kCardKind, reference);
        g.LastErrorText = QStringLiteral("Payment Status: ") + r.Status + QStringLiteral(" (") + r.StatusReason +
                          QStringLiteral("). The payment was not successful.");
        messageColour = QStringLiteral("red");
        messageLine = r.ResponseMessage + QStringLiteral(" [") + r.ResponseCode + QLatin1Char(']');
        descriptionLine = g.LastErrorText;
        return finish(false);
    }
    // The amount paid is the one asked for, or this is not this payment's answer.
    if (qRound64(r.Amount * 100) != rq.AmountCents)
        return unknown(kS2SOtherAmount.arg(moneyText(r.Amount), moneyText(charged)));
    const double amount = sfg_RoundValue(2, r.Amount - xCashback);
    const QHash<QString, QString> props{
        {QStringLiteral("AmountLessCashback"), QString::number(amount, 'f', 2)},
        {QStringLiteral("xCashback"), QString::number(xCashback, 'f', 2)},
        {QStringLiteral("Platform"), r.Platform},
        {QStringLiteral("RequestID"), r.RequestID},
        {QStringLiteral("TerminalID"), r.TerminalID},
        {QStringLiteral("Reference"), r.Reference},
        {QStringLiteral("TxnID"), r.TxnID},
    };
    // The service's raw reply passes through scc_RedactReply before it is put in the payment's
    // response.
    assignPayment(Issuer::S2S, props, xCCYCode, sCCYRate, sCCYRateDate, scc_RedactReply(r.LastResponse.toUtf8()), log);
    xAmount = amount;
    messageColour = QStringLiteral("green");
    messageLine = QStringLiteral("Approved [") + r.ResponseCode + QLatin1Char(']');
    descriptionLine = QStringLiteral("Payment successful. Transaction completed and recorded.");
    const bool writesRow = CurrentDocument().Header.TxTp != QLatin1String("DEBPMR");
    // Not on record, the request stays in flight for the next card screen.
    const auto unreversed = [](const QString& reason) {
        return TUnreversed{QStringLiteral("Payment OK, Save Failed: The payment was successful, but it failed to save "
                                          "locally. Please contact support immediately."),
                           QStringLiteral("Approved but not recorded: ") + reason};
    };
    // No reversal is passed, so a refused store takes the `unreversed` texts and the row stays in
    // flight as sent.
    return finish(RecordApprovedPayment(reference, writesRow, {}, unreversed, log));
}

namespace {
// Holds the provider's place until one is installed, so g_s2s is never null and callers need no
// check. Requested keeps its default in the answer, and the message says the service is not
// available.
class S2SNotInBuild : public TS2SCardPayments {
public:
    TS2SCardPaymentReply RequestS2SCardPayment(const TS2SCardPaymentRequest&) override
    {
        TS2SCardPaymentReply r;
        r.LastErrorMessage = sfg_NotAvailableText(kS2SCardPaymentCaption);
        return r;
    }
};
S2SNotInBuild g_s2sDefault;
TS2SCardPayments* g_s2s = &g_s2sDefault;
} // namespace

TS2SCardPayments& tender_S2SCardPayments() { return *g_s2s; }
// Goes by the object's address: the built-in stand-by means that no provider is installed.
bool tender_S2SCardPaymentsInstalled() { return g_s2s != &g_s2sDefault; }

void tender_InstallCardSettlement()
{
    // Each settlement runs on a new driver without a screen, so no callbacks are set and no state
    // is left over from an earlier payment; warnings still appear through the dialog functions.
    sfg_SetInFlightSettler([] {
        TCardPaymentDriver driver;
        driver.SettleApproved();
    });
}
// Null brings the default back. The provider is not owned here and must outlive its requests,
// including one that timed out and is still running on its worker.
void tender_SetS2SCardPayments(TS2SCardPayments* provider) { g_s2s = provider ? provider : &g_s2sDefault; }

} // namespace till
