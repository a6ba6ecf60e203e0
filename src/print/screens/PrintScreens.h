#pragma once

namespace till {

// Installs the report screens the main menu opens ("Report Designer") and the report viewer
// the print dispatcher runs; called once at start-up.
void sfg_InstallPrintScreens();

} // namespace till
