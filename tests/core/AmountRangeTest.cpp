/*
 * Tests the gate that amounts pass before they are used or stored. A table of values runs through
 * sfg_AmountFault and sfg_CheckAmount together, so that the fault code and the message cannot
 * disagree. The other tests tie the limit to the fifteen digits a stored value keeps and pin the
 * wording of the messages.
 */
#include "core/AmountRange.h"
#include "core/StoredValues.h"
#include "core/SysFuncGen.h"
#include "core/schema/AmountLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace till;

namespace {
struct AmountCase {
    const char* name;
    double value;
    AmountSign sign;
    AmountFault expected;
};

// NaN compares false with everything, so plain range checks would let it through; it needs a case
// of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class AmountFaults : public ::testing::TestWithParam<AmountCase> {};
} // namespace

TEST_P(AmountFaults, AreFoundBeforeAnythingUsesTheAmount)
{
    const AmountCase& c = GetParam();
    EXPECT_EQ(sfg_AmountFault(c.value, c.sign), c.expected) << c.name;
    // An empty text means accepted, so it must be empty exactly when the fault is None.
    EXPECT_EQ(sfg_CheckAmount(c.value, QStringLiteral("Amount"), c.sign).isEmpty(), c.expected == AmountFault::None)
        << c.name;
}

// The cases sit on both sides of each border: the largest amount passes, and 10000000000000.00,
// one cent more, is too large. With AnySign the same limit holds for the size of a negative
// amount. Minus infinity is NotANumber under NotNegative too, so that fault takes precedence over
// Negative.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AmountFaults,
    ::testing::Values(AmountCase{"zero", 0, AmountSign::NotNegative, AmountFault::None},
                      AmountCase{"cent", 0.01, AmountSign::NotNegative, AmountFault::None},
                      AmountCase{"ordinary", 61.86, AmountSign::NotNegative, AmountFault::None},
                      AmountCase{"largest", kLargestStoredAmount, AmountSign::NotNegative, AmountFault::None},
                      AmountCase{"cent over", 10000000000000.00, AmountSign::NotNegative, AmountFault::TooLarge},
                      AmountCase{"huge", 1e300, AmountSign::NotNegative, AmountFault::TooLarge},
                      AmountCase{"negative", -100, AmountSign::NotNegative, AmountFault::Negative},
                      AmountCase{"negative cent", -0.01, AmountSign::NotNegative, AmountFault::Negative},
                      AmountCase{"negative allowed", -100, AmountSign::AnySign, AmountFault::None},
                      AmountCase{"negative largest", -kLargestStoredAmount, AmountSign::AnySign, AmountFault::None},
                      AmountCase{"negative huge", -1e300, AmountSign::AnySign, AmountFault::TooLarge},
                      AmountCase{"NaN", kNaN, AmountSign::AnySign, AmountFault::NotANumber},
                      AmountCase{"plus infinity", kInf, AmountSign::NotNegative, AmountFault::NotANumber},
                      AmountCase{"minus infinity", -kInf, AmountSign::AnySign, AmountFault::NotANumber},
                      AmountCase{"minus infinity not negative", -kInf, AmountSign::NotNegative,
                                 AmountFault::NotANumber}),
    [](const auto& info) {
        // Test names may not contain blanks, so "cent over" becomes cent_over. The cast keeps
        // isalnum within its defined range for characters above 127.
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// 9999999999999.99 has 13 digits before the point and 2 after, 15 in all, and comes back
// unchanged. 12345678901234.56 has 16, so rounding to fifteen changes its cents.
TEST(AmountRange, TheLargestAmountIsKeptToTheCentAndTheNextDigitIsNot)
{
    // What the records store must give back every cent up to the limit.
    for (double v : {kLargestStoredAmount, kLargestStoredAmount - 0.01, 9999999999999.01, 1234567890123.45})
        EXPECT_EQ(sfg_FifteenDigits(v), v) << QString::number(v, 'f', 2).toStdString();
    // One more digit before the point and the cents are lost: why the limit is where it is.
    EXPECT_NE(sfg_FifteenDigits(12345678901234.56), 12345678901234.56);
}

TEST(AmountRange, TheTextNamesTheAmountAndTheLimit)
{
    // No sign is passed here, and -5 is still refused: the default is NotNegative.
    EXPECT_EQ(sfg_CheckAmount(-5, QStringLiteral("Withdrawal amount")),
              QStringLiteral("Withdrawal amount cannot be negative."));
    EXPECT_EQ(sfg_CheckAmount(kNaN, QStringLiteral("Price")), QStringLiteral("Price is not a valid amount."));
    EXPECT_EQ(sfg_CheckAmount(1e14, QStringLiteral("Price")),
              QStringLiteral("Price exceeds the largest amount the till can keep, 9999999999999.99."));
    EXPECT_TRUE(sfg_CheckAmount(12.5, QStringLiteral("Price")).isEmpty());
}
