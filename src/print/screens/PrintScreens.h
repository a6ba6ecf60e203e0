#pragma once

namespace till {

// Installs the report screens the main menu opens ("Report Designer"); called once at start-up.
void sfg_InstallPrintScreens();

} // namespace till
