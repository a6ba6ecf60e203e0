/*
 * Follows a code from the scan to a stored row in TempDetails: lookup or scale label decoding,
 * loading the item, completing the line and writing it. Quick-scan buttons, surcharge and delivery
 * lines are tested on the same path. The steps talk through shared state, namely the current
 * document's line, StockRequest(), sfi_Lookup() and Glob(), so line and request must be cleared
 * before a new code is put in. The fixture opens a document and writes its header first. Failures
 * are judged by the return value together with the dialog log, because some refusals are silent
 * and others are shown.
 */
#include "StockTestEnv.h"

#include "documents/SysTempFiles.h"
#include "stock/StockEntry.h"

using namespace till;
using namespace till::test;

namespace {

class StockEntry : public StockTest {
protected:
    // The header is stored before any line is written, under the number the lines are later
    // expected to carry. A failed assertion here keeps the test body from running at all.
    void SetUp() override
    {
        StockTest::SetUp();
        openDocument();
        TDocHeaderGroup& h = header();
        h.TillNo = Glob().SessionTillNo;
        h.TempDocNo = QStringLiteral("0100000007");
        h.DocNo = h.TempDocNo;
        ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    }
    // The scanned text, as the sales screen leaves it in the line before decoding.
    void scanned(const QString& code)
    {
        // Both clearings come before the code is set. Otherwise quantities, prices or a record ID
        // of an earlier scan could stay behind in the line or the request.
        st_Clear_Detail();
        sgsd_Clear_Request();
        line().StockCode = code;
    }
    // What the sales screen does with a code: look it up, else try the scale labels; then
    // load the item, complete the line and write it.
    bool scanToLine(const QString& code)
    {
        int recId = 0;
        // A false return is a failed lookup, not an unknown code: an unknown code comes back with
        // recId 0 and goes on to the label decoders.
        if (!sfi_FindStockItem(code, recId))
            return false;
        // Kept aside while scanned() clears the line, and put on the line afterwards.
        const int splitCode = sfi_Lookup().LookupSplitCode;
        const int splitUnits = sfi_Lookup().LookupSplitUnits;
        scanned(code);
        // A found item wins over any reading of the code as a label. The weight decoder is tried
        // after the price decoder has declined, and a code that neither takes ends the scan
        // without a line.
        if (recId > 0) {
            StockRequest().RecID = recId;
        } else if (!sgsd_Decode_PriceBarcode() && !sgsd_Decode_WeightBarcode()) {
            return false;
        }
        // A pack size belongs to a looked-up item. A decoded label leaves both split fields
        // cleared.
        if (recId > 0 && splitCode > 0) {
            line().SplitCode = splitCode;
            line().SplitUnits = splitUnits;
        }
        // The order of the operands matters: an item that sgsd_GetStockData() refuses never gets
        // as far as the write.
        return sgsd_GetStockData() && completeAndWrite();
    }
    // The sales screen's part: one unit unless the label set the quantity, and the totals.
    static bool completeAndWrite()
    {
        TDocLineGroup& l = CurrentDocument().Line;
        // A quantity of zero means that no label has set one. The request's quantity, as filled by
        // a quick-scan button, comes next, and one unit is the last resort.
        if (l.Quantity == 0)
            l.Quantity = StockRequest().Quantity > 0 ? StockRequest().Quantity : 1;
        // The two totals are rounded on their own and the VAT is taken as their difference, so
        // exclusive total plus VAT gives the inclusive total, without a cent lost to a third
        // rounding.
        l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl * l.Quantity);
        l.LineTotalExcl = sfg_RoundValue(2, l.PriceExcl * l.Quantity);
        l.LineVAT = l.LineTotalIncl - l.LineTotalExcl;
        l.LineTotal = l.LineTotalIncl;
        return st_Write_Detail();
    }
    // Reads back what was stored, in line order, so the tests compare database rows and not the
    // line still in memory.
    QStringList lines(const QString& columns)
    {
        return column(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TempDetails ORDER BY LineNo"));
    }
    // The name is joined into the text because SQL takes no bound parameter for a table name.
    // Later reads of the table then fail, which is what the failure tests need.
    void dropTable(const char* table) { exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)); }
};

// ---- scale labels ----

struct LabelCase {
    const char* name;
    const char* code;
    bool decoded;
    // The expected price on the label; it is not looked at when `decoded` is false.
    double value;
};

class PriceLabel : public StockEntry, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(PriceLabel, LengthPrefixAndDigitsGateTheDecode)
{
    const LabelCase& c = GetParam();
    // An item that exists but is not sold by scale. Its label has to be refused because of that
    // flag and not because the item is missing.
    addItem(QStringLiteral("10003"), QString(), {{"ScaleItem", "N"}});
    scanned(QString::fromLatin1(c.code));
    EXPECT_EQ(sgsd_Decode_PriceBarcode(), c.decoded);
    if (c.decoded) {
        EXPECT_EQ(StockRequest().RecID, recIdOf(QStringLiteral("10001"), QString()));
        EXPECT_EQ(StockRequest().ScaleKind, QStringLiteral("P"));
        EXPECT_DOUBLE_EQ(StockRequest().ScaleValue, c.value);
        // The decoder also sets the line to three quantity decimals, since a price divided by a
        // unit price seldom gives whole units.
        EXPECT_EQ(line().QtyDecimal, 3);
    } else {
        // A refused code leaves the request as scanned() cleared it, so no half-decoded item
        // remains.
        EXPECT_EQ(StockRequest().RecID, 0);
    }
    // Holds for refused codes as well: a code that is no price label is not an error to show.
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// In 2100010012347 the 2 is the prefix, 10001 the item, and 001234 the price in cents, which gives
// 12.34; the closing 7 takes no part. The refused codes break one condition each: twelve
// characters, another first character, an item without the scale flag, an unknown item, and a
// minus sign or a blank among the price digits.
INSTANTIATE_TEST_SUITE_P(Cases, PriceLabel,
                         ::testing::Values(LabelCase{"Decoded", "2100010025000", true, 25.00},
                                           LabelCase{"Cents", "2100010012347", true, 12.34},
                                           LabelCase{"TooShort", "210001002500", false, 0},
                                           LabelCase{"OtherFirstCharacter", "3100010025000", false, 0},
                                           LabelCase{"NotAScaleItem", "2100030025000", false, 0},
                                           LabelCase{"UnknownItem", "2999990025000", false, 0},
                                           LabelCase{"PriceNotDigits", "21000100-5000", false, 0},
                                           LabelCase{"PriceWithBlank", "2100010 25000", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike a code that is simply no label, a divisor of 0 is a wrong setting. It is shown once,
// naming the parameter, and the request stays empty.
TEST_F(StockEntry, ZeroDivisorIsNamedAndDecodesNothing)
{
    setParam(QStringLiteral("STK"), 155, QStringLiteral("0"));
    scanned(QStringLiteral("2100010025000"));
    EXPECT_FALSE(sgsd_Decode_PriceBarcode());
    EXPECT_EQ(StockRequest().RecID, 0);
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(QStringLiteral("STK parameter 155")));
}

TEST_F(StockEntry, BlankPrefixTakesAnyFirstCharacter)
{
    // A blank prefix parameter switches the test of the first character off, so the leading 7 is
    // accepted.
    setParam(QStringLiteral("STK"), 164, QStringLiteral(" "));
    scanned(QStringLiteral("7100010025000"));
    EXPECT_TRUE(sgsd_Decode_PriceBarcode());
}

struct WeightCase {
    // Kept as text, as the parameter itself is, so that an empty setting can be tested beside "0".
    const char* decimals;
    double weight;
};

class WeightLabel : public StockEntry, public ::testing::WithParamInterface<WeightCase> {};

// With parameter 160 at 5, the five digits after item 10002 are 01250, and the last two characters
// take no part. Parameter 161 then places the decimal point: 3 gives 1.25 and 1 gives 125.
TEST_P(WeightLabel, DecimalsApply)
{
    setParam(QStringLiteral("STK"), 160, QStringLiteral("5"));
    setParam(QStringLiteral("STK"), 161, QString::fromLatin1(GetParam().decimals));
    scanned(QStringLiteral("9100020125000"));
    ASSERT_TRUE(sgsd_Decode_WeightBarcode());
    EXPECT_EQ(StockRequest().ScaleKind, QStringLiteral("W"));
    EXPECT_DOUBLE_EQ(StockRequest().ScaleValue, GetParam().weight);
    EXPECT_EQ(StockRequest().RecID, recIdOf(QStringLiteral("10002"), QString()));
}

// "0" and an empty setting behave alike: the digits stay whole, as 1250.
INSTANTIATE_TEST_SUITE_P(Decimals, WeightLabel,
                         ::testing::Values(WeightCase{"1", 125.0}, WeightCase{"2", 12.5}, WeightCase{"3", 1.25},
                                           WeightCase{"0", 1250}, WeightCase{"", 1250}));

TEST_F(StockEntry, PriceLabelGivesTheQuantityAtTheUnitPrice)
{
    // The unit price is set to 50.00 so that the label's 25.00 comes to exactly half a unit.
    exec(QStringLiteral("UPDATE STKPrice SET Excl = ?, Incl = ? WHERE StockCode = ?"),
         {43.48, 50.00, QStringLiteral("10001")});
    ASSERT_TRUE(scanToLine(QStringLiteral("2100010025000")));
    EXPECT_DOUBLE_EQ(line().Quantity, 0.5);
    EXPECT_DOUBLE_EQ(line().PriceIncl, 50.00);
    EXPECT_EQ(line().PromotionCode, QStringLiteral("DEFLT"));
    EXPECT_EQ(lines(QStringLiteral("StockCode, Quantity, LineTotalIncl")).size(), 1);
    // The stored total must come back to the amount printed on the label: 0.5 at 50.00 is 25.00.
    EXPECT_EQ(column(QStringLiteral("SELECT LineTotalIncl FROM TempDetails")).value(0).toDouble(), 25.00);
}

TEST_F(StockEntry, PriceLabelSkipsACheaperPriceWhoseWindowMissesTheQuantity)
{
    exec(QStringLiteral("UPDATE STKPrice SET Excl = ?, Incl = ? WHERE StockCode = ?"),
         {43.48, 50.00, QStringLiteral("10001")});
    // A contract price of 40.00, below the default 50.00 but valid just for quantities from 1 to
    // 5. A price label has no quantity until a price is chosen, so a candidate price must be
    // tested with the quantity it would itself produce.
    insert("STKCPRHdr", {{"CO", "01"},
                         {"Branch", "001"},
                         {"CPRNo", "SCL1"},
                         {"CPRType", "A"},
                         {"PriceRule", "P"},
                         {"FromDate", "2026/01/01"},
                         {"ToDate", "2026/12/31"}});
    insert("STKCprDet", {{"CO", "01"},
                         {"Branch", "001"},
                         {"CPRNo", "SCL1"},
                         {"StockCode", "10001"},
                         {"LinkCode", ""},
                         {"FromQty", 1.0},
                         {"ToQty", 5.0},
                         {"PriceExcl", 34.78},
                         {"PriceIncl", 40.00}});
    openDocument();
    scanned(QStringLiteral("2100010025000"));
    ASSERT_TRUE(sgsd_Decode_PriceBarcode());
    ASSERT_TRUE(sgsd_GetStockData());
    // 25.00 at 40.00 is 0.625 kg, outside the contract's 1 to 5: the default fits.
    EXPECT_DOUBLE_EQ(line().Quantity, 0.5);
    EXPECT_DOUBLE_EQ(line().PriceIncl, 50.00);
    // At 50.00 (2 kg at 25.00) the contract fits.
    scanned(QStringLiteral("2100010080000"));
    ASSERT_TRUE(sgsd_Decode_PriceBarcode());
    ASSERT_TRUE(sgsd_GetStockData());
    // This label is worth 80.00. At the contract's 40.00 that is 2 kg, inside 1 to 5, so the
    // cheaper price is taken and the line names the contract.
    EXPECT_DOUBLE_EQ(line().Quantity, 2.0);
    EXPECT_DOUBLE_EQ(line().PriceIncl, 40.00);
    EXPECT_EQ(line().PromotionCode, QStringLiteral("CONTR"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("SCL1"));
}

// The weight is the quantity as it stands: 1.234 at 29.99 is 37.00766, stored as 37.01.
TEST_F(StockEntry, WeightLabelSellsTheWeight)
{
    ASSERT_TRUE(scanToLine(QStringLiteral("9100020012340")));
    EXPECT_DOUBLE_EQ(line().Quantity, 1.234);
    EXPECT_DOUBLE_EQ(line().PriceIncl, 29.99);
    EXPECT_EQ(column(QStringLiteral("SELECT LineTotalIncl FROM TempDetails")).value(0).toDouble(), 37.01);
}

// ---- quick-scan buttons ----

TEST_F(StockEntry, QuickScanButtonFillsTheRequest)
{
    // The record ID is read by the button's short name, so the test does not depend on how the
    // rows were numbered.
    const QStringList ids =
        column(QStringLiteral("SELECT RecID FROM STKQuickScan WHERE ShortName = ?"), {QStringLiteral("FRUIT")});
    ASSERT_EQ(ids.size(), 1);
    // A menu left from an earlier button; it has to be replaced by the new one.
    StockRequest().MenuCode = QStringLiteral("OLD");
    ASSERT_TRUE(sgsd_Get_QuickScanItem(ids.first().toInt()));
    EXPECT_EQ(StockRequest().ItemType, QStringLiteral("M"));
    EXPECT_EQ(StockRequest().MenuCode, QStringLiteral("FRUIT"));
    // An unknown button returns false without a dialog, as the empty log below confirms.
    EXPECT_FALSE(sgsd_Get_QuickScanItem(999999));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());

    ASSERT_TRUE(sgsd_Load_QuickButtonGrid());
    ASSERT_EQ(Glob().QuickSubMenuList.size(), 1);
    const TQuickSubMenuItem& b = Glob().QuickSubMenuList.first();
    EXPECT_EQ(b.MenuCode, QStringLiteral("FRUIT"));
    EXPECT_EQ(b.Description, QStringLiteral("Apples per kg"));
    EXPECT_EQ(b.ShortName, QStringLiteral("APPLES"));
    sgsd_Clear_Request();
    EXPECT_EQ(StockRequest().MenuCode, QStringLiteral("FRUIT")); // the clearing keeps the menu
    // The button supplies both the stock code and a quantity of 1, which completing the line would
    // take over from the request.
    ASSERT_TRUE(sgsd_Get_QuickScanSubItem(b.RecID));
    EXPECT_EQ(StockRequest().StockCode, QStringLiteral("10002"));
    EXPECT_DOUBLE_EQ(StockRequest().Quantity, 1);
}

// Rows sort by menu code first and button sequence second: BREAD leads with sequence 9 because
// BAKERY comes before FRUIT, and FIRST with 0 comes before APPLES.
TEST_F(StockEntry, SubMenusInMenuAndButtonOrder)
{
    insert("STKQuickScanSubMenu",
           {{"MenuCode", "FRUIT"}, {"ButtonSeq", 0}, {"StockCode", "SUGAR1"}, {"ShortName", "FIRST"}});
    insert("STKQuickScanSubMenu",
           {{"MenuCode", "BAKERY"}, {"ButtonSeq", 9}, {"StockCode", "BREADW"}, {"ShortName", "BREAD"}});
    ASSERT_TRUE(sgsd_Load_QuickButtonGrid());
    QStringList names;
    for (const TQuickSubMenuItem& b : Glob().QuickSubMenuList)
        names << b.ShortName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("BREAD"), QStringLiteral("FIRST"), QStringLiteral("APPLES")}));
    // Without any rows the load returns false and empties the list, so buttons of the previous
    // load cannot linger. This too is silent.
    exec(QStringLiteral("DELETE FROM STKQuickScanSubMenu"));
    EXPECT_FALSE(sgsd_Load_QuickButtonGrid());
    EXPECT_TRUE(Glob().QuickSubMenuList.isEmpty());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(StockEntry, SubMenusKeptBetweenSalesAreReadAgainAfterAChangeOnAnyConnection)
{
    insert("STKQuickScanSubMenu",
           {{"MenuCode", "BAKERY"}, {"ButtonSeq", 9}, {"StockCode", "BREADW"}, {"ShortName", "BREAD"}});
    // Reads the global list anew at each call, so the same lambda serves before and after a
    // reload.
    auto names = [] {
        QStringList out;
        for (const TQuickSubMenuItem& b : Glob().QuickSubMenuList)
            out << b.ShortName;
        return out;
    };
    ASSERT_TRUE(sgsd_Load_QuickButtonGrid());
    const QStringList first = names();
    // Emptied by hand, so that the second load has to fill the list again and cannot pass on what
    // the first one left.
    Glob().QuickSubMenuList.clear();
    ASSERT_TRUE(sgsd_Load_QuickButtonGrid());
    EXPECT_EQ(names(), first);
    // The rename goes through another connection, so the till's own connection does not make the
    // change. The next load must notice it all the same and not give back the kept rows.
    auto server = secondConnection();
    ASSERT_TRUE(server);
    SqlBatch rename;
    rename.add(QStringLiteral("UPDATE STKQuickScanSubMenu SET ShortName = ? WHERE MenuCode = ?"),
               {QStringLiteral("LOAF"), QStringLiteral("BAKERY")});
    ASSERT_TRUE(server->til_ExecSQL(rename, false));
    ASSERT_TRUE(sgsd_Load_QuickButtonGrid());
    EXPECT_TRUE(names().contains(QStringLiteral("LOAF")));
    EXPECT_FALSE(names().contains(QStringLiteral("BREAD")));
}

TEST_F(StockEntry, QuickScanFailuresAreShown)
{
    // With both tables gone, the three calls below fail in turn, and the log must hold one code
    // for each in the order of the calls.
    dropTable("STKQuickScan");
    dropTable("STKQuickScanSubMenu");
    EXPECT_FALSE(sgsd_Get_QuickScanItem(1));
    EXPECT_FALSE(sgsd_Load_QuickButtonGrid());
    EXPECT_FALSE(sgsd_Get_QuickScanSubItem(1));
    QStringList codes;
    for (const ShownDialog& d : sfg_DialogLog())
        codes << d.code;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("GSD-012"), QStringLiteral("GSD-013"), QStringLiteral("GSD-014")}));
    EXPECT_TRUE(
        sfg_DialogLog().at(0).message.contains(QStringLiteral("SQL Error reading object \"STKQuickScan\". Reason: ")));
    EXPECT_TRUE(sfg_DialogLog().at(1).message.contains(QStringLiteral("SQL Error on Table: STKQuickScanSubMenu :-\r")));
}

// ---- charge lines ----

TEST_F(StockEntry, SurchargeLineIsStoredWithItsInclusiveTotal)
{
    // The rate is 2.50 %, so 200.00 gives a surcharge of 5.00. The header keeps that exclusive
    // amount, while the line adds 0.75 VAT and ends at 5.75.
    header().TotalExcl = 200.00;
    ASSERT_TRUE(sgsd_Add_SurchargeLine()) << Glob().LastErrorText.toStdString();
    EXPECT_DOUBLE_EQ(header().Surcharge, 5.00);
    EXPECT_EQ(lines(QStringLiteral("StockCode")), QStringList{QStringLiteral("SURCHG")});
    EXPECT_EQ(lines(QStringLiteral("Description1")), QStringList{QStringLiteral("Card Surcharge [2.50%]")});
    EXPECT_EQ(lines(QStringLiteral("LineTotalExcl")).value(0).toDouble(), 5.00);
    EXPECT_EQ(lines(QStringLiteral("LineTotalIncl")).value(0).toDouble(), 5.75);
    EXPECT_EQ(lines(QStringLiteral("FinalTotal")).value(0).toDouble(), 5.75);
    EXPECT_EQ(lines(QStringLiteral("LineVAT")).value(0).toDouble(), 0.75);
    EXPECT_EQ(lines(QStringLiteral("Quantity")).value(0).toDouble(), 1);
}

TEST_F(StockEntry, SurchargeWithoutRateOrItemAddsNoLine)
{
    // The rate comes from the surcharge item's CustomsRate, and 0 counts as not set.
    exec(QStringLiteral("UPDATE STKMaster SET CustomsRate = ? WHERE StockCode = ?"), {0.0, QStringLiteral("SURCHG")});
    EXPECT_FALSE(sgsd_Add_SurchargeLine());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("Surcharge Rate NOT Set "));
    // Blanks count as no code. The rate is still 0 here, yet the message is about the code, which
    // shows that the code is tested before the rate.
    setParam(QStringLiteral("BRANCH"), 138, QStringLiteral("  "));
    EXPECT_FALSE(sgsd_Add_SurchargeLine());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("Surcharge Stock Code NOT DEFINED. Branch[138]"));
    setParam(QStringLiteral("BRANCH"), 139, QString());
    EXPECT_FALSE(sgsd_Add_DeliveryLine(10));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("Delivery Charge Stock Code NOT DEFINED. Branch[139]"));
    // Covers the three refusals above together: none of them may leave a row behind.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
}

struct DeliveryCase {
    // An inclusive amount; 0 asks for the delivery item's own price.
    double amount;
    double excl;
    double incl;
};

class DeliveryLine : public StockEntry, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryLine, AtTheAmountOrTheItemsOwnPrice)
{
    const DeliveryCase& c = GetParam();
    ASSERT_TRUE(sgsd_Add_DeliveryLine(c.amount)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(lines(QStringLiteral("StockCode")), QStringList{QStringLiteral("DELIVERY")});
    EXPECT_EQ(lines(QStringLiteral("PriceExcl")).value(0).toDouble(), c.excl);
    EXPECT_EQ(lines(QStringLiteral("LineTotalIncl")).value(0).toDouble(), c.incl);
    EXPECT_EQ(lines(QStringLiteral("LineTotal")).value(0).toDouble(), c.incl);
}

// 150.00 is split at 15 % VAT into 130.43 exclusive. With 0 the item's own 86.96 and 100.00 are
// used.
INSTANTIATE_TEST_SUITE_P(Amounts, DeliveryLine,
                         ::testing::Values(DeliveryCase{150.00, 130.43, 150.00}, DeliveryCase{0, 86.96, 100.00}));

TEST_F(StockEntry, FailedChargeLoadAddsNoLine)
{
    // The parameter is filled but names no item, so the failure comes from loading the item, with
    // its usual not-found code, and not from the test for a missing parameter.
    setParam(QStringLiteral("BRANCH"), 139, QStringLiteral("NOSUCHITEM"));
    EXPECT_FALSE(sgsd_Add_DeliveryLine(10));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-001"));
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
}

// ---- from the scan to the line ----

struct ScanCase {
    const char* name;
    const char* code;
    const char* stockCode;
    const char* linkCode;
    double quantity;
    // The unit price, not the line total: half a kilogram still shows the price of a whole one.
    double priceIncl;
};

class ScanToLine : public StockEntry, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanToLine, BecomesAPricedLineOfTheOpenDocument)
{
    const ScanCase& c = GetParam();
    ASSERT_TRUE(scanToLine(QString::fromLatin1(c.code))) << Glob().LastErrorText.toStdString();
    // Read from the table, since the line in memory would look right even if the write had stored
    // something else.
    TillQuery q(
        QStringLiteral("SELECT StockCode, LinkCode, Quantity, PriceIncl, LineNo, DocNo, Branch FROM TempDetails"), {},
        db());
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    EXPECT_EQ(q.str(QStringLiteral("StockCode")), QString::fromLatin1(c.stockCode));
    EXPECT_EQ(q.str(QStringLiteral("LinkCode")), QString::fromLatin1(c.linkCode));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Quantity")), c.quantity);
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("PriceIncl")), c.priceIncl);
    // The first line of a document is numbered 10.
    EXPECT_EQ(q.toInt(QStringLiteral("LineNo")), 10);
    EXPECT_EQ(q.str(QStringLiteral("DocNo")), QStringLiteral("0100000007"));
    // A scan must store exactly one row.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// One case for each way a code can lead to an item. The price label holds 119.99, which at a unit
// price of 119.99 makes a quantity of 1. The weight label's 000500 makes 0.5. Code 800006 is a
// split pack and is sold as one pack at 57.00.
INSTANTIATE_TEST_SUITE_P(Entries, ScanToLine,
                         ::testing::Values(ScanCase{"Barcode", "6001234000011", "MILK2L", "", 1, 32.99},
                                           ScanCase{"TypedCode", "SUGAR1", "SUGAR1", "", 1, 24.99},
                                           ScanCase{"AlternativeBarcodeOnSupplierPromotion", "6009990000012", "BREADW",
                                                    "", 1, 17.10},
                                           ScanCase{"SplitPack", "800006", "COLA330", "1", 1, 57.00},
                                           ScanCase{"PriceLabel", "2100010119990", "10001", "", 1, 119.99},
                                           ScanCase{"WeightLabel", "9100020005000", "10002", "", 0.5, 29.99}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StockEntry, QuickScanButtonBecomesALine)
{
    const QStringList ids =
        column(QStringLiteral("SELECT RecID FROM STKQuickScan WHERE ShortName = ?"), {QStringLiteral("MILK")});
    ASSERT_EQ(ids.size(), 1);
    // No code is scanned here, so line and request are cleared directly and the button alone fills
    // the request.
    st_Clear_Detail();
    sgsd_Clear_Request();
    ASSERT_TRUE(sgsd_Get_QuickScanItem(ids.first().toInt()));
    ASSERT_TRUE(sgsd_GetStockData());
    ASSERT_TRUE(completeAndWrite()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(lines(QStringLiteral("StockCode")), QStringList{QStringLiteral("MILK2L")});
}

TEST_F(StockEntry, RefusedItemWritesNoLine)
{
    EXPECT_FALSE(scanToLine(QStringLiteral("10001"))); // a price-label item typed by hand
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-011"));
    // The item is found, but the load refuses it, and scanToLine() stops before the write.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
}

} // namespace
