#pragma once
#include <QString>
#include <functional>

namespace till {

// The screens of the till session (open, continue, unlock) and the unlock-key slip belong to
// the cash office, which sits above core; the program installs them here. Until it does,
// each tells the cashier it is not in this build.
struct TTillSessionRunners {
    // Each shows its screen modally and answers the screen's xReturn ("OK" goes on).
    std::function<QString()> openTill;
    std::function<QString()> continueTrading;
    std::function<QString()> unlockTill;
    // Prints the session till's unlock-key slip again, audited; false with the reason.
    std::function<bool(QString& reason)> reprintUnlockKey;
    // "Cashup & Close Till": true when the screen closed the till.
    std::function<bool()> cashupClose;
};

// Installs the runners; empty ones restore the not-in-build answers.
void sfg_SetTillSessionRunners(TTillSessionRunners runners);

// "Open Till for Trade", "Continue Trading" and "Till Unlock Key": the installed screen's
// answer, or "CANCEL" after the not-in-build message.
QString sst_RunOpenTill();
QString sst_RunContinueTrading();
QString sst_RunUnlockTill();
// "Cashup & Close Till": true when the till was closed (the program then ends); without an
// installed screen, false after the not-in-build message.
bool sst_RunCashupClose();
// The audited re-print of the unlock-key slip. False with the reason; without an installed
// printer the reason is the not-in-build text.
bool sst_ReprintUnlockKey(QString& reason);
// Whether the re-print is installed (the main menu says "not available" otherwise).
bool sst_HasUnlockKeyReprint();

} // namespace till
