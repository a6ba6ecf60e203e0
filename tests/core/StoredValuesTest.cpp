// Amounts are stored as the nearest double of their 15 significant digits, on every path.
#include "core/StoredValues.h"

#include <QRandomGenerator>
#include <charconv>
#include <cmath>
#include <gtest/gtest.h>

using namespace till;

namespace {

// The plain conversion: written with 15 significant digits and read back.
double throughText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

void expectSame(double value)
{
    const double got = sfg_FifteenDigits(value);
    if (std::isnan(value))
        EXPECT_TRUE(std::isnan(got));
    else
        EXPECT_EQ(got, throughText(value)) << "value " << value;
}

TEST(FifteenDigits, KnownValues)
{
    EXPECT_EQ(sfg_FifteenDigits(0.1 + 0.2), 0.3);
    EXPECT_EQ(sfg_FifteenDigits(1.0 / 3.0), 0.333333333333333);
    EXPECT_EQ(sfg_FifteenDigits(-2.0 / 3.0), -0.666666666666667);
    EXPECT_EQ(sfg_FifteenDigits(12.5), 12.5);
    EXPECT_EQ(sfg_FifteenDigits(1e16 + 2), 1e16);
    for (double v : {0.0, -0.0, 1.99, 123456789.123456789, 999999999999999.9, 0.1234567890123456, 1e-7, 9.99999999e-8,
                     1e-300, 5e-324, 1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan("")})
        expectSame(v);
}

// Amounts of every size and form, short decimals (the quick way) and full doubles (the
// text): each must come out as the plain conversion gives it.
TEST(FifteenDigits, AgreesWithTheTextForAnyValue)
{
    QRandomGenerator random(20260515);
    for (int i = 0; i < 50000; ++i) {
        const int exponent = int(random.bounded(40)) - 20;
        const double full = (random.generateDouble() - 0.5) * std::pow(10.0, exponent);
        expectSame(full);
        const int decimals = int(random.bounded(12));
        const double cents = std::round(full * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
        expectSame(cents);
        expectSame(std::nextafter(cents, 1e300));
        expectSame(std::nextafter(cents, -1e300));
    }
}

} // namespace
