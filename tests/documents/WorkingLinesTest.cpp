// The open document's kept lines after the caller's own batches: read back by their rows,
// never stale.
#include "documents/WorkingLines.h"

#include "core/StatementTap.h"

#include "SaleTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// The writes between two looks: each a line's new price, announced or not.
struct Write {
    const char* stockCode;
    double price;
    bool announced;
};
struct KeptLinesCase {
    const char* name;
    std::vector<Write> writes;
    bool readsWhole;
};
void PrintTo(const KeptLinesCase& c, std::ostream* os) { *os << c.name; }

class KeptLines : public SaleTest, public ::testing::WithParamInterface<KeptLinesCase> {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        startSale();
        writeHeader();
        for (const char* code : {"A", "B", "C", "D"})
            addLine({QString::fromLatin1(code), 1, 10.00});
    }
    qint64 recIdOf(const char* stockCode)
    {
        return column(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = ?"), {QString::fromLatin1(stockCode)})
            .value(0)
            .toLongLong();
    }
    // Each kept line's RecID and price.
    static QStringList keptPrices()
    {
        static const int priceAt = TWorkingLines::column(QStringLiteral("Price"));
        QStringList out;
        for (const TWorkingLine& l : st_WorkingLines().lines())
            out << QStringLiteral("%1 %2").arg(l.recId).arg(l.value(priceAt).toDouble());
        return out;
    }
};

TEST_P(KeptLines, BatchesAnnouncedOneAfterAnotherAreReadBackByTheirRows)
{
    const KeptLinesCase& c = GetParam();
    QString error;
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    for (const Write& w : c.writes) {
        const qint64 recId = recIdOf(w.stockCode);
        SqlBatch batch;
        batch.add(QStringLiteral("UPDATE TempDetails SET Price = ? WHERE RecID = ?"), {w.price, recId});
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        if (w.announced)
            st_WorkingLines().committed({recId}, {});
    }
    int whole = 0, rows = 0;
    sfg_SetStatementTap(db(), [&](const SqlStatement& s) {
        if (!s.sql().contains(QLatin1String("FROM TempDetails d")))
            return;
        if (s.sql().contains(QLatin1String("d.RecID = ?")) || s.sql().contains(QLatin1String("d.RecID > ?")))
            ++rows;
        else
            ++whole;
    });
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    sfg_SetStatementTap(db(), {});
    EXPECT_EQ(whole, c.readsWhole ? 1 : 0);
    if (!c.readsWhole) {
        EXPECT_LE(rows, 1 + int(c.writes.size())) << "the new rows and each changed one";
    }
    const QStringList kept = keptPrices();
    st_WorkingLines().forget();
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    EXPECT_EQ(kept, keptPrices()) << "as a whole read finds them";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KeptLines,
    ::testing::Values(KeptLinesCase{"OneBatch", {{"B", 7.5, true}}, false},
                      KeptLinesCase{"TwoBatches", {{"B", 7.5, true}, {"D", 8.25, true}}, false},
                      KeptLinesCase{"TheSameRowTwice", {{"C", 7.5, true}, {"C", 6.0, true}}, false},
                      KeptLinesCase{"AWriteNobodyAnnouncedBetween", {{"B", 7.5, true}, {"A", 1.0, false}, {"D", 8.25, true}}, true},
                      KeptLinesCase{"AWriteNobodyAnnouncedLast", {{"B", 7.5, true}, {"A", 1.0, false}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
