#pragma once

namespace till {

// Lets the core units open their screens: the log-in screens (sli_LogIn), the supervisor
// checks (ssv_Authorise), the double supervisor check and the wait notice of outside calls. The program calls it once at
// start-up, after the dialog service is in place; tests call it before driving a unit.
void sfg_InstallCoreScreens();

} // namespace till
