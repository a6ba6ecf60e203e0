#pragma once
#include <QList>
#include <QString>

namespace till {

// A store voucher of POSVouchers as the tender takes it.
struct TStoreVoucher {
    QString VoucherNo, Status, VoucherBranch, VoucherExpDate, DateCreated, Name, Account, PaidDate, PaidTillNo;
    double Amount = 0;
};

// One store-voucher payment row of the open document.
struct TStoreVoucherRow {
    int RecID = 0;
    QString VoucherNo, VoucherExpDate, TillNo, VouchName, Account;
    double Amount = 0, VouchAmount = 0;
};

// The open document's store-voucher rows ("VC" without a voucher type, not the change
// voucher), in RecID order. False with the database's message in `error`.
bool svr_ReadVoucherRows(QList<TStoreVoucherRow>& rows, QString& error);
double svr_VoucherRowsTotal(const QList<TStoreVoucherRow>& rows);

// The voucher typed, read by its number exactly as typed. Only an unused voucher ("U") that
// has not expired is taken; `error` says why any other is refused.
bool svr_GetVoucherDetails(const QString& voucherNo, TStoreVoucher& voucher, QString& error);

// The voucher's payment row of the open document, written at once. False with LastErrorText.
bool svr_WriteVoucherPayment(const TStoreVoucher& voucher);
// One row by its RecID, or every store-voucher row of the open document; each at once.
bool svr_DeleteVoucherRow(int recId);
bool svr_DeleteVoucherRows();

inline const QString kVoucherUnit = QStringLiteral("WQM003TF");
inline const QString kVoucherInvalid = QStringLiteral("[%1.GetVoucherDetails] INVALID VOUCHER NUMBER ENTERED \"%2\".");
inline const QString kVoucherReadFailed =
    QStringLiteral("[%1.GetVoucherDetails] SQL Error reading object \"POSVouchers\". Reason: %2");
inline const QString kVoucherRedeemed =
    QStringLiteral("[%1.GetVoucherDetails] Voucher \"%2\" has already been redeemed on till \"%3\" on the %4");
inline const QString kStoreVoucherOnHold = QStringLiteral("[%1.GetVoucherDetails] VOUCHER \"%2\" IS PLACED ON HOLD.");
inline const QString kStoreVoucherReversed =
    QStringLiteral("[%1.GetVoucherDetails] Voucher \"%2\" has been reversed and cannot be redeemed.");
inline const QString kVoucherNotUsable =
    QStringLiteral("[%1.GetVoucherDetails] Voucher \"%2\" has the status \"%3\" and cannot be redeemed.");
inline const QString kVoucherExpired =
    QStringLiteral("[%1.GetVoucherDetails] Voucher \"%2\" expired on the %3 and cannot be redeemed.");

} // namespace till
