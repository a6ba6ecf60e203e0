#pragma once
#include <QString>

namespace till {

// What the wallet slip takes from the service's reply; a member absent or of another kind
// keeps its start value.
struct TCelbuxVoucherData {
    QString TID, Reference, Created, State;
    qint32 Amount = 0; // cents
    qint32 Status = 0;
};

inline const QString kInvalidVoucherReply = QStringLiteral("Invalid JSON response string provided.");
inline const QString kCelbuxVoucherNotPrinted = QStringLiteral("Error printing Celbux voucher: %1");

// The reply read into `data`; false with kInvalidVoucherReply when it is not a JSON object.
bool spcb_ParseVoucherData(const QString& response, TCelbuxVoucherData& data, QString& reason);

// One wallet slip for a withdrawal (kind "W"), a deposit ("D") or any other voucher, on the
// slip printer. False with kCelbuxVoucherNotPrinted filled in `error` when it did not print.
bool spcb_PrintVoucher(const QString& xResponse, const QString& xVoucherNo, const QString& xReference,
                       const QString& xReprint, const QString& xKind, const QString& xRequestDate,
                       const QString& xTeller, const QString& xStoreID, const QString& xMerchantID,
                       const QString& xCurrency, QString& error);

// The loyalty top-up slip's values.
struct TTopUpSlip {
    QString DocNo, PartnerNo, TillNo, OperatorName, SalesRep, SalesRepName, CardNo, CardholderName;
    double Amount = 0;
};

inline const QString kTopUpSlipNotPrinted =
    QStringLiteral("Could not print the wallet deposit slip. Please check the printer.\r");

// Prints the top-up slip; false with the printer's reason in `error`.
bool spcb_PrintTopUpSlip(const TTopUpSlip& slip, QString& error);

} // namespace till
