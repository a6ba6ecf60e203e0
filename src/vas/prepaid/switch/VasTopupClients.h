#pragma once
#include "vas/prepaid/switch/VasClients.h"

#include <functional>

namespace till {

// How a selling request leaves: the client's own Exchange, or the sale flow's ledger
// (TVasSaleFlow::Sell), which records the request before it goes.
using TVasSender = std::function<TVasExchange(const TVasRequest&)>;

// The attributes of a reply's Recon element.
struct TVasReconFields {
    QString trxId, batchNumber, terminalId, merchantId;
    int transNumber = 0, transReference = 0;
    QString sysReference, transDateTime, businessDate, transType, accountNumber;
    double amount = 0;
    QString authoriser, productName;
};

// Reads the fourteen attributes of //response/data/Recon, all or nothing: false with the
// reason when one is missing (the fields then stay as they were).
bool svas_ReadReconFields(const TVasReply& reply, TVasReconFields& recon, QString& reason);

// A number of a reply field as the till converts it: `fallback` for blank or other text.
int svas_IntegerOr(const QString& text, int fallback);
double svas_NumberOr(const QString& text, double fallback);

// What the two selling clients (top-ups, Chat 4 Change) send and read alike: the product, the
// amount and the Recon of the request; the event code, TransRef, Ref, Recon and error fields
// of the reply.
class TSysAeonSellingClient : public TSysAeonMarkedClient {
public:
    explicit TSysAeonSellingClient(const QString& prefix) : TSysAeonMarkedClient(prefix) {}

    // Request fields.
    double Amount = 0;
    QString ProductCode; // "0" for airtime and every voucher
    QString ProductName;
    QString ReconTerminalId, ReconTransDateTime; // the till, "yyyy-mm-dd hh:mm:ss"
    QString Date; // the sale date, yyyy-mm-dd
    QString Authoriser; // the logged-in user

    // Reply fields.
    int EventCode = 1;
    int TransRef = 0;
    QString Ref;
    TVasReconFields Recon;
    int ErrorCode = 0, AeonErrorCode = 0;
    QString ErrorText, AeonErrorText;

protected:
    // The request's Recon from the request fields.
    TVasRecon saleRecon() const;
    // The reply's Recon, when it has one, and its error fields: false, logged, when the Recon
    // lacks an attribute.
    bool readReconAndErrors(const TVasReply& reply);
    // A reply whose EventCode is not 0: its error and the switch's own logged in `failed`
    // ("…%1 \"%2\""), the link released. Always false.
    bool refuseFailedReply(const QString& failed);
};

// Pinless airtime and data bundles. The screen fills the request fields; the two top-ups
// replace many of them with the reply's values (the reply's authoriser replaces Authoriser).
class TSysAeonDirectTopup : public TSysAeonSellingClient {
public:
    TSysAeonDirectTopup() : TSysAeonSellingClient(QStringLiteral("sadt")) {}

    // Request fields.
    QString TransType; // the network without blanks
    QString PhoneNumber;

    // Reply fields of the two top-ups.
    QString EventType, SupplierName, Description;

    // The catalogue of the network (TransType): its whole reply stays in LastReply.
    bool GetProductList();
    // GetVoucher: airtime of Amount to PhoneNumber.
    bool GetAirtimeTopupRequest(const TVasSender& send = {});
    // DoBundleTopup: the bundle ProductCode to PhoneNumber.
    bool DoBundleTopupRequest(const TVasSender& send = {});

private:
    bool topup(bool bundle, const TVasSender& send);
    bool readTopupReply(const TVasReply& reply, bool bundle);
};

// Chat 4 Change vouchers: the supplier list, and GetVoucher, which prints the voucher slip.
class TSysAeonChat4Change : public TSysAeonSellingClient {
public:
    TSysAeonChat4Change() : TSysAeonSellingClient(QStringLiteral("sacc")) {}

    // Request fields.
    QString SupplierCode, SupplierName;

    // Reply fields of GetVoucher.
    QString PIN, Serial, BarCode, ExpiryDate;
    bool Reprint = false;
    QString Header, Body, Help, Footer, PrintLines;

    bool ListSuppliers();
    bool GetAirtimeTopupRequest(const TVasSender& send = {});
    // The voucher slip of the last GetVoucher on the slip printer; false with the printer's
    // reason in LastSlipError (the voucher stays issued).
    bool PrintVoucher();
    QString LastSlipError;
    // A new sale starts without the last voucher's PIN, texts, dates, bar code and TransRef.
    void ClearVoucherFields();
};

// The EAN-13 command takes the switch's bar code only when it is 12 or 13 digits.
bool sacc_IsEan13Text(const QString& barCode);

} // namespace till

namespace till {

// One bundle of a GetProductList reply.
struct TVasBundle {
    QString Type, Description;
    double Amount = 0;
    QString ProductCode, Top5Seller;
};

// The bundles of a catalogue reply: every Category element's own Product children, in
// document order (a type is never put into a query). False with the reason when an Amount is
// no number: `rows` then holds the bundles before it. A reply without categories gives none.
bool svas_ReadCatalogue(const QString& replyText, QList<TVasBundle>& rows, QString& reason);

// One supplier of a listSuppliers reply.
struct TVasSupplier {
    QString Code, Name;
};
// The Supplier elements under Suppliers, in document order.
bool svas_ReadSuppliers(const QString& replyText, QList<TVasSupplier>& rows, QString& reason);

} // namespace till
