// The change counters the schema keeps by triggers: a write to a counted table moves its
// counter, on either engine and from any connection; a write elsewhere leaves it.
#include "core/ChangeCounts.h"
#include "core/DataUTIL.h"
#include "core/schema/Schema.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

const QString kCounter = QString::fromLatin1(kSaleLoadsCounter);

// A value that suits the column's kind. INSERT stores it and UPDATE searches for it, so both have
// to get it from here.
QVariant sample(const ColumnDef& c) { return c.kind == ColKind::Text ? QVariant(QStringLiteral("X")) : QVariant(7); }

// One insert, update and delete of a table's first column.
SqlStatement write(const QString& table, const char* operation)
{
    // The definition is used without a null check, so the table must be one the schema defines.
    const TableDef* def = sfg_FindTable(table);
    const ColumnDef& c = def->columns.front();
    const QString column = QString::fromLatin1(c.name);
    const QString op = QString::fromLatin1(operation);
    if (op == QLatin1String("INSERT"))
        return SqlStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column), {sample(c)});
    // The column's name fills both places marked %2. The statement looks for the sample value, so
    // it finds a row only after the INSERT: X becomes Y, or 7 becomes 8.
    if (op == QLatin1String("UPDATE"))
        return SqlStatement(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(table, column),
                            {c.kind == ColKind::Text ? QVariant(QStringLiteral("Y")) : QVariant(8), sample(c)});
    // Without a condition this empties the table, including rows that other statements put there.
    return SqlStatement(QStringLiteral("DELETE FROM %1").arg(table));
}

class ChangeCounts : public TillDbTest {
protected:
    // Reads the counter's row directly on the given connection, past sfg_ReadChangeCount and
    // whatever that keeps for a sale. A counter without a row reads as 0.
    qint64 changes(TtData& data)
    {
        TillQuery q(QStringLiteral("SELECT Changes FROM SysChangeCounts WHERE Name = ?"), {kCounter}, data);
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    qint64 changes()
    {
        // A count of -1 cannot be mistaken for a real one if the read fails.
        qint64 n = -1;
        QString error;
        EXPECT_TRUE(sfg_ReadChangeCount(kCounter, n, &error)) << error.toStdString();
        return n;
    }
    void run(TtData& data, const SqlStatement& s)
    {
        SqlBatch b;
        b.add(s);
        // A fatal assertion leaves only this helper; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(data.til_ExecSQL(b, false)) << s.sql().toStdString() << ": " << Glob().LastErrorText.toStdString();
    }
};

// Called while googletest registers the tests, before any fixture has connected, so it may use
// only the schema's fixed definitions. A table added to the counter there is tested without a
// change here.
std::vector<std::string> countedTables()
{
    std::vector<std::string> out;
    for (const ChangeCounterDef& c : sfg_ChangeCounters())
        if (QLatin1String(c.name) == kCounter)
            for (const char* t : c.tables)
                out.emplace_back(t);
    return out;
}

class CountedTable : public ChangeCounts, public ::testing::WithParamInterface<std::string> {};

// The starting count moves up after each statement, so INSERT, UPDATE and DELETE must each raise
// it; one large step could not cover for a statement that did nothing.
TEST_P(CountedTable, EveryInsertUpdateAndDeleteMovesTheCounter)
{
    const QString table = QString::fromStdString(GetParam());
    ASSERT_NE(sfg_FindTable(table), nullptr);
    qint64 before = changes();
    for (const char* operation : {"INSERT", "UPDATE", "DELETE"}) {
        run(db(), write(table, operation));
        const qint64 after = changes();
        EXPECT_GT(after, before) << operation;
        before = after;
    }
}

TEST_P(CountedTable, AWriteOfAnotherConnectionIsSeen)
{
    const QString table = QString::fromStdString(GetParam());
    const qint64 before = changes();
    auto server = secondConnection();
    ASSERT_TRUE(server);
    run(*server, write(table, "INSERT"));
    EXPECT_GT(changes(), before);
    // The direct read on the second connection and the till's own read must agree.
    EXPECT_EQ(changes(*server), changes());
}

INSTANTIATE_TEST_SUITE_P(SaleLoads, CountedTable, ::testing::ValuesIn(countedTables()),
                         [](const auto& info) { return info.param; });

class OtherTable : public ChangeCounts, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherTable, LeavesTheCounterWhereItWas)
{
    const QString table = QString::fromLatin1(GetParam());
    const qint64 before = changes();
    for (const char* operation : {"INSERT", "UPDATE", "DELETE"})
        run(db(), write(table, operation));
    EXPECT_EQ(changes(), before);
}

INSTANTIATE_TEST_SUITE_P(Tables, OtherTable,
                         ::testing::Values("STKMaster", "STKPrice", "DEBMaster", "TempDetails", "DOCHeader",
                                           "SYSNumbers"),
                         [](const auto& info) { return std::string(info.param); });

// The exact step matters here: a second trigger left by running createSchema again would count one
// INSERT twice and give +2.
TEST_F(ChangeCounts, ASecondSchemaCreationKeepsOneTriggerPerWrite)
{
    QString error;
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();
    const qint64 before = changes();
    run(db(), write(QStringLiteral("STKComboHdr"), "INSERT"));
    EXPECT_EQ(changes(), before + 1);
}

// What the kept loads ask: the same connection, count and inputs hold; any of them moved does not.
TEST_F(ChangeCounts, AMarkHoldsOnlyWhileNothingItWasMadeFromMoved)
{
    // The kept mark starts out invalid, so the first question is answered no. The other mark is
    // filled with the present state even then, and a caller keeps it once its load is done.
    TLoadMark kept, now;
    EXPECT_FALSE(sfg_LoadStillHolds(kept, kCounter, QStringLiteral("A"), now)) << "nothing kept yet";
    ASSERT_TRUE(now.valid);
    kept = now;
    EXPECT_TRUE(sfg_LoadStillHolds(kept, kCounter, QStringLiteral("A"), now));
    EXPECT_FALSE(sfg_LoadStillHolds(kept, kCounter, QStringLiteral("B"), now)) << "other inputs";
    run(db(), write(QStringLiteral("STKVarPromDet"), "INSERT"));
    EXPECT_FALSE(sfg_LoadStillHolds(kept, kCounter, QStringLiteral("A"), now)) << "a counted change";
    // The failed check has already put the moved count into the new mark, so keeping that mark is
    // enough for the next check to hold.
    kept = now;
    EXPECT_TRUE(sfg_LoadStillHolds(kept, kCounter, QStringLiteral("A"), now));
}


// What a sale's start read of the periods and tender types stands for that sale: another
// till's change is seen from the next sale on, this till's own at once.
TEST_F(ChangeCounts, ASaleKeepsTheCountsItsStartReadUntilAnotherSaleOrItsOwnWrite)
{
    const QString periods = QString::fromLatin1(kPeriodsCounter);
    const auto read = [&periods] {
        qint64 n = -1;
        EXPECT_TRUE(sfg_ReadChangeCount(periods, n));
        return n;
    };
    // The lambda given to sfg_KeepCountsForSale reads this variable each time it is asked, so
    // assigning to it moves the till to another sale.
    QString openSale = QStringLiteral("1001");
    {
        // Counts are kept only when asked for while this object lives; the braces end its life
        // before the first read below.
        const TChangeCountsHeld held;
        sfg_KeepCountsForSale(QStringLiteral("1001"), [&openSale] { return openSale; }, {periods});
    }
    const qint64 atStart = read();
    auto other = secondConnection();
    // With n as the count at the start, this write makes it n + 1 in the database. Sale 1001 goes
    // on reading n, while sale 1002 reads n + 1.
    run(*other, write(QStringLiteral("SysAP"), "INSERT"));
    EXPECT_EQ(read(), atStart) << "another till's change waits for the next sale";
    openSale = QStringLiteral("1002");
    EXPECT_EQ(read(), atStart + 1) << "the next sale reads it";

    openSale = QStringLiteral("1001");
    EXPECT_EQ(read(), atStart);
    // The till's own write drops the kept count, so sale 1001 now sees the other till's change as
    // well: n + 2, not n + 1.
    run(db(), write(QStringLiteral("SysAP"), "UPDATE"));
    EXPECT_EQ(read(), atStart + 2) << "this till's own change is seen at once";

    // Only the counters named are kept, and only from inside a start's held read.
    openSale = QStringLiteral("1003");
    // No held read surrounds this call, so nothing is kept and the other till's DELETE shows at
    // once as n + 3.
    sfg_KeepCountsForSale(QStringLiteral("1003"), [&openSale] { return openSale; }, {periods});
    run(*other, write(QStringLiteral("SysAP"), "DELETE"));
    EXPECT_EQ(read(), atStart + 3);
    {
        const TChangeCountsHeld held;
        sfg_KeepCountsForSale(QStringLiteral("1003"), [&openSale] { return openSale; }, {periods});
    }
    // Sale 1003 now keeps the periods counter, but this table belongs to the sale loads counter,
    // whose two ways of reading must still agree.
    run(*other, write(QStringLiteral("STKVarPromDet"), "INSERT"));
    EXPECT_EQ(changes(), changes(db())) << "a counter not kept is read as it stands";
}
} // namespace
