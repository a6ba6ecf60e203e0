/*
 * Sends card payments and refunds to a JSON card service over HTTP and sorts each outcome into
 * approved, declined or unknown. SaleReq builds the body, posts it and hands a 200 reply to
 * SaleRsp, which reads the answer into the same fields that held the request. Because of that
 * overlap, the values sent are copied first and the answer is compared with the copies.
 * ReverseTxan is the signal between the two halves: it is set when a sale returns false although
 * the card may have been charged, and it calls for a VoidReq. VoidReq works from the
 * MerchantReference and DeviceSerialNumber the object holds at that moment, and only a 200 reply
 * with code "0" that does not contradict the request confirms the void.
 */
#include "tender/card/SysNedSecureAPI.h"

#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "print/SlipText.h"
#include "tender/card/CardDeclineSlip.h"
#include "tender/card/CardJson.h"

#include <map>

namespace till {

using namespace cardjson;

namespace {

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/59.0.3071.104 Safari/537.36");
const QString kCR = QStringLiteral("\r");
// The placeholder takes the first field that failed to match: reference, amount or cash. The text
// becomes both the last error and Result.Description.
const QString kNotThisPayment = QStringLiteral(
    "The card service's reply is not the answer to this payment (%1), so its outcome is unknown and it is voided.");
// The placeholder takes reference, command or device, whichever VoidRsp finds wrong first.
const QString kNotThisVoid = QStringLiteral(
    "Failed to void transaction. The card service's reply is not the answer to this void (%1), so the void is not "
    "confirmed.");
const QString kUnclassified = QStringLiteral(
    "The card service answered in a form the till does not know (HTTP %1), so the outcome is unknown and the "
    "payment is voided.");

// The service sends its result code as a string; null, a number or none is no code.
bool hasResultCode(const QJsonObject& reply)
{
    // A missing or non-object Result turns into an empty object here, so no separate check is
    // needed. {"Result":{"Code":"0"}} passes, while {"Result":{"Code":0}} and {} do not.
    return reply.value(QLatin1String("Result")).toObject().value(QLatin1String("Code")).isString();
}

// The wording here also steers behaviour: ApprovedButDeclined looks for the prefix "Warning:
// Approved but", which codes 6, 7, 21 and 25 carry. Rewording one of those entries would stop its
// sale from being flagged for a void.
const std::map<int, QString>& resultTexts()
{
    // Built once, on the first call, and shared by later lookups. The numbers have gaps (2 and 17,
    // for example), so a lookup must cope with a code that is not listed.
    static const std::map<int, QString> texts{
        {0, QStringLiteral("Approved")},
        {1, QStringLiteral("Timeout waiting for response")},
        {3, QStringLiteral("Hot card")},
        {4, QStringLiteral("Denied")},
        {5, QStringLiteral("Please call")},
        {6, QStringLiteral("Warning: Approved but Card Address failure")},
        {7, QStringLiteral("Warning: Approved but Card Security Code failure")},
        {8, QStringLiteral("Card Type not accepted")},
        {9, QStringLiteral("Unable to process the transaction")},
        {10, QStringLiteral("Card blocked")},
        {11, QStringLiteral("Invalid amount")},
        {12, QStringLiteral("Invalid budget period")},
        {13, QStringLiteral("Void unsuccessful Command Void")},
        {14, QStringLiteral("Invalid card number")},
        {15, QStringLiteral("Invalid track2")},
        {16, QStringLiteral("Invalid card date (Expiry Date or Card period)")},
        {18, QStringLiteral("Invalid authorisation code")},
        {19, QStringLiteral("Incorrect PIN PINBlock submitted")},
        {20, QStringLiteral("Device PIN Key has expired")},
        {21, QStringLiteral("Warning: Approved but Cash Denied")},
        {22, QStringLiteral("EMV not supported")},
        {23, QStringLiteral("Card information not present")},
        {24, QStringLiteral("Invalid Recurring Account")},
        {25, QStringLiteral("Warning: Approved but Identification Required")},
        {100, QStringLiteral("The requested file is not available for download")},
        {101, QStringLiteral("The specified file has already been uploaded")},
        {255, QStringLiteral("General Error (Exception)")},
    };
    return texts;
}

// A body kept in a message: redacted and cut to a readable size.
QString shownBody(const QByteArray& body) { return scc_RedactReply(body.left(4096)); }

// Message templates for one kind of request, each with a single %1 for the error detail. They are
// filled by position, so the order of the members must match the initialiser below.
struct FailureTexts {
    QString timeout, protocol, socket, other;
};
// The last entry, for other errors, also serves SaleRsp when a reply arrives but its result code
// is unusable.
const FailureTexts kSaleFailures{QStringLiteral("SalesReq: Payment Request Timeout Error: %1"),
                                 QStringLiteral("SalesReq: Payment Request HTTP Protocol Error: %1"),
                                 QStringLiteral("SalesReq: Payment Request Socket Protocol Error: %1"),
                                 QStringLiteral("SalesReq: Payment Request Error: %1")};

// Picks the template by the kind of failure. Only a socket failure adds the system's error text,
// in brackets after the general one: "refused" with osError "111" ends in "refused (111)". SaleReq
// calls this only after a failure, so the default branch stands for the remaining kinds of
// failure.
QString failureText(const THttpReply& r, const FailureTexts& f)
{
    switch (r.failure) {
    case THttpReply::Failure::Timeout:
        return f.timeout.arg(r.error);
    case THttpReply::Failure::Protocol:
        return f.protocol.arg(r.error);
    case THttpReply::Failure::Socket:
        return f.socket.arg(r.error + QStringLiteral(" (") + r.osError + QLatin1Char(')'));
    default:
        return f.other.arg(r.error);
    }
}

} // namespace

TSysNedSecureAPI::TSysNedSecureAPI() { ReponseTimeOut = 0; }

// Turns a numeric result code into the till's own wording; 4 gives "Denied". An unlisted number
// such as 2 gives "Unknown result code" and is not added to the table.
QString TSysNedSecureAPI::GetResultText(int code)
{
    const auto& texts = resultTexts();
    const auto it = texts.find(code);
    return it == texts.end() ? QStringLiteral("Unknown result code") : it->second;
}

// True for results where the bank approved but the sale still counts as declined. The decision
// rests on the text prefix in resultTexts: "21" is "Warning: Approved but Cash Denied" and gives
// true, "4" is "Denied" and gives false. Text that is not a number, or a number not in the table,
// gives false.
bool TSysNedSecureAPI::ApprovedButDeclined(const QString& code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok && GetResultText(n).startsWith(QLatin1String("Warning: Approved but"));
}

// Maps the till's transaction type to the service's command, ignoring case and surrounding spaces:
// " poscsh " becomes "Debit" and "posart" becomes "Credit". An unlisted type gives an empty
// string, which SaleReq takes as a refusal before anything is sent, so a new type must be added to
// one of the lists to work.
QString TSysNedSecureAPI::CommandFor(const QString& txTp)
{
    static const QStringList debits{QStringLiteral("POSCSH"), QStringLiteral("POSASL"), QStringLiteral("DEBPMX"),
                                    QStringLiteral("DEBPMT"), QStringLiteral("POSLPM"), QStringLiteral("POSVSA"),
                                    QStringLiteral("POSCBK"), QStringLiteral("POSWLD")};
    static const QStringList credits{QStringLiteral("POSCSR"), QStringLiteral("POSART"), QStringLiteral("DEBPMR"),
                                     QStringLiteral("POSLPR"), QStringLiteral("POSLBR"), QStringLiteral("POSLER")};
    const QString t = txTp.trimmed().toUpper();
    if (debits.contains(t))
        return QStringLiteral("Debit");
    if (credits.contains(t))
        return QStringLiteral("Credit");
    return QString();
}

bool TSysNedSecureAPI::IsHttpsURL(const QString& url) { return url.left(8).toLower() == QLatin1String("https://"); }

// Builds the body for both directions of payment from the current fields. It must run before a
// reply is read, because ReadReply overwrites several of them. It does not check the command
// itself; SaleReq has already turned away an empty one.
QByteArray TSysNedSecureAPI::SaleRequestBody() const
{
    const QString command = CommandFor(TxTp);
    QByteArray out("{");
    member(out, "Command", command);
    member(out, "DeviceSerialNumber", DeviceSerialNumber);
    member(out, "MerchantReference", MerchantReference);
    // The request spells this key in lower case, whereas ReadReply looks for "Amount" with a
    // capital. The two names are not interchangeable.
    member(out, "amount", Amount);
    // A debit carries the budget period, the cash part and the terminal. A credit carries just one
    // of two things: the trace of the original sale when it is known, otherwise the terminal.
    if (command == QLatin1String("Debit")) {
        member(out, "BudgetPeriod", BudgetPeriod);
        member(out, "CashAmount", CashAmount);
        member(out, "Terminal", Terminal);
    } else if (!OriginalMerchantTrace.isEmpty()) {
        member(out, "OriginalMerchantTrace", OriginalMerchantTrace);
    } else {
        member(out, "Terminal", Terminal);
    }
    out += '}';
    return out;
}

// The void names the sale by reference and device alone, with no amount. Both fields must
// therefore still hold what identifies the sale when this runs.
QByteArray TSysNedSecureAPI::VoidRequestBody() const
{
    QByteArray out("{");
    member(out, "Command", QStringLiteral("Void"));
    member(out, "DeviceSerialNumber", DeviceSerialNumber);
    member(out, "MerchantReference", MerchantReference);
    out += '}';
    return out;
}

void TSysNedSecureAPI::ConfigureRequest()
{
    WriteLog(QStringLiteral("Starting to configure request"));
    // The same object sends sales and voids, so the list is emptied first; otherwise each request
    // would add another set of headers to those of the one before.
    m_headers.clear();
    WriteLog(QStringLiteral("Request cleared"));
    WriteLog(QStringLiteral("IOHandler set to nil for non-SSL scenarios"));
    if (IsHttpsURL(BaseURL)) {
        WriteLog(QStringLiteral("SSL is required for URL: ") + BaseURL);
        WriteLog(QStringLiteral("SSL settings configured"));
    } else {
        WriteLog(QStringLiteral("SSL not required for URL: ") + BaseURL);
    }
    WriteLog(QStringLiteral("HTTP options updated"));
    m_headers << qMakePair(QByteArray("User-Agent"), kUserAgent.toLatin1());
    WriteLog(QStringLiteral("User-Agent set"));
    m_headers << qMakePair(QByteArray("Accept"), QByteArray("*/*"))
              << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8"))
              << qMakePair(QByteArray("Accept-Language"), QByteArray("en-US,en;q=0.8"))
              << qMakePair(QByteArray("Connection"), QByteArray("keep-alive"));
    WriteLog(QStringLiteral("Request headers configured"));
}

// Copies the Result object of a reply into the Result field. Without such an object it returns
// false and leaves the old value in place, so callers must not take what is there for a fresh
// answer. The fallback code "255" is a general error in resultTexts, so a missing code cannot pass
// for an approval.
bool TSysNedSecureAPI::ReadResult(const QJsonObject& o)
{
    const QJsonValue v = o.value(QLatin1String("Result"));
    if (!v.isObject())
        return false;
    const QJsonObject r = v.toObject();
    Result.Description = getString(r, "Description");
    Result.Code = getString(r, "Code", QStringLiteral("255"));
    return true;
}

// Reads the reply into the object's fields, including ones that held the request:
// MerchantReference, DeviceSerialNumber, Terminal, Amount, CashAmount and BudgetPeriod. Code that
// needs the values as sent must use the m_sent copies afterwards.
void TSysNedSecureAPI::ReadReply(const QJsonObject& o)
{
    TransactionStatusInformation = getString(o, "TransactionStatusInformation");
    MerchantReference = getString(o, "MerchantReference");
    DisplayCashAmount = getString(o, "DisplayCashAmount");
    CardAcceptorID = getString(o, "CardAcceptorID");
    AuthorisationCode = getString(o, "AuthorisationCode");
    Product = getString(o, "Product");
    TransactionDateTime = getString(o, "TransactionDateTime");
    DeviceSerialNumber = getString(o, "DeviceSerialNumber");
    PANSequenceNumber = getString(o, "PANSequenceNumber");
    CardholderName = getString(o, "CardholderName");
    CardHolderVerificationMethod = getString(o, "CardHolderVerificationMethod");
    SignatureRequired = getBoolean(o, "SignatureRequired");
    TransactionTypeDescription = getString(o, "TransactionTypeDescription");
    MerchantName = getString(o, "MerchantName");
    TerminalVerificationResult = getString(o, "TerminalVerificationResult");
    Version = getString(o, "Version");
    TransactionIndex = getString(o, "TransactionIndex");
    AuthorisationRequestCryptogram = getString(o, "AuthorisationRequestCryptogram");
    TransactionCertificate = getString(o, "TransactionCertificate");
    ApplicationLabel = getString(o, "ApplicationLabel");
    // The present Amount is passed as the fallback, as CashAmount is further down. A matching
    // field therefore does not prove that the reply named an amount, which is why SaleRsp checks
    // the JSON object instead.
    Amount = getInteger(o, "Amount", Amount);
    ApplicationIdentifier = getString(o, "ApplicationIdentifier");
    MerchantTrace = getString(o, "MerchantTrace");
    Terminal = getString(o, "Terminal");
    CryptogramInformationData = getString(o, "CryptogramInformationData");
    DisplayAmount = getString(o, "DisplayAmount");
    Command = getString(o, "Command");
    AcquirerReference = getString(o, "AcquirerReference");
    BudgetPeriod = getInteger(o, "BudgetPeriod");
    // The card number is masked before it is stored, so the decline slip works from the masked
    // form.
    PAN = scc_MaskCardNumber(getString(o, "PAN"));
    CashAmount = getInteger(o, "CashAmount", CashAmount);
}

// Runs one payment or refund from request to verdict and returns true only for an approval that
// matches it. After false, ReverseTxan tells the two cases apart: clear means the refusal or
// failure calls for no void, set means the outcome is in doubt or the bank approved.
bool TSysNedSecureAPI::SaleReq()
{
    WriteLog(QStringLiteral("Starting Sale Request"));
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    // Cleared before anything is sent, so that a flag left by an earlier payment or void does not
    // cause this one to be voided.
    ReverseTxan = false;
    WriteLog(QStringLiteral("Preparing JSON object for sale request"));
    const QString command = CommandFor(TxTp);
    // Nothing has been posted yet, so this returns with ReverseTxan still clear.
    if (command.isEmpty()) {
        m_lastErrorMessage = QStringLiteral("Payment Request Error:: No request transaction type found.");
        WriteLog(QStringLiteral("Error: Unknown transaction type"), TLogMessageType::lmtError);
        return false;
    }
    WriteLog(QStringLiteral("Transaction type is ") + command);
    // These copies must be taken before the post. SaleRsp overwrites the originals while reading
    // the reply, then uses the copies to recognise a foreign answer and to put the fields back.
    m_sentReference = MerchantReference;
    m_sentAmount = Amount;
    m_sentCash = CashAmount;
    const QByteArray body = SaleRequestBody();
    WriteLog(QStringLiteral("SalesReq: Transaction request") + kCR + QString::fromLatin1(body),
             TLogMessageType::lmtInformation, TLogDirection::ldOut);
    ConfigureRequest();
    WriteLog(QStringLiteral("SalesReq: Sending HTTP POST request to ") + BaseURL, TLogMessageType::lmtInformation,
             TLogDirection::ldOut);
    const THttpReply reply = post(BaseURL, body, m_headers);

    if (reply.failure != THttpReply::Failure::None) {
        m_lastErrorMessage = failureText(reply, kSaleFailures);
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        // No reply to a sale that went out: the device may have charged the card.
        if (replyLost(reply))
            ReverseTxan = true;
        return false;
    }
    WriteLog(QStringLiteral("SalesReq: HTTP Response Code: ") + QString::number(reply.status),
             TLogMessageType::lmtInformation, TLogDirection::ldIn);
    // Only 200 is read as an answer to the sale. Other success codes, 201 for example, fall
    // through to the error handling and lead to a void.
    if (reply.status == 200) {
        m_lastResponse = scc_RedactReply(reply.body);
        WriteLog(QStringLiteral("Successful response received: ") + kCR + m_lastResponse,
                 TLogMessageType::lmtInformation, TLogDirection::ldIn);
        return SaleRsp(reply.body);
    }
    WriteLog(QStringLiteral("SalesReq: Response code not 200, analyzing error"), TLogMessageType::lmtWarning);
    QJsonObject error;
    // Only the service's refusal of a request (a client error with its result code) says
    // nothing was charged; any other status is voided.
    if (reply.status < 400 || reply.status > 499 || !parseObject(reply.body, error) || !hasResultCode(error)) {
        // Reached by a 302 or 500 whatever its body says, and by a 404 whose body is a web page
        // rather than a result. A 422 with {"Result":{"Code":"11"}} passes on to the plain refusal
        // below.
        m_lastErrorMessage =
            QStringLiteral("Payment Request HTTP Error: %1 - %2").arg(reply.status).arg(reply.statusText) + kCR +
            kUnclassified.arg(reply.status);
        WriteLog(m_lastErrorMessage + kCR + shownBody(reply.body), TLogMessageType::lmtError, TLogDirection::ldIn);
        MerchantReference = m_sentReference;
        ReverseTxan = true;
        return false;
    }
    // The return value can be ignored, since hasResultCode has just shown that Result is an object
    // with a string code. ReverseTxan stays clear on this path.
    ReadResult(error);
    m_lastErrorMessage =
        QStringLiteral("Result Code: ") + Result.Code + QStringLiteral(", Description: ") + Result.Description;
    WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
    return false;
}

// Judges a 200 reply in a fixed order: is there a usable code, does the answer belong to this
// payment, and only then is it approved or declined. A verdict taken before the match could accept
// another payment's approval.
bool TSysNedSecureAPI::SaleRsp(const QByteArray& body)
{
    WriteLog(QStringLiteral("Processing Sale Response"));
    QJsonObject o;
    if (parseObject(body, o)) {
        WriteLog(QStringLiteral("Parsing JSON response"));
        // From here the request fields hold reply values, before any check has been made. The
        // reject paths below put MerchantReference back so that a following VoidReq names the sale
        // that was sent.
        ReadReply(o);
        if (o.value(QLatin1String("Result")).isObject()) {
            WriteLog(QStringLiteral("Extracting result from JSON response"));
            ReadResult(o);
        } else {
            WriteLog(QStringLiteral("Result object not found in JSON response"), TLogMessageType::lmtWarning);
        }
    } else {
        WriteLog(QStringLiteral("JSON object for response is nil"), TLogMessageType::lmtError);
    }
    bool isNumber = false;
    const int code = Result.Code.trimmed().toInt(&isNumber);
    // Both tests are needed. Result keeps its earlier value when the reply has none, so a "0" left
    // from a previous sale would pass the number test alone; hasResultCode looks at this reply. In
    // turn, a string code such as "abc" satisfies hasResultCode but is not a number.
    if (!isNumber || !hasResultCode(o)) {
        // The service answered, but not in a form that says what it did: void it to be sure.
        m_lastErrorMessage =
            kSaleFailures.other.arg(QStringLiteral("Invalid result code: \"") + Result.Code + QLatin1Char('"'));
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        MerchantReference = m_sentReference;
        ReverseTxan = true;
        return false;
    }
    const bool approved = Result.Code.compare(QLatin1String("0"), Qt::CaseInsensitive) == 0;
    // A reply for another request (another payment's, or an earlier approval again) or for
    // another amount is not this payment's answer, whatever it says.
    QString mismatch;
    // An approval must carry the right reference, amount and cash. A decline is held only to the
    // reference, and only if it names one. With 5000 sent, an approval for 4500 under the right
    // reference is rejected as "amount". The first difference found is the one reported.
    if ((approved || o.contains(QLatin1String("MerchantReference"))) && MerchantReference != m_sentReference)
        mismatch = QStringLiteral("reference");
    else if (approved && !cardjson::answersAmount(o, "Amount", m_sentAmount))
        mismatch = QStringLiteral("amount");
    else if (approved && !cardjson::answersAmount(o, "CashAmount", m_sentCash))
        mismatch = QStringLiteral("cash");
    if (!mismatch.isEmpty()) {
        m_lastErrorMessage = kNotThisPayment.arg(mismatch);
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        // All three fields go back to the values sent, so neither the void nor later code works
        // with figures from someone else's reply.
        MerchantReference = m_sentReference;
        Amount = m_sentAmount;
        CashAmount = m_sentCash;
        Result.Description = m_lastErrorMessage;
        ReverseTxan = true;
        return false;
    }
    // The till's wording replaces the service's own description, in the error message and on the
    // slip alike.
    Result.Description = GetResultText(code);
    if (approved) {
        WriteLog(QStringLiteral("Transaction successfully processed"));
        return true;
    }
    m_lastErrorMessage =
        QStringLiteral("Transaction Declined. Reason: [") + Result.Code + QStringLiteral("] ") + Result.Description;
    WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
    // The bank approved these, so the card stays charged unless the sale is voided.
    if (ApprovedButDeclined(Result.Code)) {
        ReverseTxan = true;
        WriteLog(QStringLiteral("Approved-but result, flagged for VoidReq"), TLogMessageType::lmtWarning);
    }
    WriteLog(QStringLiteral("Printing decline receipt"));
    // Must come after Result.Description has been replaced, because the slip prints that text.
    PrintDeclineSlip();
    return false;
}

// Asks the service to undo the sale named by the current reference and device. It returns true
// only through VoidRsp; a transport failure or any status other than 200 leaves the void
// unconfirmed.
bool TSysNedSecureAPI::VoidReq()
{
    WriteLog(QStringLiteral("Initiating Void Request"));
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    // Stays set whatever comes of the void, as nothing here or in VoidRsp clears it; the next
    // SaleReq does. The return value is what tells whether the void succeeded.
    ReverseTxan = true;
    // Kept for VoidRsp to compare with the answer. VoidRsp reads only the Result object into the
    // fields, so reference and device are unchanged afterwards and a repeated call sends the same
    // void.
    m_voidReference = MerchantReference;
    m_voidDevice = DeviceSerialNumber;
    const QByteArray body = VoidRequestBody();
    WriteLog(QStringLiteral("Void request JSON created: ") + QString::fromLatin1(body), TLogMessageType::lmtInformation,
             TLogDirection::ldOut);
    ConfigureRequest();
    WriteLog(QStringLiteral("Sending Void request to ") + BaseURL, TLogMessageType::lmtInformation,
             TLogDirection::ldOut);
    const THttpReply reply = post(BaseURL, body, m_headers);
    if (reply.failure != THttpReply::Failure::None) {
        QString prefix = QStringLiteral("Transaction void error. Error details: ");
        QString text = reply.error;
        if (reply.failure == THttpReply::Failure::Timeout)
            prefix = QStringLiteral("Transaction void timeout error. Error details: ");
        else if (reply.failure == THttpReply::Failure::Protocol)
            prefix = QStringLiteral("Transaction void HTTP Protocol error. Error details: ");
        else if (reply.failure == THttpReply::Failure::Socket) {
            prefix = QStringLiteral("Transaction void socket error. Error details: ");
            text += QStringLiteral(" (") + reply.osError + QLatin1Char(')');
        }
        m_lastErrorMessage = prefix + kCR + text;
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        return false;
    }
    if (reply.status < 200) {
        m_lastErrorMessage = QStringLiteral("HTTP Error: %1 - %2").arg(reply.status).arg(reply.statusText);
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        return false;
    }
    WriteLog(QStringLiteral("HTTP Response Code: ") + QString::number(reply.status), TLogMessageType::lmtInformation,
             TLogDirection::ldIn);
    if (reply.status == 200) {
        m_lastResponse = scc_RedactReply(reply.body);
        WriteLog(QStringLiteral("Void response received: ") + m_lastResponse, TLogMessageType::lmtInformation,
                 TLogDirection::ldIn);
        return VoidRsp(reply.body);
    }
    WriteLog(QStringLiteral("Response code not 200, analyzing error"), TLogMessageType::lmtWarning);
    QJsonObject error;
    // The result is read here only for its text. Even a code of "0" under a status such as 500
    // does not confirm the void, since this path ends in false.
    if (parseObject(reply.body, error) && ReadResult(error)) {
        m_lastErrorMessage =
            QStringLiteral("Result Code: ") + Result.Code + QStringLiteral(", Description: ") + Result.Description;
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
    } else {
        // With no result to quote, the shortened and redacted body itself becomes the error
        // message.
        m_lastErrorMessage = shownBody(reply.body);
        WriteLog(QStringLiteral("Error response: ") + m_lastErrorMessage, TLogMessageType::lmtError);
    }
    return false;
}

// Decides whether a 200 reply confirms the void. It needs a code of "0" and no field that
// contradicts the request; doubt of either kind gives false.
bool TSysNedSecureAPI::VoidRsp(const QByteArray& body)
{
    WriteLog(QStringLiteral("Processing Void Response"));
    QJsonObject o;
    const bool isObject = parseObject(body, o);
    // Result may still hold the code of the sale that is being voided. The else branch therefore
    // overwrites it, or a reply without a result could be judged by an old "0".
    if (isObject && o.value(QLatin1String("Result")).isObject()) {
        WriteLog(QStringLiteral("Extracting result from Void response"));
        ReadResult(o);
    } else {
        WriteLog(QStringLiteral("Result object not found in Void response"), TLogMessageType::lmtWarning);
        // Without a result the void is not confirmed.
        Result = TResult{QStringLiteral("255"), QString()};
    }
    bool isNumber = false;
    const int code = Result.Code.trimmed().toInt(&isNumber);
    // A code that is not a number is described as 255 while Result.Code keeps the raw text, so
    // "X9" is reported as "[X9] General Error (Exception)".
    Result.Description = GetResultText(isNumber ? code : 255);
    // The 200 answer to the void's own request is the void's answer, unless it names another
    // sale, another device or another command: a late approval of the sale ("Debit", same
    // reference) confirms nothing.
    QString mismatch;
    // Only a claimed success needs matching, since other codes fail anyway. A field the reply
    // leaves out is accepted, unlike the reference of a sale approval. One that is present must
    // agree: "VOID" passes as the command, "Debit" does not, and a reference that is not a string
    // counts as wrong. The device is compared only if the request named one.
    if (Result.Code.trimmed() == QLatin1String("0")) {
        if (o.contains(QLatin1String("MerchantReference")) &&
            (!o.value(QLatin1String("MerchantReference")).isString() ||
             getString(o, "MerchantReference") != m_voidReference))
            mismatch = QStringLiteral("reference");
        else if (o.contains(QLatin1String("Command")) &&
                 getString(o, "Command").compare(QLatin1String("Void"), Qt::CaseInsensitive) != 0)
            mismatch = QStringLiteral("command");
        else if (!m_voidDevice.isEmpty() && o.contains(QLatin1String("DeviceSerialNumber")) &&
                 getString(o, "DeviceSerialNumber") != m_voidDevice)
            mismatch = QStringLiteral("device");
    }
    if (!mismatch.isEmpty()) {
        m_lastErrorMessage = kNotThisVoid.arg(mismatch);
        WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        return false;
    }
    if (Result.Code.trimmed() == QLatin1String("0")) {
        WriteLog(QStringLiteral("Void transaction successfully processed"));
        return true;
    }
    m_lastErrorMessage = QStringLiteral("Failed to void transaction. Reason: [") + Result.Code + QStringLiteral("] ") +
                         Result.Description;
    WriteLog(m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
    return false;
}

// Prints the decline from fields that ReadReply and SaleRsp have just filled, so it belongs after
// both have done their work. It returns nothing, and the sale's result does not depend on it.
void TSysNedSecureAPI::PrintDeclineSlip()
{
    std::unique_ptr<RawPrinter> p = openSlipPrinter();
    TEmvDeclineSlip slip;
    slip.Copies = {QStringLiteral("Customer/Merchant Copy"), QStringLiteral("Customer Copy")};
    slip.Code = Result.Code;
    slip.Description = Result.Description;
    slip.Merchant = MerchantName;
    // The slip's terminal line shows the device serial number, not the Terminal field.
    slip.Terminal = DeviceSerialNumber;
    slip.Cardholder = CardholderName;
    slip.Pan = PAN;
    slip.CryptogramType = CryptogramInformationData;
    slip.Cryptogram = AuthorisationRequestCryptogram;
    slip.ApplicationLabel = ApplicationLabel;
    slip.Tvr = TerminalVerificationResult;
    slip.Aid = ApplicationIdentifier;
    slip.CvmResults = CardHolderVerificationMethod;
    slip.Uti = TransactionIndex;
    // The slip takes cents, so an Amount of 1050 stands for 10.50.
    slip.AmountCents = Amount;
    // Printing is attempted only if the device opened.
    const bool ok = p->OpenDevice() && tcd_PrintEmvDeclineSlip(*p, slip);
    // Printing problems do not change the decline.
    if (ok)
        p->CloseDevice();
}

} // namespace till
