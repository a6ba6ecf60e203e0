/*
 * Builds the parts that slips have in common: it picks the printer by session or card terminal,
 * and writes the logo, document barcode, closing feed and drawer kick to a printer object the
 * caller passes in. Each block writes straight to that printer, so the order of calls is the order
 * on paper. Printer choice and several blocks depend on till parameters and the shared session
 * globals. The barcode block begins with an initialise, so print modes set before it do not carry
 * past it.
 */
#include "print/SysSlip.h"

#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "print/SysRawPrint.h"

#include <QImage>

namespace till {

namespace {
const QString kLogoImageCode = QStringLiteral("RAWIMAGE");
constexpr int kLogoWidth = 440;
constexpr int kLogoHeight = 220;
constexpr int kLogoDots = 546;

// The raster prints white pixels as dots, so the logo is laid on white paper and turned into
// its negative: what is dark in the picture prints.
QImage preparedLogo(const QImage& picture)
{
    QImage paper(picture.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(paper.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Blends the colour over white by its alpha. Black at alpha 128 gives (0 * 128 + 255 *
            // 127) / 255 = 127, and a fully transparent pixel gives 255 whatever its colour, so
            // after the inversion it is black and prints no dots.
            auto over = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
            dst[x] = qRgb(over(qRed(src[x])), over(qGreen(src[x])), over(qBlue(src[x])));
        }
    }
    paper.invertPixels();
    return paper;
}
} // namespace

QString ss_SlipNotPrinted(const QString& reason) { return QString::fromLatin1(kSlipNotPrinted) + reason; }

QString ss_SlipPrinterName()
{
    SysGlobals& g = Glob();
    // The parameter is read while the session printer is blank; a name found there is kept, so
    // later calls skip the read.
    if (g.SessionPrinter.trimmed().isEmpty())
        g.SessionPrinter = sfg_GetTillParam(QStringLiteral("POS"), 16);
    return g.SessionPrinter.trimmed();
}

QString ss_CardSlipPrinterName()
{
    const QString terminalPrinter = Glob().CardTerminal.DefaultPrinter.trimmed();
    return terminalPrinter.isEmpty() ? ss_SlipPrinterName() : terminalPrinter;
}

QString DocBarcodeText(const QString& docNo)
{
    const QString trimmed = docNo.trimmed();
    // "1234567890" becomes "611234567890", the 12 digits the EAN-13 command takes. "12345" is
    // padded to "0000012345" and becomes "610000012345".
    if (trimmed.size() > 9)
        return QStringLiteral("61") + trimmed;
    return QStringLiteral("61") + sfg_PadLeft(docNo.left(10), QLatin1Char('0'), 10);
}

void ss_BlankLine(RawPrinter& printer) { printer.WriteString(QStringLiteral(" "), false); }

void ss_LogoBlock(TRawPrint& printer)
{
    if (sfg_GetTillParam(QStringLiteral("USER"), 123) != QLatin1String("Y"))
        return;
    QByteArray data;
    if (!sld_LoadSmallImage(kLogoImageCode, data)) {
        // A load that succeeds with no data counts as no picture and is not logged; this branch is
        // for a failed read.
        sfg_AppLog(QStringLiteral("Slip logo not printed: ") + Glob().LastErrorText);
    } else if (!data.isEmpty()) {
        QImage picture;
        if (!picture.loadFromData(data)) {
            sfg_AppLog(
                QStringLiteral("Slip logo not printed: the picture \"%1\" cannot be decoded.").arg(kLogoImageCode));
        } else {
            QImage logo = preparedLogo(picture);
            printer.PrintPicture(logo, kLogoWidth, kLogoHeight, QStringLiteral("N"), kLogoDots);
            ss_BlankLine(printer);
        }
    }
    ss_BlankLine(printer);
}

void ss_DocBarcodeBlock(RawPrinter& printer, const QString& docNo, bool isReprint)
{
    printer.WriteString(esc::kInitialise);
    if (sfg_GetTillParam(QStringLiteral("USER"), 68) == QLatin1String("N"))
        return;
    printer.WriteString(esc::kBarcodeHeight80 + esc::kBarcodeWidth3 + esc::kCentre);
    if (!isReprint)
        printer.WriteString(esc::kEan13 + DocBarcodeText(docNo).toLatin1() + esc::kBarcodeEnd);
    printer.WriteString(esc::kLeft);
}

void ss_SlipEnd(RawPrinter& printer)
{
    const int blanks = Glob().PrinterType == QLatin1String("A") ? 5 : 2;
    for (int i = 0; i < blanks; ++i)
        ss_BlankLine(printer);
    printer.WriteString(esc::kCut);
    ss_BlankLine(printer);
}

void ss_DrawerKick(RawPrinter& printer) { printer.WriteString(esc::kDrawerKick); }

} // namespace till
