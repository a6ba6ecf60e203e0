#pragma once
#include <QString>
#include <QStringList>

namespace till {

// The scan-to-pay card request of the suite's web API. The wallets part of the till provides
// it and installs it at start-up; until then the default answers that it is not in this build.
// The card payment driver calls it on a worker thread and waits at most Timeout + 10 seconds.

struct TS2SCardPaymentRequest {
    QString AppID, CO, Branch, TillNo, TxTp, ShopCodeHeader, ShopCodeParam, Platform, Queue, TerminalID;
    int Timeout = 0; // seconds the service may wait for the terminal
    int DeviceTimeout = 0; // seconds
    qint64 AmountCents = 0;
    QString DocNo, Reference, CardPrintSlip, ShowTips, Module, UserCode, AppName, Version, DeviceId;
};

struct TS2SCardPaymentReply {
    bool Requested = false; // the request was answered with CODE "0"
    QString Status, StatusReason, ResponseCode, ResponseMessage;
    double Amount = 0;
    QString Platform, RequestID, TerminalID, Reference, TxnID;
    QString LastResponse, LastErrorMessage;
    QStringList LogMessages;
};

class TS2SCardPayments {
public:
    virtual ~TS2SCardPayments() = default;
    virtual TS2SCardPaymentReply RequestS2SCardPayment(const TS2SCardPaymentRequest& request) = 0;
};

inline const QString kS2SCardPaymentCaption = QStringLiteral("Scan-to-pay card payment");

TS2SCardPayments& tender_S2SCardPayments();
// Whether a provider other than the default is installed.
bool tender_S2SCardPaymentsInstalled();
// Installs the provider; nullptr restores the default. It must outlive every payment.
void tender_SetS2SCardPayments(TS2SCardPayments* provider);

} // namespace till
