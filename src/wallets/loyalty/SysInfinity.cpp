/*
 * Builds the platform's JSON requests from one shared state, sends them through a short-lived
 * client and copies the outcome back into that state. Redeems, reversals and loads share one path:
 * an older held log row is written out, a client is made, the request is sent, its own log row is
 * written or held, and the client is freed. Authentication writes no log row and leaves its client
 * in place, because copying the cardholder values requires one. State, client and held row exist
 * once, so a reply must be read before the next request starts.
 */
#include "wallets/loyalty/SysInfinity.h"

#include "core/DataUTIL.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "tender/card/CardJson.h"
#include "wallets/loyalty/InfinityAPI.h"

#include <QJsonDocument>

#include <cmath>
#include <memory>
#include <optional>

namespace till {

using namespace cardjson;

namespace {

TInfinityState g_state;
std::unique_ptr<TInfinityAPI> g_client;
// Both flags are copied out of the client, so they can still be asked for after it is freed.
// Authentication does not touch them.
bool g_lastSent = false;
bool g_lastReplyLost = false;
bool g_holdNextLog = false;
// One slot: a second held row would overwrite the first, so transaction() empties it before it
// sends.
std::optional<SqlStatement> g_heldLog;

// A JSON array such as [1] parses without error but still gives false here.
bool isObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// An amount of the cardholder record: decimal text with "." as the separator.
bool readAmount(const QString& text, double& out)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    out = sfg_RoundValue(2, value);
    return true;
}

int requestTimeoutMs()
{
    bool ok = false;
    // "30" gives 30000 ms; blank, "0" or "86401" gives the default. The upper bound also keeps the
    // product, at most 86,400,000, within an int.
    const int seconds = sfg_GetTillParam(QStringLiteral("SYS"), 220).trimmed().toInt(&ok);
    // Beyond a day is no time-out anyone meant.
    return ok && seconds > 0 && seconds <= 86400 ? seconds * 1000 : kLoyaltyDefaultTimeoutMs;
}

// The redeem body's members up to "operatorName", shared with the reversal.
void redeemHead(QByteArray& b, bool eCommerce)
{
    // The order of the members is part of the body. eCommerce has its place between deviceId and
    // externalStoreId, so it is switched here and not added by the caller.
    const TInfinityState& s = g_state;
    amountMember(b, "amount", s.Amount);
    member(b, "cardholderNumber", s.CardNo);
    member(b, "deviceId", s.DeviceId);
    if (eCommerce)
        member(b, "eCommerce", QStringLiteral("No"));
    member(b, "externalStoreId", QString());
    member(b, "operatorId", s.DeviceId);
    member(b, "operatorName", s.OperatorName);
    amountMember(b, "redeemAmount", s.RedeemAmount);
}

// Values are bound by position, 14 for 14 columns: five in the constructor, the body as sixth,
// seven in the loop and the card last. The password column gets an empty text. Sale and card come
// from the state, which must therefore still describe the logged request.
SqlStatement logRow(const QString& body, const QString& response, const QString& error, const QString& label)
{
    const TInfinityState& s = g_state;
    // The card number, and the request that carries it, are secrets of the failed-batch file.
    SqlStatement row(QStringLiteral("INSERT INTO SysInfinityLogs (CO, Branch, LogDate, DocNo, TxTp, APIRequestbody, "
                                    "APIResponse, APIErrorMsg, APIEndpoint, BaseURL, XUsername, XPassword, "
                                    "XPlatformType, CardNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {s.CO.left(10), s.Branch.left(10), sfg_DateString(0), s.DocNo, s.TxTp});
    row.bindSecret(body);
    for (const QVariant& v : {QVariant(response), QVariant(error), QVariant(label), QVariant(s.BaseURL),
                              QVariant(s.XUsername), QVariant(QString()), QVariant(s.XPlatformType)})
        row.bind(v);
    row.bindSecret(s.CardNo);
    return row;
}

bool commitLog(SqlStatement row)
{
    SqlBatch batch;
    batch.add(std::move(row));
    return tData().til_ExecSQL(batch, true);
}

// Sends one transaction and puts its outcome into the state; `send` is the client's operation.
enum class Kind { Redeem, Reverse, Load };
// Returns whether the platform accepted the request. The body is passed in finished, so the bytes
// sent and the bytes logged are the same.
bool transaction(const QByteArray& body, const QString& label, const QString& notSent, Kind kind,
                 bool (TInfinityAPI::*send)(const QByteArray&))
{
    g_lastSent = false;
    g_lastReplyLost = false;
    // Taken and cleared before anything can fail, so a hold covers this transaction alone. If the
    // client cannot be made, the hold is used up and no row is held.
    const bool hold = g_holdNextLog;
    g_holdNextLog = false;
    si_WriteHeldLog();
    const auto writeLog = [&](TInfinityAPI& api) {
        SqlStatement row = logRow(QString::fromUtf8(body), api.LastResponse(), api.LastErrorMessage(), label);
        if (hold)
            g_heldLog = std::move(row);
        else
            commitLog(std::move(row));
    };
    if (!si_InitObject()) {
        g_state.ErrorMessage = kInfinityInitFailed;
        return false;
    }
    TInfinityAPI& c = *g_client;
    const bool ok = (c.*send)(body);
    // Copied now because si_FreeObject below destroys the client that knows them.
    g_lastSent = c.LastSent();
    g_lastReplyLost = c.LastReplyLost();
    if (!ok) {
        writeLog(c);
        // A reply of nothing but spaces counts as no reply: there is no status to extract, so the
        // caller's notSent text becomes the message.
        if (!c.LastResponse().trimmed().isEmpty()) {
            c.ExtractFailedResponse(c.LastResponse());
            g_state.StatusCode = c.APIStatusCode();
            g_state.ErrorMessage = c.APIErrorMessage();
            // A refused reversal also hands its raw reply to the caller. For a refused redeem or
            // load, LastResponse stays as it was before the call.
            if (kind == Kind::Reverse)
                g_state.LastResponse = c.LastResponse();
        } else {
            g_state.ErrorMessage = notSent;
        }
        si_FreeObject();
        return false;
    }
    g_state.LastResponse = c.LastResponse();
    if (kind == Kind::Redeem)
        g_state.RequestStatusCode = c.APIRequestStatusCode;
    writeLog(c);
    si_FreeObject();
    return true;
}

} // namespace

TInfinityState& InfinityState() { return g_state; }

// Assigns into the same object, so references obtained from InfinityState() stay valid and see the
// emptied fields. The held log row and the outcome flags are not part of the state and survive.
void si_ResetState() { g_state = TInfinityState{}; }

bool si_InitObject()
{
    // The old client goes first, and the new one is installed only once its settings pass. After a
    // failure g_client is therefore null, not a client with earlier settings.
    g_client.reset();
    auto client = std::make_unique<TInfinityAPI>();
    client->SetBaseURL(g_state.BaseURL);
    client->SetUsername(g_state.XUsername);
    client->SetPassword(g_state.XPassword);
    client->SetPlatformType(g_state.XPlatformType);
    client->SetAPIRequestTimeout(requestTimeoutMs());
    const QString reason = client->ConfigurationError();
    if (!reason.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("002"), kInfinityConnectFailed + reason, kInfinityUnit,
                            QStringLiteral("si_InitObject"));
        return false;
    }
    g_client = std::move(client);
    return true;
}

void si_FreeObject() { g_client.reset(); }

bool si_LastSent() { return g_lastSent; }
bool si_LastReplyLost() { return g_lastReplyLost; }

QByteArray si_AuthenticateBody(const QString& cardNo)
{
    QByteArray b = "{";
    member(b, "cardNumber", cardNo);
    return b + "}";
}

QByteArray si_RedeemBody(const QString& transactionDate)
{
    // The date is a parameter, so the same state and date give the same body. DocNo serves as the
    // transaction id here and in the reversal.
    QByteArray b = "{";
    redeemHead(b, true);
    member(b, "sourceTransactionType", QStringLiteral("Redeem"));
    member(b, "transactionDate", transactionDate);
    member(b, "transactionId", g_state.DocNo);
    return b + "}";
}

QByteArray si_RedeemReverseBody(const QString& transactionDate)
{
    QByteArray b = "{";
    redeemHead(b, false);
    member(b, "sourceTransactionType", QStringLiteral("Redeem Reverse"));
    member(b, "transactionDate", transactionDate);
    member(b, "transactionId", g_state.DocNo);
    return b + "}";
}

QByteArray si_LoadFundsBody(int loadType, const QString& transactionDate)
{
    const TInfinityState& s = g_state;
    QByteArray b = "{";
    // Sends LoadAmount, which si_LoadFunds may have lowered just before. The type goes out as a
    // number, unlike the text members around it.
    amountMember(b, "amount", s.LoadAmount);
    member(b, "cardholderNumber", s.CardNo);
    member(b, "deviceId", s.DeviceId);
    member(b, "eCommerce", QStringLiteral("No"));
    member(b, "externalStoreId", QString());
    member(b, "isOnline", QStringLiteral("Yes"));
    member(b, "operatorId", s.DeviceId);
    member(b, "operatorName", s.OperatorName);
    member(b, "transactionDate", transactionDate);
    member(b, "transactionId", s.DocNo);
    member(b, "type", qint64(loadType));
    return b + "}";
}

// Three outcomes return true, so callers tell them apart by LastResponse and StatusCode. The
// client is not freed on any path after it was made: si_LoadCardholderValues refuses to run
// without one, so si_FreeObject belongs after that call.
bool si_AuthenticateCard(const QString& cardNo)
{
    if (!si_InitObject()) {
        g_state.ErrorMessage = kInfinityInitFailed;
        return false;
    }
    TInfinityAPI& c = *g_client;
    if (c.CardholderAuthenticate(si_AuthenticateBody(cardNo))) {
        g_state.LastResponse = c.LastResponse();
        return true;
    }
    if (!c.LastResponse().trimmed().isEmpty()) {
        c.ExtractFailedResponse(c.LastResponse());
        g_state.StatusCode = c.APIStatusCode();
        g_state.ErrorMessage = c.APIErrorMessage();
        // A reply with status " 0 " is trimmed to "0" and lets the sale go on, with the offline
        // text replacing the platform's message. Another status, such as "5", ends in the refusal
        // below.
        if (g_state.StatusCode.trimmed().compare(QLatin1String("0"), Qt::CaseInsensitive) == 0) {
            g_state.ErrorMessage = kInfinityRewardsOffline;
            g_state.LastResponse = c.LastResponse();
            return true;
        }
        g_state.ErrorMessage = kInfinityAuthenticateFailed + c.APIErrorMessage();
        return false;
    }
    g_state.ErrorMessage = kInfinityUnreachable;
    // Emptied so that a reply left from an earlier request is not taken for this card's record.
    g_state.LastResponse.clear();
    return true;
}

bool si_LoadCardholderValues(const QString& reply)
{
    // Without a client, ErrorMessage is left as it was; the other failures set it.
    if (!g_client)
        return false;
    if (!isObject(reply)) {
        g_state.ErrorMessage = kInfinityValuesFailed;
        return false;
    }
    TInfinityCardholder parser;
    parser.LoadFromJson(reply);
    const TCardholderInfo& i = parser.CardholderInfo;
    const TPartnerSpecificSettings& p = parser.PartnerSpecificSettings;
    TInfinityState& s = g_state;
    s.CardholderName = i.CardholderName;
    s.CardNo = i.CardholderNumber;
    s.CellNumberPrompt = i.CellNumberPrompt;
    s.EReceiptOptedIn = i.EReceiptOptedIn;
    s.Registered = i.Registered;
    s.AllowLoadFunds = p.AllowLoadFunds;
    s.CardholderDisplay = p.CardholderDisplay;
    s.OperatorDisplay = p.OperatorDisplay;
    s.PartnerNumber = p.PartnerNumber;
    s.POSSlipMessage = p.POSSlipMessage;
    s.RequestOverride = p.RequestOverride;
    double threshold = 0, balance = 0;
    // Both amounts are parsed into locals first, so one bad amount leaves both state amounts
    // unchanged. The text fields above have been copied by then, so after false the state is only
    // partly filled.
    if (!readAmount(p.SaveYourChangeThreshold, threshold) || !readAmount(p.TotalAvailableBalance, balance)) {
        s.ErrorMessage = kInfinityValuesFailed;
        return false;
    }
    s.SaveYourChangeThreshold = threshold;
    s.TotalAvailableBalance = balance;
    return true;
}

bool si_Redeem()
{
    // Must come before the body is built, which reads the name from the state. The replacement
    // stays in the state afterwards.
    if (g_state.OperatorName.trimmed().isEmpty())
        g_state.OperatorName = QStringLiteral("N/A");
    const QByteArray body = si_RedeemBody(sfg_ServerTimestampIso());
    return transaction(body, kLogRedeem, kInfinityRedeemNotSent, Kind::Redeem, &TInfinityAPI::RedeemTransaction);
}

bool si_RedeemReverse()
{
    const QByteArray body = si_RedeemReverseBody(sfg_ServerTimestampIso());
    return transaction(body, kLogRedeemReverse, kInfinityReverseNotSent, Kind::Reverse,
                       &TInfinityAPI::RedeemReverseTransaction);
}

bool si_LoadFunds(int loadType)
{
    TInfinityState& s = g_state;
    // Caps save-your-change loads only, comparing rounded amounts: with a threshold of 10.00, a
    // load of 12.50 becomes 10.00. The cap is written to the state, so the caller sees the amount
    // really sent.
    if (loadType == kLoadSaveYourChange &&
        sfg_RoundValue(2, s.LoadAmount) > sfg_RoundValue(2, s.SaveYourChangeThreshold))
        s.LoadAmount = s.SaveYourChangeThreshold;
    const QByteArray body = si_LoadFundsBody(loadType, sfg_ServerTimestampIso());
    return transaction(body, kLogLoadFunds, kInfinityLoadNotSent, Kind::Load, &TInfinityAPI::LoadFunds);
}

bool si_WriteLog(const QString& body, const QString& response, const QString& error, const QString& label)
{
    return commitLog(logRow(body, response, error, label));
}

void si_HoldNextLog() { g_holdNextLog = true; }

bool si_AddHeldLog(SqlBatch& batch)
{
    if (!g_heldLog)
        return false;
    // Adds a copy, so if the batch fails to commit the row is still here for si_WriteHeldLog.
    batch.add(*g_heldLog);
    return true;
}

void si_DropHeldLog() { g_heldLog.reset(); }

void si_WriteHeldLog()
{
    if (!g_heldLog)
        return;
    // The slot is emptied before the insert, so a failed insert is not tried again by the next
    // transaction.
    SqlStatement row = std::move(*g_heldLog);
    g_heldLog.reset();
    commitLog(std::move(row));
}

} // namespace till
