/*
 * Checks that a connection keeps its prepared statements by SQL text, and that reuse never mixes
 * up values, columns or rows. Reads go through TillQuery and writes through til_ExecSQL, both on
 * the fixture's one connection, with preparedCount() showing whether a text was prepared anew or
 * dropped. SetUp writes through that same connection, so the count is not zero when a test begins,
 * and tests compare it with a value taken beforehand.
 */
#include "core/DataUTIL.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class PreparedReads : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // Both rows use one INSERT text, which is therefore already kept when a test starts;
        // WritesUseTheKeptStatementsToo depends on its exact wording.
        write(QStringLiteral("INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("111"), QStringLiteral("ONE")});
        write(QStringLiteral("INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("222"), QStringLiteral("TWO")});
    }
    void write(const QString& sql, std::initializer_list<QVariant> values)
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        // A fatal failure here leaves this helper but not the test that called it, which goes on
        // with its next line.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    QString stockOf(const QString& barcode)
    {
        // A missing bar code gives a null string, which compares equal to an empty one, so callers
        // cannot tell no row from an empty stock code. The check on open() is an EXPECT because
        // ASSERT needs a function that returns nothing.
        TillQuery q(QStringLiteral("SELECT StockCode FROM STKAltBarCodes WHERE Barcode = ?"), {barcode}, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        return q.next() ? q.str(QStringLiteral("StockCode")) : QString();
    }
};

TEST_F(PreparedReads, StatementIsPreparedOnceByItsText)
{
    const int before = db().preparedCount();
    EXPECT_EQ(stockOf(QStringLiteral("111")), QStringLiteral("ONE"));
    EXPECT_EQ(db().preparedCount(), before + 1);
    // Run again with other values: the same statement, its new values.
    EXPECT_EQ(stockOf(QStringLiteral("222")), QStringLiteral("TWO"));
    // No such row exists: an empty result must not disturb the kept statement or bring back the
    // values of the run before.
    EXPECT_EQ(stockOf(QStringLiteral("333")), QString());
    EXPECT_EQ(db().preparedCount(), before + 1);
}

TEST_F(PreparedReads, WritesUseTheKeptStatementsToo)
{
    // The same text, character for character, as in SetUp. Any difference would be prepared as a
    // new statement and raise the count checked below.
    const QString insert =
        QStringLiteral("INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES (?, ?, ?, ?)");
    const int before = db().preparedCount();
    SqlBatch b;
    for (int i = 0; i < 5; ++i)
        b.add(SqlStatement(
            insert, {QStringLiteral("01"), QStringLiteral("001"), QString::number(500 + i), QStringLiteral("MANY")}));
    ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(db().preparedCount(), before);
    // Five separate bar codes, 500 to 504, show that each run in the batch took its own values and
    // not those of the first.
    EXPECT_EQ(column(QStringLiteral("SELECT Barcode FROM STKAltBarCodes WHERE StockCode = ? ORDER BY Barcode"),
                     {QStringLiteral("MANY")}),
              (QStringList{QStringLiteral("500"), QStringLiteral("501"), QStringLiteral("502"), QStringLiteral("503"),
                           QStringLiteral("504")}));
}

TEST_F(PreparedReads, ValuesOfEveryKindReadBack)
{
    // Branch is bound as an empty text, StockCode as a null QString and KitFixedCost as an invalid
    // QVariant, which are the three cases told apart below.
    write(
        QStringLiteral("INSERT INTO STKKitMaster (CO, Branch, StockCode, KitQty, KitFixedCost) VALUES (?, ?, ?, ?, ?)"),
        {QStringLiteral("01"), QStringLiteral(""), QString(), 2.5, QVariant()});
    TillQuery q(QStringLiteral("SELECT Branch, StockCode, KitQty, KitFixedCost, RecID FROM STKKitMaster WHERE CO = ?"),
                {QStringLiteral("01")}, db());
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    // Empty texts are stored as '', never NULL; an invalid value is NULL.
    EXPECT_FALSE(q.isNull(QStringLiteral("Branch")));
    EXPECT_FALSE(q.isNull(QStringLiteral("StockCode")));
    EXPECT_TRUE(q.isNull(QStringLiteral("KitFixedCost")));
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("KitQty")), 2.5);
    EXPECT_GT(q.toInt64(QStringLiteral("RecID")), 0);
    // Column names compare without regard to case.
    EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("kitqty")), 2.5);
    EXPECT_EQ(q.record().value(QStringLiteral("KitQty")).toDouble(), 2.5);
}

// Several texts of one statement, of every width as UTF-8, each read back as it was bound
// (a lone surrogate as the replacement character, as Qt writes it).
TEST_F(PreparedReads, TextsOfOneStatementReadBackEachAsBound)
{
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    // The 5 after the euro sign stands in a literal of its own, because a hex escape would
    // otherwise take it in as a further digit.
    const QStringList texts{QStringLiteral("plain"),
                            QString::fromUtf8("Caf\xc3\xa9 M\xc3\xbcller"),
                            QString(),
                            QString::fromUtf8("\xf0\x9f\x98\x80 \xe2\x82\xac"
                                              "5"),
                            lone,
                            QStringLiteral("")};
    // Each row holds a text and its successor, so neighbours differ in length within one
    // statement. The index wraps: row 5 pairs the last text with the first, (5 + 1) % 6 = 0.
    for (int i = 0; i < texts.size(); ++i)
        write(QStringLiteral("INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("07"), texts.at(i), QString::number(i), texts.at((i + 1) % texts.size())});
    for (int i = 0; i < texts.size(); ++i) {
        TillQuery q(QStringLiteral("SELECT Branch, StockCode FROM STKAltBarCodes WHERE CO = ? AND Barcode = ?"),
                    {QStringLiteral("07"), QString::number(i)}, db());
        ASSERT_TRUE(q.first()) << q.error().toStdString();
        // The expected text makes the trip through UTF-8 too, which turns the lone surrogate into
        // the replacement character and leaves the others as they are.
        EXPECT_EQ(q.str(QStringLiteral("Branch")), QString::fromUtf8(texts.at(i).toUtf8())) << i;
        EXPECT_EQ(q.str(QStringLiteral("StockCode")), QString::fromUtf8(texts.at((i + 1) % texts.size()).toUtf8()))
            << i;
        // Covers row 2, bound from a null QString, and row 5, bound from an empty one: neither may
        // come back as NULL.
        EXPECT_FALSE(q.isNull(QStringLiteral("Branch"))) << i;
    }
}

TEST_F(PreparedReads, RecordsReadWholeMatchTheRowsWalkedOneByOne)
{
    write(
        QStringLiteral("INSERT INTO STKKitMaster (CO, Branch, StockCode, KitQty, KitFixedCost) VALUES (?, ?, ?, ?, ?)"),
        {QStringLiteral("01"), QStringLiteral(""), QStringLiteral("K1"), 2.5, QVariant()});
    // Values bind in the order of the marks, so the join's stock code comes before the company.
    // The join does not compare the stock codes of the two tables, so K1 appears beside both
    // seeded rows.
    const QString sql =
        QStringLiteral("SELECT T0.*, T1.StockCode AS Alt FROM STKAltBarCodes T0 LEFT OUTER JOIN STKKitMaster T1 "
                       "ON T1.CO = T0.CO AND T1.StockCode = ? WHERE T0.CO = ? ORDER BY T0.Barcode");
    TillQuery walked(sql, {QStringLiteral("K1"), QStringLiteral("01")}, db());
    ASSERT_TRUE(walked.open()) << walked.error().toStdString();
    QList<QSqlRecord> expected;
    while (walked.next())
        expected << walked.record();
    ASSERT_EQ(expected.size(), 2);

    TillQuery whole(sql, {QStringLiteral("K1"), QStringLiteral("01")}, db());
    // One blank record is there beforehand, so two rows make three records, and row r of the walk
    // is found at r + 1.
    QList<QSqlRecord> read{QSqlRecord()}; // added to, never replaced
    ASSERT_TRUE(whole.readRecords(read)) << whole.error().toStdString();
    ASSERT_EQ(read.size(), 3);
    EXPECT_TRUE(read.first().isEmpty());
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(read.at(r + 1).count(), expected.at(r).count());
        for (int i = 0; i < expected.at(r).count(); ++i) {
            EXPECT_EQ(read.at(r + 1).fieldName(i), expected.at(r).fieldName(i));
            EXPECT_EQ(read.at(r + 1).value(i), expected.at(r).value(i)) << expected.at(r).fieldName(i).toStdString();
            EXPECT_EQ(read.at(r + 1).isNull(i), expected.at(r).isNull(i));
        }
    }
    EXPECT_EQ(read.at(1).value(QStringLiteral("Alt")).toString(), QStringLiteral("K1"));
    // Reading whole uses up the result, so no row is left to step to.
    EXPECT_FALSE(whole.next());

    // A failed read must report an error and leave the caller's list as it was.
    TillQuery bad(QStringLiteral("SELECT NoSuchColumn FROM STKAltBarCodes WHERE CO = ?"), {QStringLiteral("01")}, db());
    QList<QSqlRecord> none;
    EXPECT_FALSE(bad.readRecords(none));
    EXPECT_FALSE(bad.error().isEmpty());
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PreparedReads, RowsReturnedByAWriteStillReachTheCaller)
{
    SqlBatch b;
    b.add(SqlStatement(
        QStringLiteral(
            "INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES (?, ?, ?, ?) RETURNING Barcode"),
        {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("R1"), QStringLiteral("RET")}));
    QList<QSqlRecord> returned;
    // The third argument collects the rows that RETURNING yields; without it the caller would have
    // no way to see them here.
    ASSERT_TRUE(db().til_ExecSQL(b, false, &returned)) << Glob().LastErrorText.toStdString();
    ASSERT_EQ(returned.size(), 1);
    EXPECT_EQ(returned.first().value(QStringLiteral("Barcode")).toString(), QStringLiteral("R1"));
}

TEST_F(PreparedReads, KeptStatementsGoWithTheConnection)
{
    stockOf(QStringLiteral("111"));
    ASSERT_GT(db().preparedCount(), 0);
    // Connecting again with the same settings must still empty the store, since a prepared
    // statement belongs to the connection it was made on. The read that follows has to prepare its
    // text afresh.
    ASSERT_TRUE(db().connectWith(Glob().TillDb, false));
    EXPECT_EQ(db().preparedCount(), 0);
    EXPECT_EQ(stockOf(QStringLiteral("111")), QStringLiteral("ONE"));
    db().CloseDB_TIL();
    EXPECT_EQ(db().preparedCount(), 0);
}

TEST_F(PreparedReads, FailedStatementIsNotKept)
{
    stockOf(QStringLiteral("111"));
    // Taken after the read, so the SELECT that is about to fail is part of this number.
    const int kept = db().preparedCount();
    write(QStringLiteral("DROP TABLE STKAltBarCodes"), {});
    TillQuery q(QStringLiteral("SELECT StockCode FROM STKAltBarCodes WHERE Barcode = ?"), {QStringLiteral("111")},
                db());
    EXPECT_FALSE(q.open());
    EXPECT_FALSE(q.error().isEmpty());
    // One fewer than before the DROP: the failed SELECT has gone, and the DROP has left no extra
    // entry behind.
    EXPECT_EQ(db().preparedCount(), kept - 1);
    // The table back, the same text is prepared afresh and works.
    ASSERT_TRUE(db().createSchema());
    // The new table has no rows, so an empty string is the right answer here; a failed open would
    // be reported inside stockOf.
    EXPECT_EQ(stockOf(QStringLiteral("111")), QString());
}

TEST_F(PreparedReads, TableThatGainsAColumnIsReadWhole)
{
    const QString sql = QStringLiteral("SELECT * FROM STKAltBarCodes WHERE Barcode = ?");
    {
        // The block ends this query before the table is altered, as a statement still reading
        // could hold a lock on it.
        TillQuery q(sql, {QStringLiteral("111")}, db());
        ASSERT_TRUE(q.first());
        EXPECT_EQ(q.str(QStringLiteral("StockCode")), QStringLiteral("ONE"));
    }
    write(QStringLiteral("ALTER TABLE STKAltBarCodes ADD COLUMN Extra TEXT DEFAULT 'x'"), {});
    TillQuery q(sql, {QStringLiteral("111")}, db());
    // This text was first prepared when the star stood for fewer columns. The row must now show
    // Extra, filled from its default, with StockCode still under its own name.
    ASSERT_TRUE(q.first()) << q.error().toStdString();
    EXPECT_EQ(q.str(QStringLiteral("Extra")), QStringLiteral("x"));
    EXPECT_EQ(q.str(QStringLiteral("StockCode")), QStringLiteral("ONE"));
}

TEST_F(PreparedReads, ManyDifferentTextsStayWithinBounds)
{
    // Each round has one mark more than the last, so this makes 300 different texts.
    for (int n = 1; n <= 300; ++n) {
        QStringList marks;
        QVariantList values;
        SqlStatement s;
        for (int i = 0; i < n; ++i)
            marks << QStringLiteral("?");
        s = SqlStatement(QStringLiteral("SELECT COUNT(*) FROM STKAltBarCodes WHERE Barcode IN (") +
                         marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
        // As many values as marks, bound after the assignment above because that replaces the
        // whole statement.
        for (int i = 0; i < n; ++i)
            s.bind(QString::number(i));
        TillQuery q(s, db());
        // COUNT(*) gives one row whether or not a bar code matches, so a false result means an
        // error, such as a statement dropped while in use.
        ASSERT_TRUE(q.first()) << q.error().toStdString();
    }
    // 300 texts against a limit of 256 means at least 44 of them must have been let go along the
    // way.
    EXPECT_LE(db().preparedCount(), 256);
}

} // namespace
