#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// The cash-out of a returns voucher: a "POSVCS" document ("VOUCHER CASHED") with one voucher
// payment, the till's cash moved to vouchers, the voucher marked paid and cashed and the
// till-server request, in one unit of work.

inline const QString kCashOutTxTp = QStringLiteral("POSVCS");
inline const QString kCashOutDetails = QStringLiteral("VOUCHER CASHED");
inline const QString kVoucherNotFound = QStringLiteral("Voucher No. NOT FOUND: ");
inline const QString kVoucherReadError = QStringLiteral("SQL Error reading Table: POSVouchers: ");
// Why the voucher's own update refused: it was spent at a tender or cashed on another till
// since the register read it.
inline const QString kVoucherNoLongerUnpaid =
    QStringLiteral("The voucher is no longer unpaid: it was redeemed or cashed meanwhile. Nothing was stored.");

// The unit's state: the caller sets scv_VoucherNo (and scv_Amount to what it pays); the read
// replaces scv_Amount with the voucher row's amount.
struct TCashVoucherState {
    QString scv_VoucherNo;
    double scv_Amount = 0;
    qint64 scv_RecID = 0;
    QString scv_ErrorText;
    // The cash-out's commit left its outcome unknown (scv_ErrorText says so).
    bool scv_OutcomeUnknown = false;
};
inline const QString kCashOutOutcomeUnknown = QStringLiteral(
    "Whether the cash-out of voucher %1 was stored is not known: the till's database did not confirm it. Pay out "
    "nothing more for it; once the database answers, the voucher list shows it paid or unpaid.\r");
TCashVoucherState& scv();

// The cash-out of scv_VoucherNo. `additions` join the same unit of work after the cash-out's
// own statements (the unit's log row, the clearing of the pay-out's in-flight record). False
// with scv_ErrorText (empty when the executor has shown its own error).
bool scv_CashVoucher(const SqlBatch& additions = SqlBatch());

} // namespace till
