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
    // False leaves out the call to committed, so the kept lines are not told about a change made
    // in the database.
    bool announced;
};
struct KeptLinesCase {
    const char* name;
    std::vector<Write> writes;
    // Whether the next load has to read every line again because it cannot rely on the announced
    // rows alone.
    bool readsWhole;
};
void PrintTo(const KeptLinesCase& c, std::ostream* os) { *os << c.name; }

// A sale of four lines, A to D.
class FourLines : public SaleTest {
protected:
    // The base fixture comes first, then the sale and its header, and only then the lines that
    // belong to them.
    void SetUp() override
    {
        SaleTest::SetUp();
        startSale();
        writeHeader();
        for (const char* code : {"A", "B", "C", "D"})
            addLine({QString::fromLatin1(code), 1, 10.00});
    }
    // Finds the row by its code, which works while each code is on one line. If no row matches,
    // the result is 0.
    qint64 recIdOf(const char* stockCode)
    {
        return column(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = ?"),
                      {QString::fromLatin1(stockCode)})
            .value(0)
            .toLongLong();
    }
    // Each kept line's RecID and price.
    static QStringList keptPrices()
    {
        // The column's place is looked up once and kept for later calls. The texts keep the order
        // of the lines, so comparing two lists also compares order.
        static const int priceAt = TWorkingLines::column(QStringLiteral("Price"));
        QStringList out;
        for (const TWorkingLine& l : st_WorkingLines().lines())
            out << QStringLiteral("%1 %2").arg(l.recId).arg(l.value(priceAt).toDouble());
        return out;
    }
};

class KeptLines : public FourLines, public ::testing::WithParamInterface<KeptLinesCase> {};

// Loads the lines, changes prices directly in the database, and loads again while counting the
// reads. The result is then compared with what a load from nothing finds.
TEST_P(KeptLines, BatchesAnnouncedOneAfterAnotherAreReadBackByTheirRows)
{
    const KeptLinesCase& c = GetParam();
    QString error;
    // Without this first load nothing would be kept, and the counted load would have to read
    // everything in every case.
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    for (const Write& w : c.writes) {
        const qint64 recId = recIdOf(w.stockCode);
        SqlBatch batch;
        // Written past the kept lines, which can learn which row changed only from the call to
        // committed.
        batch.add(QStringLiteral("UPDATE TempDetails SET Price = ? WHERE RecID = ?"), {w.price, recId});
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        // No load happens between the writes, so several announced batches have to add up until
        // the one load below.
        if (w.announced)
            st_WorkingLines().committed({recId}, {});
    }
    int whole = 0, rows = 0;
    // Reads of the lines are told apart by their text: one bound to a RecID, equal or greater,
    // counts as a row read, any other as a whole read. The lookup in recIdOf has no alias d and
    // would not be counted.
    sfg_SetStatementTap(db(), [&](const SqlStatement& s) {
        if (!s.sql().contains(QLatin1String("FROM TempDetails d")))
            return;
        if (s.sql().contains(QLatin1String("d.RecID = ?")) || s.sql().contains(QLatin1String("d.RecID > ?")))
            ++rows;
        else
            ++whole;
    });
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    // Taken off before the comparison load, whose whole read must not be counted.
    sfg_SetStatementTap(db(), {});
    EXPECT_EQ(whole, c.readsWhole ? 1 : 0);
    if (!c.readsWhole) {
        // At most one read for rows added since and one per write: two batches allow three. The
        // same row written twice also allows three, though one read of it would do.
        EXPECT_LE(rows, 1 + int(c.writes.size())) << "the new rows and each changed one";
    }
    // Copied before forget drops the kept lines; after that there would be nothing left to compare
    // with.
    const QStringList kept = keptPrices();
    st_WorkingLines().forget();
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    EXPECT_EQ(kept, keptPrices()) << "as a whole read finds them";
}

// One unannounced write is enough to force a whole read, whether an announced one follows it or it
// comes last. For the row written twice, the price kept must be the later 6.0.
INSTANTIATE_TEST_SUITE_P(
    Writes, KeptLines,
    ::testing::Values(
        KeptLinesCase{"OneBatch", {{"B", 7.5, true}}, false},
        KeptLinesCase{"TwoBatches", {{"B", 7.5, true}, {"D", 8.25, true}}, false},
        KeptLinesCase{"TheSameRowTwice", {{"C", 7.5, true}, {"C", 6.0, true}}, false},
        KeptLinesCase{"AWriteNobodyAnnouncedBetween", {{"B", 7.5, true}, {"A", 1.0, false}, {"D", 8.25, true}}, true},
        KeptLinesCase{"AWriteNobodyAnnouncedLast", {{"B", 7.5, true}, {"A", 1.0, false}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A line's number written by an announced batch: whether the kept lines are in line order,
// looked at again only from the changed line on, and the lines in that order, from any place,
// are as a whole read of the same rows finds them.
struct LineOrderCase {
    const char* name;
    // An empty value writes NULL, a line without a number. The entries are applied in order, each
    // with its own load and comparison.
    std::vector<std::pair<const char*, QVariant>> numbers; // a line's new LineNo, one batch each
};
void PrintTo(const LineOrderCase& c, std::ostream* os) { *os << c.name; }

class LineOrder : public FourLines, public ::testing::WithParamInterface<LineOrderCase> {};

// The codes from the given place in line order on; a place past the end has to be accepted too.
QStringList orderFrom(qsizetype from)
{
    static const int codeAt = TWorkingLines::column(QStringLiteral("StockCode"));
    QStringList codes;
    for (const TWorkingLine* l : st_WorkingLines().inLineOrder(from))
        codes << l->value(codeAt).toString();
    return codes;
}

TEST_P(LineOrder, IsSeenAfterEveryAnnouncedBatchAsAWholeReadSeesIt)
{
    QString error;
    SqlBatch numbering;
    int n = 0;
    for (const char* code : {"A", "B", "C", "D"})
        numbering.add(QStringLiteral("UPDATE TempDetails SET LineNo = ? WHERE RecID = ?"), {++n * 10, recIdOf(code)});
    ASSERT_TRUE(db().til_ExecSQL(numbering, false)) << Glob().LastErrorText.toStdString();
    ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
    EXPECT_TRUE(st_WorkingLines().keptInLineOrder());
    EXPECT_EQ(orderFrom(0), (QStringList{"A", "B", "C", "D"}));
    for (const auto& [code, lineNo] : GetParam().numbers) {
        const qint64 recId = recIdOf(code);
        SqlBatch batch;
        batch.add(QStringLiteral("UPDATE TempDetails SET LineNo = ? WHERE RecID = ?"), {lineNo, QVariant(recId)});
        ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        st_WorkingLines().committed({recId}, {});
        ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
        // The flag and the orders are taken from the kept lines before forget, then again after a
        // whole read. That read also becomes the starting point for the next number in the list.
        const bool inOrder = st_WorkingLines().keptInLineOrder();
        QList<QStringList> orders;
        // The start, the second line, the last of four, just past the end and well beyond it.
        for (qsizetype from : {0, 1, 3, 4, 9})
            orders << orderFrom(from);
        st_WorkingLines().forget();
        ASSERT_TRUE(st_WorkingLines().load(st_WorkingKey(), error)) << error.toStdString();
        EXPECT_EQ(inOrder, st_WorkingLines().keptInLineOrder()) << "after line " << code;
        QList<QStringList> whole;
        for (qsizetype from : {0, 1, 3, 4, 9})
            whole << orderFrom(from);
        EXPECT_EQ(orders, whole) << "after line " << code;
    }
}

// The last case goes through all states: C at 35 leaves 10, 20, 35, 40 rising, D at 5 breaks the
// order, and D at 45 restores it. Where a line without a number belongs is not stated here; both
// ways of reading must only agree on it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LineOrder,
    ::testing::Values(LineOrderCase{"TheSecondMovedLast", {{"B", 99}}}, LineOrderCase{"TheLastMovedFirst", {{"D", 1}}},
                      LineOrderCase{"TheThirdUnnumbered", {{"C", QVariant()}}},
                      LineOrderCase{"MovedAndBackInOrder", {{"B", 99}, {"B", 20}}},
                      LineOrderCase{"TheLastMovedOnAfterAnother", {{"C", 35}, {"D", 5}, {"D", 45}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
