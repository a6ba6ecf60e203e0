/*
 * Prints a supervisor key as a barcode slip by sending ESC/POS commands and text to the session
 * printer. The key is checked before the device is opened, then the writes run as one chain that
 * stops at the first failure, and the device is closed whether or not they succeeded. Failures
 * leave through one helper that words the reason and returns false.
 */
#include "core/SupervisorKeySlip.h"

#include "core/Clock.h"
#include "core/RawPrinter.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {

const QString kDashes(39, QLatin1Char('-'));
const QString kNotAKey = QStringLiteral("The key is not a 12-digit supervisor key.");

// Takes the codes as a list with its own length, so a zero byte inside a command is kept; a C
// string would end there.
QByteArray bytes(std::initializer_list<char> codes) { return QByteArray(codes.begin(), int(codes.size())); }

} // namespace

bool ssk_PrintSupervisorKey(const QString& userCode, const QString& userName, const QString& key)
{
    // LastErrorText is written here only on failure, so callers should go by the return value and
    // not by an empty text.
    SysGlobals& g = Glob();
    auto fail = [&g](const QString& reason) {
        g.LastErrorText = QStringLiteral("[%1.ssk_PrintSupervisorKey] Error printing supervisor key. Reason: %2")
                              .arg(kSupervisorKeySlipUnit, reason);
        return false;
    };
    const QString digits = key.trimmed();
    // Anything else would end or garble the barcode command.
    if (digits.size() != 12 || !sfg_IsDigits(digits))
        return fail(kNotAKey);

    std::unique_ptr<RawPrinter> printer = sfg_CreateRawPrinter();
    printer->zDeviceName = g.SessionPrinter;
    if (!printer->OpenDevice())
        return fail(printer->lastError());

    const QDateTime now = Clock::now();
    const QString line =
        QStringLiteral("Date/Time  : ") + sfg_DateText(now.date()) + QStringLiteral(" - ") + sfg_TimeText(now.time());
    // This form of the barcode command carries no length: the zero byte added at the end tells the
    // printer where the digits stop. Three command bytes, twelve digits and the zero make 16
    // bytes.
    QByteArray barcode = bytes({0x1D, 0x6B, 0x02});
    barcode += digits.toLatin1();
    barcode += '\0';

    auto text = [&printer](const QString& t) { return printer->WriteString(t, false); };
    auto raw = [&printer](const QByteArray& b) { return printer->WriteString(b); };
    // The order matters, since each command changes how later output looks. The 0x31 is 0x01 for
    // font B plus 0x10 for double height and 0x20 for double width, and the next initialise drops
    // all three before the normal lines.
    bool ok =
        raw(bytes({0x1B, 0x40})) // initialise
        && raw(bytes({0x1B, 0x21, 0x31})) // font B, double height and width
        && text(sfg_CentreText(g.BranchDetails.ShortName.left(30), 26)) &&
        text(sfg_CentreText(QStringLiteral("* SUPERVISOR KEY *"), 26)) && raw(bytes({0x1B, 0x40})) && text(kDashes) &&
        text(line) &&
        text(QStringLiteral("Supervisor : ") + userCode + QStringLiteral("  (") + userName + QStringLiteral(")")) &&
        text(kDashes) && raw(bytes({0x1B, 0x40})) && text(QStringLiteral(" ")) &&
        raw(bytes({0x1D, 0x68, 0x50})) // barcode height 80
        && raw(bytes({0x1D, 0x77, 0x03})) // module width 3
        && raw(bytes({0x1B, 0x61, 0x01})) // centre
        && raw(barcode) // EAN-13, the printer adds the check digit
        && raw(bytes({0x1B, 0x61, 0x00})); // left
    for (int i = 0; ok && i < 5; ++i)
        ok = text(QStringLiteral(" "));
    ok = ok && raw(bytes({0x1B, 0x50, 0x01})) && raw(bytes({0x1B, 0x6D})) // partial cut
         && text(QStringLiteral(" ")) && raw(bytes({0x1B, 0x70, 0x31})); // drawer pulse
    // Taken before closing, because CloseDevice may put its own error in place of the one that
    // stopped the slip.
    const QString writeError = ok ? QString() : printer->lastError();
    const bool closed = printer->CloseDevice();
    if (!ok)
        return fail(writeError);
    // Reached only when every write succeeded, so false here can follow a slip that did print.
    if (!closed)
        return fail(printer->lastError());
    return true;
}

} // namespace till
