/*
 * Fills the test database with generated bench data and checks that the ordinary pricing code can
 * use it. One test follows a plain item from the fill through the row counts, the opened document
 * and the barcode lookup to a priced line. The other follows a variant item to the promotion
 * tiers. The sizes are kept small, and the expected counts depend on them.
 */
#include "StockTestEnv.h"

#include "stock/SysVariantPromo.h"
#include "tilldb/BenchData.h"

using namespace till;
using namespace till::test;

namespace {

class BenchData : public StockTest {};

TEST_F(BenchData, CatalogueAndPromotionsServeTheScanPath)
{
    demo::BenchDataSize size;
    size.items = 500;
    size.contracts = 9;
    size.supplierContracts = 2;
    size.suppliers = 5;
    size.promotions = 60;
    qint64 lastDone = 0, total = 0;
    QString error;
    // The progress callback keeps its last pair of numbers, so the check after the fill sees
    // whether the work done reached the announced total.
    ASSERT_TRUE(demo::fillBenchData(db(), size, &error, [&](qint64 done, qint64 all) {
        lastDone = done;
        total = all;
    })) << error.toStdString();
    EXPECT_EQ(lastDone, total);
    // The fill leaves the planner the statistics of what it wrote.
    const QString counted = testOnPostgres()
                                ? QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname = ? AND reltuples >= 500")
                                : QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = ?");
    for (const char* table : {"STKMaster", "STKPrice", "STKVarPromDet"}) {
        // PostgreSQL folds unquoted table names to lower case, and pg_class holds them that way.
        const QString name = testOnPostgres() ? QString::fromLatin1(table).toLower() : QString::fromLatin1(table);
        EXPECT_GT(column(counted, {name}).value(0).toInt(), 0) << table;
    }
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM STKMaster WHERE StockCode LIKE ?"), {QStringLiteral("B0%")})
                  .value(0),
              QStringLiteral("500"));
    EXPECT_EQ(
        column(QStringLiteral("SELECT COUNT(*) FROM STKCprDet WHERE CPRNo LIKE ?"), {QStringLiteral("BC%")}).value(0),
        QStringLiteral("50"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM STKCPRSupplier WHERE CPRNo LIKE ?"), {QStringLiteral("BS%")})
                  .value(0),
              QStringLiteral("10"));

    // The customer holds every contract, and a scanned item becomes a priced line.
    openDocument(demo::kBenchAccount, QStringLiteral("POSASL"));
    EXPECT_EQ(CurrentDocument().PriceContracts.size(), 9 + 1); // and the demo's contract for everyone
    EXPECT_EQ(CurrentDocument().CostContracts.size(), 2 + 1);
    int recId = 0;
    ASSERT_TRUE(sfi_FindStockItem(demo::benchBarcode(0), recId));
    // The barcode must lead to the same record as the stock code, or the price checks below would
    // look at another item.
    ASSERT_EQ(recId, recIdOf(demo::benchStockCode(0), QString()));
    ASSERT_TRUE(loadRecord(recId));
    EXPECT_GT(line().PriceIncl, 0);
    EXPECT_NE(candidate(QStringLiteral("CONTR")), nullptr) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_NE(candidate(QStringLiteral("CONSC")), nullptr) << candidates().join(QLatin1Char(',')).toStdString();
}

TEST_F(BenchData, VariantItemsCarryTiersForEveryone)
{
    demo::BenchDataSize size;
    size.items = 200;
    size.contracts = 2;
    size.supplierContracts = 1;
    size.suppliers = 2;
    size.promotions = 10;
    size.variants = 10;
    QString error;
    ASSERT_TRUE(demo::fillBenchData(db(), size, &error)) << error.toStdString();
    // With 200 items and 10 variants, item 30 belongs to a variant and its neighbour 31 to none.
    // Item 30 is then followed from the generator to its stored STKMaster row and on to the loaded
    // line.
    EXPECT_EQ(demo::benchVariant(30, size), QStringLiteral("BV0003"));
    EXPECT_TRUE(demo::benchVariant(31, size).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT Variant FROM STKMaster WHERE StockCode = ?"), {demo::benchStockCode(30)}),
              QStringList{QStringLiteral("BV0003")});

    openDocument(demo::kBenchAccount, QStringLiteral("POSASL"));
    // The grid is emptied and the account set before the load, so the tier counts below come from
    // this load for the bench account.
    svp_Clear_VarPromoGrid();
    Glob().VarPromoAccount = demo::kBenchAccount;
    ASSERT_TRUE(svp_LoadVarPromoGrid());
    EXPECT_EQ(Glob().VarTierCount, 20);
    EXPECT_EQ(Glob().VarMultiTierCount, 2);
    ASSERT_TRUE(loadRecord(recIdOf(demo::benchStockCode(30), QString())));
    EXPECT_EQ(line().Variant, QStringLiteral("BV0003"));
}

} // namespace
