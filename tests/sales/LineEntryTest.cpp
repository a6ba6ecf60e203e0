/*
 * Takes item codes, quantities and prices through the till's line capture and compares the rows
 * left in TempDetails, the errors shown and the state of the view. A test normally sets its
 * parameters first, calls startSale(), then scan(), and completes the line with typeQuantity() or
 * PriceEnter() when a field is open. The sale is shared through entry(), view(), line(), Glob()
 * and CurrentDocument(), so a test can put its own prices into Glob().PriceGridList after the scan
 * and before the quantity. Parameterised fixtures derive from LineEntry and take their input and
 * expected result from small case structs.
 */
#include "SalesTestEnv.h"

#include "stock/screens/WQM813K.h"
#include "stock/screens/WQM813T.h"
#include "support/RecordedUnits.h"
#include "support/RecordingValueAddedServices.h"
#include "support/RefusedWrites.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QLabel>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// A contract entry of the item's price grid, as the grid builder makes them.
TPriceGridItem contract(const char* code, double from, double to, double priceIncl)
{
    TPriceGridItem c;
    c.Code = QString::fromLatin1(code);
    c.FromQty = from;
    c.ToQty = to;
    c.PriceIncl = priceIncl;
    // The grid needs both prices, so the excl price is worked back at 15% VAT: 9 incl gives 9 /
    // 1.15 = 7.83 and 8 gives 6.96.
    c.PriceExcl = sfg_RoundValue(2, priceIncl / 1.15);
    c.EffectivePrice = c.PriceExcl;
    // The promotion number follows the code, so CONT1 gets C-CONT1 and two entries with different
    // codes count as two promotions.
    c.PromoNo = QStringLiteral("C-") + c.Code;
    c.Priority = 5;
    return c;
}

// The fixture leaves the quantity field closed by default, so a scan alone writes a line of 1.
// After quantityFieldOpen() a scan only fills the capture, and nothing is written until
// typeQuantity() is called.
class LineEntry : public SalesTest {
protected:
    // The quantity field opens for every line, so a line waits for its quantity.
    void quantityFieldOpen() { userParam(7, QStringLiteral("Y")); }
};

TEST_F(LineEntry, AScannedCodeBecomesALineAtItsPrice)
{
    startSale();
    // Scanned in lower case although the stock code is MILK; the line must carry the code as the
    // stock master has it.
    scan(QStringLiteral("milk"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")});
    EXPECT_EQ(view().Code.text, QString()) << "the capture is reset for the next code";
    EXPECT_EQ(view().Description, QStringLiteral("Fresh Milk 1L"));
    EXPECT_EQ(view().BannerPrice, QStringLiteral("11.50"));
    EXPECT_EQ(view().BannerTotal, QStringLiteral("11.50"));
    // The total is right-aligned in ten characters, five blanks before the five of 11.50, while
    // the banner texts above carry no padding.
    EXPECT_EQ(view().TotalValue, QStringLiteral("     11.50"));
    EXPECT_EQ(view().TotalCaption, QStringLiteral("Total"));
}

// The special codes are parameter values: SYS 154 with its switch in SYS 153, BRANCH 107 and SYS
// 182. They are stored in upper case and scanned in other cases, so the comparison has to ignore
// case.
TEST_F(LineEntry, SpecialCodesAreTakenInAnyCaseAndNeverBecomeLines)
{
    setParam(QStringLiteral("SYS"), 154, QStringLiteral("WEBVAS"));
    setParam(QStringLiteral("SYS"), 153, QStringLiteral("N"));
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
    setParam(QStringLiteral("SYS"), 182, QStringLiteral("TOPUP"));
    // A stock item with the same code as BRANCH 107 exists, so the zero line count at the end
    // shows that the special code is recognised before the item look-up could sell it.
    item("AIRTIME", "", "Airtime", 10, 0);
    RecordingValueAddedServices webScreens;
    startSale();

    scan(QStringLiteral("webvas"));
    EXPECT_EQ(webScreens.shownWith.size(), 0) << "SYS 153 is not Y";
    // The switch changes while the sale is open and the very next scan obeys it. The single START
    // entry below therefore belongs to the second scan.
    setParam(QStringLiteral("SYS"), 153, QStringLiteral("Y"));
    scan(QStringLiteral("WebVas"));
    EXPECT_EQ(webScreens.shownWith, QStringList{QStringLiteral("START")});
    scan(QStringLiteral("airtime"));
    scan(QStringLiteral("TopUp"));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_TRUE(errorCodes().isEmpty());
    EXPECT_EQ(view().Code.text, QString());
}

TEST_F(LineEntry, AQuantityOfZeroBecomesOneBeforeTheLookUp)
{
    startSale();
    // Put straight on the view because the quantity field is closed here. A zero typed into an
    // open field takes another path and is refused with 002T-020.
    view().Quantity.value = 0;
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 1 23")});
}

TEST_F(LineEntry, NotFoundWithoutTheSearchRight)
{
    // User parameter 40 decides what an unknown code does: with N the clerk gets error 002T-015,
    // otherwise the item picker opens on the code, as the next test shows.
    userParam(40, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("NOSUCH"));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-015")});
    EXPECT_EQ(lastMessage(QStringLiteral("TfrmCMN001")).trimmed(), QStringLiteral("ITEM SCANNED WAS NOT FOUND"));
    EXPECT_EQ(lineCount(), 0);
}

TEST_F(LineEntry, NotFoundWithTheSearchRightOpensThePicker)
{
    const int milk = recIdOf(QStringLiteral("MILK"), QString());
    QStringList starts;
    // The current hooks are copied and handed back with one member replaced, so the screen's other
    // hooks keep working as they were.
    TSalesScreenHooks hooks = ssl_SalesScreenHooks();
    // Stands in for the picker and notes what it was opened with as start text, price code and
    // empties flag. MLK gives "MLK|01|-". It answers OK with the milk's record each time, whatever
    // the start text.
    hooks.pickItem = [&](const QString& start, const QString& priceCode, bool emptiesOnly) {
        starts << start + QLatin1Char('|') + priceCode + QLatin1Char('|') +
                      (emptiesOnly ? QLatin1Char('E') : QLatin1Char('-'));
        return TItemPick{QStringLiteral("OK"), milk, QStringLiteral("MILK"), QString()};
    };
    ssl_SetSalesScreenHooks(hooks);
    startSale();
    scan(QStringLiteral("MLK"));
    // A lone question mark asks for the picker without a search text, hence the empty first part
    // in "|01|-".
    scan(QStringLiteral("?"));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("MLK|01|-"), QStringLiteral("|01|-")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 2 11.5")}) << "the second pick merges into the first line";
}

TEST_F(LineEntry, ItemSearchOpensTheStockPickerOfTheLayout)
{
    QStringList listed;
    // The handler is registered before ItemSearch() opens the screen, because it has to work the
    // form while the picker is up. It notes the listed codes first, then makes the BREAD row
    // current, as the Select button returns the current row.
    screens.on<TfrmWQM813T>([&](TfrmWQM813T& f) {
        for (int r = 0; r < f.grdStock->rowCount(); ++r)
            listed << f.grdStock->item(r, TfrmWQM813T::StockCode)->text();
        for (int r = 0; r < f.grdStock->rowCount(); ++r)
            if (f.grdStock->item(r, TfrmWQM813T::StockCode)->text() == QLatin1String("BREAD"))
                f.grdStock->setCurrentCell(r, TfrmWQM813T::StockCode);
        f.btnSelect->click();
    });
    startSale();
    // Asserted before the call, so a function that the sale has not enabled fails here and not as
    // a missing line further down.
    ASSERT_TRUE(view().fn(SaleFn::ItemSearch).enabled);
    entry().ItemSearch();
    EXPECT_TRUE(listed.contains(QStringLiteral("BREAD")));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 1 23")});
    EXPECT_TRUE(entry().view().ServerTimerRunning) << "the timer runs again after the picker";
}

TEST_F(LineEntry, EmptiesModeTakesOnlyEmptiesAndMakesThemNegative)
{
    userParam(82, QStringLiteral("Y"));
    startSale();
    entry().EmptiesMode();
    EXPECT_TRUE(view().ReturnItemsPage);
    // Milk is no empties item. In this mode it must leave neither a line nor a dialog, unlike an
    // unknown code, which raises an error.
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty()) << "another item is passed over in silence";
    scan(QStringLiteral("CRATE"));
    // The scan counts as 1 and the mode turns the sign, so the crate is taken back as -1 at its
    // positive price of 5.75.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("CRATE -1 5.75")});
    // SAPDocNo holds flags by position. The sixth character, index 5, must be Y on a line taken in
    // empties mode.
    EXPECT_EQ(column(QStringLiteral("SELECT SAPDocNo FROM TempDetails")).value(0).mid(5, 1), QStringLiteral("Y"));
}

TEST_F(LineEntry, TypedPricesFollowTheDocumentsVat)
{
    // User parameter 8 opens the price field, so the scan stops at the price and the line is
    // written by PriceEnter().
    userParam(8, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(view().Focus, CaptureFocus::Price);
    entry().PriceFieldEntered();
    view().Price.value = 20;
    entry().PriceEnter();
    // The sale starts with prices including VAT: 20 typed is the incl price, and the excl price is
    // 20 / 1.15 = 17.39.
    EXPECT_EQ(numbers("PriceExcl"), QStringList{QStringLiteral("17.39")});
    EXPECT_EQ(numbers("PriceIncl"), QStringList{QStringLiteral("20")});

    // Prices excluding VAT: the typed price is the excl price.
    header().VATIndicator = QStringLiteral("E");
    scan(QStringLiteral("BREAD"));
    view().Price.value = 20;
    entry().PriceEnter();
    // With the indicator at E the calculation runs the other way: 20 typed is excl and 20 x 1.15 =
    // 23 is incl. The first line keeps the 17.39 and 20 it was written with, since the change
    // touches later lines only.
    EXPECT_EQ(numbers("PriceExcl"), (QStringList{QStringLiteral("17.39"), QStringLiteral("20")}));
    EXPECT_EQ(numbers("PriceIncl"), (QStringList{QStringLiteral("20"), QStringLiteral("23")}));
}

TEST_F(LineEntry, BelowCostIsRefusedEvenForASupervisorWithUser12N)
{
    // Priced at 40 over a cost of 50, so selling it at its own price is already below cost.
    item("COSTLY", "", "Costly Item", 40, 50);
    startSale();
    // The supervisor's answer is queued before Supervisor() asks for it. The order matters because
    // the call below runs the whole sign-on.
    supervisorAnswers();
    entry().Supervisor();
    scan(QStringLiteral("COSTLY"));
    // The supervisor's line waits for quantity and price.
    typeQuantity(1);
    view().Price.value = 40;
    entry().PriceEnter();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-023")});
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001"))
                    .contains(QStringLiteral("The selling price cannot be below the minimum allowed price.")));
}

TEST_F(LineEntry, ADealPriceNeedsItsMinimumQuantity)
{
    quantityFieldOpen();
    // CO 23 at N keeps a second capture of the same item as a line of its own. Without it the 2
    // and the 5 would join into one MILK line and the two outcomes could not be told apart.
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    for (const double quantity : {2.0, 5.0}) {
        scan(QStringLiteral("MILK"));
        ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
        // The customer's deal as the price grid chose it for the item.
        TDocLineGroup& l = line();
        // These fields are set after the scan has filled the line and before the quantity
        // completes it. The deal holds from 5 up: for 2 the line must fall back to 11.50, for 5 it
        // keeps 9.50.
        l.DebDeal = QStringLiteral("Y");
        l.PromotionCode = QStringLiteral("DDEAL");
        l.MinPriceQty = 5;
        l.DealPriceExcl = 8.26;
        l.DealPriceIncl = 9.50;
        l.PriceExcl = 8.26;
        l.PriceIncl = l.Price = 9.50;
        l.DealUser = QStringLiteral("SUPER1");
        // The capture shows the deal's price as well, so the 11.50 expected for quantity 2 has to
        // replace both the line's price and the one in the field.
        view().Price.value = 9.50;
        typeQuantity(quantity);
    }
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 2 11.5"), QStringLiteral("MILK 5 9.5")}));
    // The promotion code and the deal's user are read as one text, "DDEAL/SUPER1" for the deal
    // line. COALESCE is needed because joining a NULL would make the whole text NULL.
    const QStringList codes =
        column(QStringLiteral("SELECT COALESCE(PromotionCode, '') || '/' || COALESCE(Supervisor2, '') "
                              "FROM TempDetails ORDER BY LineNo"));
    ASSERT_EQ(codes.size(), 2);
    EXPECT_FALSE(codes.at(0).startsWith(QLatin1String("DDEAL")));
    EXPECT_EQ(codes.at(1), QStringLiteral("DDEAL/SUPER1"));
}

// One split: the price grid to use for MILK, the quantity typed, and the lines expected in the
// order they are written. The name also becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct SplitCase {
    const char* name;
    std::vector<TPriceGridItem> entries;
    double quantity;
    QStringList lines;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the bytes of the struct. It has to stay in the struct's own namespace for that.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ContractSplit : public LineEntry, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ContractSplit, AQuantityBeyondAContractWindowIsSplitIntoLines)
{
    quantityFieldOpen();
    startSale();
    scan(QStringLiteral("MILK"));
    // The grid is replaced between scan and quantity, because the split works from the entries
    // present when the quantity is entered. An earlier replacement would come before the scan has
    // looked up the item's prices.
    Glob().PriceGridList.clear();
    for (const TPriceGridItem& c : GetParam().entries)
        Glob().PriceGridList.append(c);
    typeQuantity(GetParam().quantity);
    EXPECT_EQ(lines(), GetParam().lines);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1) << "the split's first lines come with their header";
    EXPECT_EQ(view().Focus, CaptureFocus::Code);
}

// For 25 with windows 1-10 and 11-20, the higher window takes 20 at 8 and the remaining 5 fall
// into the lower one at 9. Without the lower window those 5 reach no contract and cost 11.50. A
// single window 1-10 is used repeatedly: 10, 10, 5. The window from -5 to 0 can take nothing and
// must be skipped, so 12 becomes 10 and 2.
INSTANTIATE_TEST_SUITE_P(
    Splits, ContractSplit,
    ::testing::Values(SplitCase{"TwoWindows",
                                {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)},
                                25,
                                {QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 9")}},
                      SplitCase{"OneWindowThenTheSellingPrice",
                                {contract("CONT2", 11, 20, 8)},
                                25,
                                {QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 11.5")}},
                      SplitCase{"OneWindowOverAndOver",
                                {contract("CONT1", 1, 10, 9)},
                                25,
                                {QStringLiteral("MILK 10 9"), QStringLiteral("MILK 10 9"), QStringLiteral("MILK 5 9")}},
                      SplitCase{"AnEntryThatTakesNothingIsLeftOut",
                                {contract("CONT0", -5, 0, 1), contract("CONT1", 1, 10, 9)},
                                12,
                                {QStringLiteral("MILK 10 9"), QStringLiteral("MILK 2 9")}},
                      SplitCase{
                          "WithinTheWindowNoSplit", {contract("CONT1", 1, 10, 9)}, 10, {QStringLiteral("MILK 10 9")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineEntry, AFailedSplitLeavesTheLineItReplaces)
{
    quantityFieldOpen();
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("BREAD"));
    typeQuantity(1);
    scan(QStringLiteral("MILK"));
    typeQuantity(3);
    ASSERT_EQ(lines(), (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 3 11.5")}));
    const int milkLine =
        column(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = 'MILK'")).first().toInt();

    // The MILK line changed to 25 with two contract windows; the second portion is refused.
    scan(QStringLiteral("MILK"));
    Glob().PriceGridList = {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)};
    // The change is set up by hand instead of through ChangeLine(), so the quantity below replaces
    // the row named by sUpdRecID instead of adding a line.
    entry().sFunction = kChangeLine;
    entry().sUpdRecID = milkLine;
    // The 25 splits into 20 and 5, and only the insert of the 5 is refused. The first portion has
    // gone through by then, so the old line survives only if the replacement and both inserts
    // stand or fall together.
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert,
                          QStringLiteral("NEW.Quantity = 5"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    typeQuantity(25);
    EXPECT_EQ(errorCodes().last(), QStringLiteral("002T-019"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 3 11.5")}));

    // With the refusal gone the same change is set up again from the scan on and must succeed,
    // which shows that the failed attempt left nothing in the way. The 20 and 5 now stand in place
    // of the 3.
    refused.remove();
    scan(QStringLiteral("MILK"));
    Glob().PriceGridList = {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)};
    entry().sFunction = kChangeLine;
    entry().sUpdRecID = milkLine;
    typeQuantity(25);
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 9")}));
}

TEST_F(LineEntry, QuantitiesOfNothingAndBeyondTheLimitAreRefused)
{
    quantityFieldOpen();
    userParam(59, QStringLiteral("10"));
    startSale();
    scan(QStringLiteral("MILK"));
    typeQuantity(0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-020")});
    // After the refusal the field goes back to 1 and keeps the focus, so the clerk can type again
    // without scanning the item a second time.
    EXPECT_DOUBLE_EQ(view().Quantity.value, 1);
    EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    typeQuantity(11);
    EXPECT_EQ(errorCodes().last(), QStringLiteral("002T-021"));
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001"))
                    .contains(QStringLiteral("The quantity exceeds the maximum allowed limit of 10")));
    // Accepted straight after two refusals: the capture of MILK outlived both, and only this
    // quantity is written.
    typeQuantity(4);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 4 11.5")});
}

TEST_F(LineEntry, ExpressQuantityWaitsForTheNextCode)
{
    startSale();
    // Express mode is what the sale starts in while the quantity field is closed. ChangeQuantity()
    // opens the field for one entry; typing 3 closes it again, and the 3 waits for the next code.
    ASSERT_TRUE(entry().sExpressMode);
    ASSERT_TRUE(view().fn(SaleFn::ChangeQuantity).enabled);
    entry().ChangeQuantity();
    EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    EXPECT_FALSE(view().Quantity.readOnly);
    typeQuantity(3);
    EXPECT_TRUE(view().Quantity.readOnly);
    EXPECT_EQ(view().Focus, CaptureFocus::Code);
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 3 23")});
}

TEST_F(LineEntry, AQuotedCodeIsOnlyEverAValue)
{
    // Without the search right an unknown code ends in 002T-015, so each text below leaves an
    // error that can be counted instead of opening the picker.
    userParam(40, QStringLiteral("N"));
    startSale();
    // Joined into the SQL text, the first code would match every row and the second would empty
    // the stock table. Two not-found errors and a filled STKMaster show that both were looked up
    // as plain values.
    scan(QStringLiteral("X' OR '1'='1"));
    scan(QStringLiteral("MILK'; DELETE FROM STKMaster; --"));
    EXPECT_EQ(errorCodes(), (QStringList{QStringLiteral("002T-015"), QStringLiteral("002T-015")}));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_GE(count(QStringLiteral("STKMaster")), 4);
}

// ---- quantity limits ----

// The demo's milk with its multi-buy contract (2 to 99 at 29.99), and an item without one.
const QString kContractMilk = QStringLiteral("6001234000011");
const QString kPlainItem = QStringLiteral("BREAD");

struct QuantityCase {
    const char* name;
    // A double holds whole numbers exactly far beyond fourteen digits, so the barcode-sized
    // quantities in the cases reach the check unrounded.
    double quantity;
    bool contractItem;
    bool express; // typed after F5, before the code
    const char* refusal; // the error shown, or nullptr when the quantity is taken
    int lines; // working lines written
    double quantityWritten; // their quantities added up
};
void PrintTo(const QuantityCase& c, std::ostream* os) { *os << c.name; }

class QuantityLimits : public LineEntry, public ::testing::WithParamInterface<QuantityCase> {};

// A quantity is checked before any split or write: beyond the user's maximum (9999 here)
// nothing is written, and the largest split writes only the lines the quantity needs. The
// bound is far above what the work takes on a busy machine and far below a split that runs on.
TEST_P(QuantityLimits, AQuantityIsHeldToItsLimitsBeforeAnythingIsWritten)
{
    const QuantityCase& c = GetParam();
    // The express cases need the field closed, since only then does ChangeQuantity() take a
    // quantity ahead of the code.
    if (!c.express)
        quantityFieldOpen();
    // The user's maximum is held in sMaxAllowedQty from the start of the sale, so the parameter is
    // set before startSale().
    userParam(59, QStringLiteral("9999"));
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    // Started after startSale(), so the time covers only the capture and the writing of the lines.
    QElapsedTimer elapsed;
    elapsed.start();
    const QString code = c.contractItem ? kContractMilk : kPlainItem;
    if (c.express) {
        entry().ChangeQuantity();
        typeQuantity(c.quantity);
        // A refused express quantity keeps the focus in the quantity field, so no code follows it
        // in those cases.
        if (!c.refusal)
            scan(code);
    } else {
        scan(code);
        ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
        typeQuantity(c.quantity);
    }
    EXPECT_LT(elapsed.elapsed(), 60000);
    if (c.refusal) {
        EXPECT_EQ(errorCodes(), QStringList{QString::fromLatin1(c.refusal)});
        EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    } else {
        EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
    }
    EXPECT_EQ(lineCount(), c.lines);
    // The sum over an empty table is NULL, and COALESCE turns it into the 0 expected by the
    // refused cases.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT COALESCE(SUM(Quantity), 0) FROM TempDetails")), c.quantityWritten);
}

// The contract gives at most 99 a line and 101 x 99 = 9999, so the maximum needs exactly 101 lines
// with nothing left over. Typed before the code, the same 9999 stays one line. Zero and negative
// quantities share 002T-020, while anything over the maximum gives 002T-021. The fourteen digits
// are the milk's barcode with a 0 after it, as when a scan lands in the quantity field.
INSTANTIATE_TEST_SUITE_P(
    Quantities, QuantityLimits,
    ::testing::Values(QuantityCase{"ContractZero", 0, true, false, "002T-020", 0, 0},
                      QuantityCase{"ContractOne", 1, true, false, nullptr, 1, 1},
                      QuantityCase{"ContractMaximumSplitsIntoTheLinesItNeeds", 9999, true, false, nullptr, 101, 9999},
                      QuantityCase{"ContractOneOver", 10000, true, false, "002T-021", 0, 0},
                      QuantityCase{"ContractTwentyThousand", 20000, true, false, "002T-021", 0, 0},
                      QuantityCase{"ContractFourteenDigitScan", 60012340000110, true, false, "002T-021", 0, 0},
                      QuantityCase{"ContractNegative", -5, true, false, "002T-020", 0, 0},
                      QuantityCase{"PlainZero", 0, false, false, "002T-020", 0, 0},
                      QuantityCase{"PlainOne", 1, false, false, nullptr, 1, 1},
                      QuantityCase{"PlainMaximum", 9999, false, false, nullptr, 1, 9999},
                      QuantityCase{"PlainOneOver", 10000, false, false, "002T-021", 0, 0},
                      QuantityCase{"PlainTwentyThousand", 20000, false, false, "002T-021", 0, 0},
                      QuantityCase{"PlainFourteenDigitScan", 60012340000110, false, false, "002T-021", 0, 0},
                      QuantityCase{"PlainNegative", -5, false, false, "002T-020", 0, 0},
                      QuantityCase{"ExpressZero", 0, true, true, "002T-020", 0, 0},
                      QuantityCase{"ExpressMaximumWaitsForItsCode", 9999, true, true, nullptr, 1, 9999},
                      QuantityCase{"ExpressTwentyThousand", 20000, true, true, "002T-021", 0, 0},
                      QuantityCase{"ExpressFourteenDigitScan", 60012340000110, true, true, "002T-021", 0, 0},
                      QuantityCase{"ExpressNegative", -5, true, true, "002T-020", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineEntry, NoUserLimitGoesPastTheLargestQuantityALineTakes)
{
    quantityFieldOpen();
    userParam(59, QStringLiteral("99999999999999"));
    startSale();
    // The fourteen nines of the user parameter are cut down to kLargestLineQuantity when the sale
    // starts, and that lower limit is the one the quantity is checked against.
    EXPECT_DOUBLE_EQ(entry().sMaxAllowedQty, kLargestLineQuantity);
    scan(kContractMilk);
    typeQuantity(60012340000110);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-021")});
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("maximum allowed limit of 9999999")));
    EXPECT_EQ(lineCount(), 0);
}

// ---- a customer's deal and its minimum ----

struct DealCase {
    const char* name;
    const char* co67;
    double quantity;
    // The incl price expected on the line: 11.50 when the selling price stands, 9.50 when the deal
    // applies. dealCode says whether the line must also carry DDEAL.
    double price;
    bool dealCode;
};
void PrintTo(const DealCase& c, std::ostream* os) { *os << c.name; }

class DealMinimum : public LineEntry, public ::testing::WithParamInterface<DealCase> {};

// The cash customer's deal for the 11.50 milk: 9.50 from 5 up. Below the minimum the line
// never carries the deal's price; from it up it carries the price and the deal's mark, whether
// the deal outranks every price (CO 67 "Y") or wins on its price alone.
TEST_P(DealMinimum, TheDealPriceAndItsMarkComeOnlyFromTheMinimumUp)
{
    const DealCase& c = GetParam();
    quantityFieldOpen();
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    setParam(QStringLiteral("CO"), 67, QString::fromLatin1(c.co67));
    startSale();
    // Inserted after startSale(), because the row is keyed by the open sale's branch and account,
    // and before the scan that looks up the prices. The excl price is 9.50 / 1.15 = 8.26, and the
    // wide date range keeps the deal current.
    insert("DEBDeals", {{"CO", "01"},
                        {"Branch", Glob().DebtorBranch},
                        {"Account", CurrentDocument().Header.Account},
                        {"StockCode", "MILK"},
                        {"LinkCode", ""},
                        {"DealNo", "DL0900"},
                        {"PriceExcl", 8.26},
                        {"PriceIncl", 9.50},
                        {"FromDate", "2024/01/01"},
                        {"ToDate", "2099/12/31"},
                        {"MinimumBuy", 5.0},
                        {"DTOUser", "SUPER1"}});
    scan(QStringLiteral("MILK"));
    ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
    typeQuantity(c.quantity);
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(',')).toStdString();
    // number() drops trailing zeros, so 11.50 is compared as "11.5", the form lines() gives.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK %1 %2").arg(number(c.quantity), number(c.price))});
    const QStringList codes = column(QStringLiteral("SELECT COALESCE(PromotionCode, '') FROM TempDetails"));
    ASSERT_EQ(codes.size(), 1);
    if (c.dealCode)
        EXPECT_EQ(codes.first(), QStringLiteral("DDEAL"));
    else
        EXPECT_NE(codes.first(), QStringLiteral("DDEAL"));
}

// Four and five stand on either side of the minimum of 5. Both settings of CO 67 must switch at
// the same point, so the quantities are repeated for Y and N.
INSTANTIATE_TEST_SUITE_P(
    AroundTheMinimum, DealMinimum,
    ::testing::Values(DealCase{"OutranksOne", "Y", 1, 11.50, false}, DealCase{"OutranksFour", "Y", 4, 11.50, false},
                      DealCase{"OutranksFive", "Y", 5, 9.50, true}, DealCase{"OutranksSix", "Y", 6, 9.50, true},
                      DealCase{"ByPriceOne", "N", 1, 11.50, false}, DealCase{"ByPriceTwo", "N", 2, 11.50, false},
                      DealCase{"ByPriceFour", "N", 4, 11.50, false}, DealCase{"ByPriceFive", "N", 5, 9.50, true},
                      DealCase{"ByPriceSix", "N", 6, 9.50, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a code nothing matches ----

struct PickerLayoutCase {
    const char* name;
    const char* layout;
};
void PrintTo(const PickerLayoutCase& c, std::ostream* os) { *os << c.name; }

class NothingFound : public LineEntry, public ::testing::WithParamInterface<PickerLayoutCase> {};

// An unknown barcode opens the item picker on it; the picker says that nothing matched rather
// than showing an empty list, and says nothing over a list it has.
TEST_P(NothingFound, ThePickerSaysNothingMatchedTheScannedCode)
{
    // T brings up TfrmWQM813T and K brings up TfrmWQM813K. Handlers for both are registered below,
    // and this setting decides which of them runs.
    Glob().LayoutMode = QString::fromLatin1(GetParam().layout);
    struct Shown {
        int rows = -1;
        bool told = false;
        QString text;
    };
    QList<Shown> shown;
    // Reads either form through the widgets they have in common. The reading comes before the
    // click because isVisible() is true only while the label and the form around it are shown.
    // Leaving without a choice keeps the sale empty.
    auto look = [&](QTableWidget* grid, QLabel* label, QPushButton* leave) {
        shown << Shown{grid->rowCount(), label->isVisible(), label->text()};
        leave->click();
    };
    screens.on<TfrmWQM813T>([&](TfrmWQM813T& f) { look(f.grdStock, f.lblNothingFound, f.btnClose); });
    screens.on<TfrmWQM813K>([&](TfrmWQM813K& f) { look(f.grdStock, f.lblNothingFound, f.btnExit); });
    startSale();
    scan(QStringLiteral("9999999999999"));
    // The second opening has no search text, so the list is filled and the label must be hidden.
    // This guards against a message left showing whatever the list holds.
    entry().ItemSearch();
    // Has to be an ASSERT: the checks below index both entries.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].rows, 0);
    EXPECT_TRUE(shown[0].told);
    EXPECT_EQ(shown[0].text, QStringLiteral("No stock item was found for \"9999999999999\"."));
    EXPECT_GT(shown[1].rows, 0);
    EXPECT_FALSE(shown[1].told);
    EXPECT_EQ(lineCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NothingFound,
                         ::testing::Values(PickerLayoutCase{"Touch", "T"}, PickerLayoutCase{"Keyboard", "K"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A split's portions draw their identifiers in the split's own commit, one each.
TEST_F(LineEntry, ASplitDrawsEachPortionsIdentifierWithThePortions)
{
    quantityFieldOpen();
    startSale();
    scan(QStringLiteral("MILK"));
    const QString counter =
        QStringLiteral("SELECT COALESCE(MAX(Number), 0) FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBDID'");
    // Read after the scan, so numbers drawn while the sale was opened are not counted in the
    // difference of 3.
    const qint64 before = column(counter).value(0).toLongLong();
    Glob().PriceGridList = {contract("CONT1", 1, 10, 9)};
    // Recording runs only around typeQuantity(). It is stopped before the table is read again, so
    // the queries of the checks do not appear among the units.
    RecordedUnits recorded;
    QList<QStringList>& units = recorded.units;
    typeQuantity(25);
    recorded.stop();
    ASSERT_EQ(lines(),
              (QStringList{QStringLiteral("MILK 10 9"), QStringLiteral("MILK 10 9"), QStringLiteral("MILK 5 9")}));
    EXPECT_EQ(column(counter).value(0).toLongLong() - before, 3);
    if (testOnPostgres())
        return; // the tap reports units of work on SQLite
    // The split's commit is recognised by its three inserts of lines. The ASSERT below it must
    // hold before the iterator is used.
    const auto split = std::find_if(units.begin(), units.end(), [](const QStringList& u) {
        return u.count(QStringLiteral("INSERT INTO TempDetails")) == 3;
    });
    ASSERT_NE(split, units.end());
    // Three portions, three draws, all in the unit that inserts them. If that unit is rolled back,
    // the numbers go back with the lines.
    EXPECT_EQ(split->count(QStringLiteral("UPDATE SYSNumbers SET")), 3) << split->join(QLatin1Char(',')).toStdString();
    // The units are compared by address to leave out the split itself; another unit with a draw
    // would mean a number was committed apart from its line.
    for (const QStringList& u : units)
        if (&u != &*split) {
            EXPECT_FALSE(u.contains(QStringLiteral("UPDATE SYSNumbers SET"))) << u.join(QLatin1Char(',')).toStdString();
        }
}
