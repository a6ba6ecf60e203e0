#pragma once
#include "cashoffice/CashupTotals.h"

#include <QString>

namespace till {

// The pickup slip of a stored POSTillPickUps row, for till pickups ("TILL PICKUP") and
// management pickups ("MANAGEMENT PICKUP"), in an office and a cashier copy. Callers fill the
// request, then call spu_PrintPickup once per copy.

struct TPickupSlipRequest {
    QString PickupSlipCO, PickupSlipBranch, PickupSlipTillNo;
    int PickupSlipCashupNo = 0;
    QString PickupSlipDate, PickupSlipTime;
    QString PickupSlipCashier;
    QString PickupSlipKind = QStringLiteral("PICKUP"); // "PICKUP" or "MANPICKUP"
    QString PickupSlipCopy = QStringLiteral("ADMIN"); // "ADMIN" or "TILL"
    // Only the first copy printed right after the pickup was stored opens the drawer.
    bool PickupSlipKickDrawer = false;
    double PickupSlipTotal = 0; // worked out from the row
};

TPickupSlipRequest& PickupSlipRequest();

inline const QString kPickupSlipUnit = QStringLiteral("SysPrtPickup");

// The request for the session's company, branch and till and its cashier.
void spu_SessionRequest(int cashupNo, const QString& date, const QString& time, const QString& kind,
                        const QString& copy, bool kickDrawer);

// Prints one copy of the request's row. False with the message
// "[SysPrtPickup.spu_PrintPickup] Error printing pickup. Reason: ..." in `error`; a missing row
// prints nothing.
bool spu_PrintPickup(QString& error);

// The row's ten amounts; false with LastErrorText as the slip reports it.
bool ReadPickupRow(TTenderValues& amounts, int& cashupNo);

} // namespace till
