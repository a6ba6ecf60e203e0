#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace till {

// Number texts of the slips, with "." as the decimal separator whatever the machine's
// settings. Every value is rounded with sfg_RoundValue (half to even) before it is written.

// The slips' printf formats: "%[-][width][.precision]f" (fixed, 2 decimals when no precision
// is given) and "%[width][.precision]g" (general: `precision` significant digits, at least 2,
// 15 when none is given; fixed notation while the whole part has no more digits than that and
// the value is at least 0.00001, else "dE[-]n"; trailing zeros and a bare point dropped). The
// width is a minimum: blanks before the text, or after it with "-". An unknown format gives "".
QString sp_FormatFloat(const QString& format, double value);
// The same for a format that stays put (a literal).
QString sp_FormatFloat(const char* format, double value);

// The shortest decimal text of the value: general with 15 significant digits ("500", "12.5").
QString sp_ShortestText(double value);

// Fixed with `decimals` decimals after the value is cut to `precision` significant digits;
// a value whose whole part has more digits than `precision` comes out in exponent form.
QString sp_FixedText(double value, int precision, int decimals);

// Outside text made safe to print: control characters 0x00 to 0x1F other than CR and LF, and
// 0x7F, are removed so they cannot act as printer commands.
QString sp_PrintableText(const QString& text);

// An outside service's slip (a portal's voucher text: UTF-8 text with receipt-printer commands)
// in the order it prints: each formatting command whole as bytes (initialise, alignment,
// emphasis, print mode, underline, character size, reverse, line feeds, bar-code settings and
// a bar code of printable characters); the text between them as text, made printable. Every
// other command (a drawer kick, a cut, a picture, anything unknown) is dropped with its
// parameters, so none acts and none prints as letters.
struct TSlipPiece {
    QByteArray command; // empty: a piece of text
    QString text;
};
QList<TSlipPiece> sp_OutsideSlipPieces(const QByteArray& bytes);

} // namespace till
