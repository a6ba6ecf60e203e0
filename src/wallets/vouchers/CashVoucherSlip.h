#pragma once
#include <QString>

namespace till {

// "VOUCHER CASHED": the slip of a returns voucher's cash-out, with the signature lines, the
// cut and the drawer kick.

// Reads the voucher and prints the slip on the slip printer. False with the reason in
// `error` (the caller warns; the stored cash-out stays).
bool spcv_PrintCashVoucher(const QString& voucherNo, QString& error);

} // namespace till
