#include "StockTestEnv.h"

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
    ASSERT_TRUE(demo::fillBenchData(db(), size, &error, [&](qint64 done, qint64 all) {
        lastDone = done;
        total = all;
    })) << error.toStdString();
    EXPECT_EQ(lastDone, total);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM STKMaster WHERE StockCode LIKE ?"), {QStringLiteral("B0%")}).value(0),
              QStringLiteral("500"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM STKCprDet WHERE CPRNo LIKE ?"), {QStringLiteral("BC%")}).value(0),
              QStringLiteral("50"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM STKCPRSupplier WHERE CPRNo LIKE ?"), {QStringLiteral("BS%")}).value(0),
              QStringLiteral("10"));

    // The customer holds every contract, and a scanned item becomes a priced line.
    openDocument(demo::kBenchAccount, QStringLiteral("POSASL"));
    EXPECT_EQ(CurrentDocument().PriceContracts.size(), 9 + 1); // and the demo's contract for everyone
    EXPECT_EQ(CurrentDocument().CostContracts.size(), 2 + 1);
    int recId = 0;
    ASSERT_TRUE(sfi_FindStockItem(demo::benchBarcode(0), recId));
    ASSERT_EQ(recId, recIdOf(demo::benchStockCode(0), QString()));
    ASSERT_TRUE(loadRecord(recId));
    EXPECT_GT(line().PriceIncl, 0);
    EXPECT_NE(candidate(QStringLiteral("CONTR")), nullptr) << candidates().join(QLatin1Char(',')).toStdString();
    EXPECT_NE(candidate(QStringLiteral("CONSC")), nullptr) << candidates().join(QLatin1Char(',')).toStdString();
}

} // namespace
