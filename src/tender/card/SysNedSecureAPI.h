#pragma once
#include "tender/card/CardClient.h"

#include <QJsonObject>
#include <QString>

namespace till {

struct TResult {
    QString Code;
    QString Description;
};

// The client of the bank's cloud PIN-entry-device service: a sale ("Debit"), a refund
// ("Credit") or a void ("Void") as a JSON object posted to BaseURL unchanged. True only on
// approval; a read time-out, a lost reply or an "approved but" warning flags ReverseTxan so
// the caller voids the sale.
class TSysNedSecureAPI : public TCardClient {
public:
    TSysNedSecureAPI();

    void SetBaseURL(const QString& url) { BaseURL = url; }

    // Request (the reply's members of the same names overwrite them)
    QString DeviceSerialNumber;
    QString MerchantReference;
    QString OriginalMerchantTrace;
    qint64 Amount = 0;
    qint64 BudgetPeriod = 0;
    qint64 CashAmount = 0;
    QString Terminal;

    // Reply
    QString TransactionStatusInformation, DisplayCashAmount, CardAcceptorID, AuthorisationCode, Product,
        TransactionDateTime, PANSequenceNumber, CardholderName, CardHolderVerificationMethod,
        TransactionTypeDescription, MerchantName, TerminalVerificationResult, Version, TransactionIndex,
        AuthorisationRequestCryptogram, TransactionCertificate, ApplicationLabel, ApplicationIdentifier, MerchantTrace,
        CryptogramInformationData, DisplayAmount, Command, AcquirerReference, PAN;
    bool SignatureRequired = false;
    TResult Result;

    bool SaleReq();
    bool VoidReq();

    static QString GetResultText(int code);
    // "Debit", "Credit" or "" (nothing is sent) for a till transaction type.
    static QString CommandFor(const QString& txTp);
    // Whether a result code approves the card at the bank although the till declines it.
    static bool ApprovedButDeclined(const QString& code);

    // The bodies as sent (tests compare them byte for byte).
    QByteArray SaleRequestBody() const;
    QByteArray VoidRequestBody() const;

private:
    void ConfigureRequest();
    bool SaleRsp(const QByteArray& body);
    bool VoidRsp(const QByteArray& body);
    void ReadReply(const QJsonObject& reply);
    bool ReadResult(const QJsonObject& reply);
    void PrintDeclineSlip();
    static bool IsHttpsURL(const QString& url);
    QList<QPair<QByteArray, QByteArray>> m_headers;
    // What the sale asked, which its reply must answer.
    QString m_sentReference;
    qint64 m_sentAmount = 0, m_sentCash = 0;
    // What the last void named, which its reply must name too.
    QString m_voidReference, m_voidDevice;
};

} // namespace till
