#pragma once
#include "cashoffice/CashupTotals.h"

#include <QString>

namespace till {

class RawPrinter;

// The two "CLOSE TILL VALUES" slips of a cash-up: the short one after the close and the long
// one, with a block per non-cash tender, from the balancing page. They print the values as the
// screen shows them.

struct TCashupSlip {
    TCashupValues values;
    QString tillNo;
    QString cashierName; // taken before the close, which clears the session's cashier
    QString branchName;
    // The labels of tenders 1 to 4 (the till-activity field's label).
    QString tenderLabels[4];
};

// Writes the slips' lines to an open printer.
void sco_WriteCloseValues(RawPrinter& printer, const TCashupSlip& slip);
void sco_WriteCashupValues(RawPrinter& printer, const TCashupSlip& slip);

// One job each on the slip printer; false with the printer's reason.
bool sco_PrintCloseValues(const TCashupSlip& slip, QString& reason);
bool sco_PrintCashupValues(const TCashupSlip& slip, QString& reason);

} // namespace till
