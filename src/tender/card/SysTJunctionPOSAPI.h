#pragma once
#include "tender/card/CardClient.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace till {

struct TDataKey {
    QString Key;
    QString Value;
};

struct TBasket {
    QString Barcode;
    qint64 Quantity = 0;
    qint64 UnitPrice = 0; // cents
};

struct TReceipt {
    qint64 Id = 0;
    QString Text;
};

// The client of the Junction@POS card switch: one card transaction as a JSON object posted
// to BaseURL + "card", a reversal to BaseURL + "reverse". True only on approval.
class TSysTJunctionPOSAPI : public TCardClient {
public:
    TSysTJunctionPOSAPI();

    void SetBaseURL(const QString& url) { BaseURL = url; }

    // Request
    QString Tran;
    qint64 Amount = 0;
    qint64 Cash = 0;
    QString Reference;
    QString POS;
    QString Store;
    QString Chain;
    QString RouteID;
    QString OriginalReference;
    QList<TDataKey> DataObj;
    QList<TBasket> BasketObj;

    // Reply (a reversal's reply confirms it only when it names the reversal's own reference)
    QString ResponseCode, ResponseText, AuthID, MerchantId, RRN, Card, CardName, Message, Seq, AuthProfile, ExtPayment,
        AccType, CardEntry, CardPin, CryptogramType, Cryptogram, APL, TVR, AID, TSI, CVMResults, IAD, PinStatement;
    qint64 Tip = 0, Referral = 0, AccountBalance = 0, CreditAvailable = 0, TransactionFee = 0, Vat = 0, Approved = 0,
           LedgerBalance = 0, AvailableBalance = 0;
    bool Sign = false;
    QList<TReceipt> ReceiptObj;
    // Whether the reply carried a response code at all.
    bool HasResponseCode() const { return !ResponseCode.trimmed().isEmpty(); }

    bool CardReq();
    bool ReverseReq();

    static QString GetResponseText(int code);
    // The switch transaction code of a till transaction type ("" when none), and whether
    // that type takes cash back as code "60".
    static QString TranFor(const QString& txTp, bool withCash);
    static bool NeedsReversal(const QString& code);

    // The request and reversal bodies as sent (tests compare them byte for byte).
    QByteArray CardRequestBody() const;
    QByteArray ReverseRequestBody() const;

private:
    void ConfigureRequest();
    bool CardRsp(const QByteArray& body);
    bool ReverseRsp(const QByteArray& body);
    void ReadReply(const QJsonObject& reply);
    void PrintDeclineSlip();
    static bool IsHttpsURL(const QString& url);
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_total = 0;
    // What the request asked, which its reply must answer.
    QString m_sentReference;
    qint64 m_sentAmount = 0, m_sentCash = 0;
    // The reference of the last reversal sent, which its reply must name.
    QString m_sentReversalReference;
};

} // namespace till
