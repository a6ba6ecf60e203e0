#include "SalesTestEnv.h"

#include "core/Clock.h"
#include "core/StatementTap.h"
#include "support/RecordedUnits.h"
#include "support/RefusedWrites.h"
#include "documents/WorkingLines.h"
#include "documents/CustomerReads.h"
#include "stock/SysVariantPromo.h"
#include "stock/screens/WQM008T.h"
#include "stock/screens/WQM009T.h"

#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

// The demo till's promotions on the sales screen: golf shirts priced by how many the sale
// holds (cash sales), socks three at a time for the school, and two combos.
class SalePromotions : public SalesTest {
protected:
    QStringList promotionCodes()
    {
        return column(
            QStringLiteral("SELECT StockCode || ' ' || COALESCE(PromotionCode, '') FROM TempDetails ORDER BY RecID"));
    }
    // The shirts' lines as "quantity price code", in line order.
    QStringList shirts()
    {
        QStringList out;
        TillQuery q(QStringLiteral("SELECT Quantity, Price, PromotionCode FROM TempDetails WHERE StockCode = 'POLO' "
                                   "ORDER BY LineNo, RecID"),
                    {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        while (q.next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(number(q.toDbl(QStringLiteral("Quantity"))),
                            QString::number(q.toDbl(QStringLiteral("Price")), 'f', 2),
                            q.str(QStringLiteral("PromotionCode")));
        return out;
    }
    // The header holds the totals of the lines it heads.
    void expectHeaderAgrees()
    {
        EXPECT_NEAR(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")),
                    dbl(QStringLiteral("SELECT SUM(LineTotalIncl) FROM TempDetails")), 0.001);
        EXPECT_NEAR(dbl(QStringLiteral("SELECT TotalExcl FROM TempHeader")),
                    dbl(QStringLiteral("SELECT SUM(LineTotalExcl) FROM TempDetails")), 0.001);
    }
};

TEST_F(SalePromotions, EachSaleLoadsTheCombosAndTheVariantTiersOfItsCustomer)
{
    startSale();
    EXPECT_EQ(header().Account, QStringLiteral("CASH"));
    EXPECT_EQ(Glob().ComboHdrList.size(), 2);
    EXPECT_EQ(Glob().VarPromoAccount, QStringLiteral("CASH"));
    EXPECT_EQ(Glob().VarTierCount, 2) << "the shirt bands are everybody's";
    EXPECT_EQ(Glob().VarMultiTierCount, 0) << "the socks' three-for is the school's";

    // The next sale is the school's: its tiers replace the cash customer's.
    header().Account = QStringLiteral("SCHOOL1");
    entry().InitialiseSale();
    EXPECT_EQ(Glob().VarPromoAccount, QStringLiteral("SCHOOL1"));
    EXPECT_EQ(Glob().VarTierCount, 1);
    EXPECT_EQ(Glob().VarMultiTierCount, 1);
    EXPECT_EQ(Glob().ComboHdrList.size(), 2) << "loaded afresh, not added to";
}

TEST_F(SalePromotions, TheVariantStepRepricesTheShirtsAfterEachLine)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    scan(QStringLiteral("6001234000141")); // small
    scan(QStringLiteral("6001234000158")); // medium: two shirts, below the first band
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("POLO 1 179.99"), QStringLiteral("POLO 1 179.99")}));
    scan(QStringLiteral("6001234000165")); // large: three shirts are the first band
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("POLO 1 159.99"), QStringLiteral("POLO 1 159.99"),
                                    QStringLiteral("POLO 1 159.99")}));
    EXPECT_EQ(promotionCodes(),
              (QStringList{QStringLiteral("POLO VARPR"), QStringLiteral("POLO VARPR"), QStringLiteral("POLO VARPR")}));
    // The totals and the grid follow the new prices.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 479.97);
    EXPECT_EQ(view().TotalValue.trimmed(), QStringLiteral("479.97"));
    ASSERT_EQ(view().Rows.size(), 3);
    for (const TGridRow& row : view().Rows)
        EXPECT_EQ(row.background, QStringLiteral("#FF80FF"));
    EXPECT_TRUE(errorCodes().isEmpty());
}

// The band's repricing commits with the line and its header totals; the grid reads back only
// the rows written, not the whole sale, and still shows every repriced line at its new price.
TEST_F(SalePromotions, TheGridReadsBackOnlyTheLinesTheRepricingChanged)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    for (const char* code : {"MILK", "BREAD", "CRATE"})
        scan(QString::fromLatin1(code));
    scan(QStringLiteral("6001234000141"));
    scan(QStringLiteral("6001234000158"));
    ASSERT_EQ(view().Rows.size(), 5);

    int wholeReads = 0, rowReads = 0, newRowReads = 0;
    sfg_SetStatementTap(db(), [&](const SqlStatement& s) {
        if (!s.sql().contains(QLatin1String("FROM TempDetails d LEFT JOIN STKMaster")))
            return;
        if (s.sql().contains(QLatin1String("d.RecID = ?")))
            ++rowReads;
        else if (s.sql().contains(QLatin1String("d.RecID > ?")))
            ++newRowReads;
        else
            ++wholeReads;
    });
    scan(QStringLiteral("6001234000165")); // the third shirt: all three at the band's price
    sfg_SetStatementTap(db(), {});
    EXPECT_EQ(wholeReads, 0) << "the sale is not read again whole";
    EXPECT_GE(newRowReads, 1);
    // The repricing writes the two earlier shirts; the new one is read with the new rows.
    EXPECT_LE(rowReads, 2) << "only the two repriced shirts are read again";

    ASSERT_EQ(view().Rows.size(), 6);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(view().Rows.at(i).priceText, QStringLiteral("159.99")) << "row " << i;
        EXPECT_EQ(view().Rows.at(i).background, QStringLiteral("#FF80FF")) << "row " << i;
    }
    EXPECT_EQ(view().TotalValue.trimmed(),
              QString::number(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 'f', 2));
    // The rows stand as a grid drawn from a whole read of the sale would.
    const QVector<TGridRow> kept = view().Rows;
    st_WorkingLines().forget();
    entry().RefreshGrid();
    ASSERT_EQ(view().Rows.size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const TGridRow &a = kept.at(i), &b = view().Rows.at(i);
        EXPECT_EQ(a.recId, b.recId) << "row " << i;
        EXPECT_EQ(a.quantityText, b.quantityText) << "row " << i;
        EXPECT_EQ(a.priceText, b.priceText) << "row " << i;
        EXPECT_EQ(a.totalText, b.totalText) << "row " << i;
        EXPECT_EQ(a.background, b.background) << "row " << i;
        EXPECT_EQ(a.record, b.record) << "row " << i;
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

// A scanned line that takes its variant into a band is one commit: the line, the earlier lines
// it reprices and the header totals they make, without the variant's lines read again.
struct OneCommitCase {
    const char* name;
    std::vector<const char*> before; // scanned first
    const char* code; // the line that reaches the band
    double quantity; // typed for it (the quantity field open) when above 0
    int updates; // earlier lines repriced
    QStringList shirts; // "quantity price code" of the shirts afterwards, in line order
    bool merges = false; // a code scanned again goes into its earlier line
};
void PrintTo(const OneCommitCase& c, std::ostream* os) { *os << c.name; }

class RepricedLine : public SalePromotions, public ::testing::WithParamInterface<OneCommitCase> {};

TEST_P(RepricedLine, IsOneCommit)
{
    const OneCommitCase& c = GetParam();
    setParam(QStringLiteral("CO"), 23, c.merges ? QStringLiteral("Y") : QStringLiteral("N"));
    if (c.quantity > 0)
        userParam(7, QStringLiteral("Y"));
    startSale();
    for (const char* code : c.before) {
        scan(QString::fromLatin1(code));
        if (c.quantity > 0)
            typeQuantity(1);
    }
    RecordedUnits seen;
    scan(QString::fromLatin1(c.code));
    if (c.quantity > 0)
        typeQuantity(c.quantity);
    seen.stop();

    ASSERT_EQ(seen.units.size(), 1) << "the line, its repricing and the totals commit once";
    const QStringList& unit = seen.units.first();
    EXPECT_EQ(unit.count(QStringLiteral("INSERT INTO TempDetails")), 1) << unit.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(unit.count(QStringLiteral("UPDATE TempDetails SET")), c.updates)
        << unit.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("INSERT INTO TempHeader"))) << unit.join(QLatin1Char(',')).toStdString();
    for (const QString& read : seen.reads)
        EXPECT_FALSE(read.startsWith(QLatin1String("SELECT * FROM TempDetails"))) << read.toStdString();
    EXPECT_EQ(shirts(), c.shirts);
    expectHeaderAgrees();
    EXPECT_EQ(view().TotalValue.trimmed(),
              QString::number(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 'f', 2));
    EXPECT_TRUE(errorCodes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepricedLine,
    ::testing::Values(OneCommitCase{"TheThirdSize",
                                    {"MILK", "6001234000141", "BREAD", "6001234000158"},
                                    "6001234000165",
                                    0,
                                    2,
                                    {"1 159.99 VARPR", "1 159.99 VARPR", "1 159.99 VARPR"}},
                      // The small shirt scanned again goes into its line, which the batch writes anew.
                      OneCommitCase{"ASizeScannedAgain",
                                    {"6001234000141", "6001234000158"},
                                    "6001234000141",
                                    0,
                                    1,
                                    {"1 159.99 VARPR", "2 159.99 VARPR"},
                                    true},
                      // The first line of the sale opens the document in the same commit.
                      OneCommitCase{"TheSalesFirstLine", {}, "6001234000141", 3, 0, {"3 159.99 VARPR"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A batch of the line and its repricing that does not commit is written as before: the line on
// its own (failing as it did), then the repricing in its own unit (a refusal writes none of it).
struct RefusalCase {
    const char* name;
    int operations;
    const char* condition;
    QStringList shirts; // afterwards, in line order
    QString errorCode{}; // shown
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedJoint : public SalePromotions, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedJoint, LeavesNothingOfTheRefusedUnit)
{
    const RefusalCase& c = GetParam();
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    startSale();
    for (const char* code : {"MILK", "6001234000141", "6001234000158"})
        scan(QString::fromLatin1(code));
    {
        RefusedWrites refused(db(), QStringLiteral("TempDetails"), c.operations, QString::fromLatin1(c.condition));
        ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
        scan(QStringLiteral("6001234000165"));
    }
    EXPECT_EQ(shirts(), c.shirts);
    expectHeaderAgrees();
    if (c.errorCode.isEmpty()) {
        EXPECT_TRUE(errorCodes().isEmpty());
    } else {
        EXPECT_TRUE(errorCodes().contains(c.errorCode)) << errorCodes().join(QLatin1Char(',')).toStdString();
    }
    // The sale goes on from what was stored: another small shirt.
    sfg_ClearDialogLog();
    scan(QStringLiteral("6001234000141"));
    for (const QString& shirt : shirts())
        EXPECT_TRUE(shirt.endsWith(QLatin1String(" 159.99 VARPR"))) << shirt.toStdString();
    EXPECT_EQ(lineCount(), c.shirts.size() + 2) << "the milk and the new shirt beside them";
    expectHeaderAgrees();
    EXPECT_TRUE(errorCodes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedJoint,
    ::testing::Values(
        // The line itself is refused: neither it nor the repricing it brought is stored.
        RefusalCase{"TheLine", RefusedWrites::Insert, "", {"1 179.99 ", "1 179.99 "}, QStringLiteral("002T-011")},
        // The repricing is refused: the line stays at its regular price, the others with it.
        RefusalCase{"TheRepricing",
                    RefusedWrites::Update,
                    "NEW.PromotionCode = 'VARPR'",
                    {"1 179.99 ", "1 179.99 ", "1 189.99 DEFLT"},
                    QStringLiteral("SVP-007")},
        // Only the line at its band price is refused: written at its regular price, then repriced.
        RefusalCase{"TheRepricedLine",
                    RefusedWrites::Insert,
                    "NEW.PromotionCode = 'VARPR'",
                    {"1 159.99 VARPR", "1 159.99 VARPR", "1 159.99 VARPR"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SalePromotions, AQuantityTypedForTheLineCountsTowardTheBand)
{
    userParam(7, QStringLiteral("Y")); // the quantity field is open
    startSale();
    scan(QStringLiteral("6001234000141"));
    ASSERT_EQ(view().Focus, CaptureFocus::Quantity);
    EXPECT_EQ(lineCount(), 0);
    typeQuantity(6);
    // Six shirts are the second band: all six at its price, however the lines are cut.
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT SUM(Quantity) FROM TempDetails")), 6);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT MIN(Price) FROM TempDetails")), 139.99);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT MAX(Price) FROM TempDetails")), 139.99);
    EXPECT_DOUBLE_EQ(
        dbl(QStringLiteral("SELECT COUNT(*) FROM TempDetails WHERE COALESCE(PromotionCode, '') <> 'VARPR'")), 0);
    EXPECT_DOUBLE_EQ(dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader")), 839.94);
}

// The per-customer loads are kept between sales; a download between two sales is seen by the
// next one, whichever table of the loads it wrote.
struct DownloadCase {
    const char* name;
    const char* statement; // the download, run between the two sales
};
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class KeptLoads : public SalePromotions, public ::testing::WithParamInterface<DownloadCase> {
protected:
    // What the sale's loads left: contracts, combos and variant tiers, in the order loaded.
    static QStringList loaded()
    {
        const SysGlobals& g = Glob();
        QStringList out;
        out << QStringLiteral("price ") + CurrentDocument().PriceContracts.join(QLatin1Char(','))
            << QStringLiteral("cost ") + CurrentDocument().CostContracts.join(QLatin1Char(','));
        for (const QSqlRecord& r : tSTKCPRDet())
            out << QStringLiteral("det %1 %2 %3")
                       .arg(r.value(QStringLiteral("CPRNo")).toString(),
                            r.value(QStringLiteral("StockCode")).toString(),
                            r.value(QStringLiteral("PriceIncl")).toString());
        for (const QSqlRecord& r : tSTKCPRSupplier())
            out << QStringLiteral("sup %1 %2")
                       .arg(r.value(QStringLiteral("CPRNo")).toString(),
                            r.value(QStringLiteral("SellMinus")).toString());
        for (const TComboHdrItem& c : g.ComboHdrList)
            out << QStringLiteral("combo %1 %2 %3 %4").arg(c.ComboNo).arg(c.SellIncl).arg(c.Status).arg(c.QtySold);
        out << QStringLiteral("parts %1").arg(g.ComboDetlList.size());
        for (const TVariantPromoItem& t : g.VariantPromoList)
            out << QStringLiteral("tier %1 %2 %3 %4 %5")
                       .arg(t.PromoNo)
                       .arg(t.VariantCode)
                       .arg(t.FromQty)
                       .arg(t.ToQty)
                       .arg(t.PromoIncl);
        out << QStringLiteral("tiers %1 %2").arg(g.VarTierCount).arg(g.VarMultiTierCount);
        return out;
    }
    void download(const QString& statement)
    {
        SqlBatch batch;
        batch.add(SqlStatement(statement));
        ASSERT_TRUE(tData().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    QStringList nextSale()
    {
        ssl_EndSale();
        startSale();
        return loaded();
    }
};

TEST_P(KeptLoads, ADownloadBetweenTwoSalesIsSeenByTheNext)
{
    startSale();
    const QStringList first = loaded();
    EXPECT_EQ(nextSale(), first) << "nothing changed";
    download(QString::fromLatin1(GetParam().statement));
    const QStringList after = nextSale();
    EXPECT_NE(after, first);
    // A write that changes no value moves the counter too: the load is made again, the same.
    download(QStringLiteral("UPDATE STKVarPromHdr SET Description = Description"));
    EXPECT_EQ(nextSale(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KeptLoads,
    ::testing::Values(
        DownloadCase{"ContractEnded", "UPDATE STKCPRHdr SET ToDate = '2024/01/02' WHERE CPRNo = 'CPR001'"},
        DownloadCase{"ContractPrice", "UPDATE STKCprDet SET PriceIncl = 27.99 WHERE CPRNo = 'CPR001'"},
        DownloadCase{"DebtorListed",
                     "INSERT INTO STKCPRDeb (CO, Branch, CPRNo, Account) VALUES ('01', '001', 'CPR003', 'CASH')"},
        DownloadCase{"SupplierTerms", "UPDATE STKCPRSupplier SET SellMinus = 12 WHERE CPRNo = 'CPR002'"},
        DownloadCase{"ComboDropped", "UPDATE STKComboHdr SET Status = 'D' WHERE ComboNo = 1"},
        DownloadCase{"ComboPartsRemoved", "DELETE FROM STKComboDet WHERE ComboNo = 2"},
        DownloadCase{"VariantEnded", "UPDATE STKVarPromHdr SET ToDate = '2024/01/02' WHERE VarPromNo = 1"},
        DownloadCase{"VariantTier", "UPDATE STKVarPromDet SET Incl = 149.99 WHERE VarPromNo = 1 AND FromQty = 3"},
        DownloadCase{"VariantDebtor",
                     "INSERT INTO STKVarPromDeb (CO, Branch, VarPromNo, Account) VALUES ('01', '001', 2, 'CASH')"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptLoads, ATierChangedBetweenTwoSalesPricesTheNextSale)
{
    setParam(QStringLiteral("CO"), 23, QStringLiteral("N"));
    auto threeShirts = [&] {
        for (const char* code : {"6001234000141", "6001234000158", "6001234000165"})
            scan(QString::fromLatin1(code));
        return dbl(QStringLiteral("SELECT TotalIncl FROM TempHeader"));
    };
    startSale();
    EXPECT_DOUBLE_EQ(threeShirts(), 479.97);
    download(
        QStringLiteral("UPDATE STKVarPromDet SET Incl = 149.99, Excl = 130.43 WHERE VarPromNo = 1 AND FromQty = 3"));
    nextSale();
    EXPECT_DOUBLE_EQ(threeShirts(), 449.97);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(KeptLoads, ACombosUsedUpInOneSaleAreWholeInTheNext)
{
    startSale();
    const QStringList first = loaded();
    for (TComboHdrItem& c : Glob().ComboHdrList) {
        c.Status = QStringLiteral("9");
        c.QtySold = c.MaxCust;
    }
    EXPECT_EQ(nextSale(), first);
}

TEST_F(KeptLoads, AnotherCustomerOrDayIsLoadedForItself)
{
    startSale();
    const QStringList cash = loaded();
    header().Account = QStringLiteral("SCHOOL1");
    entry().InitialiseSale();
    const QStringList school = loaded();
    EXPECT_NE(school, cash);
    header().Account = QStringLiteral("CASH");
    entry().InitialiseSale();
    EXPECT_EQ(loaded(), cash);
    // Past the variant promotion's last day nothing of it is loaded.
    download(QStringLiteral("UPDATE STKVarPromHdr SET ToDate = '2099/12/30'"));
    const QStringList today = nextSale();
    Clock::setFixed(QDateTime(QDate(2099, 12, 31), QTime(9, 0)));
    entry().InitialiseSale();
    EXPECT_NE(loaded(), today);
    EXPECT_EQ(Glob().VarTierCount, 0);
}

TEST_F(SalePromotions, AltMAndAltVShowTheSalesPromotionsAndSwallowTheNextEsc)
{
    startSale();
    int comboRows = -1, tierRows = -1;
    screens.on<TfrmWQM008T>([&](TfrmWQM008T& f) { comboRows = f.grdHeader->rowCount(); });
    screens.on<TfrmWQM009T>([&](TfrmWQM009T& f) { tierRows = f.grdVP->rowCount(); });
    entry().ViewComboGrids();
    entry().ViewVariantGrid();
    EXPECT_EQ(screens.shown, (QStringList{QStringLiteral("TfrmWQM008T"), QStringLiteral("TfrmWQM009T")}));
    EXPECT_EQ(comboRows, 2) << "the demo's two combos";
    EXPECT_EQ(tierRows, 2) << "the cash customer's two shirt bands";
    EXPECT_TRUE(view().ServerTimerRunning);
    // The Esc that closed a viewer does not abort the sale.
    EXPECT_FALSE(entry().lCanExit);
}

} // namespace
