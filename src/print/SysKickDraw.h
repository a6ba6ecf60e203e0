#pragma once

namespace till {

// Opens the cash drawer on the slip printer: the 21 kick bytes as one job of their own. False
// when the kick did not reach the printer, with "[EPrinter.ss_KickDraw] Error transmitting
// kick draw command. Reason: ..." in Glob().LastErrorText for the caller to show.
bool ss_KickDraw();

} // namespace till
