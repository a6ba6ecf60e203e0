// The prepaid PIN voucher slip.
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "print/SysRawPrint.h"
#include "print/SysSlip.h"
#include "vas/prepaid/switch/VoucherMessages.h"

namespace till {

namespace {
// Rules as wide as a line of normal print, the same 39 characters the normal texts are centred in.
const QString kDashes = QString(39, QLatin1Char('-'));
const QString kUnderscores = QString(39, QLatin1Char('_'));
} // namespace

bool savc_PrintVoucher(const TVoucherSlip& v, bool reprint)
{
    // The name is only for information: when the lookup fails the slip prints with a blank
    // cashier.
    QString cashier;
    if (!su_GetCashierName(Glob().SessionTillNo, cashier))
        cashier.clear();
    TRawPrint printer;
    printer.zJobName = QStringLiteral("BluVoucher");
    printer.zDeviceName = ss_SlipPrinterName();
    // A failed open does not stop the method here; the flag is kept and decides the result at the
    // end.
    const bool opened = printer.OpenDevice();
    const auto line = [&](const QString& text) { printer.WriteString(text, false); };
    const auto bytes = [&](const QByteArray& b) { printer.WriteString(b); };
    const auto centred = [&](const QString& text, int width) { line(sfg_CentreText(sp_PrintableText(text), width)); };
    // Blank texts are skipped, so an unused header, body or footer line takes no paper.
    const auto lines = [&](const QString(&texts)[3]) {
        for (const QString& t : texts)
            if (!t.trimmed().isEmpty())
                centred(t, 39);
    };

    line(QStringLiteral(" "));
    bytes(esc::kInitialise + esc::kLargePrint);
    centred(QStringLiteral("Blue Label Telecoms"), 27);
    if (reprint)
        centred(QStringLiteral("RE-PRINT"), 27);
    // Ends the large print: from here the width is 39 characters again instead of 27.
    bytes(esc::kInitialise);
    centred(QStringLiteral("Blu Approved"), 39);
    centred(QStringLiteral("The Power of Prepaid"), 39);
    line(kDashes);
    centred(QStringLiteral("Activi"), 39);
    centred(QStringLiteral("Voucher"), 39);
    line(kDashes);
    lines(v.HeaderLines);
    line(QStringLiteral(" "));
    lines(v.BodyLines);
    line(kUnderscores);
    bytes(esc::kLargePrint);
    centred(QStringLiteral("P I N"), 26);
    bytes(esc::kInitialise);
    line(QStringLiteral(" "));
    bytes(esc::kLargePrint + esc::kReverseOn);
    // The PIN is cleaned before it is grouped, so the groups count printed characters only; 16
    // digits take 19 places of the 26.
    centred(savc_GroupedPin(sp_PrintableText(v.Pin)), 26);
    bytes(esc::kReverseOff + esc::kInitialise);
    line(QStringLiteral(" "));
    // The format pads to ten places and the trim takes the padding off: 50 prints as "50.00".
    line(QStringLiteral("Amount      : ") + sp_FormatFloat("%10.2f", v.Amount).trimmed());
    line(QStringLiteral("Serial No.  : ") + sp_PrintableText(v.Serial));
    line(QStringLiteral("Reference   : ") + sp_PrintableText(v.Reference));
    line(QStringLiteral("Sale Date   : ") + sp_PrintableText(v.Date));
    line(QStringLiteral("Cashier     : ") + sp_PrintableText(cashier));
    line(kDashes);
    lines(v.FooterLines);
    // Feeds the footer clear of the cut that follows.
    for (int i = 0; i < 6; ++i)
        line(QStringLiteral(" "));
    bytes(esc::kCut);
    line(QStringLiteral(" "));

    // CloseDevice stands first so that it runs even when the open failed; the slip counts as
    // printed only if both succeeded.
    const bool sent = printer.CloseDevice() && opened;
    if (!sent)
        Glob().LastErrorText = printer.lastError();
    return sent;
}

} // namespace till
