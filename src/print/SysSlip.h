#pragma once
#include <QByteArray>
#include <QString>

namespace till {

class RawPrinter;
class TRawPrint;

// Printer control sequences the slips write, each without a line end. The bold and reverse
// pairs held for the session are Glob().PrtBoldOn, PrtReverseBoldOn and PrtReverseBoldOff.
namespace esc {
inline const QByteArray kInitialise("\x1b\x40", 2);
inline const QByteArray kLargePrint("\x1b\x21\x31", 3); // font B, double height and width
inline const QByteArray kAfterTitleMode("\x1b\x30", 2); // after the initialise that ends a title
// A title in large print, and the normal print after it.
inline const QByteArray kTitleStart = kInitialise + kLargePrint;
inline const QByteArray kTitleEnd = kInitialise + kAfterTitleMode;
inline const QByteArray kBoldOn("\x1b\x45\x01", 3);
// Reverse and bold both off.
inline const QByteArray kBoldOff("\x1d\x42\x00\x1b\x45\x00", 6);
inline const QByteArray kReverseOn("\x1d\x42\x01", 3);
inline const QByteArray kReverseOff("\x1d\x42\x00", 3);
inline const QByteArray kReverseOffPark("\x1d\x42\x02", 3);
inline const QByteArray kUnderlineOn("\x1b\x2d\x31", 3);
inline const QByteArray kUnderlineOff("\x1b\x2d\x30", 3);
inline const QByteArray kCentre("\x1b\x61\x01", 3);
inline const QByteArray kLeft("\x1b\x61\x00", 3);
inline const QByteArray kBarcodeHeight80("\x1d\x68\x50", 3);
inline const QByteArray kBarcodeWidth3("\x1d\x77\x03", 3);
inline const QByteArray kHriOff("\x1d\x48\x00", 3);
inline const QByteArray kHriFontB("\x1d\x66\x01", 3);
inline const QByteArray kEan13("\x1d\x6b\x02", 3); // then 12 digits and kBarcodeEnd
inline const QByteArray kItf("\x1d\x6b\x05", 3);
inline const QByteArray kCode39("\x1d\x6b\x04", 3);
inline const QByteArray kBarcodeEnd("\x00", 1);
inline const QByteArray kPriceTagBarcode("\x1d\x68\x28\x1d\x77\x02\x1b\x61\x00\x1d\x6b\x02", 12);
inline const QByteArray kCut("\x1b\x50\x01\x1b\x6d", 5);
inline const QByteArray kShortKick("\x1b\x70\x31", 3);
// The drawer kick: 18 bytes, then the short kick.
inline const QByteArray kDrawerKick("\x1b\x70\x31\x1b\x70\x31\x1b\x70\x30\x1b\x70\x30\x1b\x70\x1b\x32\xfa\x0f"
                                    "\x1b\x70\x31",
                                    21);
} // namespace esc

// The reason every slip routine without a failure text of its own gives.
inline const char* const kSlipNotPrinted = "Slip not printed: ";
QString ss_SlipNotPrinted(const QString& reason);

// The slip printer: the session's printer, and POS parameter 16 when that is still blank
// (which then stays the session's printer).
QString ss_SlipPrinterName();
// The card terminal's own printer when it has one, else the slip printer.
QString ss_CardSlipPrinterName();

// "61" and the document number: the trimmed number when it is longer than 9 characters, else
// its first 10 characters left-padded with "0" to 10.
QString DocBarcodeText(const QString& docNo);

// One blank line: a blank and CR LF.
void ss_BlankLine(RawPrinter& printer);

// With USER 123 "Y": the "RAWIMAGE" picture at 440 x 220 on 546 dots, a blank line when there
// is one, then a blank line. Dark pixels print. A picture that is missing, cannot be read or
// cannot be decoded leaves the blank line alone, with a run-log line for the last two.
void ss_LogoBlock(TRawPrint& printer);

// Initialise, then unless USER 68 is "N": barcode height and width, centre, the document's
// EAN-13 (not on a re-print copy), left.
void ss_DocBarcodeBlock(RawPrinter& printer, const QString& docNo, bool isReprint);

// Two blank lines, three more for printer kind "A", the cut and one blank line.
void ss_SlipEnd(RawPrinter& printer);

// The drawer kick inside a slip's own job.
void ss_DrawerKick(RawPrinter& printer);

} // namespace till
