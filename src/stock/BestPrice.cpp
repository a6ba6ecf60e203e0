/*
 * Chooses the price of the current document line from the candidates in Glob().PriceGridList, for
 * the quantity in spg_State().PricingQty. spg_SelectBestPrice() writes the winner's prices,
 * discounts and deal data into the line. spg_Select_QtyPrice() applies stricter quantity and
 * loyalty tests and returns a copy of its winner, writing only promotion and contract fields to
 * the line itself. The two are linked through PromotionCode: once the first has marked the line
 * "DDEAL", the second chooses nothing. A candidate with priority 0 is forced, which the first
 * obeys and the second takes as a reason to stop.
 */
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "stock/PriceGrid.h"

namespace till {

namespace {
// Start value of both searches, meant to lie above real prices. A best price still at this value
// counts as no price found.
constexpr double kNoPrice = 9999999999.0;

// The short label of a rule candidate, from its description; blank for any other.
QString ruleLabel(const QString& description)
{
    // The whole description must match, apart from case; a description that merely begins like one
    // of these gets no label.
    static const struct {
        const char* description;
        const char* label;
    } labels[] = {
        {"Default Price (SellPlus)", "Sell+"},
        {"Default Price (SellPlusDept)", "Sell+"},
        {"Default Price (SellPlusItem)", "Sell+"},
        {"Cost Plus", "Cost+"},
        {"Cost Plus Food", "Cost+"},
        {"Dept Cost Plus", "Cost+"},
        {"Item Cost Plus", "Cost+"},
        {"Selling Minus", "Sell-"},
        {"Item Selling Minus", "Sell-"},
        {"Dept Selling Minus", "Sell-"},
    };
    for (const auto& l : labels)
        if (description.compare(QLatin1String(l.description), Qt::CaseInsensitive) == 0)
            return QLatin1String(l.label);
    return {};
}

bool isContract(const QString& code) { return code.startsWith(QLatin1String("CONT")); }
// Both ends belong to the window: 5 to 10 accepts 5 and 10 but not 10.5.
bool inWindow(const TPriceGridItem& c, double qty) { return qty >= c.FromQty && qty <= c.ToQty; }
} // namespace

void spg_SelectBestPrice()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocLineGroup& l = doc.Line;
    // A line with a split code keeps its prices and promotion fields as they are.
    if (l.SplitCode > 0)
        return;
    const double qty = spg_State().PricingQty;
    l.PromotionCode.clear();
    l.PromoNo.clear();
    double best = kNoPrice;
    const TPriceGridItem* chosen = nullptr;

    for (const TPriceGridItem& c : Glob().PriceGridList) {
        QString label;
        QString promoNo;
        // Priority 0 ends the search whatever it costs: with 8.00 as the best so far, a forced
        // 12.00 still becomes the price.
        if (c.Priority == 0) {
            if (c.DebDeal == QLatin1String("Y")) {
                label = QStringLiteral("DDEAL");
                promoNo = c.PromoNo;
            }
            l.PromotionCode = label;
            l.PromoNo = promoNo;
            best = c.EffectivePrice;
            chosen = &c;
            break;
        }
        if (isContract(c.Code)) {
            label = c.Code;
            // A scale contract is not tested against the quantity window. If it is cheaper than
            // the best so far it wins at once, and the candidates after it are not looked at.
            if (c.ScaleContract == QLatin1String("Y")) {
                if (c.EffectivePrice < best) {
                    best = c.EffectivePrice;
                    chosen = &c;
                    l.PromotionCode = label;
                    l.PromoNo = c.PromoNo;
                    break;
                }
            } else {
                if (!inWindow(c, qty))
                    continue;
                // This sets best to the contract's own price, and the shared comparison below then
                // passes on equality and writes the label. With a best of 10.00 and a contract at
                // 9.00, best becomes 9.00, and 9.00 <= 9.00 records code and number.
                if (c.EffectivePrice < best) {
                    promoNo = c.PromoNo;
                    best = c.EffectivePrice;
                    chosen = &c;
                }
            }
        }
        // A known rule description replaces the contract code as the label, and the deal mark
        // below replaces both.
        const QString tableLabel = ruleLabel(c.Description);
        if (!tableLabel.isEmpty())
            label = tableLabel;
        // A deal is marked as one whether it outranks every price or wins on its price.
        if (c.DebDeal == QLatin1String("Y")) {
            label = QStringLiteral("DDEAL");
            promoNo = c.PromoNo;
        }
        // Of equal prices the later candidate wins; a contract that only equals the best so
        // far wins without its number.
        if (c.EffectivePrice <= best) {
            l.PromotionCode = label;
            l.PromoNo = promoNo;
            best = c.EffectivePrice;
            chosen = &c;
        }
    }

    // Without a winner the prices already on the line stay. The winner's two prices are rounded to
    // the line's own number of decimals.
    if (chosen && best < kNoPrice) {
        l.PriceExcl = sfg_RoundValue(l.SellDecimal, chosen->PriceExcl);
        l.PriceIncl = sfg_RoundValue(l.SellDecimal, chosen->PriceIncl);
        l.DiscP = chosen->DiscP;
        l.DiscV = chosen->DiscV;
        l.MaxDiscP = chosen->MaxDiscP;
        l.MaxDiscV = chosen->MaxDiscV;
        l.DebDeal = chosen->DebDeal;
        l.DealDate = chosen->DealDate;
        l.DealUser = chosen->DealUser;
        // The final label decides, not the candidate's code: a contract relabelled "DDEAL" takes
        // its minimum from MinBuy and not from FromQty.
        l.MinPriceQty = isContract(l.PromotionCode) ? chosen->FromQty : chosen->MinBuy;
    }
    // Old and current price start out equal, so a line that is no deal shows no saving.
    l.OldPriceExcl = l.PriceExcl;
    l.OldPriceIncl = l.PriceIncl;

    if (l.DebDeal == QLatin1String("Y")) {
        l.DealPriceExcl = l.PriceExcl;
        l.DealPriceIncl = l.PriceIncl;
        l.Supervisor2 = l.DealUser;
        // The saving shows against the cheapest price that is no deal.
        const TPriceGridItem* cheapest = nullptr;
        for (const TPriceGridItem& c : Glob().PriceGridList)
            if (c.DebDeal != QLatin1String("Y") && (!cheapest || c.PriceExcl < cheapest->PriceExcl))
                cheapest = &c;
        // If every candidate is a deal, there is nothing to compare with and the old prices stay
        // equal to the current ones.
        if (cheapest) {
            l.OldPriceExcl = cheapest->PriceExcl;
            l.OldPriceIncl = cheapest->PriceIncl;
            l.OldPrice = doc.Header.VATIndicator == QLatin1String("I") ? l.OldPriceIncl : l.OldPriceExcl;
        }
    }
}

std::optional<TPriceGridItem> spg_Select_QtyPrice()
{
    TCurrentDocument& doc = CurrentDocument();
    TDocLineGroup& l = doc.Line;
    if (l.PromotionCode == QLatin1String("DDEAL"))
        return std::nullopt;
    const TPriceGridList& list = Glob().PriceGridList;
    // A forced price is never chosen again.
    for (const TPriceGridItem& c : list)
        if (c.Priority == 0)
            return std::nullopt;

    const double qty = spg_State().PricingQty;
    const bool loyaltyCard = !doc.Loyalty.LoyaltyField1.trimmed().isEmpty();
    double best = kNoPrice;
    const TPriceGridItem* chosen = nullptr;
    for (const TPriceGridItem& c : list) {
        // Candidates priced at zero or below are passed over, as they would otherwise win every
        // comparison.
        if (c.EffectivePrice <= 0)
            continue;
        // A deal's price holds only from its minimum quantity up.
        if (c.DebDeal == QLatin1String("Y") && qty < c.MinBuy)
            continue;
        const QString code = c.Code.trimmed().toUpper();
        const bool loyalty = code == QLatin1String("INFIN");
        if (!code.startsWith(QLatin1String("CONT")) && (!loyalty || loyaltyCard)) {
            // The comparison is strict, so of two candidates at 4.50 the earlier one stays, the
            // reverse of spg_SelectBestPrice().
            if (c.EffectivePrice < best) {
                chosen = &c;
                l.PromotionCode = c.Code;
                l.PromoNo = c.PromoNo;
                best = c.EffectivePrice;
            }
            continue;
        }
        // Contracts arrive here, and so does an "INFIN" price without a loyalty card, which the
        // first test drops. A contract must then fit the quantity window and be cheaper than the
        // best so far.
        if (!code.startsWith(QLatin1String("CONT")) || !inWindow(c, qty) || c.EffectivePrice >= best)
            continue;
        chosen = &c;
        l.MaxPerCust = c.MaxPerCust;
        l.PromotionCode = c.Code;
        l.PromoNo = c.PromoNo;
        best = c.EffectivePrice;
        l.LoyaltyContract =
            c.Description.left(7) == QLatin1String("Loyalty") ? QStringLiteral("Y") : QStringLiteral("N");
        // The contract is used up with this line.
        if (c.FromQty == c.ToQty || qty == c.ToQty || (c.MaxPerCust > 0 && c.MaxPerCust <= qty))
            l.Status = QStringLiteral("X");
    }
    if (!chosen)
        return std::nullopt;
    // Returned by value, so the result stays valid when the price list is rebuilt.
    return *chosen;
}

} // namespace till
