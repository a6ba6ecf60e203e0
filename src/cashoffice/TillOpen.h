#pragma once
#include "core/SqlBatch.h"

#include <QString>
#include <optional>

namespace till {

// Opening the till's trading session: a new cash-up number, a new unlock key, the till row
// set to "O", two audit rows and the "POSTLO" trigger, all in one unit of work; only the
// cash-up number is drawn in a commit of its own first.

// The unit's values: set the inputs, call sot_OpenTill, read the outputs.
struct TOpenTillValues {
    double sot_OpenFloat = 0; // in
    QString sot_CashierName; // in
    int sot_CashupNo = 0; // out, on success
    QString sot_UnlockKey; // out, on success: the session's new key
    QString sot_ErrorText; // out, on failure
    // out: the open's commit left its outcome unknown (sot_ErrorText says so); the next open
    // or start of the till looks it up
    bool sot_OutcomeUnknown = false;
    QString sot_Notice; // out, on success: an open kept unknown that was found stored
};
TOpenTillValues& sot();

inline const QString kOpenUnit = QStringLiteral("SysTILL_OpenTill");
inline const QString kCashupSequenceMissing = QStringLiteral("[POSCUP] Cashup Number Sequence Record Missing");
inline const QString kTillAlreadyOpen = QStringLiteral("Till is Already OPEN");
inline const QString kOpenTriggerError = QStringLiteral("Error Generating Trigger \r");

// Opens the session of SessionTillNo with sot_OpenFloat and sot_CashierName. The update
// requires the row still to be closed, so a till opens once even from two screens or two
// processes: the second gets "Till is Already OPEN". False with sot_ErrorText; the till row is
// then untouched (only the drawn number is used up). The executor's dialog shows a batch surely
// not stored; one whose outcome is not known sets sot_OutcomeUnknown.
bool sot_OpenTill();

// The steps of the open for a caller that commits more with it (the auto-restart):
// draws the cash-up number (its own commit) and checks it, false with sot_ErrorText;
bool sot_DrawCashupNo(int& cashupNo);
// appends the open's statements for that number and a new key to the caller's batch; false
// with sot_ErrorText when the float is not a float the till can hold or the trigger cannot be
// built;
bool sot_AppendOpen(SqlBatch& batch, int cashupNo, const QString& unlockKey);
// after the caller's commit: the outputs and the session values follow the open till.
void sot_Opened(int cashupNo, const QString& unlockKey);

// The kind of an open whose commit left its outcome unknown (UnsettledCommit), and the
// look-up the program installs for it.
inline const QString kUnsettledTillOpen = QStringLiteral("TILLOPEN");
void sot_InstallUnsettledOpen();
// An open (or restart) of this till kept with an unknown outcome, looked up: nullopt when none
// is kept or it was not stored (open anew); true when stored (the session follows it, with
// sot_Notice); false while still unknown, or when the stored row cannot be read (sot_ErrorText).
std::optional<bool> sot_SettleKeptOpen();
inline const QString kOpenOutcomeUnknown = QStringLiteral(
    "The till's opening under cash-up %1 was sent to the database, but whether it was stored is not known. Do not "
    "trade yet: press OPEN again (or start the till again) and the till looks it up first.\r");
inline const QString kOpenWasStored =
    QStringLiteral("The till's opening under cash-up %1 was stored: the till is open.");
inline const QString kOpenNotStored =
    QStringLiteral("The till's opening under cash-up %1 was not stored: open the till again.");
inline const QString kOpenStillUnknown = QStringLiteral(
    "Whether the till's opening under cash-up %1 was stored is still not known: the till's database does not answer. "
    "Try again once it does.");

// A new unlock key: "6" and 11 digits from the system's cryptographic generator.
QString sot_NewUnlockKey();

} // namespace till
