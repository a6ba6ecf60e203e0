/*
 * Works out the money of the line in CurrentDocument().Line and checks it against the till's
 * limits. CalculateDiscount fills LineDiscount, which CalculateLineTotal subtracts, so the
 * discount has to be settled before the totals. The line total then feeds the costs, VAT,
 * below-cost test and profit, each written back into or read from the same line. The check
 * functions return a refusal as text and leave showing it to the caller.
 */
#include "sales/LineTotals.h"

#include "core/AmountRange.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"

#include <QLocale>

#include <algorithm>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM002T");

double round2(double v) { return sfg_RoundValue(2, v); }
// Whole cents, so that two amounts equal to the cent compare as equal whatever their binary
// fractions.
qint64 cents(double v) { return qRound64(round2(v) * 100.0); }
QString fixed2(double v) { return QString::number(round2(v), 'f', 2); }
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
bool is(const QString& text, const char* value) { return text == QLatin1String(value); }

// Position counts from 1 and the digit is held within 0 to 9. On an empty text, digit 2 at
// position 3 gives "NN2" followed by 17 times "N"; ssl_FlagDecimals reads it back.
void setFlagDigit(QString& flags, int position, int digit)
{
    if (flags.size() < 20)
        flags = flags.leftJustified(20, QLatin1Char('N'));
    flags[position - 1] = QChar(QLatin1Char(char('0' + qBound(0, digit, 9))));
}

bool discountError(const QString& code, double maximum)
{
    Glob().ErrorExtraText = kDiscountLimitLog;
    sfg_ShowSystemError(
        code, QStringLiteral("User Profile Cannot Exceed ") + shortest(maximum) + QStringLiteral("% Discount"), kUnit,
        QStringLiteral("CalculateDiscount"));
    return false;
}
} // namespace

QString ssl_CheckLinePrices(const TDocLineGroup& l)
{
    for (const double price : {l.Price, l.PriceExcl, l.PriceIncl}) {
        if (const QString fault = sfg_CheckAmount(price, kLinePriceName, AmountSign::AnySign); !fault.isEmpty())
            return fault;
    }
    return {};
}

QString ssl_CheckLineAmounts(const TDocLineGroup& l, bool pricesIncludeVat)
{
    for (const double price : {l.Price, l.PriceExcl, l.PriceIncl}) {
        if (const QString fault = sfg_CheckAmount(price, kLinePriceName); !fault.isEmpty())
            return fault;
    }
    // Returns and empties make negative totals; the VAT of a price without it is added later.
    const double vat = pricesIncludeVat ? 0.0 : std::max(0.0, l.VATRate);
    // An exclusive total of 100 at 15 % is checked as 100 and as 115, since the larger one must
    // fit too; with inclusive prices both passes see 100.
    for (const double total : {l.LineTotal, l.LineTotal * (1 + vat / 100.0)}) {
        if (const QString fault = sfg_CheckAmount(total, kLineTotalName, AmountSign::AnySign); !fault.isEmpty())
            return fault;
    }
    return {};
}

bool ssl_IsVasLine(const QString& sapDocNo)
{
    // Index 9 is position 10. A shorter text gives an empty marker and so counts as no such line.
    const QString marker = sapDocNo.mid(9, 1);
    return marker == QLatin1String("R") || marker == QLatin1String("B") || marker == QLatin1String("H");
}

int ssl_FlagDecimals(const QString& sapDocNo, int position)
{
    const QChar c = position >= 1 && position <= sapDocNo.size() ? sapDocNo.at(position - 1) : QChar();
    return c.isDigit() ? c.digitValue() : 2;
}

// A maximum of 0 sets no limit, as both checks apply only above 0. LineDiscount is written for
// types "P" and "V" only; another type returns true and leaves it as it was.
bool CalculateDiscount()
{
    TDocLineGroup& l = CurrentDocument().Line;
    double maximum = sfg_SafeStrToFloat(sfg_GetTillParam(QStringLiteral("USER"), 55).trimmed());
    if (!(maximum > 0))
        maximum = 0;
    const QString code4 = l.PromotionCode.left(4);
    if (code4 == QLatin1String("CONT") || code4 == QLatin1String("INFI") || is(l.PromotionCode, "DDEAL"))
        maximum = 100;
    if (l.DiscountValue == 0)
        return false;
    if (is(l.DiscountType, "P")) {
        if (maximum > 0 && l.DiscountValue > maximum)
            return discountError(QStringLiteral("002T-029"), maximum);
        l.LineDiscount = round2(l.Price * l.Quantity * l.DiscountValue / 100.0);
    } else if (is(l.DiscountType, "V")) {
        l.LineDiscount = round2(l.Quantity * l.DiscountValue);
        // Price 20, quantity 3 and a value of 2 per unit give a discount of 6 on 60, which is 10
        // %. For a negative quantity both amounts are negative, so the percentage stays positive
        // and can be compared.
        const double worth = l.Quantity * l.Price;
        // A line worth nothing can take no discount: any value is all of it.
        const double percent = worth == 0 ? 100.0 : round2(l.LineDiscount / worth * 100.0);
        if (maximum > 0 && percent > maximum)
            return discountError(QStringLiteral("002T-030"), maximum);
    }
    return true;
}

// Needs quantity, prices and LineDiscount on the line. The two early refusals leave costs, VAT and
// profit as they were, while a sale below cost returns false with those fields filled.
bool CalculateLineTotal(double quantityField, bool emptiesMode)
{
    SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    TDocLineGroup& l = CurrentDocument().Line;
    bool result = true;

    setFlagDigit(l.SapDocNo, 3, l.QtyDecimal);
    setFlagDigit(l.SapDocNo, 4, l.CostDecimal);
    setFlagDigit(l.SapDocNo, 5, l.SellDecimal);

    l.LineTotal = round2(l.Price * l.Quantity - l.LineDiscount);
    if (const QString fault = ssl_CheckLineAmounts(l, is(h.VATIndicator, "I")); !fault.isEmpty()) {
        sfg_ShowSystemError(QStringLiteral("002T-031"), fault, kUnit, QStringLiteral("CalculateLineTotal"));
        return false;
    }

    const double unitRebate =
        sfg_GetTillParam(QStringLiteral("CO"), 3) == QLatin1String("L") ? l.RebAmnt : l.RebAvgAmnt;
    const double rebateExcl = unitRebate * l.Quantity;
    const double rebateIncl = sfg_RoundValue(l.SellDecimal, rebateExcl * (1 + l.VATRate / 100.0));

    if (cents(l.LineTotal) <= 0 && !emptiesMode && sfg_GetTillParam(QStringLiteral("USER"), 4) != QLatin1String("Y")) {
        sfg_ShowSystemError(QStringLiteral("002T-031"), kSellingPriceZero, kUnit, QStringLiteral("CalculateLineTotal"));
        return false;
    }

    const bool vasLine = ssl_IsVasLine(l.SapDocNo);
    if (is(l.StockType, "M") && !vasLine) {
        l.CostExcl = sfg_RoundValue(l.CostDecimal, l.PriceExcl);
        l.CostIncl = sfg_RoundValue(l.CostDecimal, l.PriceIncl);
        l.AvgCostExcl = l.CostExcl;
        l.AvgCostIncl = l.CostIncl;
        // With PriceExcl 100, MiscGP 25 and VAT 15 % the margin is 25 and the cost 75.00, or 86.25
        // inclusive. The average costs were set before this and stay at the full price.
        if (round2(l.MiscGP) > 0.02) {
            const double margin =
                sfg_RoundValue(l.CostDecimal, sfg_RoundValue(l.SellDecimal, l.PriceExcl * l.MiscGP / 100.0));
            l.CostExcl = l.PriceExcl - margin;
            l.CostIncl = sfg_RoundValue(l.CostDecimal, (1 + l.VATRate / 100.0) * l.CostExcl);
        }
    }
    l.TotalCostExcl = sfg_RoundValue(l.CostDecimal, l.CostExcl * l.Quantity);
    l.TotalCostIncl = sfg_RoundValue(l.CostDecimal, l.CostIncl * l.Quantity);

    l.LinkQty = l.LinkCode.trimmed().isEmpty() ? quantityField : quantityField * l.Units;

    if (l.VATRate == 0) {
        l.LineVAT = 0;
        l.LineTotalExcl = round2(l.LineTotal);
        l.LineTotalIncl = round2(l.LineTotal);
    } else if (is(h.VATIndicator, "I")) {
        l.LineTotalIncl = l.LineTotal;
        // Of an inclusive 115 at 15 %, 15 is VAT and 100 the exclusive total. That total is found
        // by subtraction, so the three amounts agree to the cent.
        l.LineVAT = round2(l.VATRate / (l.VATRate + 100.0) * l.LineTotal);
        l.LineTotalExcl = round2(l.LineTotal - l.LineVAT);
    } else {
        l.LineTotalExcl = l.LineTotal;
        l.LineVAT = round2(l.VATRate / 100.0 * l.LineTotalExcl);
        l.LineTotalIncl = round2(l.LineTotal + l.LineVAT);
        // Indicator "N" goes through the exclusive sums first and then drops the VAT, so both
        // totals equal LineTotal.
        if (is(h.VATIndicator, "N")) {
            l.LineVAT = 0;
            l.LineTotalExcl = l.LineTotal;
            l.LineTotalIncl = l.LineTotal;
        }
    }

    const bool isReturn = is(h.TxTp, "POSCSR") || is(h.TxTp, "POSART");
    const QString code = l.PromotionCode.trimmed();
    if (!isReturn && !is(l.DebDeal, "Y") && (code.isEmpty() || code == QLatin1String("DEFLT")) &&
        is(l.SellBelowCost, "N") && sfg_GetTillParam(QStringLiteral("USER"), 12) == QLatin1String("N")) {
        // Five cents are allowed: against a nett cost of 10.00 a line total of 9.95 passes and
        // 9.94 is refused. The test uses exclusive amounts, while the message below follows the
        // document's way of showing prices.
        const double selling = round2(l.LineTotalExcl + 0.05);
        const double nettCost = round2(l.TotalCostExcl - rebateExcl);
        if (cents(selling) < cents(nettCost)) {
            g.LastErrorText = kBelowCostParam;
            const bool incl = is(h.VATIndicator, "I");
            const double shownPrice = incl ? l.LineTotalIncl : l.LineTotalExcl;
            const double shownCost = incl ? l.TotalCostIncl : l.TotalCostExcl;
            const double shownRebate = incl ? rebateIncl : rebateExcl;
            sfg_ShowSystemError(QStringLiteral("002T-032"),
                                QStringLiteral("You CANNOT Sell this Item BELOW NETT COST\r\rNett Cost : ") +
                                    fixed2(shownCost - shownRebate) + QStringLiteral("\rSelling Price : ") +
                                    fixed2(shownPrice) + QStringLiteral("\rRebate : ") + fixed2(shownRebate),
                                kUnit, QStringLiteral("CalculateLineTotal"));
            result = false;
        }
    }

    // The rebate lowers the cost in the test above but is not counted in the profit.
    l.Profit = round2(l.LineTotalExcl - l.TotalCostExcl);
    if (is(l.StockType, "M") && is(l.NoProfitMisc, "Y") && !vasLine)
        l.Profit = 0;

    l.Wh = l.DispatchWH.trimmed().isEmpty() ? h.WH : l.DispatchWH;
    l.SalesRep = g.SessionSalesRepCode.trimmed().isEmpty() ? h.SalesRep : g.SessionSalesRepCode;
    return result;
}

} // namespace till
