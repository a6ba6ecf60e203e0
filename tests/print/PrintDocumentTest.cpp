// The printed document's rows: read whole, shared by the rows of one read, found by name.
#include "core/DataUTIL.h"
#include "print/PrintDocument.h"
#include "support/TillTestEnv.h"

#include <QSqlField>

#include <cstring>

using namespace till;
using namespace till::test;

namespace {

// Two bar codes and one kit row. ONE joins a kit with a quantity and a NULL cost, TWO joins
// nothing, so a read meets a value, a stored null and a null made by the join.
class PrintReads : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        write(QStringLiteral(
            "INSERT INTO STKAltBarCodes (CO, Branch, Barcode, StockCode) VALUES ('01', '001', '111', 'ONE'), "
            "('01', '001', '222', 'TWO')"));
        write(QStringLiteral("INSERT INTO STKKitMaster (CO, Branch, StockCode, KitQty, KitFixedCost) VALUES "
                             "('01', '', 'ONE', 2.5, NULL)"));
    }
    void write(const QString& sql)
    {
        SqlBatch b;
        b.add(SqlStatement(sql));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
};

// The outer join keeps TWO although it has no kit. The sort makes the row order the same for both
// reads, which are compared by position.
const QString kJoin =
    QStringLiteral("SELECT T0.*, T1.KitQty, T1.KitFixedCost FROM STKAltBarCodes T0 LEFT OUTER JOIN STKKitMaster T1 "
                   "ON T1.CO = T0.CO AND T1.StockCode = T0.StockCode WHERE T0.CO = ? ORDER BY T0.Barcode");

TEST_F(PrintReads, HoldWhatTheWalkedRecordsHold)
{
    // Walks the same statement record by record first, to have something independent to compare
    // the print rows with.
    TillQuery walked(kJoin, {QStringLiteral("01")});
    ASSERT_TRUE(walked.open()) << walked.error().toStdString();
    QList<QSqlRecord> expected;
    while (walked.next())
        expected << walked.record();
    ASSERT_EQ(expected.size(), 2);

    till::PrintRows read{PrintRow()}; // added to, never replaced
    QString error;
    ASSERT_TRUE(sp_ReadPrintRows(SqlStatement(kJoin, {QStringLiteral("01")}), read, error)) << error.toStdString();
    ASSERT_EQ(read.size(), 3);
    EXPECT_TRUE(read.first().isEmpty());
    for (int r = 0; r < 2; ++r) {
        // One further on, because the blank row put in beforehand stays at position 0.
        const PrintRow& row = read.at(r + 1);
        ASSERT_EQ(row.count(), expected.at(r).count());
        for (int i = 0; i < row.count(); ++i) {
            EXPECT_EQ(row.fieldName(i), expected.at(r).fieldName(i));
            EXPECT_EQ(row.value(i), expected.at(r).value(i)) << row.fieldName(i).toStdString();
            // Nulls are compared on their own, as a null string and an empty one count as equal
            // values.
            EXPECT_EQ(row.at(i).isNull(), expected.at(r).isNull(i)) << row.fieldName(i).toStdString();
            // By name, in any case, as a record finds it.
            EXPECT_EQ(row.value(row.fieldName(i).toLower()), expected.at(r).value(i));
        }
        EXPECT_EQ(row.record().count(), expected.at(r).count());
    }
    EXPECT_EQ(read.at(1).at("stockcode").toString(), QStringLiteral("ONE"));
    EXPECT_DOUBLE_EQ(read.at(1).at("KITQTY").toDouble(), 2.5);
    EXPECT_TRUE(read.at(1).isNull(u"KitFixedCost"));
    EXPECT_TRUE(read.at(2).isNull(u"KitQty")); // no kit row joined
    EXPECT_EQ(read.at(2).at("StockCode").toString(), QStringLiteral("TWO"));
    EXPECT_FALSE(read.at(2).contains(u"NoSuchColumn"));
    // An unknown column gives a null value and no error, so contains() is needed to tell it from a
    // column that is null.
    EXPECT_TRUE(read.at(2).value(QStringLiteral("NoSuchColumn")).isNull());

    till::PrintRows none;
    // A failed read reports its reason and leaves the list without half-read rows.
    EXPECT_FALSE(sp_ReadPrintRows(
        SqlStatement(QStringLiteral("SELECT NoSuchColumn FROM STKAltBarCodes WHERE CO = ?"), {QStringLiteral("01")}),
        none, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(none.isEmpty());
}

// Builds a record without a database, keeping the order given and allowing equal names, which the
// look-up tests depend on.
QSqlRecord recordOf(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QSqlRecord r;
    for (const auto& [name, value] : fields) {
        QSqlField f(QString::fromLatin1(name));
        f.setValue(value);
        r.append(f);
    }
    return r;
}

TEST(PrintRow, FindsTheFirstOfEqualNamesAndNothingForAnUnknownOne)
{
    const PrintRow row = recordOf({{"Code", 1}, {"Name", QStringLiteral("first")}, {"NAME", QStringLiteral("second")}});
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("first"));
    EXPECT_EQ(row.at("Name").toString(), QStringLiteral("first"));
    // Position 1 and not 2, although the column at 2 has exactly this spelling: case is ignored
    // and the first match wins.
    EXPECT_EQ(row.indexOf(u"NAME"), 1);
    EXPECT_TRUE(row.at("Other").isNull());
    // One past the last column, then a negative position: both give null instead of reading out of
    // range.
    EXPECT_TRUE(row.at(3).isNull());
    EXPECT_TRUE(row.at(-1).isNull());
    EXPECT_TRUE(PrintRow().at("Code").isNull());
}

TEST(PrintRow, ANameAskedOfRowsWithOtherColumnsFindsEachItsOwn)
{
    // The same names sit at different positions: Name is at 1 in a and at 0 in b, Code at 0 and at
    // 2.
    const PrintRow a = recordOf({{"Code", QStringLiteral("A")}, {"Name", QStringLiteral("in a")}});
    const PrintRow b = recordOf({{"Name", QStringLiteral("in b")}, {"Extra", 0}, {"Code", QStringLiteral("B")}});
    // The rows take turns, and more than once, so a position remembered from one layout would be
    // caught when it is used on the other.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.at("Name").toString(), QStringLiteral("in a"));
        EXPECT_EQ(b.at("Name").toString(), QStringLiteral("in b"));
        EXPECT_EQ(b.at("Code").toString(), QStringLiteral("B"));
        EXPECT_EQ(a.at("Code").toString(), QStringLiteral("A"));
    }
    // The same storage asked for another name is not mistaken for the name asked before.
    char name[8];
    std::strcpy(name, "Code");
    EXPECT_EQ(b.at(name).toString(), QStringLiteral("B"));
    std::strcpy(name, "Name");
    EXPECT_EQ(b.at(name).toString(), QStringLiteral("in b"));
    std::strcpy(name, "Nope");
    EXPECT_TRUE(b.at(name).isNull());
}

} // namespace
