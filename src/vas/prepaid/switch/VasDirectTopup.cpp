/*
 * Builds product-list and top-up requests, sends them to the switch and turns the XML replies into
 * a result and member fields. Both top-ups run through topup(), which checks the input, fills a
 * TVasRequest and passes it to RunSaleRequest; readTopupReply then reads the reply and judges
 * EventCode. The product list takes the shorter way through RunListRequest, which judges EventCode
 * itself. The client has to be connected beforehand. Members such as PhoneNumber, ProductCode and
 * Date feed the request and are also targets when the reply is read, so the request must be
 * complete before reading starts.
 */
#include "vas/prepaid/switch/VasTopupClients.h"

#include <QLocale>

namespace till {

namespace {
using L = TVasLevel;
using D = TVasDirection;

// Texts of the product list request. kPlFailed takes the switch's ErrorText, while kPlFailedCode
// takes the bare event code when the reply has no ErrorText.
const QString kPlInitiating = QStringLiteral("Initiating product list request");
const QString kMissingSession = QStringLiteral("Missing required parameter: SessionID");
const QString kPlSending = QStringLiteral("Sending product list XML request");
const QString kNotConnected = QStringLiteral("TCP client not connected");
const QString kPlReceived = QStringLiteral("Received product list response");
const QString kPlError = QStringLiteral("Product list request error: %1");
const QString kPlParsed = QStringLiteral("Parsed product list response XML");
const QString kPlFailed = QStringLiteral("Product list request failed: %1");
const QString kPlFailedCode = QStringLiteral("Product list request failed with event code: %1");
const QString kPlOk = QStringLiteral("Product list request successful");
const QString kXmlError = QStringLiteral("XML parsing error: %1");

// The airtime and bundle texts come in pairs. topup() and refuseFailedReply fill either one of a
// pair with the same arguments, so a placeholder added to one text has to be added to its partner
// too.
const QString kAtInitiating = QStringLiteral("Initiating airtime top-up request for phone: %1");
const QString kAtMissing = QStringLiteral("Missing required parameters: SessionID, PhoneNumber, or Amount");
const QString kAtSending = QStringLiteral("Sending airtime top-up XML request");
const QString kAtReceived = QStringLiteral("Received airtime top-up response");
const QString kAtError = QStringLiteral("Airtime top-up error: %1");
const QString kAtParsed = QStringLiteral("Parsed airtime top-up response XML");
const QString kAtFailed = QStringLiteral("Airtime top-up failed: %1\"%2\"");
const QString kAtOk = QStringLiteral("Airtime top-up successful, TransRef: %1");

const QString kBtInitiating = QStringLiteral("Initiating bundle top-up request for phone: %1");
const QString kBtMissing = QStringLiteral("Missing required parameters: SessionID, PhoneNumber, or ProductCode");
const QString kBtSending = QStringLiteral("Sending bundle top-up XML request");
const QString kBtReceived = QStringLiteral("Received bundle top-up response");
const QString kBtError = QStringLiteral("Bundle top-up error: %1");
const QString kBtParsed = QStringLiteral("Parsed bundle top-up response XML");
const QString kBtFailed = QStringLiteral("Bundle top-up failed: %1 \"%2\"");
const QString kBtOk = QStringLiteral("Bundle top-up successful, TransRef: %1");
const QString kTimeout = QStringLiteral("Request timeout error. ERROR - %1");
const QString kSocket = QStringLiteral("Request socket error. ERROR-%1 (%2)");

const QString kExtractingRecon = QStringLiteral("Extracting Recon data");
const QString kReconError = QStringLiteral("Error extracting Recon data: %1");
const QString kReconMissing = QStringLiteral("The Recon element has no attribute \"%1\"");

// Gives the XPath of an element under the reply's data: data("Amount") is
// "//response/data/Amount".
QString data(const char* name) { return QStringLiteral("//response/data/") + QLatin1String(name); }

} // namespace

// Blanks around the number are accepted, so " 7 " gives 7. Empty text, "12.5" or a value beyond
// the int range gives the fallback, with no sign to the caller that it was used.
int svas_IntegerOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Reads with the C locale, so "12.50" is 12.5 whatever decimal separator the till's regional
// settings use.
double svas_NumberOr(const QString& text, double fallback)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : fallback;
}

// All or nothing: the attributes are gathered in a copy, and recon changes only when the last one
// has been found. An attribute that is present but empty counts as found, because TVasReply::text
// reports the node and not its content. The reply's productId is not asked for, although
// svas_ReconText sends one.
bool svas_ReadReconFields(const TVasReply& reply, TVasReconFields& recon, QString& reason)
{
    TVasReconFields r = recon;
    const auto attr = [&](const char* name, QString& out) {
        if (reply.text(vaspath::Recon + QStringLiteral("/@") + QLatin1String(name), out))
            return true;
        reason = kReconMissing.arg(QLatin1String(name));
        return false;
    };
    // These three arrive as text and are converted after the chain below, as their fields are
    // numbers.
    QString transNumber, transReference, amount;
    // The chain stops at the first absent attribute, so reason names that one alone. With both
    // terminalId and amount absent it names "terminalId".
    if (!attr("trxId", r.trxId) || !attr("batchNumber", r.batchNumber) || !attr("terminalId", r.terminalId) ||
        !attr("merchantId", r.merchantId) || !attr("transNumber", transNumber) ||
        !attr("transReference", transReference) || !attr("sysReference", r.sysReference) ||
        !attr("transDateTime", r.transDateTime) || !attr("businessDate", r.businessDate) ||
        !attr("transType", r.transType) || !attr("accountNumber", r.accountNumber) || !attr("amount", amount) ||
        !attr("authoriser", r.authoriser) || !attr("productName", r.productName))
        return false;
    // Unreadable numbers become 0 and do not fail the reading: transNumber "123" gives 123, and ""
    // gives 0.
    r.transNumber = svas_IntegerOr(transNumber, 0);
    r.transReference = svas_IntegerOr(transReference, 0);
    r.amount = svas_NumberOr(amount, 0);
    recon = r;
    return true;
}

// ---- GetProductList ----

bool TSysAeonMarkedClient::RunListRequest(const QString& eventType, const TVasListTexts& texts,
                                          const std::function<void(const TVasExchange&)>& linkFailed)
{
    // Shared course of a list request: check the session, send, sort out link and XML failures,
    // then judge EventCode. The caller supplies the texts and, through linkFailed, the wording of
    // a failed link. True means that the switch answered with event code "0".
    Log(texts.initiating, L::Info, D::Sent);
    if (SessionId.isEmpty()) {
        Log(kMissingSession, L::Error, D::Received);
        return false;
    }
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    request.eventType = eventType;
    request.elements = {TVasElement::of(QStringLiteral("Reference"), Reference)};
    Log(texts.sending, L::Info, D::Sent);
    // Cleared before the connection check, so a request that never goes out does not leave an
    // earlier reply looking like its own.
    LastReply.clear();
    if (!IsConnected()) {
        Log(kNotConnected, L::Error, D::Received);
        return false;
    }
    const TVasExchange x = Exchange(request, true);
    // Separates a failed link from a reply that arrived but is not XML. Received with ok false and
    // parseFailed false still counts as a link failure; with parseFailed true the reply is first
    // logged as received and then refused with the parser's reason.
    if (!x.received || (!x.ok && !x.parseFailed)) {
        linkFailed(x);
        FreeObjects(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        return false;
    }
    Log(texts.received, L::Info, D::Received);
    if (x.parseFailed) {
        Log(kXmlError.arg(x.reason), L::Error, D::Received);
        return false;
    }
    Log(texts.parsed, L::Info, D::Sent);
    QString code;
    if (!x.reply.text(vaspath::EventCode, code)) {
        Log(kEventCodeNotFound, L::Error, D::Received);
        return false;
    }
    // Compared as text without trimming, so "00" or " 0" is a failure here, unlike in
    // readTopupReply, which converts to an integer.
    if (code != QLatin1String("0")) {
        QString text;
        if (x.reply.text(vaspath::ErrorText, text))
            Log(texts.failed.arg(text), L::Error, D::Received);
        else
            Log(texts.failedCode.arg(code), L::Error, D::Received);
        FreeObjects(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        return false;
    }
    Log(texts.ok, L::Info, D::Received);
    return true;
}

// Shared course of a request that moves money, up to a parsed reply. True says only that x holds a
// reply that could be read; whether the sale succeeded is for the caller to judge from its
// EventCode. The caller fills the lead, event type and elements beforehand, while the recon and
// the amount checks are set here.
bool TSysAeonMarkedClient::RunSaleRequest(TVasRequest& request, const TVasRecon& recon, const TVasSaleTexts& texts,
                                          const std::function<TVasExchange(const TVasRequest&)>& send,
                                          const std::function<void(const TVasExchange&)>& linkFailed, TVasExchange& x)
{
    request.recon = recon;
    request.movesMoney = true;
    // Both places where a reply can state the amount are tied to the recon's amount. For a sale of
    // 12.5, data/Amount and the Recon's amount attribute are each expected to be 12.5 if the reply
    // carries them.
    request.chargedAmounts = {{data("Amount"), recon.amount},
                              {vaspath::Recon + QStringLiteral("/@amount"), recon.amount}};

    Log(texts.sending, L::Info, D::Sent);
    LastReply.clear();
    if (!IsConnected()) {
        Log(kNotConnected, L::Error, D::Received);
        return false;
    }
    // An empty send means the client's own Exchange. A sender passed in has to fill the same flags
    // (received, ok, parseFailed), because the tests below treat both results alike.
    x = send ? send(request) : Exchange(request);
    if (!x.received || (!x.ok && !x.parseFailed)) {
        linkFailed(x);
        FreeObjects(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        return false;
    }
    Log(texts.received, L::Info, texts.receivedDirection);
    if (x.parseFailed) {
        Log(kXmlError.arg(x.reason), L::Error, D::Received);
        return false;
    }
    Log(texts.parsed, L::Info, D::Sent);
    return true;
}

// A snapshot of the sale taken from the members. It is taken before sending, because Date,
// ProductCode and Authoriser can be replaced when the reply is read. The unset accountNumber makes
// svas_ReconText write "Supplier". The initializers have to keep the order in which TVasRecon
// declares its fields.
TVasRecon TSysAeonSellingClient::saleRecon() const
{
    return TVasRecon{.terminalId = ReconTerminalId,
                     .transDateTime = ReconTransDateTime,
                     .businessDate = Date,
                     .accountNumber = std::nullopt,
                     .productId = ProductCode,
                     .amount = Amount,
                     .authoriser = Authoriser,
                     .productName = ProductName};
}

// Fills Recon and the four error fields. A reply without a Recon element is accepted, but one
// whose Recon lacks an expected attribute ends the reading before the error fields are touched.
bool TSysAeonSellingClient::readReconAndErrors(const TVasReply& reply)
{
    if (reply.has(vaspath::Recon)) {
        Log(kExtractingRecon, L::Info, D::Sent);
        QString reason;
        if (!svas_ReadReconFields(reply, Recon, reason)) {
            Log(kReconError.arg(reason), L::Error, D::Received);
            return false;
        }
    }
    QString text;
    // The same text variable serves both codes, so ErrorCode must be converted before
    // AeonErrorCode is fetched.
    GetNodeText(reply, vaspath::ErrorCode, text);
    ErrorCode = svas_IntegerOr(text, 0);
    GetNodeText(reply, vaspath::ErrorText, ErrorText);
    GetNodeText(reply, vaspath::AeonErrorCode, text);
    AeonErrorCode = svas_IntegerOr(text, 0);
    GetNodeText(reply, vaspath::AeonErrorText, AeonErrorText);
    return true;
}

// Logs the refusal and always returns false, so a caller can return its result directly. It relies
// on the error fields, so readReconAndErrors has to run first.
bool TSysAeonSellingClient::refuseFailedReply(const QString& failed)
{
    // Both values go into one arg call, which replaces the placeholders in a single pass. With
    // chained calls, a "%2" inside the switch's ErrorText would be taken for a placeholder.
    Log(failed.arg(ErrorText, QString::number(ErrorCode)), L::Error, D::Received);
    if (!AeonErrorText.isEmpty())
        Log(failed.arg(AeonErrorText, QString::number(AeonErrorCode)), L::Error, D::Received);
    FreeObjects(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    return false;
}

// The braces fill TVasListTexts by position, so their order has to follow the order of its fields.
bool TSysAeonDirectTopup::GetProductList()
{
    // A failed link is one line with its reason, whatever its kind.
    return RunListRequest(QStringLiteral("GetProductList"),
                          {kPlInitiating, kPlSending, kPlReceived, kPlParsed, kPlFailed, kPlFailedCode, kPlOk},
                          [this](const TVasExchange& x) { Log(kPlError.arg(x.reason), L::Error, D::Received); });
}

// ---- the two top-ups ----

bool TSysAeonDirectTopup::GetAirtimeTopupRequest(const TVasSender& send) { return topup(false, send); }
bool TSysAeonDirectTopup::DoBundleTopupRequest(const TVasSender& send) { return topup(true, send); }

// Airtime and bundle differ in the required field, event type, last element, log texts and wording
// of link errors; the rest is common. True means the switch reported event code 0. On false the
// log holds the reason, and nothing was sent if the input check failed.
bool TSysAeonDirectTopup::topup(bool bundle, const TVasSender& send)
{
    Log((bundle ? kBtInitiating : kAtInitiating).arg(PhoneNumber), L::Info, D::Sent);
    // A bundle is identified by its ProductCode, airtime by an amount. Writing !(Amount > 0)
    // refuses zero and negative amounts and also NaN, which Amount <= 0 would let through.
    const bool missing =
        SessionId.isEmpty() || PhoneNumber.isEmpty() || (bundle ? ProductCode.isEmpty() : !(Amount > 0));
    if (missing) {
        Log(bundle ? kBtMissing : kAtMissing, L::Error, D::Received);
        return false;
    }
    TVasRequest request;
    request.lead = TVasRequest::Lead::SessionId;
    request.sessionId = SessionId;
    // Airtime goes out as the event GetVoucher. TVasRequest asks that the reply show the same
    // EventType, so these names are protocol text and not labels to tidy.
    request.eventType = bundle ? QStringLiteral("DoBundleTopup") : QStringLiteral("GetVoucher");
    // TVasRequest::text writes the elements in list order. The last one carries what is bought: an
    // Amount of 10.0 goes out as "10", a bundle as its ProductCode.
    request.elements = {TVasElement::of(QStringLiteral("UserPin"), UserPin),
                        TVasElement::of(QStringLiteral("DeviceId"), DeviceId),
                        TVasElement::of(QStringLiteral("DeviceSer"), DeviceSer),
                        TVasElement::of(QStringLiteral("TransType"), TransType),
                        TVasElement::of(QStringLiteral("Reference"), Reference),
                        TVasElement::of(QStringLiteral("PhoneNumber"), PhoneNumber),
                        bundle ? TVasElement::of(QStringLiteral("ProductCode"), ProductCode)
                               : TVasElement::of(QStringLiteral("Amount"), svas_FormatAmount(Amount))};
    const TVasRecon recon = saleRecon();
    // The airtime's failed link is one line with its reason; the bundle's says its kind.
    const auto linkFailed = [this, bundle](const TVasExchange& x) {
        // A socket error prefers the system's number and text and falls back to reason for each
        // separately. With osErrno 104 and an empty osError the line reads "ERROR-Socket Error #
        // 104 (reason)"; with osErrno 0 reason takes the first place.
        if (!bundle)
            Log(kAtError.arg(x.reason), L::Error, D::Received);
        else if (x.failure == TVasLinkFailure::Timeout)
            Log(kTimeout.arg(x.reason), L::Error, D::Received);
        else if (x.failure == TVasLinkFailure::Socket)
            Log(kSocket.arg(x.osErrno ? QStringLiteral("Socket Error # %1").arg(x.osErrno) : x.reason,
                            x.osError.isEmpty() ? x.reason : x.osError),
                L::Error, D::Received);
        else
            Log(kBtError.arg(x.reason), L::Error, D::Received);
    };
    // The fourth value is the direction under which the "received" line is logged: Received for a
    // bundle, Sent for airtime.
    const TVasSaleTexts texts = bundle ? TVasSaleTexts{kBtSending, kBtReceived, kBtParsed, D::Received}
                                       : TVasSaleTexts{kAtSending, kAtReceived, kAtParsed, D::Sent};
    TVasExchange x;
    if (!RunSaleRequest(request, recon, texts, send, linkFailed, x))
        return false;
    return readTopupReply(x.reply, bundle);
}

// Copies the reply into the members and then decides. The reply's Amount is fetched into text but
// not stored, so the Amount member keeps the value that was sent.
bool TSysAeonDirectTopup::readTopupReply(const TVasReply& reply, bool bundle)
{
    QString text;
    GetNodeText(reply, vaspath::SessionId, SessionId);
    GetNodeText(reply, vaspath::EventType, EventType);
    GetNodeText(reply, vaspath::EventCode, text);
    // Falls back to 1, not 0, because 0 means success: an EventCode of "abc" becomes 1 and the
    // top-up is refused.
    EventCode = svas_IntegerOr(text, 1);
    GetNodeText(reply, data("TransRef"), text);
    TransRef = svas_IntegerOr(text, 0);
    GetNodeText(reply, data("SupplierName"), SupplierName);
    GetNodeText(reply, data("PhoneNumber"), PhoneNumber);
    // Exchange has judged the reply's amount the charge: what follows carries the charge.
    GetNodeText(reply, data("Amount"), text);
    GetNodeText(reply, data("Ref"), Ref);
    GetNodeText(reply, data("Date"), Date);
    GetNodeText(reply, vaspath::Reference, SwitchReference);
    GetNodeText(reply, data("ProductCode"), ProductCode);
    GetNodeText(reply, data("Description"), Description);
    // Has to precede the EventCode test, since refuseFailedReply logs the error texts and codes
    // read here.
    if (!readReconAndErrors(reply))
        return false;
    // Without this test a reply that has no Recon would overwrite Authoriser with whatever the
    // Recon member still held.
    if (reply.has(vaspath::Recon))
        Authoriser = Recon.authoriser;
    if (EventCode != 0)
        return refuseFailedReply(bundle ? kBtFailed : kAtFailed);
    Log((bundle ? kBtOk : kAtOk).arg(TransRef), L::Info, D::Received);
    return true;
}

} // namespace till
