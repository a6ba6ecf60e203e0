#pragma once
#include <QString>

namespace till {

// Parking the open sale: its working header and lines move into POSParkHeader and
// POSParkDetails under a park number, so the till is free for the next customer.

inline const QString kParkUnit = QStringLiteral("SysTILL_ParkSale");
inline const QString kParkNumberFailed = QStringLiteral("Error Generating Park Sale Number");
inline const QString kParkHeaderMissing = QStringLiteral("Document Header NOT Found on Local File : ");
inline const QString kParkHeaderReadError = QStringLiteral("SQL Error on Table: TempHeader");
inline const QString kParkHeaderRefused = QStringLiteral("Error writing inset command for POSParkHeader. Reason: ");
inline const QString kParkLinesMissing = QStringLiteral("Document Details NOT Found on Local File : ");
inline const QString kParkLinesReadError = QStringLiteral("SQL Error on Table: TEMPDETAILS");
inline const QString kParkLineRefused = QStringLiteral("Error writing inset command for POSParkDetails. Reason: ");
inline const QString kParkTriggerRefused = QStringLiteral("Error writing inset command for SvrTrig. Reason: ");
inline const QString kParkStatusOpen = QStringLiteral("A");
inline const QString kParkStatusSent = QStringLiteral("C");
inline const QString kParkStatusImported = QStringLiteral("I");
inline const QString kParkTxTp = QStringLiteral("POSPRK");
// A recall claims its park for the working document it fills (POSParkHeader ClaimTill and
// ClaimDocNo). The claim holds while that document's working header is there; once it is gone
// (a crash, a restart, an abort, the next sale) the park is free to be recalled again.
inline const QString kParkClaimHeld = QStringLiteral(
    "EXISTS (SELECT 1 FROM TempHeader t WHERE t.CO = POSParkHeader.CO AND t.TillNo = POSParkHeader.ClaimTill"
    " AND t.DocNo = POSParkHeader.ClaimDocNo)");
// Park lists show the highest number first. A number is the till's digits and a counter, so
// its text order is not its order (1098, 10100, 1099): the longer number, leading zeros left
// aside, is the higher one.
inline const QString kParkNumberOrder =
    QStringLiteral(" ORDER BY LENGTH(LTRIM(DocNo, '0')) DESC, LTRIM(DocNo, '0') DESC, RecID DESC");

// The number of the last park, until the next park.
QString& ParkNumber();

// Parks the open sale (CurrentDocument TxTp and TempDocNo, its working rows under the working
// key). The park header, its lines, the "POSPRK" trigger (BRANCH 205 exactly "Y") and the
// emptying of the working tables commit in one transaction; the counter draw commits first
// on its own. True: ParkNumber() holds the number; CurrentDocument is left for the caller to
// clear. False: nothing of the park is stored, the working rows are as they were, and
// LastErrorText says why (a failed batch has also shown the executor's dialog).
bool sps_ParkSale();

// The tills whose parks under the session company and branch carry that number; empty when
// there is none. False when the read failed, the reason in `error`.
bool sps_ParkTills(const QString& parkNo, QStringList& tills, QString& error);

} // namespace till
