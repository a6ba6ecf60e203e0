/*
 * Sends a card payment, and if need be its reversal, to a card switch as JSON over HTTP and
 * decides from the answer whether the money moved. CardReq turns the till's transaction type into
 * a switch code, posts the request and hands a 200 reply to CardRsp, which approves only on "00"
 * with matching reference and amounts. Request and reply share the same public members, so the
 * values sent are copied aside before the post and the reply is judged against the copies. When
 * the outcome is unclear, CardReq or CardRsp sets ReverseTxan and OriginalReference and returns
 * false. The caller then runs ReverseReq, which sends OriginalReference under a fresh reference
 * and reports success only when the reply answers that very reversal.
 */
#include "tender/card/SysTJunctionPOSAPI.h"

#include "tender/card/CardJson.h"

#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "print/SlipText.h"
#include "tender/card/CardDeclineSlip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <map>

namespace till {

namespace {

// Goes out as the User-Agent header through toLatin1, so the text has to stay within Latin-1.
const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/59.0.3071.104 Safari/537.36");
// Set when TranFor knows no code for the till's type; nothing has been sent by then.
const QString kNoTranType = QStringLiteral("Missing Data: No request transaction type found.");
// %1 is the HTTP status and %2 its text, as in "HTTP Error: 502 - Bad Gateway".
const QString kHttpError = QStringLiteral("HTTP Error: %1 - %2");
const QString kPrintFailed = QStringLiteral("Falied to print PED decline receipt. Reason: ");
// Parts the prefix from the detail in messages and log entries.
const QString kCR = QStringLiteral("\r");
// %1 names the first member that failed the comparison in CardRsp: reference, amount or cash.
const QString kNotThisPayment = QStringLiteral(
    "The card switch's reply is not the answer to this payment (%1), so its outcome is unknown and it is reversed.");
// %1 is "reference" or "original reference", as chosen in ReverseRsp.
const QString kNotThisReversal = QStringLiteral(
    "Failed to reverse transaction. The card switch's reply is not the answer to this reversal (%1), so the "
    "reversal is not confirmed.");
// Follows kHttpError in the same message; %1 is the HTTP status again.
const QString kUnclassified = QStringLiteral(
    "The card switch answered in a form the till does not know (HTTP %1), so the outcome is unknown and the "
    "payment is reversed.");

// Each transport failure of a request: the text of LastErrorMessage and the log prefix.
struct FailureTexts {
    // The tables below fill these by position, so a field added or moved here must be added or
    // moved there too. Within a pair, the first text reaches the cashier's message and the second
    // only the log. The "other" pair is the fallback when the failure is not one of the three
    // named kinds.
    QString timeout, timeoutLog, protocol, protocolLog, socket, socketLog, other, otherLog;
};

// CardRsp borrows the "other" pair as well, for a reply whose response code cannot be read.
const FailureTexts kCardFailures{QStringLiteral("Purchase request timeout error. Error details: "),
                                 QStringLiteral("CardReq: Timeout error - "),
                                 QStringLiteral("Purchase request HTTP Protocol Error. Error details: "),
                                 QStringLiteral("CardReq: HTTP Protocol error - "),
                                 QStringLiteral("Purchase request socket error. Error details: "),
                                 QStringLiteral("CardReq: Socket error - "),
                                 QStringLiteral("Purchase request failed. Error details: "),
                                 QStringLiteral("CardReq: General exception - ")};

const FailureTexts kReverseFailures{QStringLiteral("Transaction reversal timeout error. Error details: "),
                                    QStringLiteral("ReverseReq: Reversal timeout error - "),
                                    QStringLiteral("Transaction reversal HTTP Protocol error. Error details: "),
                                    QStringLiteral("ReverseReq: HTTP protocol error in reversal - "),
                                    QStringLiteral("Transaction reversal socket error. Error details: "),
                                    QStringLiteral("ReverseReq: Socket error in reversal - "),
                                    QStringLiteral("Transaction reversal error. Error details: "),
                                    QStringLiteral("ReverseReq: General error in reversal - ")};

using cardjson::parseObject;
// Neither this nor the body builders put a comma between plain members; they leave that to
// cardjson::member.
void member(QByteArray& out, const char* name, const QString& value) { cardjson::member(out, name, value); }
void member(QByteArray& out, const char* name, qint64 value) { cardjson::member(out, name, value); }
QString jsonString(const QJsonObject& o, const char* name) { return cardjson::getString(o, name); }
qint64 jsonInteger(const QJsonObject& o, const char* name) { return cardjson::getInteger(o, name); }
bool jsonBoolean(const QJsonObject& o, const char* name) { return cardjson::getBoolean(o, name); }

// The table is built on the first call and shared after that, so callers get a reference and must
// not expect a copy. Codes are keyed as integers, so the switch's "05" is looked up as 5. The
// numbering has gaps, for example 45 to 50 and 69 to 74, which GetResponseText has to cover.
const std::map<int, QString>& responseTexts()
{
    static const std::map<int, QString> texts{
        {0, QStringLiteral("Approved")},
        {1, QStringLiteral("Refer to card issuer")},
        {2, QStringLiteral("Refer to card issuer, special condition")},
        {3, QStringLiteral("Invalid merchant, i.e. the Store value is incorrect.")},
        {4, QStringLiteral("Pick-up card")},
        {5, QStringLiteral("Do not honor")},
        {6,
         QStringLiteral(
             "Error, typically indicates a system error. Inspection of the Junction@POS log may reveal the problem.")},
        {7, QStringLiteral("Pick-up card, special condition")},
        {8, QStringLiteral("Honor with identification")},
        {9, QStringLiteral("Request in progress")},
        {10, QStringLiteral("Partial approval (i.e. approved amount is less than requested amount)")},
        {11, QStringLiteral("Approved, VIP")},
        {12, QStringLiteral("Invalid transaction")},
        {13, QStringLiteral("Invalid amount")},
        {14, QStringLiteral("Invalid card number, indicates that the card number has validation.")},
        {15, QStringLiteral("No such issuer")},
        {16, QStringLiteral("Approved, update track 3")},
        {17, QStringLiteral(
                 "Customer cancellation. The cardholder has cancelled the transaction on the PIN entry device.")},
        {18, QStringLiteral("Customer dispute")},
        {19, QStringLiteral("Re-enter transaction")},
        {20, QStringLiteral("Invalid response")},
        {21, QStringLiteral("No action taken")},
        {22, QStringLiteral("Suspected malfunction")},
        {23, QStringLiteral("Unacceptable transaction fee")},
        {24, QStringLiteral("File update not supported")},
        {25, QStringLiteral("Unable to locate record, applicable to a reversal where the original transaction was not "
                            "received by Junction@POS. The reversal may be considered successful.")},
        {26, QStringLiteral("Duplicate record")},
        {27, QStringLiteral("File update edit error")},
        {28, QStringLiteral("File update file locked")},
        {29, QStringLiteral("File update failed")},
        {30, QStringLiteral("Format error, indicates that a field value may be incorrect.")},
        {31, QStringLiteral("Bank not supported")},
        {32, QStringLiteral("Completed partially")},
        {33, QStringLiteral("Expired card, pick-up")},
        {34, QStringLiteral("Suspected fraud, pick-up")},
        {35, QStringLiteral("Contact acquirer, pick-up")},
        {36, QStringLiteral("Restricted card, pick-up")},
        {37, QStringLiteral("Call acquirer security, pick-up")},
        {38, QStringLiteral("PIN tries exceeded, pick-up")},
        {39, QStringLiteral("No credit account")},
        {40, QStringLiteral("Function not supported")},
        {41, QStringLiteral("Lost card")},
        {42, QStringLiteral("No universal account")},
        {43, QStringLiteral("Stolen card")},
        {44, QStringLiteral("No investment account")},
        {51, QStringLiteral("Insufficient funds. The authorising entity indicates that the cardholder account does not "
                            "have sufficient funds for the transaction.")},
        {52, QStringLiteral("No check account")},
        {53, QStringLiteral("No savings account")},
        {54, QStringLiteral("Card expired or not yet effective")},
        {55, QStringLiteral("Incorrect PIN")},
        {56, QStringLiteral("No card record. The authorising entity does not have a record of the card.")},
        {57, QStringLiteral("Transaction not permitted to cardholder")},
        {58, QStringLiteral("Transaction not permitted on terminal")},
        {59, QStringLiteral("Suspected fraud")},
        {60, QStringLiteral("Contact acquirer")},
        {61, QStringLiteral("Exceeds withdrawal limit")},
        {62, QStringLiteral("Restricted card")},
        {63, QStringLiteral("Security violation")},
        {64, QStringLiteral("Original amount incorrect")},
        {65, QStringLiteral("Exceeds withdrawal frequency")},
        {66, QStringLiteral("Call acquirer security")},
        {67, QStringLiteral("Hard capture")},
        {68, QStringLiteral("Response received too late")},
        {75, QStringLiteral("PIN tries exceeded")},
        {77, QStringLiteral("Intervene, bank approval required")},
        {78, QStringLiteral("Intervene, bank approval required for partial amount")},
        {81, QStringLiteral("Junction@POS time out.")},
        {82, QStringLiteral("Timed out from bank. Reversal will be generated.")},
        {83, QStringLiteral("Card issuer time out, i.e. the cardholder\u2019s bank did not response in time.")},
        {84, QStringLiteral("Timed out on switch. Reversal will be generated.")},
        {85,
         QStringLiteral("Timeout on the PIN entry device, i.e. the cardholder did not response to a prompt in time.")},
        {86, QStringLiteral("Bank approved transaction, but card cancelled and reversed.")},
        {87,
         QStringLiteral("Timeout on the PIN entry device, i.e. the cardholder did not response to a prompt in time.")},
        {88, QStringLiteral("POS timed out on prompt to cashier.")},
        {89,
         QStringLiteral("Early card removal, i.e. the cardholder removed the card before the transaction completed.")},
        {90, QStringLiteral("Cut-off in progress")},
        {91, QStringLiteral("Issuer or switch inoperative")},
        {92, QStringLiteral("Routing error")},
        {93, QStringLiteral("Violation of law")},
        {94, QStringLiteral("Duplicate transaction")},
        {95, QStringLiteral("Reconcile error")},
        {96, QStringLiteral("System malfunction")},
        {98, QStringLiteral("Exceeds cash limit")},
    };
    return texts;
}

// Declines after which the payment is reversed as well, because by their texts something timed out
// or broke off along the way. They are two-character strings and are compared as such. 82 and 84
// belong here even though their texts say a reversal will be generated; 86 does not, as its text
// says the payment has been reversed already.
const QStringList kReversalCodes{QStringLiteral("68"), QStringLiteral("81"), QStringLiteral("82"), QStringLiteral("83"),
                                 QStringLiteral("84"), QStringLiteral("85"), QStringLiteral("87"), QStringLiteral("88"),
                                 QStringLiteral("89"), QStringLiteral("90"), QStringLiteral("91"), QStringLiteral("92"),
                                 QStringLiteral("96")};

// A body kept in a message: redacted and cut to a readable size.
QString shownBody(const QByteArray& body) { return scc_RedactReply(body.left(4096)); }

} // namespace

TSysTJunctionPOSAPI::TSysTJunctionPOSAPI() { ReponseTimeOut = 120000; }

// Gives a text for any integer: 5 yields "Do not honor", while 45, or the -1 that ReverseRsp
// passes for an unreadable code, yields "Unknown response code".
QString TSysTJunctionPOSAPI::GetResponseText(int code)
{
    const auto& texts = responseTexts();
    // The map is const, so find is used; operator[] would not compile and would add entries for
    // unknown codes.
    const auto it = texts.find(code);
    return it == texts.end() ? QStringLiteral("Unknown response code") : it->second;
}

// Blanks around the code are ignored, but the rest must match exactly: " 91 " needs a reversal,
// "91" without its 9 or "05" does not.
bool TSysTJunctionPOSAPI::NeedsReversal(const QString& code) { return kReversalCodes.contains(code.trimmed()); }

// Compares without regard to case or surrounding blanks. Cash changes the code only for a sale: "
// poscsh " gives "60" with cash and "10" without, while a refund stays "20" either way.
QString TSysTJunctionPOSAPI::TranFor(const QString& txTp, bool withCash)
{
    static const QStringList sales{QStringLiteral("POSCSH"), QStringLiteral("POSASL"), QStringLiteral("DEBPMX"),
                                   QStringLiteral("DEBPMT"), QStringLiteral("POSLPM"), QStringLiteral("POSVSA")};
    static const QStringList refunds{QStringLiteral("POSCSR"), QStringLiteral("POSART"), QStringLiteral("DEBPMR"),
                                     QStringLiteral("POSLPR"), QStringLiteral("POSLER")};
    const QString t = txTp.trimmed().toUpper();
    if (sales.contains(t))
        return withCash ? QStringLiteral("60") : QStringLiteral("10");
    if (refunds.contains(t))
        return QStringLiteral("20");
    if (t == QLatin1String("POSCBK"))
        return QStringLiteral("70");
    if (t == QLatin1String("POSWLD"))
        return QStringLiteral("30");
    // An empty code is the signal for an unsupported type; CardReq stops on it before anything is
    // sent.
    return QString();
}

bool TSysTJunctionPOSAPI::IsHttpsURL(const QString& url) { return url.left(8).toLower() == QLatin1String("https://"); }

// Builds the body from the members as they stand, so CardReq must have settled Tran, Reference and
// Amount first. The text is put together by hand because the order of members is fixed here,
// whereas QJsonObject would sort them by name.
QByteArray TSysTJunctionPOSAPI::CardRequestBody() const
{
    QByteArray out("{");
    member(out, "tran", Tran);
    // Zero is left out, not sent as 0, and the same goes for cash. A sale of 10000 with 5000 cash
    // has amount 15000 and cash 5000 here, because CardReq has added the cash by then.
    if (Amount != 0)
        member(out, "amount", Amount);
    if (Cash != 0)
        member(out, "cash", Cash);
    member(out, "reference", Reference);
    member(out, "pos", POS);
    member(out, "store", Store);
    member(out, "chain", Chain);
    if (!RouteID.isEmpty())
        member(out, "routeID", RouteID);
    // An empty list leaves the whole member out instead of sending an empty array. The comma
    // written before the name is right because tran and reference always come first.
    if (!DataObj.isEmpty()) {
        out += ",\"data\":[";
        for (int i = 0; i < DataObj.size(); ++i) {
            QByteArray item("{");
            member(item, "key", DataObj[i].Key);
            member(item, "value", DataObj[i].Value);
            // The separator goes before each item but the first, so two items give [{...},{...}]
            // with no trailing comma.
            out += (i ? "," : "") + item + '}';
        }
        out += ']';
    }
    // Same pattern as the data array: no member for an empty basket, and commas only between
    // items.
    if (!BasketObj.isEmpty()) {
        out += ",\"basket\":[";
        for (int i = 0; i < BasketObj.size(); ++i) {
            QByteArray item("{");
            member(item, "barcode", BasketObj[i].Barcode);
            member(item, "quantity", BasketObj[i].Quantity);
            member(item, "unitprice", BasketObj[i].UnitPrice);
            out += (i ? "," : "") + item + '}';
        }
        out += ']';
    }
    out += '}';
    return out;
}

// Needs both references in place: Reference is the reversal's own, new in ReverseReq, and
// OriginalReference is that of the payment to undo.
QByteArray TSysTJunctionPOSAPI::ReverseRequestBody() const
{
    QByteArray out("{");
    member(out, "reference", Reference);
    member(out, "original_reference", OriginalReference);
    out += '}';
    return out;
}

// Rebuilds m_headers from nothing and has to run before each post that passes them.
void TSysTJunctionPOSAPI::ConfigureRequest()
{
    WriteLog(QStringLiteral("ConfigureRequest: Starting HTTP request configuration"));
    // Both requests use the same list; without this a second request would carry ten headers, each
    // of the five twice.
    m_headers.clear();
    WriteLog(QStringLiteral("HTTPClient.Request cleared to remove previous settings"));
    WriteLog(QStringLiteral("IOHandler set to nil for non-SSL scenarios"));
    // The scheme decides only which line is logged; the headers are the same for both.
    if (IsHttpsURL(BaseURL))
        WriteLog(QStringLiteral("ConfigureRequest: Setting up SSL for secure connection"));
    else
        WriteLog(QStringLiteral("ConfigureRequest: Non-SSL connection settings applied"));
    WriteLog(QStringLiteral("HTTP options set for error handling and parameter encoding"));
    m_headers << qMakePair(QByteArray("User-Agent"), kUserAgent.toLatin1());
    WriteLog(QStringLiteral("User agent set to Chrome for compatibility"));
    m_headers << qMakePair(QByteArray("Accept"), QByteArray("*/*"))
              << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8"))
              << qMakePair(QByteArray("Accept-Language"), QByteArray("en-US,en;q=0.8"))
              << qMakePair(QByteArray("Connection"), QByteArray("keep-alive"));
    WriteLog(QStringLiteral("HTTP headers set: Accept, ContentType, AcceptLanguage, CharSet, ReadTimeout, Connection"));
}

// Copies the reply over the members, including Amount, Reference, POS, Store, Tran, Cash and
// DataObj, which held the request. It runs before CardRsp has checked anything, so even a foreign
// or unreadable answer lands here. After it, what was asked can be learned only from
// m_sentReference, m_sentAmount, m_sentCash and m_total.
void TSysTJunctionPOSAPI::ReadReply(const QJsonObject& o)
{
    ResponseCode = jsonString(o, "response_code");
    WriteLog(QStringLiteral("CardRsp: Response code: ") + ResponseCode, TLogMessageType::lmtInformation,
             TLogDirection::ldIn);
    ResponseText = jsonString(o, "response_text");
    AuthID = jsonString(o, "authID");
    Amount = jsonInteger(o, "amount");
    Reference = jsonString(o, "reference");
    POS = jsonString(o, "pos");
    Store = jsonString(o, "store");
    MerchantId = jsonString(o, "merchant_id");
    Tran = jsonString(o, "tran");
    RRN = jsonString(o, "rrn");
    // Emptied before the type check, so that a reply without a data array does not leave the
    // request's own items standing as if the switch had returned them.
    DataObj.clear();
    const QJsonValue data = o.value(QLatin1String("data"));
    if (data.isArray()) {
        for (const QJsonValue& v : data.toArray()) {
            // An element that is not an object becomes an empty one, so it still adds an entry
            // instead of being skipped.
            const QJsonObject item = v.toObject();
            // The value is masked before it is stored; the key is kept as received.
            DataObj << TDataKey{jsonString(item, "key"), scc_MaskDigitRuns(jsonString(item, "value"))};
        }
        WriteLog(QStringLiteral("CardRsp: Data array processed"));
    }
    // The switch may send a full card number: only its last four digits are kept.
    Card = scc_MaskCardNumber(jsonString(o, "card"));
    CardName = jsonString(o, "card_name");
    Message = jsonString(o, "message");
    Tip = jsonInteger(o, "tip");
    Seq = jsonString(o, "seq");
    Sign = jsonBoolean(o, "sign");
    AuthProfile = jsonString(o, "auth_profile");
    Referral = jsonInteger(o, "referral");
    Cash = jsonInteger(o, "cash");
    AccountBalance = jsonInteger(o, "account_balance");
    CreditAvailable = jsonInteger(o, "credit_available");
    TransactionFee = jsonInteger(o, "transaction_fee");
    Vat = jsonInteger(o, "vat");
    Approved = jsonInteger(o, "approved");
    LedgerBalance = jsonInteger(o, "ledger_balance");
    AvailableBalance = jsonInteger(o, "available_balance");
    ExtPayment = jsonString(o, "ext_payment");
    AccType = jsonString(o, "acc_type");
    CardEntry = jsonString(o, "card_entry");
    CardPin = jsonString(o, "card_pin");
    CryptogramType = jsonString(o, "cryptogram_type");
    Cryptogram = jsonString(o, "cryptogram");
    APL = jsonString(o, "apl");
    TVR = jsonString(o, "tvr");
    AID = jsonString(o, "aid");
    TSI = jsonString(o, "tsi");
    CVMResults = jsonString(o, "cvm_results");
    IAD = jsonString(o, "iad");
    PinStatement = jsonString(o, "pin_statement");
    // Cleared whatever the reply holds, so that no receipt lines of an earlier payment remain.
    ReceiptObj.clear();
    const QJsonValue receipt = o.value(QLatin1String("receipt"));
    if (receipt.isArray()) {
        for (const QJsonValue& v : receipt.toArray()) {
            const QJsonObject item = v.toObject();
            ReceiptObj << TReceipt{jsonInteger(item, "id"), scc_MaskDigitRuns(jsonString(item, "text"))};
        }
        WriteLog(QStringLiteral("CardRsp: Receipt array processed"));
    }
    // Takes back the cash that CardReq added for a sale with cash: a reply of amount 15000 and
    // cash 5000 leaves Amount at 10000. It must follow the reading of Cash, and it goes by the
    // tran of the reply, which has replaced the one sent. CardRsp's amount check is not affected,
    // since it reads the JSON itself.
    if (Tran == QLatin1String("60"))
        Amount -= Cash;
}

// Expects TxTp, Amount, Cash and the store's details to be set. False alone does not tell whether
// the card may have been charged: the caller must look at ReverseTxan, and if it is true run
// ReverseReq. Amount is altered in place for a sale with cash, so it has to be set afresh before
// another call.
bool TSysTJunctionPOSAPI::CardReq()
{
    Tran.clear();
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    // ReverseReq leaves the flag true even after it succeeds. Unless it is reset here, a plain
    // decline of the next payment would look as if it needed a reversal.
    ReverseTxan = false;
    // Kept for the decline slip and taken before Amount changes. For 10000 plus 5000 cash it is
    // 15000; taken after the addition below it would count the cash twice and give 20000.
    m_total = Amount + Cash;
    // A reference given by the caller is kept. The member may still hold a value from an earlier
    // payment or reversal, so a caller that reuses the object must set or clear it to get a new
    // one.
    if (Reference.isEmpty())
        Reference = sfg_NewGuidText();
    WriteLog(QStringLiteral("CardReq: Initializing transaction settings"));

    Tran = TranFor(TxTp, Cash != 0);
    // Nothing has gone out, so ReverseTxan stays false.
    if (Tran.isEmpty()) {
        m_lastErrorMessage = kNoTranType;
        WriteLog(QStringLiteral("CardReq: Error - No valid transaction type found"), TLogMessageType::lmtError);
        return false;
    }
    if (Tran == QLatin1String("60")) {
        // For "60" the switch is sent the total as amount, with the cash part named beside it:
        // 10000 and 5000 become amount 15000, cash 5000. The other codes send Amount as it was
        // given.
        Amount = Amount + Cash;
        WriteLog(QStringLiteral("CardReq: Setting transaction type to 60 for cash included transaction"));
    } else if (Tran == QLatin1String("10")) {
        WriteLog(QStringLiteral("CardReq: Setting transaction type to 10 for standard card transaction"));
    } else if (Tran == QLatin1String("20")) {
        WriteLog(QStringLiteral("CardReq: Setting transaction type to 20 for reversal or refund"));
    } else if (Tran == QLatin1String("70")) {
        WriteLog(QStringLiteral("CardReq: Setting transaction type to 70 for cash withdrawal"));
    } else {
        WriteLog(QStringLiteral("CardReq: Setting transaction type to 30 for deposit"));
    }

    // These copies must be taken after the cash has been added, so that they equal what the body
    // says, and before the post, because ReadReply overwrites the originals.
    m_sentReference = Reference;
    m_sentAmount = Amount;
    m_sentCash = Cash;
    const QByteArray body = CardRequestBody();
    WriteLog(QStringLiteral("CardReq: JSON request string prepared.") + kCR + QString::fromLatin1(body),
             TLogMessageType::lmtInformation, TLogDirection::ldOut);
    ConfigureRequest();
    // The path is joined on without a separator, so BaseURL must end in its own slash.
    const THttpReply reply = post(BaseURL + QStringLiteral("card"), body, m_headers);
    WriteLog(QStringLiteral("CardReq: HTTP request sent"));

    if (reply.failure != THttpReply::Failure::None) {
        const FailureTexts& f = kCardFailures;
        // The general texts are the starting point; the switch below replaces them for the three
        // known kinds.
        QString text = reply.error;
        QString prefix = f.other, log = f.otherLog;
        switch (reply.failure) {
        case THttpReply::Failure::Timeout:
            prefix = f.timeout, log = f.timeoutLog;
            break;
        case THttpReply::Failure::Protocol:
            prefix = f.protocol, log = f.protocolLog;
            break;
        case THttpReply::Failure::Socket:
            prefix = f.socket, log = f.socketLog;
            // Only a socket failure adds the operating system's error, in brackets.
            text += QStringLiteral(" (") + reply.osError + QLatin1Char(')');
            break;
        default:
            break;
        }
        m_lastErrorMessage = prefix + kCR + text;
        WriteLog(log + text, TLogMessageType::lmtError);
        // No reply to a request that went out: whatever the switch did must be undone.
        const bool lost = reply.failure == THttpReply::Failure::Timeout ||
                          (reply.sent && (reply.failure == THttpReply::Failure::Protocol ||
                                          reply.failure == THttpReply::Failure::Socket));
        // A time-out counts as lost in any case; a protocol or socket failure only if the request
        // had gone out. A refused connection therefore needs no reversal, while a connection that
        // drops after sending does.
        if (lost) {
            // No reply has been read on this path, so Reference is still the one that was sent.
            OriginalReference = Reference;
            ReverseTxan = true;
        }
        return false;
    }
    // Only status 200 is read as an answer to the payment. CardRsp gets the body as received,
    // since it has to parse it; the log and m_lastResponse get the redacted form.
    if (reply.status == 200) {
        m_lastResponse = scc_RedactReply(reply.body);
        WriteLog(QStringLiteral("CardReq: Successful response received") + kCR + m_lastResponse,
                 TLogMessageType::lmtInformation, TLogDirection::ldIn);
        return CardRsp(reply.body);
    }
    QJsonObject error;
    // Only the switch's refusal of a request (a client error with its code) says nothing was
    // charged; any other status (another success, a redirect, a server error) is reversed.
    if (reply.status < 400 || reply.status > 499 || !parseObject(reply.body, error) ||
        !error.value(QLatin1String("response_code")).isString()) {
        // Reached by statuses such as 201, 302 or 503, and by a 400 whose body is not a JSON
        // object or whose response_code is missing or a number. A 400 with "response_code":"30"
        // passes on to the refusal below.
        m_lastErrorMessage = kHttpError.arg(reply.status).arg(reply.statusText) + kCR + kUnclassified.arg(reply.status);
        WriteLog(QStringLiteral("CardReq: Unclassified reply - ") + m_lastErrorMessage + kCR + shownBody(reply.body),
                 TLogMessageType::lmtError, TLogDirection::ldIn);
        OriginalReference = m_sentReference;
        ReverseTxan = true;
        return false;
    }
    // On a refusal ResponseText is the switch's own wording, not the text from the table that
    // CardRsp uses. No reversal is flagged and no decline slip is printed.
    ResponseCode = jsonString(error, "response_code");
    ResponseText = jsonString(error, "response_text");
    m_lastErrorMessage =
        QStringLiteral("Response Code: ") + ResponseCode + QStringLiteral(", Response Text: ") + ResponseText;
    WriteLog(QStringLiteral("CardReq: Error in response - ") + m_lastErrorMessage + kCR + shownBody(reply.body),
             TLogMessageType::lmtError, TLogDirection::ldIn);
    return false;
}

// Judges the reply in a fixed order: first whether its code is readable, then whether it answers
// this payment, and only then whether it approves or declines. The first two failures flag a
// reversal, because the answer proves nothing about this payment.
bool TSysTJunctionPOSAPI::CardRsp(const QByteArray& body)
{
    WriteLog(QStringLiteral("CardRsp: Parsing response JSON"));
    // Starts empty and is asked again for the code below. If the body does not parse, ReadReply is
    // skipped and ResponseCode may still hold the code of an earlier payment, which must not
    // count.
    QJsonObject o;
    if (parseObject(body, o)) {
        WriteLog(QStringLiteral("CardRsp: JSON object successfully parsed"));
        ReadReply(o);
    } else {
        WriteLog(QStringLiteral("CardRsp: Error - Failed to parse JSON response"), TLogMessageType::lmtError);
    }
    bool isNumber = false;
    // The number serves only to look up the text; approval is decided on the string "00". "05"
    // passes the check that follows, while "5", "A1", an empty string or a bare JSON number 5 does
    // not.
    const int code = ResponseCode.trimmed().toInt(&isNumber);
    // The code is two digits in a string; a number or anything else says nothing sure.
    if (!isNumber || !o.value(QLatin1String("response_code")).isString() || ResponseCode.size() != 2) {
        // The switch answered, but not in a form that says what it did: undo it to be sure.
        m_lastErrorMessage =
            kCardFailures.other + kCR + QStringLiteral("Invalid response code: \"") + ResponseCode + QLatin1Char('"');
        WriteLog(kCardFailures.otherLog + m_lastErrorMessage, TLogMessageType::lmtError);
        // Cleared so that the caller does not find an unusable code or its text beside the
        // failure.
        ResponseCode.clear();
        ResponseText.clear();
        // Reference may already hold the reply's value, so the reversal has to name the copy of
        // what was sent.
        OriginalReference = m_sentReference;
        ReverseTxan = true;
        return false;
    }
    // A reply for another request (another payment's, or an earlier approval again) or for
    // another amount is not this payment's answer, whatever it says.
    const bool approval = ResponseCode == QLatin1String("00");
    // Names the first member that disagrees and stays empty when the reply fits. An approval must
    // carry the right reference; a decline may leave it out, but a wrong one disqualifies it too.
    // Amount and cash are compared only for an approval, and for a sale with cash m_sentAmount is
    // the total, such as 15000.
    QString mismatch;
    if ((approval || o.contains(QLatin1String("reference"))) && Reference != m_sentReference)
        mismatch = QStringLiteral("reference");
    // Judged against what was sent: a withdrawal or a purchase of 0 leaves "amount" out, and
    // its approval may too.
    else if (approval && !cardjson::answersAmount(o, "amount", m_sentAmount))
        mismatch = QStringLiteral("amount");
    else if (approval && !cardjson::answersAmount(o, "cash", m_sentCash))
        mismatch = QStringLiteral("cash");
    if (!mismatch.isEmpty()) {
        m_lastErrorMessage = kNotThisPayment.arg(mismatch);
        // The code may be the "00" of some other payment; left in place, it would read as an
        // approval of this one.
        ResponseCode.clear();
        ResponseText.clear();
        WriteLog(QStringLiteral("CardRsp: ") + m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        // Puts back this payment's reference, which ReadReply has replaced with the foreign one.
        Reference = m_sentReference;
        OriginalReference = m_sentReference;
        ReverseTxan = true;
        return false;
    }
    // The till's own wording replaces the text sent by the switch, so the message and the slip
    // both show the table's text.
    ResponseText = GetResponseText(code);
    if (approval) {
        WriteLog(QStringLiteral("CardRsp: Transaction successful"));
        return true;
    }
    // Reads, for code 55, "Transaction Declined. Reason: [55] Incorrect PIN".
    m_lastErrorMessage =
        QStringLiteral("Transaction Declined. Reason: [") + ResponseCode + QStringLiteral("] ") + ResponseText;
    WriteLog(QStringLiteral("CardRsp: Transaction declined - ") + m_lastErrorMessage, TLogMessageType::lmtError,
             TLogDirection::ldIn);
    // A decline such as "91" is both reported as declined and flagged, so the caller still has a
    // reversal to send; "55" is only declined.
    if (NeedsReversal(ResponseCode)) {
        // The sent copy is used because a decline may come without a reference, and Reference then
        // no longer holds the one sent.
        OriginalReference = m_sentReference;
        ReverseTxan = true;
        WriteLog(QStringLiteral("CardRsp: Decline code requires reversal, flagged for ReverseReq. OriginalRef=") +
                     Reference,
                 TLogMessageType::lmtWarning);
    }
    // Only a decline that belongs to this payment gets here. Unreadable replies, mismatches,
    // refusals with a 4xx status and transport failures have returned earlier without a slip.
    PrintDeclineSlip();
    return false;
}

// OriginalReference must already name the payment: CardReq and CardRsp set it when they flag a
// reversal, otherwise the caller has to. On false the reversal is unconfirmed. A repeated call
// names the same payment under another new reference, provided OriginalReference is left alone.
bool TSysTJunctionPOSAPI::ReverseReq()
{
    m_lastResponse.clear();
    m_lastErrorMessage.clear();
    // Stays true whatever the outcome, so the return value, not this flag, tells whether the
    // reversal went through.
    ReverseTxan = true;
    // Overwrites the payment's reference. A caller who wants to undo an approved payment must have
    // copied it to OriginalReference before this call.
    Reference = sfg_NewGuidText();
    // ReverseRsp puts the reply's reference into Reference, so the comparison needs this copy.
    m_sentReversalReference = Reference;
    WriteLog(QStringLiteral("ReverseReq: Generated new reference for reversal"));
    const QByteArray body = ReverseRequestBody();
    WriteLog(QStringLiteral("ReverseReq: JSON request for reversal prepared") + kCR + QString::fromLatin1(body),
             TLogMessageType::lmtInformation, TLogDirection::ldOut);
    // Joined directly like the payment's URL, so the same BaseURL with its closing slash serves
    // both.
    const QString url = BaseURL + QStringLiteral("reverse");
    WriteLog(QStringLiteral("ReverseReq: Setting URL for reversal request to ") + url);
    ConfigureRequest();
    const THttpReply reply = post(url, body, m_headers);
    WriteLog(QStringLiteral("ReverseReq: HTTP request for reversal sent"));

    // Unlike CardReq, this does not ask whether the request went out: any transport failure leaves
    // the reversal unconfirmed, and ReverseTxan is already true.
    if (reply.failure != THttpReply::Failure::None) {
        const FailureTexts& f = kReverseFailures;
        QString text = reply.error;
        QString prefix = f.other, log = f.otherLog;
        if (reply.failure == THttpReply::Failure::Timeout)
            prefix = f.timeout, log = f.timeoutLog;
        else if (reply.failure == THttpReply::Failure::Protocol)
            prefix = f.protocol, log = f.protocolLog;
        else if (reply.failure == THttpReply::Failure::Socket) {
            prefix = f.socket, log = f.socketLog;
            text += QStringLiteral(" (") + reply.osError + QLatin1Char(')');
        }
        m_lastErrorMessage = prefix + kCR + text;
        WriteLog(log + text, TLogMessageType::lmtError);
        return false;
    }
    // Such a status is reported by its number and text alone; the body is not looked at.
    if (reply.status < 200) {
        m_lastErrorMessage = kHttpError.arg(reply.status).arg(reply.statusText);
        WriteLog(QStringLiteral("ReverseReq: HTTP error in reversal request - ") + m_lastErrorMessage,
                 TLogMessageType::lmtError);
        return false;
    }
    if (reply.status == 200) {
        m_lastResponse = scc_RedactReply(reply.body);
        WriteLog(QStringLiteral("ReverseReq: Successful reversal response received") + kCR + m_lastResponse,
                 TLogMessageType::lmtInformation, TLogDirection::ldIn);
        const bool ok = ReverseRsp(reply.body);
        if (!ok)
            WriteLog(QStringLiteral("ReverseReq: Error processing reversal response"), TLogMessageType::lmtError);
        return ok;
    }
    // No status other than 200 confirms a reversal: even a 201 whose body says "00" ends in false,
    // with that code in the message.
    QJsonObject error;
    if (parseObject(reply.body, error)) {
        ResponseCode = jsonString(error, "response_code");
        ResponseText = jsonString(error, "response_text");
        m_lastErrorMessage =
            QStringLiteral("Response Code: ") + ResponseCode + QStringLiteral(", Response Text: ") + ResponseText;
        WriteLog(QStringLiteral("ReverseReq: Error in reversal response - ") + m_lastErrorMessage + kCR +
                     shownBody(reply.body),
                 TLogMessageType::lmtError, TLogDirection::ldIn);
    } else {
        // Without a readable code the body itself is the message, cut and redacted by shownBody.
        m_lastErrorMessage = shownBody(reply.body);
        WriteLog(QStringLiteral("ReverseReq: Error - Could not parse JSON response for reversal") + kCR +
                     m_lastErrorMessage,
                 TLogMessageType::lmtError, TLogDirection::ldIn);
    }
    return false;
}

// Confirms the reversal only on "00" from a reply that carries the reference ReverseReq has just
// sent. The other codes fail whatever reference they bring.
bool TSysTJunctionPOSAPI::ReverseRsp(const QByteArray& body)
{
    WriteLog(QStringLiteral("ReverseRsp: Parsing response for transaction reversal"));
    // The payment's codes say nothing of its reversal.
    ResponseCode.clear();
    ResponseText.clear();
    QJsonObject o;
    if (parseObject(body, o)) {
        Reference = jsonString(o, "reference");
        ResponseCode = jsonString(o, "response_code");
        ResponseText = jsonString(o, "response_text");
        WriteLog(QStringLiteral("ReverseRsp: JSON response for reversal parsed successfully"));
    } else {
        WriteLog(QStringLiteral("ReverseRsp: Error - Failed to parse JSON response for reversal"),
                 TLogMessageType::lmtError);
    }
    bool isNumber = false;
    int code = ResponseCode.trimmed().toInt(&isNumber);
    // toInt returns 0 when it fails, and 0 is "Approved" in the table. With -1 the lookup gives
    // "Unknown response code" instead.
    if (!isNumber)
        code = -1;
    ResponseText = GetResponseText(code);
    // Only the reversal's own answer confirms it: a late approval of the payment carries the
    // payment's reference, another reversal's answer its own.
    QString mismatch;
    // The reference must be there as a string and match. The original reference may be missing,
    // but if the reply names one it has to be that of the payment being reversed.
    if (ResponseCode == QLatin1String("00")) {
        if (!o.value(QLatin1String("reference")).isString() || Reference != m_sentReversalReference)
            mismatch = QStringLiteral("reference");
        else if (o.contains(QLatin1String("original_reference")) &&
                 jsonString(o, "original_reference") != OriginalReference)
            mismatch = QStringLiteral("original reference");
    }
    if (!mismatch.isEmpty()) {
        m_lastErrorMessage = kNotThisReversal.arg(mismatch);
        WriteLog(QStringLiteral("ReverseRsp: ") + m_lastErrorMessage, TLogMessageType::lmtError, TLogDirection::ldIn);
        // Restores the reversal's own reference over the one taken from the foreign reply.
        Reference = m_sentReversalReference;
        return false;
    }
    if (ResponseCode == QLatin1String("00")) {
        WriteLog(QStringLiteral("ReverseRsp: Transaction reversal successful"));
        return true;
    }
    // Also covers a reply that did not parse: the code is then empty and the message reads
    // "Reason: [] Unknown response code".
    m_lastErrorMessage =
        QStringLiteral("Failed to reverse transaction. Reason: [") + ResponseCode + QStringLiteral("] ") + ResponseText;
    WriteLog(QStringLiteral("ReverseRsp: Reversal failed - ") + m_lastErrorMessage, TLogMessageType::lmtError);
    return false;
}

// Relies on CardRsp having read the reply and set ResponseText, since nearly all the fields come
// from there. A printing failure only warns the cashier; the payment stays declined.
void TSysTJunctionPOSAPI::PrintDeclineSlip()
{
    // The unique_ptr owns the printer until the end of this method, so lastError can still be read
    // after a failed step.
    std::unique_ptr<RawPrinter> p = openSlipPrinter();
    TEmvDeclineSlip slip;
    slip.Copies = {QStringLiteral("Merchant Copy"), QStringLiteral("Customer Copy")};
    slip.Code = ResponseCode;
    slip.Description = ResponseText;
    slip.Merchant = Store;
    slip.Terminal = POS;
    slip.Cardholder = CardName;
    slip.Pan = Card;
    slip.CryptogramType = CryptogramType;
    slip.Cryptogram = Cryptogram;
    slip.ApplicationLabel = APL;
    slip.Tvr = TVR;
    slip.Aid = AID;
    slip.CvmResults = CVMResults;
    slip.Uti = Reference;
    // The total asked for, cash included. Amount no longer serves here: the reply has overwritten
    // it, and for a sale with cash the cash has been taken off.
    slip.AmountCents = m_total;
    // The steps run in order and stop at the first failure: nothing is printed if the device does
    // not open, and CloseDevice is called only after a successful print. A failed close gives the
    // same warning as the other two.
    const bool ok = p->OpenDevice() && tcd_PrintEmvDeclineSlip(*p, slip);
    if (!(ok && p->CloseDevice()))
        sfg_ShowWarning(kPrintFailed + p->lastError());
}

} // namespace till
