/*
 * Sends the drawer kick to the slip printer and turns a failed step into one message in
 * Glob().LastErrorText.
 */
#include "print/SysKickDraw.h"

#include "core/SysFuncGlobal.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"

namespace till {

namespace {
const QString kKickFailed = QStringLiteral("[%1.ss_KickDraw] Error transmitting kick draw command. Reason: %2");
// Printer failures carry the name of the platform's printer failure.
const QString kPrinterFailure = QStringLiteral("EPrinter");
} // namespace

bool ss_KickDraw()
{
    TRawPrint printer;
    printer.zDeviceName = ss_SlipPrinterName();
    // The chain stops at the first step that fails, so lastError() is read with no later printer
    // call in between.
    const bool sent = printer.OpenDevice() && printer.WriteString(esc::kDrawerKick) && printer.CloseDevice();
    if (!sent) {
        Glob().LastErrorText = kKickFailed.arg(kPrinterFailure, printer.lastError());
        return false;
    }
    return true;
}

} // namespace till
