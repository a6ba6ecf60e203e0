#pragma once
#include <functional>

namespace till {

// The main menu's cash-office functions (pickups, payouts, receipts, management pickups and
// the recycler's collection) open screens of the cash office, which sits above core; the
// program installs them here. Until it does, each says it is not in this build.
struct TCashOfficeMenuRunners {
    std::function<void()> tillPickups; // the pickup list
    std::function<void()> tillPayouts;
    std::function<void()> tillReceipts;
    std::function<void()> managementPickups; // the cash-office record list
    std::function<void()> cashCollection; // the recycler's collection screen
    std::function<void()> accountPayments; // the account payments list
};

// Installs the runners; empty ones restore the not-in-build answers.
void sfg_SetCashOfficeMenuRunners(TCashOfficeMenuRunners runners);

void sst_RunTillPickups();
void sst_RunTillPayouts();
void sst_RunTillReceipts();
void sst_RunManagementPickups();
void sst_RunCashCollection();
void sst_RunAccountPayments();

} // namespace till
