#include "SalesTestEnv.h"

#include "stock/screens/WQM813T.h"
#include "support/RecordingValueAddedServices.h"
#include "support/RefusedWrites.h"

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
    c.PriceExcl = sfg_RoundValue(2, priceIncl / 1.15);
    c.EffectivePrice = c.PriceExcl;
    c.PromoNo = QStringLiteral("C-") + c.Code;
    c.Priority = 5;
    return c;
}

class LineEntry : public SalesTest {
protected:
    // The quantity field opens for every line, so a line waits for its quantity.
    void quantityFieldOpen() { userParam(7, QStringLiteral("Y")); }
};

TEST_F(LineEntry, AScannedCodeBecomesALineAtItsPrice)
{
    startSale();
    scan(QStringLiteral("milk"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 1 11.5")});
    EXPECT_EQ(view().Code.text, QString()) << "the capture is reset for the next code";
    EXPECT_EQ(view().Description, QStringLiteral("Fresh Milk 1L"));
    EXPECT_EQ(view().BannerPrice, QStringLiteral("11.50"));
    EXPECT_EQ(view().BannerTotal, QStringLiteral("11.50"));
    EXPECT_EQ(view().TotalValue, QStringLiteral("     11.50"));
    EXPECT_EQ(view().TotalCaption, QStringLiteral("Total"));
}

TEST_F(LineEntry, SpecialCodesAreTakenInAnyCaseAndNeverBecomeLines)
{
    setParam(QStringLiteral("SYS"), 154, QStringLiteral("WEBVAS"));
    setParam(QStringLiteral("SYS"), 153, QStringLiteral("N"));
    setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
    setParam(QStringLiteral("SYS"), 182, QStringLiteral("TOPUP"));
    item("AIRTIME", "", "Airtime", 10, 0);
    RecordingValueAddedServices webScreens;
    startSale();

    scan(QStringLiteral("webvas"));
    EXPECT_EQ(webScreens.shownWith.size(), 0) << "SYS 153 is not Y";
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
    view().Quantity.value = 0;
    scan(QStringLiteral("BREAD"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("BREAD 1 23")});
}

TEST_F(LineEntry, NotFoundWithoutTheSearchRight)
{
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
    TSalesScreenHooks hooks = ssl_SalesScreenHooks();
    hooks.pickItem = [&](const QString& start, const QString& priceCode, bool emptiesOnly) {
        starts << start + QLatin1Char('|') + priceCode + QLatin1Char('|') + (emptiesOnly ? QLatin1Char('E') : QLatin1Char('-'));
        return TItemPick{QStringLiteral("OK"), milk, QStringLiteral("MILK"), QString()};
    };
    ssl_SetSalesScreenHooks(hooks);
    startSale();
    scan(QStringLiteral("MLK"));
    scan(QStringLiteral("?"));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("MLK|01|-"), QStringLiteral("|01|-")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 2 11.5")}) << "the second pick merges into the first line";
}

TEST_F(LineEntry, ItemSearchOpensTheStockPickerOfTheLayout)
{
    QStringList listed;
    screens.on<TfrmWQM813T>([&](TfrmWQM813T& f) {
        for (int r = 0; r < f.grdStock->rowCount(); ++r)
            listed << f.grdStock->item(r, TfrmWQM813T::StockCode)->text();
        for (int r = 0; r < f.grdStock->rowCount(); ++r)
            if (f.grdStock->item(r, TfrmWQM813T::StockCode)->text() == QLatin1String("BREAD"))
                f.grdStock->setCurrentCell(r, TfrmWQM813T::StockCode);
        f.btnSelect->click();
    });
    startSale();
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
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty()) << "another item is passed over in silence";
    scan(QStringLiteral("CRATE"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("CRATE -1 5.75")});
    EXPECT_EQ(column(QStringLiteral("SELECT SAPDocNo FROM TempDetails")).value(0).mid(5, 1), QStringLiteral("Y"));
}

TEST_F(LineEntry, TypedPricesFollowTheDocumentsVat)
{
    userParam(8, QStringLiteral("Y"));
    startSale();
    scan(QStringLiteral("MILK"));
    EXPECT_EQ(view().Focus, CaptureFocus::Price);
    entry().PriceFieldEntered();
    view().Price.value = 20;
    entry().PriceEnter();
    EXPECT_EQ(numbers("PriceExcl"), QStringList{QStringLiteral("17.39")});
    EXPECT_EQ(numbers("PriceIncl"), QStringList{QStringLiteral("20")});

    // Prices excluding VAT: the typed price is the excl price.
    header().VATIndicator = QStringLiteral("E");
    scan(QStringLiteral("BREAD"));
    view().Price.value = 20;
    entry().PriceEnter();
    EXPECT_EQ(numbers("PriceExcl"), (QStringList{QStringLiteral("17.39"), QStringLiteral("20")}));
    EXPECT_EQ(numbers("PriceIncl"), (QStringList{QStringLiteral("20"), QStringLiteral("23")}));
}

TEST_F(LineEntry, BelowCostIsRefusedEvenForASupervisorWithUser12N)
{
    item("COSTLY", "", "Costly Item", 40, 50);
    startSale();
    supervisorAnswers();
    entry().Supervisor();
    scan(QStringLiteral("COSTLY"));
    // The supervisor's line waits for quantity and price.
    typeQuantity(1);
    view().Price.value = 40;
    entry().PriceEnter();
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-023")});
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("The selling price cannot be below the minimum allowed price.")));
}

TEST_F(LineEntry, ADealPriceNeedsItsMinimumQuantity)
{
    quantityFieldOpen();
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    for (const double quantity : {2.0, 5.0}) {
        scan(QStringLiteral("MILK"));
        ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
        // The customer's deal as the price grid chose it for the item.
        TDocLineGroup& l = line();
        l.DebDeal = QStringLiteral("Y");
        l.PromotionCode = QStringLiteral("DDEAL");
        l.MinPriceQty = 5;
        l.DealPriceExcl = 8.26;
        l.DealPriceIncl = 9.50;
        l.PriceExcl = 8.26;
        l.PriceIncl = l.Price = 9.50;
        l.DealUser = QStringLiteral("SUPER1");
        view().Price.value = 9.50;
        typeQuantity(quantity);
    }
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 2 11.5"), QStringLiteral("MILK 5 9.5")}));
    const QStringList codes = column(QStringLiteral("SELECT COALESCE(PromotionCode, '') || '/' || COALESCE(Supervisor2, '') "
                                                    "FROM TempDetails ORDER BY LineNo"));
    ASSERT_EQ(codes.size(), 2);
    EXPECT_FALSE(codes.at(0).startsWith(QLatin1String("DDEAL")));
    EXPECT_EQ(codes.at(1), QStringLiteral("DDEAL/SUPER1"));
}

struct SplitCase {
    const char* name;
    std::vector<TPriceGridItem> entries;
    double quantity;
    QStringList lines;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ContractSplit : public LineEntry, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ContractSplit, AQuantityBeyondAContractWindowIsSplitIntoLines)
{
    quantityFieldOpen();
    startSale();
    scan(QStringLiteral("MILK"));
    Glob().PriceGridList.clear();
    for (const TPriceGridItem& c : GetParam().entries)
        Glob().PriceGridList.append(c);
    typeQuantity(GetParam().quantity);
    EXPECT_EQ(lines(), GetParam().lines);
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1) << "the split's first lines come with their header";
    EXPECT_EQ(view().Focus, CaptureFocus::Code);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, ContractSplit,
    ::testing::Values(
        SplitCase{"TwoWindows", {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)}, 25,
                  {QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 9")}},
        SplitCase{"OneWindowThenTheSellingPrice", {contract("CONT2", 11, 20, 8)}, 25,
                  {QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 11.5")}},
        SplitCase{"OneWindowOverAndOver", {contract("CONT1", 1, 10, 9)}, 25,
                  {QStringLiteral("MILK 10 9"), QStringLiteral("MILK 10 9"), QStringLiteral("MILK 5 9")}},
        SplitCase{"AnEntryThatTakesNothingIsLeftOut", {contract("CONT0", -5, 0, 1), contract("CONT1", 1, 10, 9)}, 12,
                  {QStringLiteral("MILK 10 9"), QStringLiteral("MILK 2 9")}},
        SplitCase{"WithinTheWindowNoSplit", {contract("CONT1", 1, 10, 9)}, 10, {QStringLiteral("MILK 10 9")}}),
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
    const int milkLine = column(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = 'MILK'")).first().toInt();

    // The MILK line changed to 25 with two contract windows; the second portion is refused.
    scan(QStringLiteral("MILK"));
    Glob().PriceGridList = {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)};
    entry().sFunction = kChangeLine;
    entry().sUpdRecID = milkLine;
    RefusedWrites refused(db(), QStringLiteral("TempDetails"), RefusedWrites::Insert, QStringLiteral("NEW.Quantity = 5"));
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    typeQuantity(25);
    EXPECT_EQ(errorCodes().last(), QStringLiteral("002T-019"));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 3 11.5")}));

    refused.remove();
    scan(QStringLiteral("MILK"));
    Glob().PriceGridList = {contract("CONT1", 1, 10, 9), contract("CONT2", 11, 20, 8)};
    entry().sFunction = kChangeLine;
    entry().sUpdRecID = milkLine;
    typeQuantity(25);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("BREAD 1 23"), QStringLiteral("MILK 20 8"), QStringLiteral("MILK 5 9")}));
}

TEST_F(LineEntry, QuantitiesOfNothingAndBeyondTheLimitAreRefused)
{
    quantityFieldOpen();
    userParam(59, QStringLiteral("10"));
    startSale();
    scan(QStringLiteral("MILK"));
    typeQuantity(0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("002T-020")});
    EXPECT_DOUBLE_EQ(view().Quantity.value, 1);
    EXPECT_EQ(view().Focus, CaptureFocus::Quantity);
    typeQuantity(11);
    EXPECT_EQ(errorCodes().last(), QStringLiteral("002T-021"));
    EXPECT_TRUE(lastMessage(QStringLiteral("TfrmCMN001")).contains(QStringLiteral("The quantity exceeds the maximum allowed limit of 10")));
    typeQuantity(4);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("MILK 4 11.5")});
}

TEST_F(LineEntry, ExpressQuantityWaitsForTheNextCode)
{
    startSale();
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
    userParam(40, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("X' OR '1'='1"));
    scan(QStringLiteral("MILK'; DELETE FROM STKMaster; --"));
    EXPECT_EQ(errorCodes(), (QStringList{QStringLiteral("002T-015"), QStringLiteral("002T-015")}));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_GE(count(QStringLiteral("STKMaster")), 4);
}

} // namespace
