#pragma once
#include "cashoffice/CashupTotals.h"
#include "core/UnsettledCommit.h"

#include <QString>

namespace till {

// The end of a cash-up: the final pickup (its POSTillPickUps row, the re-keyed coinage counts,
// the till row's Pickups and last pickup moment, the "POSPUP" trigger) and the close of the
// till (history, reset, "POSTLC") in one unit of work. It requires the till row still to hold
// this open cash-up, so a cash-up is closed once only: a second close, from another screen or
// process, stores nothing and says "Till is Already Closed". It shows nothing.

struct TFinalPickupRequest {
    int cashupNo = 0;
    TTenderValues amounts{}; // the ten final-pickup amounts
    bool coinageCaptured = false; // the cash was counted: its work-in-progress counts are re-keyed
    QString cofTillNo; // the cash-office till
    double closeFloat = 0;
    double overUnder = 0; // the over (+) or short (-) the cashier was shown; kept in the history
};

struct TFinalPickupResult {
    QString pickUpDate, pickUpTime; // the final pickup's moment (also when none was stored)
    bool pickupStored = false;
    QString code; // on failure: "010T-008" for the trigger, else "010T-003"
    QString reason; // on failure
    // On failure: whether the close is stored is not known (the database failed at the
    // commit and does not answer yet). The close is kept as an unsettled commit
    // (core/UnsettledCommit.h) and the next close of the cash-up, or the next start, looks it up.
    bool outcomeUnknown = false;
    // What the cashier is to be told about a close whose commit was not confirmed, once looked
    // up: stored (the call then answers true), not stored (false, the till still open).
    QString notice;
};

inline const QString kPickupTriggerFailed = QStringLiteral("Error Generating Trigger \r");

// The cash-office till: BRANCH parameter 136, or 17 when 136 is blank.
QString sco_CashOfficeTillNo();

// Stores the final pickup (when its total is not 0) and closes the till, together. False with
// the code and reason in `result`; then nothing of either is stored and the till stays open,
// unless `outcomeUnknown` says the database could not tell. A close of this cash-up kept
// unsettled is looked up first: stored, it answers true without storing again.
bool sco_CloseCashup(const TFinalPickupRequest& request, TFinalPickupResult& result);

inline const QString kCloseOutcomeUnknown = QStringLiteral(
    "It is NOT KNOWN whether the till was closed: the database failed while the close was being stored.\r"
    "Do NOT close the till again: the till looks it up as soon as the database answers.\r\r");
inline const QString kCloseWasStored = QStringLiteral("The close of cash-up %1 WAS STORED: the till is closed.");
inline const QString kCloseNotStored =
    QStringLiteral("The close of cash-up %1 was NOT STORED: the till is still open.");
inline const QString kCloseStillUnknown =
    QStringLiteral("The database does not answer: it is still NOT KNOWN whether cash-up %1 was closed.\r"
                   "Do NOT close the till again; try once more when the database answers.");

// Whether an unsettled close's cash-up has its history row (written by the close only);
// false in `answered` when the database cannot be read.
bool sco_IsCloseStored(const TUnsettledCommit& close, bool& answered);
// The look-up of an unsettled close and what the start of the till says about it.
void sco_InstallUnsettledClose();

} // namespace till
