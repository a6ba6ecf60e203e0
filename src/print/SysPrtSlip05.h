#pragma once
#include <QString>

namespace till {

// The security pass ("SLIP5") of the document the dispatcher read: account, totals, tenders and
// the document barcode, no item lines. Clears the document's scan fields. False with the reason
// in Glob().LastErrorText when a look-up or the printer failed.
bool ss_Slip5_PrintSecurityPass();

} // namespace till
