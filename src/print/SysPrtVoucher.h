#pragma once
#include <QString>

namespace till {

// What the caller sets before printing a voucher slip.
struct TVoucherSlipRequest {
    QString DocNo; // the voucher's document
    QString DocTxTp;
    QString TillNo; // replaced by the voucher's own till
    QString CardNo; // loyalty card number (replaced per voucher payment)
    QString PartnerNo; // loyalty partner number
};
TVoucherSlipRequest& VoucherSlipRequest();

// The returns voucher of POSVouchers (type "R"). False with the reason in LastErrorText; a
// voucher that cannot be read prints nothing.
bool spv_PrintVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate);
// One loyalty slip per voucher payment ("VC") of the request's document of that type ("I"
// points redeemed, "J" save your change), in RecID order; a failure ends the run there. The
// drawer opens only when the slip is not a duplicate.
bool spv_PrintInfinityVoucher(const QString& voucherType, const QString& voucherNo, const QString& duplicate);
// Only the last four characters of a card number show.
QString spv_MaskCardNo(const QString& cardNo);

} // namespace till
