/*
 * Tests how sgsd_GetStockData() turns a stock item into a priced document line, from the refusal
 * checks to fields, cost, VAT, discounts, split packs and sales-order prices. A test sets
 * parameters and table rows, then loads by stock code with load() or by record ID with
 * loadRecord(), or fills StockRequest() itself. Results are read from line(), refusals from the
 * code of the last dialog. Customer and transaction type come from the open document, so tests
 * that change either open it again before loading.
 */
#include "StockTestEnv.h"

#include "core/screens/WQM810T.h"

using namespace till;
using namespace till::test;

namespace {

class StockLoad : public StockTest {
protected:
    // Gives the tests a default document; those that need another customer or transaction type
    // replace it with a second openDocument().
    void SetUp() override
    {
        StockTest::SetUp();
        openDocument();
    }
    void dropTable(const char* table) { exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)); }
    // The supervisor check answered by SUPER1, who holds the right when `granted`.
    void supervisorAnswers(int accessNo, bool granted)
    {
        // The right is stored for SUPER1's group under the given number, so a test for access 77
        // cannot pass through some other right.
        exec(QStringLiteral(
                 "INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?)"),
             {demo::kCompany, QStringLiteral("SUPERVISOR"), QStringLiteral("TIL"), accessNo,
              granted ? QStringLiteral("Y") : QStringLiteral("N")});
        // Registers the answer ahead of time: it must be in place before the load that opens the
        // supervisor screen. Enter is sent last, once both fields are filled.
        screens.on<TfrmWQM810T>([](TfrmWQM810T& f) {
            type(f.edSuperCode, QStringLiteral("SUPER1"));
            type(f.edSuperPswd, QStringLiteral("4321"));
            enter(f.edSuperPswd);
        });
    }
};

// ---- the checks, in their order ----

struct CheckCase {
    const char* name;
    // Column values for the new item. A StockCode entry is not stored as a column but replaces the
    // default code.
    Row item;
    const char* txTp;
    const char* code; // the refusal, "" when the item loads
};

class StockChecks : public StockLoad, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StockChecks, StopAtTheFirstRefusal)
{
    const CheckCase& c = GetParam();
    // The parameters are switched on for all cases alike, so the outcome depends on the item and
    // the transaction type alone.
    setParam(QStringLiteral("CO"), 20, QStringLiteral("Y"));
    setParam(QStringLiteral("CO"), 66, QStringLiteral("Y"));
    setParam(QStringLiteral("BRANCH"), 101, QStringLiteral("Y"));
    // The blanks around the code are deliberate: the airtime item must be recognised in spite of
    // them.
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral(" AIRTIME "));
    if (QLatin1String(c.txTp) != QLatin1String("POSCSH"))
        openDocument(QStringLiteral("BUILD01"), QString::fromLatin1(c.txTp));
    QString code = QStringLiteral("CHK");
    // The keys are C strings, so they are compared with qstrcmp; == would compare addresses.
    for (const auto& [column, value] : c.item)
        if (qstrcmp(column, "StockCode") == 0)
            code = value.toString();
    Row item = c.item;
    // addItem() takes the stock code as an argument of its own, so it must not appear among the
    // columns a second time.
    item.removeIf([](const auto& e) { return qstrcmp(e.first, "StockCode") == 0; });
    addItem(code, QString(), item);
    const bool loaded = load(code);
    // An empty expected code stands for an item that loads.
    EXPECT_EQ(loaded, *c.code == 0);
    EXPECT_EQ(lastErrorCode(), QString::fromLatin1(c.code));
    // An item that breaks several rules must still show a single dialog, as the checks end at the
    // first refusal.
    EXPECT_LE(sfg_DialogLog().size(), 1);
}

// Cases that break two rules pin the order: parent before archived, hold before a kit without
// structure, and airtime before kit and scale. Others pin limits: a miscellaneous item is refused
// at a MiscGP of 0.01 and loads at 0.02, while type X is refused even at 100. A blank GL group
// counts as none and matters on account documents, also with the type in lower case. Of the scale
// types, P and R cannot be typed in, but W can.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockChecks,
    ::testing::Values(
        CheckCase{"ArchivedParentIsAParent", {{"StockType", "P"}, {"Status", "X"}}, "POSCSH", "GSD-003"},
        CheckCase{"HeldKitWithoutStructureIsHeld", {{"StockType", "K"}, {"Status", "H"}}, "POSCSH", "GSD-004"},
        CheckCase{"Archived", {{"Status", "X"}}, "POSCSH", "GSD-005"},
        CheckCase{"MiscellaneousWithoutProfit", {{"StockType", "M"}, {"MiscGP", 0.01}}, "POSCSH", "GSD-006"},
        CheckCase{"ServiceWithoutProfit", {{"StockType", "X"}, {"MiscGP", 100}}, "POSCSH", "GSD-006"},
        CheckCase{"MiscellaneousWithProfit", {{"StockType", "M"}, {"MiscGP", 0.02}}, "POSCSH", ""},
        CheckCase{"MiscellaneousScaleItem", {{"StockType", "M"}, {"MiscGP", 100}, {"ScaleItem", "Y"}}, "POSCSH", ""},
        CheckCase{"NoGLGroupOnAccountSale", {{"GLPostGroup", " "}}, "POSASL", "GSD-007"},
        CheckCase{"NoGLGroupOnAccountReturn", {{"GLPostGroup", ""}}, "posart", "GSD-007"},
        CheckCase{"NoGLGroupOnCashSale", {{"GLPostGroup", ""}}, "POSCSH", ""},
        CheckCase{"AirtimeBeforeKitAndScale",
                  {{"StockCode", "AIRTIME"}, {"StockType", "K"}, {"ScaleItem", "Y"}, {"ScaleType", "P"}},
                  "POSCSH",
                  "GSD-009"},
        CheckCase{"KitWithoutStructure", {{"StockType", "K"}}, "POSCSH", "GSD-010"},
        CheckCase{"PriceScaleItemTyped", {{"ScaleItem", "Y"}, {"ScaleType", "P"}}, "POSCSH", "GSD-011"},
        CheckCase{"RandomWeightScaleItemTyped", {{"ScaleItem", "Y"}, {"ScaleType", "R"}}, "POSCSH", "GSD-011"},
        CheckCase{"WeightScaleItemTyped", {{"ScaleItem", "Y"}, {"ScaleType", "W"}}, "POSCSH", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StockLoad, RefusalTextsAreTheTillsOwn)
{
    addItem(QStringLiteral("HELD"), QString(), {{"Status", "H"}});
    EXPECT_FALSE(load(QStringLiteral("HELD")));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    // The pointer is null when no such dialog was shown, so this has to stop the test before the
    // fields are read.
    ASSERT_NE(d, nullptr);
    // The texts are compared whole, with their leading line feed and, further below, the carriage
    // returns between lines.
    EXPECT_EQ(d->message, QStringLiteral("\nThe Stock Item is on HOLD. Cannot be Sold"));
    EXPECT_EQ(d->program, QStringLiteral("SysTILL_GetStockData"));
    EXPECT_EQ(d->routine, QStringLiteral("sgsd_GetStockData"));

    // The item is refused just in combination: both company parameters at Y, an account sale and
    // no GL group on the item.
    setParam(QStringLiteral("CO"), 20, QStringLiteral("Y"));
    setParam(QStringLiteral("CO"), 66, QStringLiteral("Y"));
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    addItem(QStringLiteral("NOGL"), QString());
    EXPECT_FALSE(load(QStringLiteral("NOGL")));
    EXPECT_EQ(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message,
              QStringLiteral("\nNO GL.ACCOUNT GROUP SPECIFIED FOR THIS ITEM\rCO-Param[20] = Y\rCO-Param[66] = Y"));
}

// A user who holds right 58 is entered as the line's supervisor, and the line is marked as
// miscellaneous without profit.
TEST_F(StockLoad, MiscellaneousItemWithTheRightTakesTheUser)
{
    exec(QStringLiteral("INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?)"),
         {demo::kCompany, QStringLiteral("CASHIER"), QStringLiteral("TIL"), 58, QStringLiteral("Y")});
    Glob().LoginUserCode = QStringLiteral("CASHIER1");
    ASSERT_TRUE(sli_LoadSession());
    Glob().SessionUserCode = QStringLiteral("CASHIER1");
    ASSERT_TRUE(load(QStringLiteral("MISC")));
    EXPECT_EQ(line().Supervisor, QStringLiteral("CASHIER1"));
    EXPECT_EQ(line().NoProfitMisc, QStringLiteral("Y"));
}

// Returning airtime brings up the supervisor screen. A supervisor without right 77 is turned down
// with GSD-008, and the screen list shows that the question was put once.
TEST_F(StockLoad, AirtimeReturnNeedsSupervisorAccess77)
{
    setParam(QStringLiteral("BRANCH"), 101, QStringLiteral("Y"));
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
    addItem(QStringLiteral("AIRTIME"), QString());
    openDocument(QStringLiteral("CASH"), QStringLiteral("POSCSR"));
    supervisorAnswers(77, false);
    EXPECT_FALSE(load(QStringLiteral("AIRTIME")));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-008"));
    EXPECT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM810T")});
}

// The same return as above with the right granted, so the right alone decides between refusal and
// load.
TEST_F(StockLoad, AirtimeReturnAuthorisedLoads)
{
    setParam(QStringLiteral("BRANCH"), 101, QStringLiteral("Y"));
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
    addItem(QStringLiteral("AIRTIME"), QString());
    openDocument(QStringLiteral("CASH"), QStringLiteral("POSCSR"));
    supervisorAnswers(77, true);
    EXPECT_TRUE(load(QStringLiteral("AIRTIME")));
}

// ---- reading the item ----

TEST_F(StockLoad, RequestWithoutItemAsksNothing)
{
    // Stands in for the till's database without a connection, so an attempt to read would fail and
    // be reported. The empty log therefore shows that a request without an item is turned down
    // before any query.
    TtData unconnected(QStringLiteral("unconnected"));
    sfg_SetTillData(&unconnected);
    sgsd_Clear_Request();
    StockRequest().StockCode = QStringLiteral("  ");
    EXPECT_FALSE(sgsd_GetStockData());
    // Put back before `unconnected` goes out of scope, since the till would otherwise keep a
    // pointer to a destroyed object.
    sfg_SetTillData(&db());
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(StockLoad, MissingItemIsReported)
{
    EXPECT_FALSE(loadRecord(987654));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("GSD-001"));
    EXPECT_EQ(d->message, QStringLiteral("\nThe Stock Item was NOT FOUND\rRecord ID : 987654"));
    EXPECT_EQ(d->routine, QStringLiteral("GetStockData"));
    // The failed record ID is cleared, so that a later load cannot pick it up again.
    EXPECT_EQ(StockRequest().RecID, 0);
}

TEST_F(StockLoad, ReadFailureIsShownAndPassedOn)
{
    dropTable("STKMaster");
    EXPECT_FALSE(loadRecord(1));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-002"));
    EXPECT_TRUE(ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))
                    ->message.startsWith(QStringLiteral("\nError Reading STKMASTER\r")));
    // The reason stays in LastErrorText after the dialog, where the caller can read it.
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

// A link code has to match exactly. TSHIRT exists with M but not with XL, and a blank link code
// does not fall back to an item that exists solely with link 1.
TEST_F(StockLoad, BlankLinkCodeFindsOnlyTheItemWithout)
{
    EXPECT_FALSE(load(QStringLiteral("TSHIRT"), QStringLiteral("XL")));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-001"));
    addItem(QStringLiteral("ONLYLINKED"), QStringLiteral("1"));
    EXPECT_FALSE(load(QStringLiteral("ONLYLINKED")));
    ASSERT_TRUE(load(QStringLiteral("TSHIRT"), QStringLiteral("M")));
    EXPECT_EQ(line().Description1, QStringLiteral("Cotton T-Shirt Medium"));
}

TEST_F(StockLoad, ItemFieldsReachTheLine)
{
    // The rebates are written as text: one number with more decimals than the line keeps, and one
    // value that is no number.
    exec(QStringLiteral("UPDATE STKMaster SET RebateLastExcl = ?, RebateAvgExcl = ?, BinLocation = ?, Weight = ?, "
                        "QtyDecimal = ?, CostDecimal = ?, SellDecimal = ? WHERE StockCode = ?"),
         {QStringLiteral("1.234567"), QStringLiteral("x"), QStringLiteral("A-12"), 2.05, 3, 4, 2,
          QStringLiteral("SUGAR1")});
    ASSERT_TRUE(load(QStringLiteral("SUGAR1")));
    const TDocLineGroup& l = line();
    EXPECT_EQ(l.Dept, QStringLiteral("GROCERY"));
    EXPECT_EQ(l.Barcode, QStringLiteral("6001234000035"));
    EXPECT_EQ(l.ItemStatus, QStringLiteral("A"));
    EXPECT_EQ(l.Status, QStringLiteral("0"));
    EXPECT_EQ(l.Text2, QStringLiteral("A-12"));
    EXPECT_EQ(l.BinLocation, QStringLiteral("A-12"));
    EXPECT_DOUBLE_EQ(l.Weight, 2.05);
    EXPECT_DOUBLE_EQ(l.ItemWeight, 2.05);
    // Rounded to five decimals, from 1.234567.
    EXPECT_DOUBLE_EQ(l.RebAmnt, 1.23457);
    // A rebate that is no number reads 0, and the average then takes the last rebate.
    EXPECT_DOUBLE_EQ(l.RebAvgAmnt, 1.23457);
    // The digits 342 are the item's own settings from the update above: 3 quantity, 4 cost and 2
    // selling decimals.
    EXPECT_EQ(l.SapDocNo, QStringLiteral("NN342NNNNNNNNNNNNNNN"));
    EXPECT_EQ(l.Supplier, QStringLiteral("SUPP01"));
    EXPECT_EQ(l.PriceCode, QStringLiteral("01"));
    EXPECT_DOUBLE_EQ(l.VATRate, 15);
}

// A lookup through an old barcode leaves that barcode's description behind for the next load. The
// load uses it and empties it, so loading the same record again gives the item's own name.
TEST_F(StockLoad, AlternativeDescriptionNamesTheLineAndIsUsedOnce)
{
    int recId = 0;
    ASSERT_TRUE(sfi_FindStockItem(QStringLiteral("6009990000012"), recId));
    ASSERT_TRUE(loadRecord(recId));
    EXPECT_EQ(line().Description1, QStringLiteral("White Bread 700g (old label)"));
    EXPECT_TRUE(sfi_Lookup().AltStockCode.isEmpty());
    EXPECT_TRUE(sfi_Lookup().AltDescription1.isEmpty());
    ASSERT_TRUE(loadRecord(recId));
    EXPECT_EQ(line().Description1, QStringLiteral("White Bread 700g"));
}

TEST_F(StockLoad, FieldsAloneAreCopiedWithoutChecksOrPricing)
{
    // The sales screen re-reads an item it holds: even a parent is copied, nothing is priced.
    ASSERT_TRUE(su_GetStockMaster(QStringLiteral("TSHIRT"), QString()));
    // A marker entry: pricing would rebuild this list, so finding it still there afterwards shows
    // that no pricing ran.
    Glob().PriceGridList.append(TPriceGridItem{});
    st_Clear_Detail();
    // Copies from the record that su_GetStockMaster() has just read, so that call has to come
    // first.
    sgsd_Load_StockFields(tSTKMstQuery());
    // A parent would be refused by the full load; here its fields arrive all the same.
    EXPECT_EQ(line().StockType, QStringLiteral("P"));
    EXPECT_EQ(line().Description1, QStringLiteral("Cotton T-Shirt"));
    EXPECT_EQ(line().Dept, QStringLiteral("CLOTHING"));
    EXPECT_EQ(line().Status, QStringLiteral("0"));
    EXPECT_EQ(line().SapDocNo, QStringLiteral("NN022NNNNNNNNNNNNNNN"));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 0);
    EXPECT_EQ(Glob().PriceGridList.size(), 1);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// ---- cost, VAT and discounts ----

struct CostCase {
    const char* method;
    double excl;
    double incl;
};

class CostMethod : public StockLoad, public ::testing::WithParamInterface<CostCase> {};

// Parameter CO 3 picks the cost: L takes the last cost, while A and the unlisted X both give the
// average.
TEST_P(CostMethod, CostFollowsCO3)
{
    setParam(QStringLiteral("CO"), 3, QString::fromLatin1(GetParam().method));
    exec(QStringLiteral("UPDATE STKMaster SET LastCostExcl = ?, LastCostIncl = ?, AvgCostExcl = ?, AvgCostIncl = ?, "
                        "CostDecimal = ? WHERE StockCode = ?"),
         {10.555, 12.1382, 9.445, 10.86175, 2, QStringLiteral("SUGAR1")});
    ASSERT_TRUE(load(QStringLiteral("SUGAR1")));
    EXPECT_DOUBLE_EQ(line().CostExcl, GetParam().excl);
    EXPECT_DOUBLE_EQ(line().CostIncl, GetParam().incl);
}

// The costs are rounded to the item's two cost decimals. In these cases a half goes to the even
// digit: 10.555 becomes 10.56, but 9.445 becomes 9.44.
INSTANTIATE_TEST_SUITE_P(Methods, CostMethod,
                         ::testing::Values(CostCase{"L", 10.56, 12.14}, CostCase{"A", 9.44, 10.86},
                                           CostCase{"X", 9.44, 10.86}));

TEST_F(StockLoad, NoVatDocumentEndsWithCodeZAndEqualPrices)
{
    exec(QStringLiteral("UPDATE DEBMaster SET VATIndicator = ? WHERE Account = ?"),
         {QStringLiteral("N"), QStringLiteral("CASH")});
    // The document from SetUp was opened before the customer's VAT indicator changed, so it is
    // opened again to work with the new one.
    openDocument();
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_EQ(line().VATCode, QStringLiteral("Z"));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 28.69);
    // The inclusive price drops to the exclusive 28.69, where the same item otherwise costs 32.99.
    EXPECT_DOUBLE_EQ(line().PriceIncl, 28.69);
    EXPECT_DOUBLE_EQ(line().Price, 28.69);
}

// Price and BasePrice follow the customer's VAT indicator: 32.99 on the inclusive document, and
// 28.69 once the indicator is E and the document is opened again.
TEST_F(StockLoad, InclusiveDocumentShowsTheInclusivePrice)
{
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_DOUBLE_EQ(line().Price, 32.99);
    EXPECT_DOUBLE_EQ(line().OldPrice, 32.99);
    EXPECT_DOUBLE_EQ(line().BasePrice, 32.99);
    EXPECT_EQ(line().BasePriceCode, QStringLiteral("01"));
    exec(QStringLiteral("UPDATE DEBMaster SET VATIndicator = ? WHERE Account = ?"),
         {QStringLiteral("E"), QStringLiteral("CASH")});
    openDocument();
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_DOUBLE_EQ(line().Price, 28.69);
    EXPECT_DOUBLE_EQ(line().BasePrice, 28.69);
}

struct DiscountCase {
    double percent;
    double value;
    const char* type;
    // The figure expected in DiscountValue: an amount for type V, a percentage for type P.
    double shown;
};

class AllowedDiscount : public StockLoad, public ::testing::WithParamInterface<DiscountCase> {};

TEST_P(AllowedDiscount, ValueDiscountWinsOverPercentage)
{
    const DiscountCase& c = GetParam();
    exec(QStringLiteral("UPDATE STKPrice SET DiscP = ?, DiscV = ? WHERE StockCode = ?"),
         {c.percent, c.value, QStringLiteral("MILK2L")});
    ASSERT_TRUE(load(QStringLiteral("MILK2L")));
    EXPECT_EQ(line().DiscountType, QString::fromLatin1(c.type));
    EXPECT_DOUBLE_EQ(line().DiscountValue, c.shown);
}

// With 5 % and 2.00 both allowed, the value wins and the percentage is not shown. With neither,
// the type stays empty and the figure is 0.
INSTANTIATE_TEST_SUITE_P(Cases, AllowedDiscount,
                         ::testing::Values(DiscountCase{5, 2, "V", 2}, DiscountCase{5, 0, "P", 5},
                                           DiscountCase{0, 2, "V", 2}, DiscountCase{0, 0, "", 0}));

TEST_F(StockLoad, WonDealClearsTheAllowedDiscounts)
{
    setParam(QStringLiteral("CO"), 67, QStringLiteral("Y"));
    // Discounts are allowed on the price row first, so the zeros checked below come from the deal
    // and not from an item without discounts.
    exec(QStringLiteral("UPDATE STKPrice SET DiscP = ?, DiscV = ? WHERE StockCode = ?"),
         {5.0, 2.0, QStringLiteral("CEMENT")});
    openDocument(QStringLiteral("BUILD01"), QStringLiteral("POSASL"));
    ASSERT_TRUE(load(QStringLiteral("CEMENT")));
    EXPECT_EQ(line().PromotionCode, QStringLiteral("DDEAL"));
    EXPECT_EQ(line().PromoNo, QStringLiteral("DL0001"));
    EXPECT_DOUBLE_EQ(line().PriceExcl, 86.00);
    EXPECT_DOUBLE_EQ(line().DiscP, 0);
    EXPECT_DOUBLE_EQ(line().DiscV, 0);
    EXPECT_TRUE(line().DiscountType.isEmpty());
    EXPECT_EQ(line().Supervisor2, line().DealUser);
    EXPECT_EQ(line().Text1, line().DealDate);
    // Without this, the comparison of Text1 with DealDate would also pass on two empty texts.
    EXPECT_FALSE(line().DealDate.isEmpty());
}

// At the item's own rate of 10 %, 100.00 / 1.10 gives 90.91. The inclusive price stays fixed and
// the exclusive one is derived from it.
TEST_F(StockLoad, KitWithItsOwnVatWorksBackFromTheInclusivePrice)
{
    exec(QStringLiteral("UPDATE STKMaster SET VATCode = ?, CustomVATRate = ? WHERE StockCode = ?"),
         {QStringLiteral("C"), 10.0, QStringLiteral("BRAAIPK")});
    ASSERT_TRUE(load(QStringLiteral("BRAAIPK")));
    EXPECT_DOUBLE_EQ(line().PriceIncl, 100.00);
    EXPECT_DOUBLE_EQ(line().PriceExcl, 90.91);
}

// ---- split packs ----

TEST_F(StockLoad, SplitPackIsPricedAndCostedAsItsPack)
{
    int recId = 0;
    ASSERT_TRUE(sfi_FindStockItem(QStringLiteral("800006"), recId));
    st_Clear_Detail();
    // The split fields go onto the line after it has been cleared and before the load, which reads
    // them to decide that a pack is being sold.
    line().SplitCode = sfi_Lookup().LookupSplitCode;
    line().SplitUnits = sfi_Lookup().LookupSplitUnits;
    sgsd_Clear_Request();
    StockRequest().RecID = recId;
    ASSERT_TRUE(sgsd_GetStockData());
    EXPECT_DOUBLE_EQ(line().PriceExcl, 49.57);
    EXPECT_DOUBLE_EQ(line().PriceIncl, 57.00);
    EXPECT_DOUBLE_EQ(line().SplitPriceIncl, 57.00);
    EXPECT_DOUBLE_EQ(line().CostExcl, 38.40); // six cans at the average cost
    EXPECT_DOUBLE_EQ(line().BasePrice, 57.00);
    // A pack is priced from its split, so no candidate prices are left in the grid.
    EXPECT_TRUE(Glob().PriceGridList.isEmpty());
}

TEST_F(StockLoad, SplitOfAnItemWithoutSinglesIsRefused)
{
    // With no singles in the pack, a share of its price or cost cannot be worked out, so the load
    // refuses it.
    exec(QStringLiteral("UPDATE STKMaster SET Singles = ? WHERE StockCode = ? AND LinkCode = ?"),
         {0, QStringLiteral("COLA330"), QStringLiteral("1")});
    st_Clear_Detail();
    // Set by hand instead of through a lookup, so the refusal is known to come from the load.
    line().SplitCode = 800006;
    line().SplitUnits = 6;
    sgsd_Clear_Request();
    StockRequest().StockCode = QStringLiteral("COLA330");
    StockRequest().LinkCode = QStringLiteral("1");
    EXPECT_FALSE(sgsd_GetStockData());
    EXPECT_EQ(lastErrorCode(), QStringLiteral("GSD-015"));
}

// ---- sales-order prices ----

struct OrderCase {
    const char* name;
    double excl, incl;
    const char* co35;
    // Whether the order's prices should take the place of the till's own price.
    bool replaced;
};

class OrderPrices : public StockLoad, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderPrices, ReplaceTheChosenPriceOnlyWhenFilled)
{
    const OrderCase& c = GetParam();
    setParam(QStringLiteral("CO"), 35, QString::fromLatin1(c.co35));
    // Marks the document as imported from a sales order, the case in which the order prices are
    // considered.
    Glob().ImportedDocTxTp = QStringLiteral("DEBSOR");
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().StockCode = QStringLiteral("MILK2L");
    // Set after sgsd_Clear_Request(), so that the clearing cannot remove the order's prices.
    StockRequest().OrderPriceExcl = c.excl;
    StockRequest().OrderPriceIncl = c.incl;
    ASSERT_TRUE(sgsd_GetStockData());
    EXPECT_DOUBLE_EQ(line().PriceIncl, c.replaced ? c.incl : 32.99);
    // A price taken from the order is locked on the line; the till's own price leaves the lock
    // empty.
    EXPECT_EQ(line().PriceLocked, c.replaced ? QStringLiteral("Y") : QString());
    if (c.replaced) {
        EXPECT_EQ(line().DebDeal, QStringLiteral("N"));
    }
}

// Three outcomes: filled prices replace 32.99 by 28.75, prices of zero count as not filled and
// keep 32.99, and CO 35 at "1" keeps 32.99 even when the order has prices.
INSTANTIATE_TEST_SUITE_P(Cases, OrderPrices,
                         ::testing::Values(OrderCase{"Filled", 25.0, 28.75, "0", true},
                                           OrderCase{"ZeroKeepsTheBestPrice", 0, 0, "0", false},
                                           OrderCase{"CompanySaysNo", 25.0, 28.75, "1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed read of the deals ends the load with the price grid's own error code. The item is not
// sold at its default price instead, since a better one might have gone unseen.
TEST_F(StockLoad, PriceGridFailureStopsTheLoad)
{
    dropTable("DEBDeals");
    EXPECT_FALSE(load(QStringLiteral("MILK2L")));
    EXPECT_EQ(lastErrorCode(), QStringLiteral("SPG-005"));
}

} // namespace
