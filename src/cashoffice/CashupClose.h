#pragma once
#include "cashoffice/CashupTotals.h"

#include <QString>

namespace till {

// The end of a cash-up: the final pickup (its POSTillPickUps row, the re-keyed coinage counts,
// the till row's Pickups and last pickup moment, the "POSPUP" trigger) and the close of the
// till (history, reset, "POSTLC") in one unit of work. It requires the till row still to hold
// this open cash-up, so a cash-up is closed once only: a second close, from another screen or
// process, stores nothing and says "Till is Already Closed". It shows nothing.

struct TFinalPickupRequest {
    int cashupNo = 0;
    TTenderValues amounts{};    // the ten final-pickup amounts
    bool coinageCaptured = false; // the cash was counted: its work-in-progress counts are re-keyed
    QString cofTillNo;          // the cash-office till
    double closeFloat = 0;
    double overUnder = 0;       // the over (+) or short (-) the cashier was shown; kept in the history
};

struct TFinalPickupResult {
    QString pickUpDate, pickUpTime; // the final pickup's moment (also when none was stored)
    bool pickupStored = false;
    QString code;   // on failure: "010T-008" for the trigger, else "010T-003"
    QString reason; // on failure
};

inline const QString kPickupTriggerFailed = QStringLiteral("Error Generating Trigger \r");

// The cash-office till: BRANCH parameter 136, or 17 when 136 is blank.
QString sco_CashOfficeTillNo();

// Stores the final pickup (when its total is not 0) and closes the till, together. False with
// the code and reason in `result`; then nothing of either is stored and the till stays open.
bool sco_CloseCashup(const TFinalPickupRequest& request, TFinalPickupResult& result);

} // namespace till
