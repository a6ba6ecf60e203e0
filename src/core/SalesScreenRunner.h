#pragma once
#include "core/MainMenu.h"

#include <functional>

namespace till {

// The sales screen belongs to the sales subsystem, which sits above the core screens; the
// program installs its runner at start-up. Without one the sale functions say they are not
// available in this build.
struct TSalesScreenRunner {
    // Start-up: makes the one sales screen of the run, after the promotions are loaded.
    std::function<void()> create;
    // The document side of a sale start: the current document, its working number, the
    // emptied working tables and the pole line. False after its own dialog: no screen then.
    std::function<bool(TSaleStart kind)> begin;
    // The screen's modal run for the document begun.
    std::function<void()> show;
    // After the screen: working tables and current document cleared, the pole's thanks, the
    // supervisor's lists emptied.
    std::function<void()> end;
    // Shutdown: frees the screen.
    std::function<void()> release;
    // Which sale functions the runner takes; the others stay "not available".
    std::function<bool(TSaleStart kind)> handles;
};

void sst_SetSalesScreenRunner(TSalesScreenRunner runner);
// The runner when one is installed and takes `kind`; null otherwise.
const TSalesScreenRunner* sst_SalesScreenRunner(TSaleStart kind);
// Start-up and shutdown ends of the runner; nothing without one.
void sst_CreateSalesScreen();
void sst_ReleaseSalesScreen();

} // namespace till
