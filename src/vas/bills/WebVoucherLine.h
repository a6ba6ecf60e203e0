#pragma once
#include "vas/bills/WebPortal.h"

#include <QString>

namespace till {

// The R&A Cellular voucher as one line of the sale open in the working tables (the sales
// screen's web voucher screen TfrmWQM081T without its widgets).

// The current line's totals, VAT split, cost and the price checks, by the line's stock item's
// decimals; false after a refusal shown under "081T-009" (no price) or "081T-010" (below cost).
bool swv_CalculateLineTotal();

// Writes the voucher of the portal's response fields as the open sale's next line: the
// renumbering, on the sale's first line the emptied working tables and the header, the line
// and the header totals it makes commit in one unit of work. False after the failure's dialog;
// nothing is written then.
bool swv_WriteVoucher(TWebVasPortal& portal);

inline const QString kWebVoucherLineUnit = QStringLiteral("WQM081T");
// Cancel refused while an issued voucher's line is not in the sale.
inline const QString kWebVoucherNoCancel =
    QStringLiteral("Cannot cancel: a voucher was issued and its line is not in the sale. A supervisor may FORCE CLOSE "
                   "the screen (Ctrl+K).");

} // namespace till
