#pragma once
#include <QString>

namespace till {

// Which loyalty voucher spv_PrintInfinityVoucher prints: the completed document it was paid
// on and the loyalty card of the sale.
struct TInfinityVoucherRequest {
    QString DocNo;
    QString TxTp;
    QString TillNo;
    QString CardNo;
    QString PartnerNo;
};
TInfinityVoucherRequest& InfinityVoucherRequest();

inline const QString kInfinityVoucherNotFound = QStringLiteral("Loyalty voucher \"%1\" was not found.");

// The loyalty voucher slip of type "I" (redeem) or "J" (save your change) for the voucher
// number of the request's document, "DUPLICATE" marked when `duplicate` is "Y". False with
// the reason in LastErrorText (no voucher row, a failed read, the printer); nothing stored is
// touched.
bool spv_PrintInfinityVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate);

} // namespace till
