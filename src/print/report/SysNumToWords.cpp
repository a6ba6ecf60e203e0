/*
 * Spells whole numbers and rand amounts in English words. The number is read as decimal digits
 * from the right, and each word is put in front of the result so far. An amount is split into
 * rands and cents, and both parts go through the same integer routine.
 */
#include "print/report/SysNumToWords.h"

#include "core/SysFuncGen.h"

#include <cmath>

namespace till {

namespace {
const char* const kOnes[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
const char* const kTeens[] = {"TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                              "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
// Indexed by the tens digit; a 1 has no word here because the ones step takes it from kTeens.
const char* const kTens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
const char* const kScales[] = {"", "THOUSAND", "MILLION", "BILLION", "TRILLION"};
} // namespace

QString sntw_IntToWords(qint64 number)
{
    if (number < 0)
        return {};
    const QString digits = QString::number(number);
    const int n = int(digits.size());
    // Five scale entries cover 15 digits; a 16th gives an empty text.
    if ((n - 1) / 3 >= int(std::size(kScales)))
        return {};
    auto digitAt = [&](int p) { return digits.at(p - 1).digitValue(); }; // p is 1-based
    QString result;
    for (int p = n; p >= 1; --p) {
        const int d = digitAt(p);
        // Place counted from the right, starting at 1: e % 3 is 1 for ones, 2 for tens and 0 for
        // hundreds. 1204 builds FOUR, then TWO HUNDRED, then ONE THOUSAND in front.
        const int e = n - p + 1;
        if (e % 3 == 0) {
            if (d > 0)
                result = QLatin1String(kOnes[d]) + QStringLiteral(" HUNDRED ") + result;
        } else if (e % 3 == 2) {
            if (d > 0)
                result = QLatin1String(kTens[d]) + QLatin1Char(' ') + result;
        } else {
            QString group;
            // Set when all three digits of a group are zero, so 1000000 gets no THOUSAND, while
            // 20000 keeps it.
            bool empty = false;
            if (p == 1)
                group = QLatin1String(kOnes[d]) + QLatin1Char(' ');
            else if (digitAt(p - 1) == 1)
                group = QLatin1String(kTeens[d]) + QLatin1Char(' ');
            else if (d == 0)
                empty = !((p - 1 >= 1 && digitAt(p - 1) != 0) || (p - 2 >= 1 && digitAt(p - 2) != 0));
            else
                group = QLatin1String(kOnes[d]) + QLatin1Char(' ');
            if (!empty && e > 1)
                group += QLatin1String(kScales[e / 3]) + QLatin1Char(' ');
            result = group + result;
        }
    }
    return result;
}

QString sntw_AmountToWords(double amount)
{
    const double x = sfg_RoundValue(2, amount);
    const double whole = std::trunc(x);
    // The limit keeps the cast within qint64's range.
    const QString rands = std::fabs(whole) < 9.2e18 ? sntw_IntToWords(qint64(whole)) : QString();
    // The cents are the last two characters of the hundredfold amount written out.
    const QString hundredfold = QString::number(qint64(std::llround(x * 100.0)));
    const QString cents = sntw_IntToWords(hundredfold.right(2).toLongLong());
    // Trimmed because each word carries a trailing blank.
    if (cents.trimmed() != QLatin1String("ZERO"))
        return rands + QStringLiteral("RANDS AND ") + cents + QStringLiteral(" CENTS ");
    return rands + QStringLiteral("RANDS ONLY ");
}

} // namespace till
