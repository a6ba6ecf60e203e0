#pragma once
#include "tender/card/CardClient.h"

#include <QString>

class QDomElement;

namespace till {

// The client of the bank's SOAP card switch: one `transact` envelope posted to BaseURL, one
// reply. There is no reversal: a lost reply leaves the outcome to be checked at the terminal.
class TFNBSwitchAPI : public TCardClient {
public:
    TFNBSwitchAPI();

    void SetBaseURL(const QString& url) { BaseURL = url; }

    // Request
    QString SourceId, TransactionId, OperatorId, OperatorName, MerchantOrderNumber, TransactionCurrencyCode, MerchantId,
        TerminalId, ShiftId, SerialNumber, DeviceHostAddress, UniqueId, EntryMethod, SupervisorId, SupervisorName;
    qint64 Amount = 0;
    qint64 AmountOther = 0;
    // The supervisor the envelope names: the one recorded for the logged-in user.
    QString EnvelopeSupervisorName;
    // The service namespace of the switch.
    QString ServiceNamespace;

    // Set by TransactReq
    QString TransactionType;

    // Reply
    QString RetrievalReferenceNumber, UTI, TransactionCurrency, Pan, AuthorisationCode, Status, DeclinedMessage,
        UsedEntryMethod, ResponseCode, CardVerification, AppLabel, AID, TVR, TSI, TC, EntryMode;
    qint64 SystemTraceAuditNumber = 0, BatchNumber = 0, TransactionSequenceNumber = 0, BudgetPeriod = 0;
    bool SignatureRequired = false, VerifiedByPIN = false;

    bool TransactReq();
    // Whether the last failure may have left a transaction at the switch (a lost reply).
    bool OutcomeUnknown() const { return m_outcomeUnknown; }

    static QString TransactionTypeFor(const QString& txTp, qint64 amount, qint64 amountOther);
    static QString ExtractHostFromURL(const QString& xURL);
    // The envelope as posted (tests compare it byte for byte).
    QByteArray Envelope() const;
    // Reads a reply as TransactReq does; false with LastErrorMessage (tests drive it directly).
    bool TransactResponse(const QByteArray& reply);

private:
    void ConfigureRequest();
    void PrintDeclineSlip();
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_outcomeUnknown = false;
};

} // namespace till
