/*
 * Fills a batch with the insert rows of a demo shop's stock: items, prices, balances, barcodes, a
 * kit, customer and contract prices, quick-scan buttons and the parameters for reading labels.
 * demoStockRows drives it all. It walks the constant item table, passing each entry to itemRow
 * and, where a selling price applies, to priceRow, then adds the special cases itself and ends
 * with stockParameters. Everything lands in the caller's SqlBatch, and nothing is executed here.
 * The rows refer to each other by literal stock codes, contract numbers and accounts, so changing
 * a code in the item table means changing it wherever it is repeated further down.
 */
#include "tilldb/DemoData.h"

#include "core/Clock.h"
#include <tuple>

namespace till::demo {

namespace {

// The first character is read before anything else, so t must point to a terminated string and may
// not be null. The tables below therefore use "" and not nullptr for a field that has no value.
QString s(const char* t) { return *t ? QString::fromUtf8(t) : QStringLiteral(""); }

// The entries of kItems are filled by position, so a field added or moved here shifts the meaning
// of the values in every entry. StockCode and LinkCode together tell entries apart; the stock code
// alone does not, as COLA330 and TSHIRT show.
struct Item {
    const char* stockCode;
    const char* linkCode;
    // The charge items also use "X". itemRow stores the code unchanged; "P" is the one value that
    // alters what is queued, because demoStockRows gives a parent no price row.
    const char* type; // "S" stock, "P" parent, "K" kit, "M" miscellaneous
    const char* barcode;
    const char* description;
    const char* dept;
    const char* supplier;
    // Costs and prices are for the whole pack, not per unit: the six-pack of cola has 6 here and a
    // last cost of 39.00, which is 6 x 6.50 of the single can.
    int units;
    int singles;
    // itemRow writes this one figure to the last, buy and list cost columns, so the three can't
    // differ in the demo data.
    double lastCost; // excl
    double avgCost; // excl
    // Zero means the item has no default price, and demoStockRows then queues no STKPrice row for
    // it.
    double excl; // default selling price, excl
    // Any non-empty value also makes itemRow set ScaleItem to "Y", so the flag and the type can't
    // disagree.
    const char* scaleType; // "" not a scale item, "P" price label, "W" weight label
    // The two scale items use 3, the same number of decimals as parameter 161 gives for weight
    // labels.
    int qtyDecimal;
    double customsRate; // the surcharge item's rate
    // Non-zero only for MISC, where it is 100.
    double miscGP;
};

// VAT 15 % on everything the demo sells.
double incl(double excl) { return qRound64(excl * 115.0) / 100.0; }

// Rows are queued in this order. The codes here are repeated as literals in the balances, trade
// prices, kit parts, deal, contracts, buttons and in parameters 138 and 139, and the compiler
// won't notice when one of them no longer matches.
const Item kItems[] = {
    {"MILK2L", "", "S", "6001234000011", "Full Cream Milk 2L", "DAIRY", "SUPP01", 1, 1, 22.10, 21.80, 28.69, "", 0, 0,
     0},
    {"BREADW", "", "S", "6001234000028", "White Bread 700g", "BAKERY", "SUPP02", 1, 1, 12.40, 12.25, 16.52, "", 0, 0,
     0},
    {"SUGAR1", "", "S", "6001234000035", "White Sugar 1kg", "GROCERY", "SUPP01", 1, 1, 17.00, 16.90, 21.73, "", 0, 0,
     0},
    {"CEMENT", "", "S", "6001234000042", "Cement 50kg", "BUILD", "SUPP03", 1, 1, 78.00, 77.50, 99.99, "", 0, 0, 0},
    // One can, and the six-pack that the split code 800006 sells through the single can.
    {"COLA330", "1", "S", "6001234000059", "Cola Can 330ml", "DRINKS", "SUPP02", 1, 1, 6.50, 6.40, 9.52, "", 0, 0, 0},
    {"COLA330", "6", "S", "6001234000066", "Cola Can 330ml x6", "DRINKS", "SUPP02", 6, 6, 39.00, 38.40, 52.17, "", 0, 0,
     0},
    // A kit: charcoal and firelighters with a fixed packing charge.
    {"BRAAIPK", "", "K", "6001234000073", "Braai Pack", "OUTDOOR", "SUPP03", 1, 1, 0, 0, 86.96, "", 0, 0, 0},
    {"CHARCL", "", "S", "6001234000080", "Charcoal 4kg", "OUTDOOR", "SUPP03", 1, 1, 35.00, 34.00, 47.83, "", 0, 0, 0},
    {"FIRELT", "", "S", "6001234000097", "Firelighters 24s", "OUTDOOR", "SUPP03", 1, 1, 9.00, 8.80, 13.04, "", 0, 0, 0},
    {"PACKCHG", "", "S", "", "Packing Charge", "OUTDOOR", "", 1, 1, 4.00, 4.00, 4.00, "", 0, 0, 0},
    // A parent and its sizes.
    {"TSHIRT", "", "P", "6001234000103", "Cotton T-Shirt", "CLOTHING", "SUPP04", 1, 1, 0, 0, 0, "", 0, 0, 0},
    {"TSHIRT", "S", "S", "6001234000110", "Cotton T-Shirt Small", "CLOTHING", "SUPP04", 1, 1, 45.00, 45.00, 86.09, "",
     0, 0, 0},
    {"TSHIRT", "M", "S", "6001234000127", "Cotton T-Shirt Medium", "CLOTHING", "SUPP04", 1, 1, 45.00, 45.00, 86.09, "",
     0, 0, 0},
    {"TSHIRT", "L", "S", "6001234000134", "Cotton T-Shirt Large", "CLOTHING", "SUPP04", 1, 1, 48.00, 48.00, 90.43, "",
     0, 0, 0},
    // Scale items: their five-digit codes sit inside the labels the scale prints.
    {"10001", "", "S", "", "Beef Mince per kg", "BUTCHERY", "SUPP05", 1, 1, 79.00, 78.00, 104.34, "P", 3, 0, 0},
    {"10002", "", "S", "", "Apples per kg", "PRODUCE", "SUPP05", 1, 1, 14.00, 14.00, 26.08, "W", 3, 0, 0},
    // A miscellaneous item sold without profit: it needs access 58.
    {"MISC", "", "M", "", "Miscellaneous Sale", "GENERAL", "", 1, 1, 0, 0, 0, "", 2, 0, 100},
    // The charge items named by BRANCH 138 and 139.
    {"SURCHG", "", "X", "", "Card Surcharge", "GENERAL", "", 1, 1, 0, 0, 0, "", 0, 2.5, 0},
    {"DELIVERY", "", "X", "", "Delivery Charge", "GENERAL", "", 1, 1, 0, 0, 86.96, "", 0, 0, 0},
};

// Queues one STKMaster row for an entry of kItems. The entry holds costs without VAT only; each
// Incl column is worked out by incl, which rounds to whole cents: an average cost of 21.80 gives
// 21.80 x 115 = 2507, stored as 25.07. The selling price is not part of this row and goes to
// STKPrice through priceRow.
void itemRow(SqlBatch& batch, const Item& i)
{
    SqlInsert row(QStringLiteral("STKMaster"));
    // Tests the first character, since comparing the pointer with "" would not compare the text.
    const bool scale = *i.scaleType != 0;
    row.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), s(i.stockCode))
        .set(QStringLiteral("LinkCode"), s(i.linkCode))
        .set(QStringLiteral("StockType"), s(i.type))
        .set(QStringLiteral("Barcode"), s(i.barcode))
        .set(QStringLiteral("Units"), i.units)
        .set(QStringLiteral("Singles"), i.singles)
        .set(QStringLiteral("Description1"), s(i.description))
        .set(QStringLiteral("Description2"), QStringLiteral(""))
        .set(QStringLiteral("VATCode"), QStringLiteral("S"))
        .set(QStringLiteral("DeptCode"), s(i.dept))
        .set(QStringLiteral("Supplier"), s(i.supplier))
        .set(QStringLiteral("Status"), QStringLiteral("A"))
        .set(QStringLiteral("ScaleItem"), scale ? QStringLiteral("Y") : QStringLiteral("N"))
        .set(QStringLiteral("ScaleType"), s(i.scaleType))
        .set(QStringLiteral("LastCostExcl"), i.lastCost)
        .set(QStringLiteral("LastCostIncl"), incl(i.lastCost))
        .set(QStringLiteral("AvgCostExcl"), i.avgCost)
        .set(QStringLiteral("AvgCostIncl"), incl(i.avgCost))
        .set(QStringLiteral("BuyCostExcl"), i.lastCost)
        .set(QStringLiteral("BuyCostIncl"), incl(i.lastCost))
        .set(QStringLiteral("ListCostExcl"), i.lastCost)
        .set(QStringLiteral("ListCostIncl"), incl(i.lastCost))
        .set(QStringLiteral("RebateLastExcl"), QStringLiteral("0"))
        .set(QStringLiteral("RebateAvgExcl"), QStringLiteral("0"))
        .set(QStringLiteral("CustomsRate"), i.customsRate)
        .set(QStringLiteral("MiscGP"), i.miscGP)
        .set(QStringLiteral("QtyDecimal"), i.qtyDecimal)
        .set(QStringLiteral("CostDecimal"), 2)
        .set(QStringLiteral("SellDecimal"), 2)
        .set(QStringLiteral("GLPostGroup"), QStringLiteral("SALES"));
    // Stamp first, add second: in this order the queued row carries the stamp whether or not add
    // takes a copy.
    sfg_StampInsert(row);
    batch.add(row);
}

// Queues one STKPrice row for an item under one price code. The caller gives the price without VAT
// and the inclusive one is derived, so the two always agree: milk at 28.69 gives 28.69 x 115 =
// 3299.35, rounded to 3299 cents, or 32.99. An item may have several rows, told apart by price
// code, as CEMENT has with "01" and "P2".
void priceRow(SqlBatch& batch, const char* stockCode, const char* linkCode, const char* priceCode,
              const char* description, double excl)
{
    SqlInsert row(QStringLiteral("STKPrice"));
    // The end date is left empty here, unlike the deal and the contracts below, which write
    // 2099/12/31.
    row.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("StockCode"), s(stockCode))
        .set(QStringLiteral("LinkCode"), s(linkCode))
        .set(QStringLiteral("PriceCode"), s(priceCode))
        .set(QStringLiteral("Description"), s(description))
        .set(QStringLiteral("FromDate"), QStringLiteral("2024/01/01"))
        .set(QStringLiteral("ToDate"), QStringLiteral(""))
        .set(QStringLiteral("Excl"), excl)
        .set(QStringLiteral("Incl"), incl(excl));
    // As in itemRow, the stamp has to be on the row before the batch receives it.
    sfg_StampInsert(row);
    batch.add(row);
}

// Queues the SysParameter rows in two groups that differ in ModCode: "STK" for reading labels and
// split codes, and an empty module code for the two that name charge items.
void stockParameters(SqlBatch& batch)
{
    struct Param {
        int no;
        const char* name;
        // Text even for numbers, because a single ParamValue column holds lengths, flags and stock
        // codes alike.
        const char* value;
    };
    // Price labels "2" + five-digit item + five price digits in cents + check digit; weight
    // labels the same with "9" and grams; split codes "8" + five digits.
    const Param stk[] = {
        {150, "Price label length", "13"},
        {151, "Price label item start", "2"},
        {152, "Price label item length", "5"},
        {153, "Price label price start", "7"},
        {154, "Price label price length", "6"},
        {155, "Price label divisor", "100"},
        {156, "Weight label length", "13"},
        {157, "Weight label item start", "2"},
        {158, "Weight label item length", "5"},
        {159, "Weight label weight start", "7"},
        {160, "Weight label weight length", "6"},
        {161, "Weight label decimals", "3"},
        {162, "Try price labels", "Y"},
        {163, "Try weight labels", "Y"},
        {165, "Weight label first character", "9"},
        {183, "Split codes", "Y"},
        {184, "Split code first character", "8"},
        {185, "Split code length", "6"},
    };
    // The label numbers depend on each other: an item field of 5 from position 2 ends just where
    // the amount field starts at 7, so lengthening one means moving the other and checking the
    // total of 13. The five-digit item length must also fit the codes 10001 and 10002 in kItems,
    // and the split code settings must fit 800006, which starts with 8 and has six digits.
    for (const Param& p : stk)
        batch.add(SqlInsert(QStringLiteral("SysParameter"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ModCode"), QStringLiteral("STK"))
                      .set(QStringLiteral("UserCode"), QStringLiteral(""))
                      .set(QStringLiteral("ParamNo"), p.no)
                      .set(QStringLiteral("ParamName"), s(p.name))
                      .set(QStringLiteral("ParamValue"), s(p.value)));
    // Both values must be stock codes that exist in kItems. These are the "X" entries there.
    const Param branch[] = {{138, "Surcharge stock code", "SURCHG"}, {139, "Delivery charge stock code", "DELIVERY"}};
    for (const Param& p : branch)
        batch.add(SqlInsert(QStringLiteral("SysParameter"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ModCode"), QStringLiteral(""))
                      .set(QStringLiteral("UserCode"), QStringLiteral(""))
                      .set(QStringLiteral("ParamNo"), p.no)
                      .set(QStringLiteral("ParamName"), s(p.name))
                      .set(QStringLiteral("ParamValue"), s(p.value)));
}

} // namespace

// Queues all demo stock rows in the caller's batch. It only adds inserts and removes nothing, so
// calling it twice on one batch queues every row twice.
void demoStockRows(SqlBatch& batch)
{
    for (const Item& i : kItems) {
        itemRow(batch, i);
        // Three entries get no retail price: the TSHIRT parent, whose sizes carry their own, and
        // MISC and SURCHG, whose price is zero. PACKCHG does get one, at 4.00, although it serves
        // as a kit part.
        if (*i.type != 'P' && i.excl > 0)
            priceRow(batch, i.stockCode, i.linkCode, "01", "Retail", i.excl);
    }
    // The stock on hand the till last heard of, which the price check shows.
    const std::pair<const char*, double> onHand[] = {{"MILK2L", 48},  {"BREADW", 30},   {"SUGAR1", 60},
                                                     {"CEMENT", 120}, {"COLA330", 240}, {"CHARCL", 25}};
    // The clock is read once, so all balances share one moment and a row can't pair the date
    // before midnight with a time after it.
    const QDateTime loaded = Clock::now();
    // No LinkCode is written, so COLA330 has a single figure of 240 and not one each for the can
    // and the six-pack.
    for (const auto& [code, qty] : onHand)
        batch.add(SqlInsert(QStringLiteral("STKTempBal"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("StockCode"), QString::fromLatin1(code))
                      .set(QStringLiteral("WH"), QStringLiteral("01"))
                      .set(QStringLiteral("Onhand"), qty)
                      .set(QStringLiteral("DTODate"), loaded.toString(QStringLiteral("yyyy/MM/dd")))
                      .set(QStringLiteral("DTOTime"), loaded.toString(QStringLiteral("HH:mm:ss"))));
    // Trade prices for the builders' price code.
    priceRow(batch, "CEMENT", "", "P2", "Trade", 92.00);
    // This row stands beside the "01" row from the loop, and only the price code separates them.
    // It also shows the rounding at exactly half a cent: 20.50 x 115 = 2357.5 goes up to 2358, so
    // the inclusive price is 23.58.
    priceRow(batch, "SUGAR1", "", "P2", "Trade", 20.50);

    // An older label of the bread, still on shelves.
    batch.add(SqlInsert(QStringLiteral("STKAltBarCodes"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("Barcode"), QStringLiteral("6009990000012"))
                  .set(QStringLiteral("StockCode"), QStringLiteral("BREADW"))
                  .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                  .set(QStringLiteral("Description1"), QStringLiteral("White Bread 700g (old label)")));

    // Both prices are written out because the inclusive one is meant to be a round amount:
    // incl(49.57) would give 57.01, not 57.00. They cover all six cans, and six singles at 9.52
    // would come to 57.12 without VAT. If one price is changed, the other has to be changed by
    // hand.
    batch.add(SqlInsert(QStringLiteral("STKMstSplitCodes"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("SplitCode"), 800006)
                  .set(QStringLiteral("StockCode"), QStringLiteral("COLA330"))
                  .set(QStringLiteral("Units"), 6)
                  .set(QStringLiteral("PriceExcl"), 49.57)
                  .set(QStringLiteral("PriceIncl"), 57.00));

    // One component of the kit. The fixed flag is "Y" for the packing charge only.
    struct Part {
        const char* code;
        double qty;
        const char* fixed;
    };
    // BRAAIPK has zero costs in kItems; its cost lies in these parts. At average cost they come to
    // 34.00 + 2 x 8.80 + 4.00 = 55.60, against a kit price of 86.96 without VAT. Every part has an
    // empty link code, which matches the way the three items are entered in kItems.
    for (const Part& p : {Part{"CHARCL", 1, "N"}, Part{"FIRELT", 2, "N"}, Part{"PACKCHG", 1, "Y"}})
        batch.add(SqlInsert(QStringLiteral("STKKitMaster"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("StockCode"), QStringLiteral("BRAAIPK"))
                      .set(QStringLiteral("KitStockCode"), s(p.code))
                      .set(QStringLiteral("KitLinkCode"), QStringLiteral(""))
                      .set(QStringLiteral("KitQty"), p.qty)
                      .set(QStringLiteral("KitFixedCost"), s(p.fixed)));

    // The builders' own cement price this year.
    SqlInsert deal(QStringLiteral("DEBDeals"));
    // Cement now has three prices without VAT: 99.99 retail, 92.00 under "P2" and 86.00 for this
    // account. The inclusive 98.90 is typed in, not derived, so it must be kept equal to 86.00 x
    // 1.15. The dates are fixed text reaching to 2099, so the deal doesn't depend on the day the
    // data is loaded.
    deal.set(QStringLiteral("CO"), kCompany)
        .set(QStringLiteral("Branch"), kBranch)
        .set(QStringLiteral("Account"), QStringLiteral("BUILD01"))
        .set(QStringLiteral("StockCode"), QStringLiteral("CEMENT"))
        .set(QStringLiteral("LinkCode"), QStringLiteral(""))
        .set(QStringLiteral("DealNo"), QStringLiteral("DL0001"))
        .set(QStringLiteral("PriceExcl"), 86.00)
        .set(QStringLiteral("PriceIncl"), 98.90)
        .set(QStringLiteral("FromDate"), QStringLiteral("2024/01/01"))
        .set(QStringLiteral("ToDate"), QStringLiteral("2099/12/31"))
        .set(QStringLiteral("MinimumBuy"), 1.0);
    // Item, price and deal rows are the ones that get a stamp; the other rows in this function are
    // queued just as written.
    sfg_StampInsert(deal);
    batch.add(deal);

    // A contract for everyone (two or more milks), and a supplier promotion on SUPP02's goods.
    struct Contract {
        const char* no;
        // The rule goes with the table that holds the terms: the "P" contracts have their prices
        // in STKCprDet, the "C" contract has its reduction in STKCPRSupplier.
        const char* rule;
        const char* description;
    };
    // Headers only. The terms follow in other tables and are tied to them by CPRNo, so a number
    // changed here must be changed there too.
    for (const Contract& c :
         {Contract{"CPR001", "P", "Milk multi-buy"}, Contract{"CPR002", "C", "Supplier 2 promotion"}})
        batch.add(SqlInsert(QStringLiteral("STKCPRHdr"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("CPRNo"), s(c.no))
                      .set(QStringLiteral("CPRType"), QStringLiteral("A"))
                      .set(QStringLiteral("PriceRule"), s(c.rule))
                      .set(QStringLiteral("Scale"), QStringLiteral("N"))
                      .set(QStringLiteral("Description"), s(c.description))
                      .set(QStringLiteral("FromDate"), QStringLiteral("2024/01/01"))
                      .set(QStringLiteral("ToDate"), QStringLiteral("2099/12/31")));
    // The quantity range starts at 2, so a single bottle falls outside it. Within it the price is
    // 29.99 with VAT against 32.99 retail, 3.00 less per bottle.
    batch.add(SqlInsert(QStringLiteral("STKCprDet"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("CPRNo"), QStringLiteral("CPR001"))
                  .set(QStringLiteral("PRCode"), QStringLiteral(""))
                  .set(QStringLiteral("StockCode"), QStringLiteral("MILK2L"))
                  .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                  .set(QStringLiteral("Description1"), QStringLiteral("Full Cream Milk 2L"))
                  .set(QStringLiteral("FromQty"), 2.0)
                  .set(QStringLiteral("ToQty"), 99.0)
                  .set(QStringLiteral("PriceExcl"), 26.08)
                  .set(QStringLiteral("PriceIncl"), 29.99));
    // The row names a supplier and no item. In kItems SUPP02 is on the bread and both cola
    // entries, so giving another item that supplier also brings it under this promotion.
    batch.add(SqlInsert(QStringLiteral("STKCPRSupplier"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("CPRNo"), QStringLiteral("CPR002"))
                  .set(QStringLiteral("Account"), QStringLiteral("SUPP02"))
                  .set(QStringLiteral("PriceCode"), QStringLiteral(""))
                  .set(QStringLiteral("SellMinus"), 10.0)
                  .set(QStringLiteral("ForcePrice"), QStringLiteral("N")));

    // The builders' charcoal contract: one box of firelighters free with every three bags.
    batch.add(SqlInsert(QStringLiteral("STKCPRHdr"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("CPRNo"), QStringLiteral("CPR003"))
                  .set(QStringLiteral("CPRType"), QStringLiteral("D"))
                  .set(QStringLiteral("PriceRule"), QStringLiteral("P"))
                  .set(QStringLiteral("Scale"), QStringLiteral("N"))
                  .set(QStringLiteral("Description"), QStringLiteral("Charcoal with free firelighters"))
                  .set(QStringLiteral("FromDate"), QStringLiteral("2024/01/01"))
                  .set(QStringLiteral("ToDate"), QStringLiteral("2099/12/31")));
    // Two terms sit in one row. The price of 48.00, against 55.00 retail, has a range starting at
    // 1, while the free box is set by FreeQty 1 per FreePer 3, so three bags earn one box and six
    // earn two. The CHARCL speed button below carries quantity 3, exactly one such group.
    batch.add(SqlInsert(QStringLiteral("STKCprDet"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("CPRNo"), QStringLiteral("CPR003"))
                  .set(QStringLiteral("PRCode"), QStringLiteral(""))
                  .set(QStringLiteral("StockCode"), QStringLiteral("CHARCL"))
                  .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                  .set(QStringLiteral("Description1"), QStringLiteral("Charcoal 4kg"))
                  .set(QStringLiteral("FromQty"), 1.0)
                  .set(QStringLiteral("ToQty"), 99.0)
                  .set(QStringLiteral("PriceExcl"), 41.74)
                  .set(QStringLiteral("PriceIncl"), 48.00)
                  .set(QStringLiteral("FreeStockCode"), QStringLiteral("FIRELT"))
                  .set(QStringLiteral("FreeLinkCode"), QStringLiteral(""))
                  .set(QStringLiteral("FreeDescription1"), QStringLiteral("Firelighters 24s"))
                  .set(QStringLiteral("FreeQty"), 1.0)
                  .set(QStringLiteral("FreePer"), 3.0));

    // Ties CPR003 to the account that also holds the cement deal. CPR001 and CPR002 have no row of
    // this kind.
    batch.add(SqlInsert(QStringLiteral("STKCPRDeb"))
                  .set(QStringLiteral("CO"), kCompany)
                  .set(QStringLiteral("Branch"), kBranch)
                  .set(QStringLiteral("CPRNo"), QStringLiteral("CPR003"))
                  .set(QStringLiteral("Account"), QStringLiteral("BUILD01")));

    // Speed buttons: charcoal by three and the firelighters.
    for (const auto& [seq, shortName, code, quantity] :
         {std::tuple{1, "CHARCOAL x3", "CHARCL", 3.0}, std::tuple{2, "FIRELIGHTERS", "FIRELT", 1.0}})
        batch.add(SqlInsert(QStringLiteral("STKQuickScan"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ButtonSeq"), seq)
                      .set(QStringLiteral("ShortName"), s(shortName))
                      .set(QStringLiteral("ItemType"), QStringLiteral("Q"))
                      .set(QStringLiteral("StockCode"), s(code))
                      .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                      .set(QStringLiteral("Quantity"), quantity)
                      .set(QStringLiteral("MenuCode"), QStringLiteral("")));

    // Quick-scan buttons: two items and a fruit menu.
    struct Button {
        // Not unique within STKQuickScan: 1 and 2 are also used by the speed buttons above, and
        // ItemType "Q" keeps those apart from the "S" and "M" buttons here.
        int seq;
        const char* shortName;
        // Decides which of the next two fields is filled: "S" has a stock code and no menu, "M"
        // has a menu and no stock code.
        const char* type;
        const char* stockCode;
        const char* menu;
    };
    // The FRUIT button sells nothing itself. Its menu code has to match the MenuCode of the
    // sub-menu row that follows, or the button leads to no entries.
    for (const Button& b : {Button{1, "MILK", "S", "MILK2L", ""}, Button{2, "BREAD", "S", "BREADW", ""},
                            Button{3, "FRUIT", "M", "", "FRUIT"}})
        batch.add(SqlInsert(QStringLiteral("STKQuickScan"))
                      .set(QStringLiteral("CO"), kCompany)
                      .set(QStringLiteral("Branch"), kBranch)
                      .set(QStringLiteral("ButtonSeq"), b.seq)
                      .set(QStringLiteral("ShortName"), s(b.shortName))
                      .set(QStringLiteral("ItemType"), s(b.type))
                      .set(QStringLiteral("StockCode"), s(b.stockCode))
                      .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                      .set(QStringLiteral("Quantity"), 1.0)
                      .set(QStringLiteral("MenuCode"), s(b.menu)));
    // This row is found by its menu code and is written without company or branch, unlike the
    // other rows queued here. Its item, 10002, is the one sold by weight label.
    batch.add(SqlInsert(QStringLiteral("STKQuickScanSubMenu"))
                  .set(QStringLiteral("MenuCode"), QStringLiteral("FRUIT"))
                  .set(QStringLiteral("ButtonSeq"), 1)
                  .set(QStringLiteral("StockCode"), QStringLiteral("10002"))
                  .set(QStringLiteral("LinkCode"), QStringLiteral(""))
                  .set(QStringLiteral("Description1"), QStringLiteral("Apples per kg"))
                  .set(QStringLiteral("ShortName"), QStringLiteral("APPLES"))
                  .set(QStringLiteral("Quantity"), 1.0)
                  .set(QStringLiteral("ItemType"), QStringLiteral("S")));

    // Called last, when the charge items and scale items that the parameters refer to are already
    // in the batch.
    stockParameters(batch);
}

} // namespace till::demo
