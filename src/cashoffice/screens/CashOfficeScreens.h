#pragma once

namespace till {

// Installs the till-session screens and the unlock-key re-print where the start-up and the
// main menu call them (core/TillSessionScreens.h). The program calls it once at start-up;
// tests call it before they start the till.
void sco_InstallTillSessionScreens();
// The main menu's pickups, payouts, receipts and management pickups (installed with the
// session screens).
void sco_InstallCashOfficeMenuScreens();

} // namespace till
