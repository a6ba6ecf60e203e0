/*
 * Builds the demo's clothing items and the combos and quantity promotions that use them, as
 * inserts added to the caller's batch. Small helpers each write one kind of row, and
 * demoPromotionRows calls them with the actual figures. Rows are tied together by plain values: a
 * combo or promotion number joins a header to its details, and a variant code joins a detail to
 * the items it covers. Prices are given including VAT and the exclusive amount is worked out from
 * them by excl, rounded to the cent.
 */
#include "tilldb/DemoData.h"

namespace till::demo {

namespace {

// Dates are stored as year/month/day text with leading zeros, so comparing them as text gives
// calendar order. A date in another layout would break that.
const QString kFrom = QStringLiteral("2024/01/01");
// The end date for combos and variant promotions. The item prices do not use it; their ToDate is
// left empty.
const QString kTo = QStringLiteral("2099/12/31");

// VAT 15 % on everything the demo sells.
double excl(double incl) { return qRound64(incl / 1.15 * 100.0) / 100.0; }

// Items sold by variant: a polo shirt in three sizes and socks in two colours.
void variantItem(SqlBatch& batch, const char* stock, const char* link, const char* barcode, const char* description,
                 const char* variant, double cost, double sellIncl)
{
    SqlInsert item(QStringLiteral("STKMaster"));
    // The cost comes in without VAT. Multiplying by 115 gives the inclusive cost in cents, which
    // is rounded and divided back: 95.00 becomes 10925 and then 109.25. Last and average cost
    // start out equal.
    item.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), QString::fromLatin1(stock))
        .set(QStringLiteral("LinkCode"), QString::fromLatin1(link))
        .set(QStringLiteral("StockType"), QStringLiteral("S"))
        .set(QStringLiteral("Barcode"), QString::fromLatin1(barcode))
        .set(QStringLiteral("Units"), 1)
        .set(QStringLiteral("Singles"), 1)
        .set(QStringLiteral("Description1"), QString::fromLatin1(description))
        .set(QStringLiteral("Description2"), QStringLiteral(""))
        .set(QStringLiteral("VATCode"), QStringLiteral("S"))
        .set(QStringLiteral("DeptCode"), QStringLiteral("CLOTHING"))
        .set(QStringLiteral("Variant"), QString::fromLatin1(variant))
        .set(QStringLiteral("Status"), QStringLiteral("A"))
        .set(QStringLiteral("LastCostExcl"), cost)
        .set(QStringLiteral("LastCostIncl"), qRound64(cost * 115.0) / 100.0)
        .set(QStringLiteral("AvgCostExcl"), cost)
        .set(QStringLiteral("AvgCostIncl"), qRound64(cost * 115.0) / 100.0)
        .set(QStringLiteral("RebateLastExcl"), QStringLiteral("0"))
        .set(QStringLiteral("RebateAvgExcl"), QStringLiteral("0"))
        .set(QStringLiteral("QtyDecimal"), 0)
        .set(QStringLiteral("CostDecimal"), 2)
        .set(QStringLiteral("SellDecimal"), 2);
    sfg_StampInsert(item);
    batch.add(item);
    // The price row must carry the same stock and link code as the item above, because the sizes
    // of one shirt differ only in the link code. The exclusive price is derived from the inclusive
    // one: 179.99 / 1.15 = 156.513, stored as 156.51.
    SqlInsert price(QStringLiteral("STKPrice"));
    price.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), QString::fromLatin1(stock))
        .set(QStringLiteral("LinkCode"), QString::fromLatin1(link))
        .set(QStringLiteral("PriceCode"), QStringLiteral("01"))
        .set(QStringLiteral("Description"), QStringLiteral("Retail"))
        .set(QStringLiteral("FromDate"), kFrom)
        .set(QStringLiteral("ToDate"), QStringLiteral(""))
        .set(QStringLiteral("Excl"), excl(sellIncl))
        .set(QStringLiteral("Incl"), sellIncl);
    // Both rows are stamped after they are filled and before they are added, so the stamp is part
    // of the statement the batch receives.
    sfg_StampInsert(price);
    batch.add(price);
}

// Writes a combo's header; its contents follow through component with the same number. sellIncl is
// the price of the whole set, not of one piece. A maxCust of 0 sets no limit on how often a sale
// may take the combo, while 2 allows it twice.
void combo(SqlBatch& batch, int no, const char* description, int maxCust, double sellIncl)
{
    batch.add(SqlInsert(QStringLiteral("STKComboHdr"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("ComboNo"), no)
                  .set(QStringLiteral("Description"), QString::fromLatin1(description))
                  .set(QStringLiteral("FromDate"), kFrom)
                  .set(QStringLiteral("ToDate"), kTo)
                  .set(QStringLiteral("Status"), QStringLiteral("A"))
                  .set(QStringLiteral("MaxCust"), maxCust)
                  .set(QStringLiteral("SellExcl"), excl(sellIncl))
                  .set(QStringLiteral("SellIncl"), sellIncl)
                  .set(QStringLiteral("CostOverride"), QStringLiteral("N"))
                  .set(QStringLiteral("CostExcl"), 0.0)
                  .set(QStringLiteral("CostIncl"), 0.0));
}

// A component: an item (stock and link code) or, with a variant code, any item of the variant.
void component(SqlBatch& batch, int combo, const char* stock, const char* link, const char* variant,
               const char* description, double quantity, double defaultIncl)
{
    // The exclusive price is rounded for one piece first and multiplied afterwards. For two pairs
    // of socks at 29.99 that is 26.08 * 2 = 52.16 exclusive and 59.98 inclusive.
    const double defaultExcl = excl(defaultIncl);
    // Callers fill either the stock code or the variant code and pass the other as an empty text.
    // The sell and default sell columns hold the same normal price for one piece; the reduced
    // price stands only in the combo's header.
    batch.add(SqlInsert(QStringLiteral("STKComboDet"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("ComboNo"), combo)
                  .set(QStringLiteral("StockCode"), QString::fromLatin1(stock))
                  .set(QStringLiteral("LinkCode"), QString::fromLatin1(link))
                  .set(QStringLiteral("VariantCode"), QString::fromLatin1(variant))
                  .set(QStringLiteral("Description"), QString::fromLatin1(description))
                  .set(QStringLiteral("Quantity"), quantity)
                  .set(QStringLiteral("SellExcl"), defaultExcl)
                  .set(QStringLiteral("SellIncl"), defaultIncl)
                  .set(QStringLiteral("TotalExcl"), defaultExcl * quantity)
                  .set(QStringLiteral("TotalIncl"), defaultIncl * quantity)
                  .set(QStringLiteral("PercOfTotal"), 0.0)
                  .set(QStringLiteral("DefSellExcl"), defaultExcl)
                  .set(QStringLiteral("DefSellIncl"), defaultIncl)
                  .set(QStringLiteral("CostOverride"), QStringLiteral("N"))
                  .set(QStringLiteral("OverCostExcl"), 0.0)
                  .set(QStringLiteral("OverCostIncl"), 0.0)
                  .set(QStringLiteral("CostExcl"), 0.0)
                  .set(QStringLiteral("CostIncl"), 0.0));
}

// Writes a promotion's header only; it has no prices until tier adds bands under the same number.
// Type "C" is used for the cash sale promotion and "D" for the one limited to listed debtors,
// which also needs a row in STKVarPromDeb.
void variantPromotion(SqlBatch& batch, int no, const char* description, const char* type)
{
    batch.add(SqlInsert(QStringLiteral("STKVarPromHdr"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("VarPromNo"), no)
                  .set(QStringLiteral("Description"), QString::fromLatin1(description))
                  .set(QStringLiteral("VarPromType"), QString::fromLatin1(type))
                  .set(QStringLiteral("FromDate"), kFrom)
                  .set(QStringLiteral("ToDate"), kTo));
}

// Adds one quantity band to a promotion. The price is for a single item within the band, not for
// the band as a whole.
void tier(SqlBatch& batch, int promotion, const char* variant, double from, double to, double incl)
{
    batch.add(SqlInsert(QStringLiteral("STKVarPromDet"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("VarPromNo"), promotion)
                  .set(QStringLiteral("VariantCode"), QString::fromLatin1(variant))
                  .set(QStringLiteral("FromQty"), from)
                  .set(QStringLiteral("ToQty"), to)
                  .set(QStringLiteral("Excl"), excl(incl))
                  .set(QStringLiteral("Incl"), incl));
}

} // namespace

void demoPromotionRows(SqlBatch& batch)
{
    // The three sizes share the stock code and differ in the link code. The last text is the
    // variant that the combo and the promotion below refer to, so it must be the same on all
    // three.
    variantItem(batch, "POLO", "S", "6001234000141", "Golf Shirt Small", "POLO", 90.00, 179.99);
    variantItem(batch, "POLO", "M", "6001234000158", "Golf Shirt Medium", "POLO", 90.00, 179.99);
    variantItem(batch, "POLO", "L", "6001234000165", "Golf Shirt Large", "POLO", 95.00, 189.99);
    // The socks do it the other way round: each colour has its own stock code and no link code,
    // and only the variant "SOCK" groups them.
    variantItem(batch, "SOCKBLK", "", "6001234000172", "Crew Socks Black", "SOCK", 12.00, 29.99);
    variantItem(batch, "SOCKWHT", "", "6001234000189", "Crew Socks White", "SOCK", 12.00, 29.99);

    // Milk and bread together, as often as the sale holds both.
    combo(batch, 1, "Breakfast Combo", 0, 39.99);
    // Bought separately these two come to 51.99, so the combo price of 39.99 saves 12.00. Their
    // codes must match stock items other than those inserted above.
    component(batch, 1, "MILK2L", "", "", "Full Cream Milk 2L", 1, 32.99);
    component(batch, 1, "BREADW", "", "", "White Bread 700g", 1, 19.00);
    // Any golf shirt with any two pairs of socks, twice a sale at most.
    combo(batch, 2, "Golf Shirt and Socks", 2, 199.99);
    // The shirt's default price is that of the small and medium sizes. With the socks the normal
    // total is 179.99 + 59.98 = 239.97, against 199.99 for the combo.
    component(batch, 2, "", "", "POLO", "Any Golf Shirt", 1, 179.99);
    component(batch, 2, "", "", "SOCK", "Any Crew Socks", 2, 29.99);

    // Cash sales: golf shirts get cheaper by the number bought.
    variantPromotion(batch, 1, "Golf Shirts by Quantity", "C");
    // The bands must not overlap. Fewer than three shirts match no band, three to five cost 159.99
    // each, and from six the price is 139.99 each.
    tier(batch, 1, "POLO", 3, 5, 159.99);
    tier(batch, 1, "POLO", 6, 999, 139.99);
    // The school buys socks three pairs at a time.
    variantPromotion(batch, 2, "Socks 3 for 75", "D");
    // The band starts and ends at three, and the price is per pair: 3 * 25.00 gives the 75 in the
    // description.
    tier(batch, 2, "SOCK", 3, 3, 25.00);
    // Ties promotion 2 to the debtor it is meant for. The account has to exist among the rows of
    // demoDebtorRows.
    batch.add(SqlInsert(QStringLiteral("STKVarPromDeb"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("VarPromNo"), 2)
                  .set(QStringLiteral("Account"), QStringLiteral("SCHOOL1"))
                  .set(QStringLiteral("Name"), QStringLiteral("Hillside Primary School")));
}

} // namespace till::demo
