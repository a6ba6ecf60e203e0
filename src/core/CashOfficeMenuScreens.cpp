/*
 * Passes the main menu's cash-office choices to functions installed at run time, so core need not
 * know the screens it opens. One shared set of runners is looked up at each call.
 */
#include "core/CashOfficeMenuScreens.h"

#include "core/NotInBuild.h"

namespace till {

namespace {
// Built on first use, so installing runners does not depend on the order of static initialisation.
TCashOfficeMenuRunners& runners()
{
    static TCashOfficeMenuRunners r;
    return r;
}

void runOrSayMissing(const std::function<void()>& run, const char* caption)
{
    if (run)
        run();
    else
        sfg_ShowNotAvailable(QString::fromLatin1(caption));
}
} // namespace

// Replaces the whole set: a member left empty loses its earlier runner.
void sfg_SetCashOfficeMenuRunners(TCashOfficeMenuRunners r) { runners() = std::move(r); }

void sst_RunTillPickups() { runOrSayMissing(runners().tillPickups, "Till Pickups"); }
void sst_RunTillPayouts() { runOrSayMissing(runners().tillPayouts, "Till Payouts (Disbursements)"); }
void sst_RunTillReceipts() { runOrSayMissing(runners().tillReceipts, "Till Receipts (Replenishments)"); }
void sst_RunManagementPickups() { runOrSayMissing(runners().managementPickups, "Management Pickups"); }
void sst_RunCashCollection() { runOrSayMissing(runners().cashCollection, "Glory Cash Collection Operation"); }
void sst_RunAccountPayments() { runOrSayMissing(runners().accountPayments, "Account Payments"); }

} // namespace till
