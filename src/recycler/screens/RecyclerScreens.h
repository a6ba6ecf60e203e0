#pragma once

namespace till {

// Puts the device screens behind the recycler's screen members (the program calls it once).
void gci_InstallRecyclerScreens();

} // namespace till
