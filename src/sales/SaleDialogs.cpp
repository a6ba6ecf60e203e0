/*
 * Reads the user's document-discount limit and works out what a typed amount or percentage does to
 * the sale's total and VAT. The sale itself is not changed: the figures are returned, and `ok`
 * tells whether they may be applied.
 */
#include "sales/SaleDialogs.h"

#include "core/AmountRange.h"
#include "core/SysFuncGen.h"
#include "core/SysParams.h"

#include <cmath>

namespace till {

namespace {
const QString kExceedsTotal = QStringLiteral("Discount Exceeds Document Total");
const QString kExceedsLimit = QStringLiteral("Document Discount Exceed Maximum Allowed");
} // namespace

TDocDiscountLimit sdd_ReadDiscountLimit()
{
    TDocDiscountLimit limit;
    const QString rule = sfg_GetTillParam(QStringLiteral("USER"), 65).trimmed();
    limit.Rule = rule.isEmpty() ? QStringLiteral("N") : rule;
    const QString percent = sfg_GetTillParam(QStringLiteral("USER"), 64).trimmed();
    limit.PercentText = percent.isEmpty() ? QStringLiteral("0") : percent;
    limit.Percent = sfg_SafeStrToFloat(limit.PercentText);
    return limit;
}

TDocDiscountCalc sdd_CalculateDocDiscount(const TDocDiscountInput& in, double amount, double percent,
                                          const TDocDiscountLimit& limit)
{
    TDocDiscountCalc c;
    // NaN passes every comparison below: it would be applied as a discount of NaN.
    c.error = sfg_CheckAmount(amount, kDocDiscountName, AmountSign::AnySign);
    if (c.error.isEmpty() && !std::isfinite(percent))
        c.error = sfg_AmountFaultText(AmountFault::NotANumber, kDocDiscountPercentName);
    if (!c.error.isEmpty())
        return c;
    double discount = 0;
    if (percent != 0)
        discount = sfg_RoundValue(5, percent / 100.0 * in.Total);
    // A typed amount wins over a percentage.
    if (amount != 0)
        discount = amount;
    // Zero or less is not a refusal: `ok` stays false and the error empty.
    if (discount <= 0)
        return c;
    // A discount equal to the total is refused too. Past this test the total is above zero, so it
    // can be divided by.
    if (in.Total <= discount) {
        c.error = kExceedsTotal;
        return c;
    }
    // A total of 115 with 15 VAT gives a rate of 13.04348; a discount of 15 then leaves 13.04 VAT
    // and carries 1.96.
    c.VATRate = sfg_RoundValue(5, in.VATTotal / in.Total * 100.0);
    c.NVATTotal = sfg_RoundValue(2, (in.Total - discount) * c.VATRate / 100.0);
    c.DiscVAT = sfg_RoundValue(2, c.VATRate / 100.0 * discount);
    c.Discount = discount;
    c.NSubTotal = in.SubTotal;
    c.NTotal = in.Total - discount;
    c.shown = true;

    // Minus one means no limit, which a percentage of 0 also gives.
    double maximum = -1;
    if (limit.Rule == QLatin1String("P") && limit.Percent != 0)
        maximum = sfg_RoundValue(2, limit.Percent / 100.0 * in.Profit);
    else if (limit.Rule == QLatin1String("D") && limit.Percent != 0)
        maximum = sfg_RoundValue(2, in.Total * limit.Percent / 100.0);
    // The figures stay filled on this refusal, so `shown` is true while `ok` is false.
    if (maximum >= 0 && c.Discount > maximum) {
        c.error = kExceedsLimit;
        return c;
    }
    c.ok = true;
    return c;
}

} // namespace till
