#pragma once
#include "vas/prepaid/flow/VasLedger.h"
#include "vas/prepaid/switch/VasSwitchClient.h"

namespace till {

// What the bill client holds between the picker, a payment screen, its messages and its
// slips. Every field keeps its value until something overwrites it: a later reply, the
// screen, or ClearResponse.
struct TVasBillFields {
    // The picker's selection.
    QString BillLookupEventType, BillTransType, BillProviderID, BillProductID, BillProductName, BillTerminalID,
        BillTillID;
    // The screen's inputs.
    QString noticeNo, accountNo;
    double amount = 0, additionalAmount = 0;
    QString TransactionId;

    // Look-up replies.
    QString TransRef;
    double AmountDue = 0, ConvenienceFee = 0, PaymentFee = 0;
    QString VersionNumber, MessageId, PartnerId, ResponseDateTime, ResultCode, ResultDescription, LocalAuthorityName,
        NoticeNumber, OffenceDateTime, OffenceDescription, OffenceLocation, OwnerIdNumber, PaymentAllowed,
        PaymentNotAllowedReason, VehicleRegNumber;
    QString receiptNo, TransactionStatus;
    QString AcceptAdditional, Address, ContactNumber, CustomerMessage, DueDate, RegDate, FirstName, LastName, IdNumber,
        Institution, InstitutionCallCenter, PaymentRefNumber, ReceiptMessage, RecieveIDCopy, TicketRef,
        TransactionConfirm, VerifyClientDetails, HRefNo;
    QString AdditionalField1, AdditionalField2, AdditionalField3, AdditionalField4, AdditionalField5, AdditionalField6,
        AdditionalField7, AdditionalField8;
    QString SubscriberID, SubscriberName, PaymentStatus, RequestID, AcceptPartialPayment, IsBillReversalSupported,
        Param1;

    // Confirmations: the sale's tenders (set by the screen), then the replies.
    double CashTendered = 0, CardTendered = 0;
    QString MerchantMessage, ReplyCode, BISRefMessage, CallCenter, Shift, TransSeq, EventDescription, PrintedTransRef;
};

// The bill kinds the client pays; each has one look-up and one confirmation in the client's
// table of kinds (VasBills.cpp).
enum class TVasBillKind { SyntellFine, SyntellAccount, Sapo, PayAtFine, PayAtAccount, BluBill };

// Bill and traffic-fine payments: the six look-ups, the six confirmations with the BluBill
// "Printed" notice, and the clear. Every routine runs on the link the screen opened and
// authenticated; false leaves StatusText for the screen.
class TSysAeonBills : public TVasSwitchClient, public TVasBillFields {
public:
    TSysAeonBills();
    bool Connect();
    bool Disconnect();
    bool AuthenticationRequest(const QString& transType);
    // Reply fields of the last authentication.
    QString EventCode;
    int LastEventCode = 0;
    TVasErrorFields Errors;

    // Look-ups: one request and reply each, the reply's fields read into the client.
    bool PaymentRequest(TVasBillKind kind);
    bool SyntellFinePaymentRequest() { return PaymentRequest(TVasBillKind::SyntellFine); }
    bool SyntellAccountPaymentRequest() { return PaymentRequest(TVasBillKind::SyntellAccount); }
    bool SAPOAccountPaymentRequest() { return PaymentRequest(TVasBillKind::Sapo); }
    bool PayAtFinePaymentRequest() { return PaymentRequest(TVasBillKind::PayAtFine); }
    bool PayAtAccountPaymentRequest() { return PaymentRequest(TVasBillKind::PayAtAccount); }
    bool BluBillPaymentRequest() { return PaymentRequest(TVasBillKind::BluBill); }

    // Confirmations. Each sells, so it goes through the sale's ledger: `entry` names the
    // working line (LineRecID, TempDocNo, TxTp); the routine fills in the client, the event
    // and, when they are blank, Reference and the amount. LastOutcome then says whether the
    // request left and was answered.
    // BluBill: the Confirm event, then the Printed notice (reconnecting when the link dropped).
    // Once the switch accepted Confirm the payment is confirmed: a notice that fails leaves its
    // text in NoticeWarning for the screen, never a false result.
    bool ConfirmRequest(TVasBillKind kind, TVasLedgerEntry& entry);
    bool SyntellFineConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::SyntellFine, e); }
    bool SyntellAccountConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::SyntellAccount, e); }
    bool SAPOConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::Sapo, e); }
    bool PayAtFineConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::PayAtFine, e); }
    bool PayAtAccountConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::PayAtAccount, e); }
    bool BluBillConfirmRequest(TVasLedgerEntry& e) { return ConfirmRequest(TVasBillKind::BluBill, e); }
    // The Printed notice on the open link, and on a new link with the credentials and the
    // kept session (no new authentication).
    bool SaleConfirmationRequest();
    bool SaleConfirmationNewConnection();

    // Empties the reply fields before a look-up; keeps the settings, the selection, the
    // account, the amounts and the authentication's error fields.
    void ClearResponse();

    TVasLedgerOutcome LastOutcome = TVasLedgerOutcome::NotRecorded;
    QString NoticeWarning; // the last BluBill confirmation's failed notice, else empty
    // Whether the last failed exchange ended because the link dropped.
    bool LinkDropped = false;

    struct Lookup;
    struct Confirmation;
    struct Bill;

private:
    static const Bill& bill(TVasBillKind kind);
    bool runLookup(const Lookup& m);
    bool runConfirmation(const Confirmation& m, TVasLedgerEntry& entry);
    bool runPrinted(bool newConnection);
    bool accepted(const TVasReply& reply, const QString& errorPrefix);
    // StatusText, logged; false.
    bool failed(const QString& text);
    // Whether the exchange got a reply: it and `responseStep` logged, or the failure said.
    bool reached(const TVasExchange& x, const QString& failurePrefix, const QString& responseStep);
};

// The tender element of a confirmation: card above 0 "Credit Card", else cash above 0 "Cash",
// else none (empty).
QString sbill_TenderTypeElement(double cardTendered, double cashTendered);

} // namespace till
