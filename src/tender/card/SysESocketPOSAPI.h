#pragma once
#include "tender/card/CardClient.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QDomElement;
class QSslSocket;

namespace till {

// The client of an eSocket.POS PIN-entry-device service: one XML document per message,
// framed by its length, one connection per message. True only on approval. Replies carry card
// numbers and track data, so plain TCP goes to a loopback host only; any other host is spoken
// to over TLS 1.2 or later with its certificate chain and name checked against the system's
// authorities plus AuthorityFile, and a connection that cannot be secured sends nothing.
// A transaction whose send failed (a read time-out or a lost reply included) is reversed once.
class TSysESocketPOSAPI : public TCardClient {
public:
    TSysESocketPOSAPI();
    ~TSysESocketPOSAPI() override;

    // Connection
    QString Host;
    quint16 Port = 0;
    // Extra trusted authorities (PEM) for a TLS connection ([Till] CardAuthorityFile).
    QString AuthorityFile;
    // Whether the host may take plain TCP; tests answer false to speak TLS to a loopback peer.
    std::function<bool(const QString& host)> PlainTcpAllowed;
    bool TillInitTerminal = false;
    // The interface's namespace ([Till] ESocketNamespace).
    QString Namespace;
    // The longest reply frame taken; a longer one fails the exchange.
    qint64 MaxMessageBytes = kCardReplyLimit;
    // Events skipped in one exchange before it is given up as a lost reply.
    int MaxEvents = 100;
    // The wait after a failed terminal initialisation (tests shorten it).
    int InitRetryGapMs = 1000;

    // Request (the reply's attributes of the same names overwrite them)
    QString CCYName;
    int CurrencyCode = 0;
    QString TerminalId;
    qint64 TransactionId = 0;
    qint64 TransactionAmount = 0;
    qint64 CashbackAmount = 0;

    // Working: the last message sent and received; the amounts of the running transaction.
    QString Request, Response;
    qint64 Amount = 0, Cashback = 0;

    // Reply (Esp:Transaction / Esp:Error attributes; Esp:Balance for the last four)
    QString Account, ActionCode, AmountTransactionFee, AuthorizationNumber, CardholderInformation, CardNumber,
        CardProductName, CardVerificationResult, ChainedTransactionId, MerchantId, PosOperatorId, PosDataCode,
        ResponseCode, RetrievalRefNr, AuthorizationProfile, CardholderAddress, EmvApplicationIdentifier,
        EmvApplicationLabel, EmvApplicationPreferredName, EmvApplicationTransactionCounter,
        EmvAuthorizationResponseCode, EmvCryptogram, EmvCryptogramInformationData, EmvCvmResults,
        EmvInterfaceDeviceSerialNumber, EmvIssuerApplicationData, EmvTerminalApplicationVersionNumber,
        EmvTerminalCapabilities, EmvTerminalType, EmvTerminalVerificationResult, EmvTransactionDate,
        EmvTransactionSequenceCounter, EmvTransactionStatusInformation, EmvUnpredictableNumber, Type, Sign;
    qint64 BusinessDate = 0, CardSequenceNumber = 0, DateTime = 0, ExtendedTransactionType = 0, ExpiryDate = 0,
           LocalDate = 0, LocalTime = 0, MessageReasonCode = 0, PanEntryMode = 0, PosCondition = 6, EmvAmount = 0,
           EmvAmountOther = 0, EmvTerminalCountryCode = 0, EmvTransactionCurrencyCode = 0, EmvTransactionType = 0,
           ExtendedPaymentPeriod = 0, FallbackType = 0, AccountType = 0, AmountType = 0, AuthorizationId = 0;
    bool SignatureRequired = false;
    QString CardholderName; // no reply fills it

    // The one operation: connect (and initialise when asked), then the transaction of TxTp.
    bool PEDPaymentReq();

    // The steps.
    bool PEDConnect();
    bool PEDInitialize();
    bool PEDClose();
    bool PEDTransact(const QString& type);
    // True only when the reply names this transaction as a reversal (TransactionId and
    // Reversal="TRUE"; its amount when it gives one).
    bool PEDTransactReversal(const QString& type);
    bool PEDSendXML(const QString& message, qint64 cashback);
    // Reverses the last transaction as it was sent (type, terminal, id, amount), for a caller
    // that could not record an approval; true when the service confirmed it.
    bool ReverseTransaction();

    // Whether the last transaction may stand at the service unrecorded: it was to be reversed
    // and the reversal was not confirmed.
    bool ReversalOpen() const { return m_reversalOpen; }
    // Whether the last transaction was sent and its reversal tried (confirmed or not).
    bool ReversalTried() const { return m_reversalTried; }
    // Why the transaction failed before its reversal replaced LastErrorMessage.
    const QString& FailureBeforeReversal() const { return m_failureBeforeReversal; }

    // The text of a code in one of the seven tables; "" for another table.
    static QString PEDGetText(const QString& xType, qint64 xCode);
    // The same for a code as text: a missing or non-numeric code reads as 6 ("Error").
    static QString PEDGetText(const QString& xType, const QString& xCode);
    // A code as text read as a number; missing or not a number: 6.
    static qint64 CodeNumber(const QString& code);
    // The transaction Type of a till transaction type (exact match); "" sends nothing.
    static QString TypeFor(const QString& txTp);
    // The message as it goes on the wire: 7-bit ASCII behind its length.
    static QByteArray FrameMessage(const QString& text);
    // The PED's four-digit expiry (YYMM) as "MM/YY"; "" when it is not one.
    static QString ExpiryText(qint64 expiryDate);

    // The messages as sent (tests compare them).
    QString InitMessage() const;
    QString CloseMessage() const;
    QString TransactionMessage(const QString& type) const;
    QString ReversalMessage(const QString& type) const;
    QString CallbackMessage(qint64 cashback) const;

    // Reads a transaction reply as PEDTransact does (tests drive it directly).
    bool ReadTransactionReply(const QString& reply);

private:
    QString envelope(const QString& body, const char* version = "1") const;
    void ClearReply();
    void ReadAdminReply(const QDomElement& root);
    void PrintDeclineSlip();
    QString Redacted(const QString& reply) const;
    // Connects the socket to Host:Port, over TLS unless the host may take plain TCP. False
    // with `error` (nothing sent) when the connection could not be made or secured.
    bool Connect(QSslSocket& socket, int ms, bool& timedOut, QString& error);
    std::unique_ptr<QSslSocket> m_socket; // PEDConnect's own connection
    bool ReverseAfterFailure(const QString& type);
    // Reverses the transaction as it was last sent.
    bool ReverseAsSent(const QString& type);
    bool m_reversalOpen = false;
    bool m_unreadable = false;
    bool m_reversalTried = false;
    QString m_failureBeforeReversal;
    QString m_sentType, m_sentTerminalId;
    qint64 m_sentTransactionId = 0, m_sentAmount = 0;
};

} // namespace till
