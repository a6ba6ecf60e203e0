#pragma once
#include "core/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace till {

// The longest reply the loyalty platform may send; a longer one is cut off and fails.
inline constexpr qint64 kLoyaltyReplyLimit = 256 * 1024;
// The time-out of a request when none was set (the whole exchange).
inline constexpr int kLoyaltyDefaultTimeoutMs = 30000;
// Redirects followed, to "https://" on the same host only.
inline constexpr int kLoyaltyMaxRedirects = 5;

// "Request failed: %d %s": a reply status outside 2xx and 5xx, with the reply's body.
inline const QString kLoyaltyRequestFailed = QStringLiteral("Request failed: %1 %2");
// A 5xx reply (the HTTP layer's own error text).
inline const QString kLoyaltyServerError = QStringLiteral("Server error: %1 %2");

// The client of the Zuridude Rewards loyalty platform (REST, JSON over HTTPS). One object per
// request: the caller sets the base address and the three platform headers, sends one
// operation and reads the outcome. It shows nothing, logs nothing and keeps no state between
// objects. The password travels only in its header.
class TInfinityAPI {
public:
    TInfinityAPI();
    virtual ~TInfinityAPI();
    TInfinityAPI(const TInfinityAPI&) = delete;
    TInfinityAPI& operator=(const TInfinityAPI&) = delete;

    const QString& BaseURL() const { return m_baseUrl; }
    void SetBaseURL(const QString& url) { m_baseUrl = url; }
    const QString& Username() const { return m_username; }
    void SetUsername(const QString& value);
    void SetPassword(const QString& value);
    const QString& PlatformType() const { return m_platformType; }
    void SetPlatformType(const QString& value);
    // Milliseconds; only the first value above 0 stays for the life of the object.
    int APIRequestTimeout() const { return m_timeoutMs; }
    void SetAPIRequestTimeout(int ms);

    const QString& LastResponse() const { return m_lastResponse; }
    const QString& LastErrorMessage() const { return m_lastErrorMessage; }
    const QString& APIErrorMessage() const { return m_apiErrorMessage; }
    const QString& APIStatusCode() const { return m_apiStatusCode; }
    // HTTP status of the last RedeemTransaction exchange that got a 2xx or a non-5xx reply.
    int APIRequestStatusCode = 0;

    // Why the object cannot send (an address that may not be used, a header value holding a
    // control character); empty when it can.
    QString ConfigurationError() const;
    // The headers every request carries, in order (tests and the configuration check).
    QList<QPair<QByteArray, QByteArray>> Headers() const;

    // The operations the till sends; each takes its JSON body as written by the caller.
    bool CardholderAuthenticate(const QByteArray& body);
    bool RedeemTransaction(const QByteArray& body);
    bool RedeemReverseTransaction(const QByteArray& body);
    bool LoadFunds(const QByteArray& body);

    // Whether the last request left the till, and whether its reply was lost after it left
    // (the platform may have acted on it).
    bool LastSent() const { return m_sent; }
    bool LastReplyLost() const { return m_replyLost; }
    int LastHttpStatus() const { return m_httpStatus; }

    // "status" and "errorMessage" of a failed reply; a member that is absent, or a text that is
    // no JSON object, changes nothing.
    void ExtractFailedResponse(const QString& json);

private:
    bool execute(const char* method, const char* path, const QByteArray& body, bool storeStatus);
    void setHeader(const QByteArray& name, const QString& value);

    QString m_baseUrl, m_username, m_platformType;
    QList<QPair<QByteArray, QByteArray>> m_platformHeaders;
    int m_timeoutMs = 0;
    QString m_lastResponse, m_lastErrorMessage, m_apiErrorMessage, m_apiStatusCode;
    bool m_sent = false;
    bool m_replyLost = false;
    int m_httpStatus = 0;
};

struct TCardholderInfo {
    QString CardholderName, CardholderNumber, CellNumberPrompt, EReceiptOptedIn, Registered;
};

// Texts as the platform sends them; the threshold and the balance are amounts in decimal text.
struct TPartnerSpecificSettings {
    QString AllowLoadFunds, CardholderDisplay, OperatorDisplay, PartnerNumber, POSSlipMessage, RequestOverride,
        SaveYourChangeThreshold, TotalAvailableBalance;
};

// The reader of the cardholder record of an authentication reply.
class TInfinityCardholder : public TInfinityAPI {
public:
    TCardholderInfo CardholderInfo;
    TPartnerSpecificSettings PartnerSpecificSettings;

    // False when the text is no JSON object. The "cardholder" object, when there is one, fills
    // the two records; a member that is absent or neither text nor number leaves its field empty.
    bool LoadFromJson(const QString& json);
};

} // namespace till
