#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// Closing the till's trading session: the rounding of the running totals, for a forced
// close the cash-office record of the session and its pickup total, the history row, the
// reset of the till row and the "POSTLC" trigger, all in one unit of work. The close requires
// the row still to hold the session it read, so a retry or a second screen never closes it
// twice nor writes a second cash-office record. It shows nothing.

struct TCloseTillValues {
    int sct_CloseMode = 0; // in: 0 normal close, 1 forced close
    double sct_CloseFloat = 0; // in: the float that stays in the till
    double sct_OverUnder = 0; // in: the over (+) or short (-) the cash-up showed; 0 for a forced close
    QString sct_CloseDate; // today; the session's DateOpen for a forced close
    QString sct_CloseTime;
    QString sct_FunctionText; // "Close Till" or "FORCE Close Till"
    QString sct_ErrorText; // out, on failure
};
TCloseTillValues& sct();

inline const QString kCloseUnit = QStringLiteral("SysTILL_CloseTill");
inline const QString kTillMasterNotFound = QStringLiteral("SYSTEM ERROR : Till Master NOT FOUND : ");
inline const QString kTillMasterReadError = QStringLiteral("SQL Error on Table: POSTillMaster :-\r");
inline const QString kTillAlreadyClosed = QStringLiteral("Till is Already Closed");

// Closes the session of SessionTillNo; false with sct_ErrorText, and then nothing of the close
// is stored. No dialog.
bool sct_CloseTill();

// The close for a caller that commits more with it (the auto-restart): reads the row and
// appends the close's statements; false with sct_ErrorText. After the caller's commit,
// sct_Closed brings the session values along.
bool sct_AppendClose(SqlBatch& batch);
void sct_Closed();

} // namespace till
