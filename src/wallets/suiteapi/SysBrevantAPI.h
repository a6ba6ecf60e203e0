#pragma once
#include "core/HttpTransport.h"
#include "wallets/ServiceLog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace till {

// The longest reply the suite web API may send; a longer one is cut off and fails.
inline constexpr qint64 kSuiteApiReplyLimit = 1024 * 1024;
// Bounds of the waits the service's own time-outs leave open, in seconds: a payment list
// asked without a wait of its own, and the margin over a card payment's "timeout".
inline constexpr int kSuiteApiPlainWaitSeconds = 30;
inline constexpr int kSuiteApiCardWaitMarginSeconds = 10;

// One Shop2Shop payment as the service reports it; members are named as the JSON members.
struct TS2SPayment {
    QString CO, BRANCH;
    qint32 RECID = 0;
    QString TILL, PAYTIME, TXANTYPE, BASE_TXTP, BASE_DOCNO, BASE_TILL, BASE_CO, BASE_BRANCH, UUID, DEVICESERIAL, TXANID,
        ORDERID, REFERENCE;
    double AMOUNT = 0, FEEAMOUNT = 0, PROFITAMOUNT = 0;
    QString STATUS, STATUS_REASON, ORGANISATIONID, SHOPCODE, DEBITACCOUNT_SHOPCODE, DEBITACCOUNT_NAME,
        DEBITACCOUNT_ORGID, CREATEDBY, DTO;

    // "Succeeded", in any case, is the only state counted as paid.
    bool paid() const { return STATUS.compare(QLatin1String("Succeeded"), Qt::CaseInsensitive) == 0; }
};

// The client of the suite's own web API (version 2): Shop2Shop scan-to-pay and the card
// terminal queue. One object per request cycle, used by one thread; the request data goes in
// the URL's query, every POST has an empty body, and a reply succeeds only as HTTP 200 with a
// JSON object whose "CODE" reads "0". Every operation answers true or false and never throws;
// on false LastErrorMessage says why.
class TSysBrevantAPI {
public:
    TSysBrevantAPI();
    ~TSysBrevantAPI();
    TSysBrevantAPI(const TSysBrevantAPI&) = delete;
    TSysBrevantAPI& operator=(const TSysBrevantAPI&) = delete;

    // Request (a few also replaced by the reply's members)
    QString BaseURL; // [Till] SuiteApiAddress
    int ReponseTimeOut = 60; // seconds
    QString AppID, CO, Branch, TillNo, ShopCodeHeader, Client, TxnID, Reference, CardPrintSlip, ShowTips, Code;
    qint32 AmountCents = 0;
    double Amount = 0;
    QString IsLive, Platform, Queue, TerminalID;
    int Timeout = 0, DeviceTimeout = 0; // seconds
    QString ShopCodeParam, DocNo, TxTp, Module, UserCode, AppName, Version, DeviceId, Base_DeviceId;
    double Longitude = 0, Latitude = 0;
    // The caller reads the log on its own thread when the call returns, so lines written on a
    // worker go straight into it instead of through the user-interface thread's queue.
    bool LogOnCallingThread = false;
    // The app id is a secret (a card terminal's own identifier): masked wherever it is logged.
    bool AppIDSecret = false;

    // Reply
    const QString& ResponseCode() const { return m_responseCode; }
    const QString& ResponseMessage() const { return m_responseMessage; }
    const QString& URL() const { return m_url; }
    const QString& URLCode() const { return m_urlCode; }
    const QString& HubURL() const { return m_hubUrl; }
    const QString& RequestID() const { return m_requestId; }
    const QString& Status() const { return m_status; }
    const QString& StatusReason() const { return m_statusReason; }
    const QString& DeviceSerial() const { return m_deviceSerial; }
    const QString& PayTime() const { return m_payTime; }
    qint32 FeeAmountCents() const { return m_feeAmountCents; }
    qint32 TotalAmountCents() const { return m_totalAmountCents; }
    double FeeAmount() const { return m_feeAmount; }
    double TotalAmount() const { return m_totalAmount; }
    const QList<TS2SPayment>& ResultList() const { return m_results; }
    const QString& LastResponse() const { return m_lastResponse; }
    const QString& LastErrorMessage() const { return m_lastErrorMessage; }
    // The log of this object; lines written on another thread arrive through the
    // user-interface thread's queue, in order.
    QStringList& LogMessages() { return *m_log; }
    const QStringList& LogMessages() const { return *m_log; }

    bool GenerateS2SPaymentLink();
    bool GetS2SPayments();
    bool UpdateS2SPaymentDocument();
    bool RequestS2SCardPayment();

    void WriteLog(const QString& message, TLogMessageType kind = TLogMessageType::lmtInformation,
                  TLogDirection direction = TLogDirection::ldNone);
    static bool IsHttpsURL(const QString& url);

    // The read time-out the last operation used, in milliseconds (0: none yet).
    int readTimeOutMs() const { return m_readTimeOutMs; }

private:
    enum class Op { Generate, Payments, Update, Card };
    struct Field;
    QString query(Op op) const;
    bool run(Op op);
    QList<QPair<QByteArray, QByteArray>> ConfigureRequest();
    void readReply(Op op, const QJsonObject& reply);
    void fail(const QString& logLine, const QString& text);
    QString masked(const QString& text) const;

    QString m_responseCode, m_responseMessage, m_url, m_urlCode, m_hubUrl, m_requestId, m_status, m_statusReason,
        m_deviceSerial, m_payTime;
    qint32 m_feeAmountCents = 0, m_totalAmountCents = 0;
    double m_feeAmount = 0, m_totalAmount = 0;
    QList<TS2SPayment> m_results;
    QString m_lastResponse, m_lastErrorMessage;
    int m_readTimeOutMs = 0;
    std::shared_ptr<QStringList> m_log;
};

} // namespace till
