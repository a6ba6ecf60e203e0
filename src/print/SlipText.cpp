#include "print/SlipText.h"

#include "core/SysFuncGen.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace till {

namespace {

// No "-0.00" on a slip.
double noNegativeZero(double value) { return value == 0 ? 0.0 : value; }

int decimalExponent(double value) { return int(std::floor(std::log10(std::fabs(value)))); }

QString withoutTrailingZeros(QString text)
{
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
    if (std::fabs(mantissa) >= 10) {
        ++exponent;
        mantissa = sfg_RoundValue(digits - 1, value / std::pow(10.0, exponent));
    }
    return withoutTrailingZeros(QString::number(mantissa, 'f', digits - 1)) + QLatin1Char('E') + QString::number(exponent);
}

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
        const int roundedExponent = decimalExponent(rounded);
        if (roundedExponent + 1 <= digits && std::fabs(rounded) >= 0.00001)
            return withoutTrailingZeros(QString::number(rounded, 'f', std::max(0, digits - 1 - roundedExponent)));
    }
    return exponentText(value, digits);
}

QString padded(const QString& text, int width, bool leftJustified)
{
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
        spec.hasPrecision = m.capturedLength(3) > 0 || format.contains(QLatin1Char('.'));
        spec.precision = m.captured(3).toInt();
        spec.fixed = m.captured(4) == QLatin1String("f");
    }
    return spec;
}

QString formatFloat(const FloatSpec& spec, double value)
{
    if (!spec.valid)
        return {};
    QString text;
    if (spec.fixed) {
        const int decimals = spec.hasPrecision ? spec.precision : 2;
        text = QString::number(noNegativeZero(sfg_RoundValue(decimals, value)), 'f', decimals);
    } else {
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
    if (known == specs.end() || std::strcmp(known->text.constData(), format) != 0) {
        if (specs.size() >= 256)
            specs.clear();
        known = specs.insert(format, Known{QByteArray(format), parseFloatSpec(QString::fromLatin1(format))});
    }
    return formatFloat(known->spec, value);
}

QString sp_ShortestText(double value) { return generalText(value, 15); }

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
        if ((u < 0x20 && u != u'\r' && u != u'\n') || u == 0x7F)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace till
