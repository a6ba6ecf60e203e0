#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// Recalling a parked sale into the open sale: the park's lines, and its header when the sale
// has none yet, into the working tables; the loyalty card it carried authenticated again.

inline const QString kRecallUnit = QStringLiteral("SysTILL_Import_ParkSale");
inline const QString kRecallNotFound = QStringLiteral("Document Not FOUND on POSParkHeader: ");
inline const QString kRecallNoLines = QStringLiteral("NO Detail Lines for Document : ");
inline const QString kRecallNumberFailed = QStringLiteral("Failed to generate document number. Reason: ");
inline const QString kRecallHeaderCheckFailed = QStringLiteral("Failed to verify document existance. Reason: ");
inline const QString kRecallTaken =
    QStringLiteral("Parked sale %1 was already recalled into a sale: it cannot be recalled again.");
inline const QString kRecallInThisSale = QStringLiteral("Parked sale %1 is already recalled into this sale.");
inline const QString kRecallHeldElsewhere =
    QStringLiteral("Parked sale %1 is recalled into an open sale at till %2: it can be recalled once that sale ends.");
inline const QString kRecallCardWarning =
    QStringLiteral("Unable To Authenticate Zuridude Card No!\rThis transaction will not show as an Zuridude Rewards "
                   "transaction if you continue.");

// The park to recall (set by the caller) and why the last recall failed (empty when the
// reason was shown in a dialog).
struct TParkImport {
    QString TxTp;
    QString DocNo;
    QString ReasonText;
    // The working number of the last recall's sale: that sale's completion takes its parks.
    QString ClaimDocNo;
};
TParkImport& ParkImport();

// Recalls ParkImport()'s park. The recalled lines (header too for a sale without one), the
// header's totals and the park's claim for this working document commit in one transaction, so a park is in one sale
// at a time; a park taken, claimed by a working document still there, or a number that
// several tills' parks carry, is refused. True: the rows are in the
// working tables, CurrentDocument DocNo/TempDocNo hold the working number and the four
// imported-document globals name the park. False: nothing was written; ReasonText says why.
bool sips_Import_ParkSale();

// Adds to the open sale's completion (or its park) the mark that takes the parks recalled into
// it whose lines it carries (Status "I"); nothing when the sale recalled none.
void sips_AddParksTaken(SqlBatch& batch);

} // namespace till
