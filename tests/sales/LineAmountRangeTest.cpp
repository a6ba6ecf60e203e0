/*
 * Scans MILK with the price field open to the cashier and checks where the amounts of a line stop
 * being accepted. The parameterised test types one price per case and expects either a stored line
 * at that price, or no line and one error with the case's own reason. The separate test types a
 * price within the range and lets the quantity carry the total over it, which has an error code
 * and message of its own.
 */
#include "SalesTestEnv.h"

#include <limits>

using namespace till;
using namespace till::test;

namespace {

const char* const kPriceTooLarge = "The selling price exceeds the largest amount the till can keep, 9999999999999.99.";
const char* const kTotalTooLarge = "The line total exceeds the largest amount the till can keep, 9999999999999.99.";

// A price typed over the item's own (USER 8 "Y" lets the cashier type it).
struct TypedPriceCase {
    const char* name;
    double typed;
    const char* refusal; // "" when the line is written at that price
};

class TypedPriceRange : public SalesTest, public ::testing::WithParamInterface<TypedPriceCase> {};

TEST_P(TypedPriceRange, OnlyAPriceTheColumnsKeepToTheCentBecomesALine)
{
    const TypedPriceCase& c = GetParam();
    userParam(8, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    ASSERT_EQ(view().Focus, CaptureFocus::Price);
    entry().PriceFieldEntered();
    view().Price.value = c.typed;
    entry().PriceEnter();
    // An empty refusal has the terminator as its first character, so only cases that name a reason
    // take this branch.
    if (*c.refusal) {
        EXPECT_EQ(lineCount(), 0);
        EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-023")});
        EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN001")).simplified(),
                  QStringLiteral("Failed to capture line. ") + QString::fromLatin1(c.refusal));
    } else {
        ASSERT_EQ(lineCount(), 1);
        EXPECT_TRUE(errorCodes().isEmpty());
        // Compared exactly, without a tolerance: 9999999999999.99 has to come back from the column
        // as the same double.
        EXPECT_EQ(dbl(QStringLiteral("SELECT PriceIncl FROM TempDetails")), c.typed) << "kept to the cent";
        EXPECT_EQ(dbl(QStringLiteral("SELECT LineTotalIncl FROM TempDetails")), c.typed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prices, TypedPriceRange,
    ::testing::Values(TypedPriceCase{"Ordinary", 20.00, ""}, TypedPriceCase{"Largest", 9999999999999.99, ""},
                      TypedPriceCase{"ACentOver", 10000000000000.00, kPriceTooLarge},
                      TypedPriceCase{"Huge", 1e300, kPriceTooLarge},
                      TypedPriceCase{"MinusHuge", -1e300, kPriceTooLarge},
                      TypedPriceCase{"Negative", -20.00,
                                     "The Price must be greater than zero. Please enter a valid price."},
                      TypedPriceCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                                     "The selling price is not a valid amount."},
                      TypedPriceCase{"Infinite", std::numeric_limits<double>::infinity(),
                                     "The selling price is not a valid amount."}),
    [](const auto& info) { return std::string(info.param.name); });

class LineAmountRange : public SalesTest {};

TEST_F(LineAmountRange, AQuantityThatTakesTheTotalBeyondTheColumnsIsRefused)
{
    // With USER 7 and USER 8 both "Y" the line waits for a quantity and then for a price.
    userParam(7, QStringLiteral("Y"));
    userParam(8, QStringLiteral("Y"));
    startSale();
    // The first pass, 1 x 6,000,000,000,000.00, fits and is written. The second has the same
    // acceptable price but doubles the total, so only the check on the total can refuse it.
    for (const double quantity : {1.0, 2.0}) {
        scan(QStringLiteral("MILK"));
        typeQuantity(quantity);
        ASSERT_EQ(view().Focus, CaptureFocus::Price);
        entry().PriceFieldEntered();
        view().Price.value = 6000000000000.00;
        entry().PriceEnter();
    }
    EXPECT_EQ(lineCount(), 1) << "the line of 12,000,000,000,000.00 is not written";
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-031")});
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN001")).trimmed(), QString::fromLatin1(kTotalTooLarge));
}

} // namespace
