#pragma once

namespace till {

class CashRecycler;

// Everything the program puts behind the seams of the lower libraries at start-up: the screens,
// the printers, the look-ups of unsettled units of work and the cash-recycling device, which
// the caller keeps alive. A seam left empty says "is not available in this build" where the
// cashier reaches it, so each installer the program calls is here and nowhere else.
void app_InstallProgramScreens(CashRecycler& recycler);

} // namespace till
