#pragma once
#include "core/HttpTransport.h"
#include "wallets/ServiceLog.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace till {

// The longest reply the wallet service may send; a longer one is cut off and fails.
inline constexpr qint64 kWalletReplyLimit = 256 * 1024;
// The read time-out (SYS 172, seconds) when it is empty or not a whole number.
inline constexpr int kWalletDefaultTimeOutSeconds = 20;

// A new 17-digit request reference (yyyyMMddhhmmsszzz of the till's clock). References of one
// till only ever increase: a draw in the millisecond of the last one takes the next
// millisecond, so the service never sees one of ours twice.
QString scb_NewReference();

// The client of the Celbux wallet service: one object per request cycle (an operation and its
// confirmation). Each operation posts one JSON object to URLEndpoint + path + "?ns=" +
// NameSpace and answers whether the service accepted it; on false LastErrorMessage says why.
class TSysCelbuxAPI {
public:
    TSysCelbuxAPI();

    // Request (some also replaced by the reply's members of the same name)
    QString URLEndpoint, NameSpace, BearerToken;
    QString StoreID, MerchantID, VoucherType, VoucherNo;
    QString Reference, OldReference, TransactionID;
    qint32 Amount = 0; // cents
    QString Currency, Metadata, RequestDT;
    int ReadTimeOutMs = kWalletDefaultTimeOutSeconds * 1000;

    // Reply
    QString Created, State, Error;
    qint32 Status = 0;

    // The look-up of one transaction (by TID, or by its request's reference as "OldReference"):
    // what the service says of it. A confirmed transaction has a ConfirmID, a reversed one a
    // ReverseID.
    QString Date, Time, Type, Recipient, ReverseID, ConfirmID;
    qint32 Comms = 0;

    // The list operation: its request fields and the transactions it read.
    QString DateFrom, DateTo, Offset, TransactionType;
    qint32 Limit = 0;
    QJsonArray TransactionList;

    // The log lines of this cycle, the bearer token masked.
    const QStringList& LogMessages() const { return *m_log; }
    const QString& LastResponse() const { return m_lastResponse; }
    const QString& LastErrorMessage() const { return m_lastErrorMessage; }
    // Whether the last operation got an HTTP reply at all (the service may have acted on it).
    bool LastReplied() const { return m_replied; }
    // Whether the last operation's request left the till at all.
    bool LastSent() const { return m_sent; }
    // Whether the last operation was refused because its reply answered another request
    // (another Reference, Amount or TID, or no TID where one must come back).
    bool LastUnmatched() const { return m_unmatched; }

    bool cbPay();
    // Cash out of the till against the voucher, and cash in onto it: the payment's members
    // without RequestDT.
    bool cbWithdraw();
    bool cbDeposit();
    bool cbConfirm(qint32 xAmount);
    bool cbRefund();
    bool cbRefund2();
    bool cbReverse();
    // The store's transactions of a date range and type; the reply is the list itself or an
    // object holding it as "TransactionList" or "transactions".
    bool cbViewPayments();
    bool cbViewPayment();

    // The bodies the operations send, as sent (tests compare them byte for byte).
    QByteArray PayBody() const;
    QByteArray WithdrawBody() const;
    QByteArray ConfirmBody(qint32 xAmount) const;
    QByteArray RefundBody() const;
    QByteArray Refund2Body() const;
    QByteArray ReverseBody() const;
    QByteArray ViewPaymentsBody() const;
    QByteArray ViewPaymentBody() const;

    // Adds a line to the log; from another thread the line is built at once and added on the
    // user-interface thread.
    void WriteLog(const QString& message, TLogMessageType kind = TLogMessageType::lmtInformation,
                  TLogDirection direction = TLogDirection::ldNone);

    // Title and explanation of a service status, joined by a carriage return.
    static QString StatusCodeToMessage(int status);
    static bool IsHttpsURL(const QString& url);

    // Saves the log as LOGS/<name>, readable by the owner only. False when it could not.
    bool SaveLog(const QString& fileName) const;

private:
    // Which reply members an operation reads.
    enum Reads : unsigned {
        rTID = 1,
        rReference = 2,
        rOldReference = 4,
        rCreated = 8,
        rAmount = 16,
        rState = 32,
        rStatus = 64,
        rError = 128,
        rView = 256
    };
    // What an accepted reply must carry back to answer the request it was sent for.
    enum Matches : unsigned {
        mNone = 0,
        mTID = 1, // a TID of its own
        mReference = 2, // the Reference sent
        mAmount = 4, // the Amount sent
        mAmountIfAny = 8, // the Amount sent, when it names one
        mSentTID = 16, // the TID sent, when it names one
        mConfirmed = 32, // a success result (a Status, no failed State), the TID sent when one
        // was, and the Reference and OldReference sent where it names them
    };
    bool run(const char* op, const char* path, const char* label, const QString& note, const QByteArray& body,
             unsigned reads, bool list = false, unsigned matches = mNone);
    // Why an accepted reply does not answer the request; empty when it does.
    QString unmatched(const QJsonObject& reply, unsigned matches, const QString& sentReference, qint32 sentAmount,
                      const QString& sentTid, const QString& sentOldReference = QString()) const;
    void keepSent(const QJsonObject& reply, unsigned matches, const QString& sentReference, qint32 sentAmount,
                  const QString& sentTid);
    bool readList(const char* op, const QByteArray& body, bool& bare);
    // The success rule; a bare list has no Status (`statusRead` false).
    bool decide(const char* op, bool httpOk, int httpStatus, const QString& statusText, bool statusRead = true);
    QList<QPair<QByteArray, QByteArray>> ConfigureRequest();
    bool readReply(const QJsonObject& reply, unsigned reads, QString& wrongMember);
    QString masked(const QString& text) const;
    void fail(const char* op, const QString& text);

    std::shared_ptr<QStringList> m_log;
    QString m_lastResponse, m_lastErrorMessage;
    bool m_replied = false;
    bool m_sent = false;
    bool m_unmatched = false;
};

} // namespace till
