/*
 * Writes figures as slip text and splits raw bytes into printable text and printer commands. Both
 * format functions take a printf-like format apart, keep the result per thread and share one
 * formatter, which writes either fixed decimals or a general form. The shortest and fixed texts
 * use the same rounding and exponent helpers. The byte splitter stands apart: it walks its input
 * once, keeps a short list of commands whole, drops the others and filters control characters out
 * of the text between them.
 */
#include "print/SlipText.h"

#include "core/SysFuncGen.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <span>

namespace till {

namespace {

// No "-0.00" on a slip.
double noNegativeZero(double value) { return value == 0 ? 0.0 : value; }

// The power of ten of the first digit: 1234.5 gives 3, 0.05 gives -2. The value must be finite and
// not 0, since the logarithm of 0 has no int; callers test for that first.
int decimalExponent(double value) { return int(std::floor(std::log10(std::fabs(value)))); }

QString withoutTrailingZeros(QString text)
{
    // Without this test a whole number such as "100" would shrink to "1".
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString exponentText(double value, int digits)
{
    int exponent = decimalExponent(value);
    double mantissa = sfg_RoundValue(digits - 1, value / std::pow(10.0, exponent));
    // Rounding can carry the mantissa up to 10: 9.996E20 at 3 digits becomes 10.00, so it is
    // worked out again one power higher and reads "1E21".
    if (std::fabs(mantissa) >= 10) {
        ++exponent;
        mantissa = sfg_RoundValue(digits - 1, value / std::pow(10.0, exponent));
    }
    return withoutTrailingZeros(QString::number(mantissa, 'f', digits - 1)) + QLatin1Char('E') +
           QString::number(exponent);
}

// Up to `digits` significant digits in plain notation, otherwise in exponent form. With 6 digits,
// 1234.5678 has exponent 3, keeps 2 decimals and reads "1234.57".
QString generalText(double value, int digits)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    const int exponent = decimalExponent(value);
    if (exponent + 1 <= digits) {
        const double rounded = noNegativeZero(sfg_RoundValue(digits - 1 - exponent, value));
        if (rounded == 0)
            return QStringLiteral("0");
        // The exponent is taken again because rounding may add a digit: 999.6 at 3 digits becomes
        // 1000, which no longer fits and reads "1E3". Figures below 0.00001 also go to exponent
        // form.
        const int roundedExponent = decimalExponent(rounded);
        if (roundedExponent + 1 <= digits && std::fabs(rounded) >= 0.00001)
            return withoutTrailingZeros(QString::number(rounded, 'f', std::max(0, digits - 1 - roundedExponent)));
    }
    return exponentText(value, digits);
}

QString padded(const QString& text, int width, bool leftJustified)
{
    // Text wider than the field is never cut, so a long figure pushes its column out.
    if (text.size() >= width)
        return text;
    const QString blanks(width - text.size(), QLatin1Char(' '));
    return leftJustified ? text + blanks : blanks + text;
}

} // namespace

namespace {
// A format taken apart.
struct FloatSpec {
    bool valid = false;
    bool leftJustified = false;
    int width = 0;
    // Tells "%.0f" from "%f", which both leave `precision` at 0 but print 0 and 2 decimals.
    bool hasPrecision = false;
    int precision = 0;
    bool fixed = false;
};

FloatSpec parseFloatSpec(const QString& format)
{
    static const QRegularExpression pattern(QStringLiteral("^%(-?)(\\d*)(?:\\.(\\d*))?([fg])$"));
    const QRegularExpressionMatch m = pattern.match(format);
    FloatSpec spec;
    if (m.hasMatch()) {
        spec.valid = true;
        spec.leftJustified = !m.captured(1).isEmpty();
        spec.width = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        // A point without digits, as in "%8.f", counts as a precision of 0, so the point itself is
        // looked for too.
        spec.hasPrecision = m.capturedLength(3) > 0 || format.contains(QLatin1Char('.'));
        spec.precision = m.captured(3).toInt();
        spec.fixed = m.captured(4) == QLatin1String("f");
    }
    return spec;
}

QString formatFloat(const FloatSpec& spec, double value)
{
    // A format the pattern does not match gives empty text, not even the blanks of its width.
    if (!spec.valid)
        return {};
    QString text;
    if (spec.fixed) {
        const int decimals = spec.hasPrecision ? spec.precision : 2;
        text = QString::number(noNegativeZero(sfg_RoundValue(decimals, value)), 'f', decimals);
    } else {
        // The general form never works with fewer than 2 significant digits, so "%.1g" prints like
        // "%.2g".
        text = generalText(value, spec.hasPrecision ? std::max(2, spec.precision) : 15);
    }
    return padded(text, spec.width, spec.leftJustified);
}
} // namespace

QString sp_FormatFloat(const QString& format, double value)
{
    // A slip prints many figures with the same few formats: each is taken apart once.
    static thread_local QHash<QString, FloatSpec> specs;
    auto known = specs.constFind(format);
    if (known == specs.constEnd()) {
        // Formats built at run time could grow the store without end, so it is emptied at 256.
        // Formats that do not parse are kept as well.
        if (specs.size() >= 256)
            specs.clear();
        known = specs.insert(format, parseFloatSpec(format));
    }
    return formatFloat(*known, value);
}

QString sp_FormatFloat(const char* format, double value)
{
    struct Known {
        QByteArray text; // the format asked, so a pointer used again for another text is not trusted
        FloatSpec spec;
    };
    static thread_local QHash<const char*, Known> specs;
    auto known = specs.find(format);
    // The address alone is not enough: a buffer may hold a new format by now, so the text is
    // compared and a stale entry replaced.
    if (known == specs.end() || std::strcmp(known->text.constData(), format) != 0) {
        if (specs.size() >= 256)
            specs.clear();
        known = specs.insert(format, Known{QByteArray(format), parseFloatSpec(QString::fromLatin1(format))});
    }
    return formatFloat(known->spec, value);
}

QString sp_ShortestText(double value) { return generalText(value, 15); }

// Always prints `decimals` places, but only `precision` digits carry value and zeros fill the
// rest: 1234.567 with precision 5 and 2 decimals keeps one decimal and reads "1234.60".
QString sp_FixedText(double value, int precision, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QString::number(0.0, 'f', decimals);
    const int exponent = decimalExponent(value);
    if (exponent + 1 > precision)
        return exponentText(value, precision);
    const int kept = std::min(decimals, precision - 1 - exponent);
    const double rounded = noNegativeZero(sfg_RoundValue(std::max(0, kept), value));
    // Rounding can add a digit here too: 99999.6 at precision 5 becomes 100000 and is written as
    // "1E5".
    if (rounded != 0 && decimalExponent(rounded) + 1 > precision)
        return exponentText(rounded, precision);
    return QString::number(rounded, 'f', decimals);
}

QString sp_PrintableText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Line breaks stay, but a tab is dropped like the other control characters.
        if ((u < 0x20 && u != u'\r' && u != u'\n') || u == 0x7F)
            continue;
        out.append(c);
    }
    return out;
}

namespace {

constexpr char kEsc = 0x1b, kGs = 0x1d, kFs = 0x1c, kDle = 0x10;

// ESC and GS commands kept, each with one parameter byte.
bool keptWithOne(char lead, char c)
{
    if (lead == kEsc)
        return c == 'a' || c == 'E' || c == '!' || c == '-' || c == 'd' || c == 'G';
    return c == '!' || c == 'B' || c == 'h' || c == 'w' || c == 'H' || c == 'f';
}

// Parameter bytes of the commands dropped, where the command set fixes them; -1: not known
// (the lead byte and the command go, what follows prints as text).
int droppedParameters(char lead, char c)
{
    struct Fixed {
        const char* commands;
        int parameters;
    };
    static const Fixed esc[] = {{"im2<S", 0}, {"Je3MPRtV{rU %", 1}, {"B$\\c", 2}, {"p", 3}, {"W", 8}};
    static const Fixed gs[] = {{":", 0}, {"V/raIb", 1}, {"LW$\\", 2}};
    // Spans let one loop walk two tables of different length. A NUL command is ruled out first
    // because strchr would match it to the end of the first string.
    for (const Fixed& f : lead == kEsc ? std::span<const Fixed>(esc) : std::span<const Fixed>(gs))
        if (c != 0 && std::strchr(f.commands, c))
            return f.parameters;
    return -1;
}

} // namespace

QList<TSlipPiece> sp_OutsideSlipPieces(const QByteArray& bytes)
{
    QList<TSlipPiece> pieces;
    QByteArray text;
    // Text is decoded only when a kept command or the end is reached, so a UTF-8 character is
    // decoded whole. A dropped command does not flush, so the text on both sides of it joins up.
    const auto flushText = [&] {
        if (text.isEmpty())
            return;
        const QString t = sp_PrintableText(QString::fromUtf8(text));
        text.clear();
        if (t.isEmpty())
            return;
        if (!pieces.isEmpty() && pieces.last().command.isEmpty())
            pieces.last().text += t;
        else
            pieces << TSlipPiece{QByteArray(), t};
    };
    const auto keep = [&](const QByteArray& command) {
        flushText();
        pieces << TSlipPiece{command, QString()};
    };
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char b = bytes.at(i);
        if (b != kEsc && b != kGs && b != kFs && b != kDle) {
            text += b;
            ++i;
            continue;
        }
        // A lead byte at the very end has no command and is dropped; the text before it is still
        // flushed below.
        if (i + 1 >= n)
            break;
        const char c = bytes.at(i + 1);
        if (b == kEsc && c == '@') {
            keep(bytes.mid(i, 2));
            i += 2;
            continue;
        }
        if ((b == kEsc || b == kGs) && keptWithOne(b, c)) {
            // A command cut off before its parameter is dropped, and the step past the end stops
            // the loop.
            if (i + 2 < n)
                keep(bytes.mid(i, 3));
            i += 3;
            continue;
        }
        if (b == kGs && c == 'k' && i + 2 < n) {
            // A bar code: system m (0 to 6) ends at NUL, system m (65 to 73) carries its length.
            const uchar m = uchar(bytes.at(i + 2));
            qsizetype start = i + 3, end = -1, next = -1;
            if (m <= 6) {
                end = bytes.indexOf('\0', start);
                // The NUL belongs to the command and is kept with it. When it is missing, the rest
                // of the input is dropped.
                next = end < 0 ? n : end + 1;
            } else if (m >= 65 && m <= 73 && start < n) {
                const qsizetype len = uchar(bytes.at(start));
                ++start;
                // With m 73, length 3 and "ABC", the data runs from i + 4 up to i + 7. A length
                // past the end drops the rest.
                end = start + len <= n ? start + len : -1;
                next = end < 0 ? n : end;
            } else {
                next = i + 3;
            }
            // The bar code is kept only with 1 to 255 data bytes from 0x21 to 0x7E; a space or
            // control byte drops it whole, and its data does not print as text.
            bool printable = end > start && end - start <= 255;
            for (qsizetype k = start; printable && k < end; ++k)
                printable = bytes.at(k) > 0x20 && bytes.at(k) < 0x7f;
            if (printable)
                keep(bytes.mid(i, next - i));
            i = next;
            continue;
        }
        if (b == kGs && c == '(' && i + 4 < n) {
            // GS ( fn pL pH and pL + 256 pH bytes.
            i += 5 + qsizetype(uchar(bytes.at(i + 3))) + 256 * qsizetype(uchar(bytes.at(i + 4)));
            continue;
        }
        if (b == kDle) {
            // DLE DC4 (a drawer pulse among them) takes three more bytes, DLE EOT and ENQ one.
            i += c == 0x14 ? 5 : (c == 0x04 || c == 0x05 ? 3 : 2);
            continue;
        }
        int skip = b == kFs ? -1 : droppedParameters(b, c);
        // From 65 on, the cut command carries a second byte, which would otherwise end up in the
        // text.
        if (b == kGs && c == 'V' && i + 2 < n && uchar(bytes.at(i + 2)) >= 65)
            skip = 2;
        // An unknown command's -1 counts as 0 here, so only its two bytes go.
        i += 2 + qMax(skip, 0);
    }
    flushText();
    return pieces;
}

} // namespace till
