/*
 * Checks that createSchema brings an older database up to the present document tables and keeps
 * its rows. The fixture starts from the base test database, drops some tables and puts back
 * DOCHeader in a narrow older shape; each test then adds rows and runs the upgrade. One test
 * follows an upgrade that succeeds, through its columns, tables and key. The other stores rows
 * that the new key cannot accept and expects the call to fail with the table as it was.
 */
#include "documents/vtDocHeader.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A database of the earlier build: DOCHeader held only the numbering's key (and here a
// column of the earlier build's own), and the other document tables did not exist.
class EarlierDatabase : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the tables are touched.
        if (HasFatalFailure())
            return;
        SqlBatch b;
        for (const char* t : {"DOCHeader", "TempPayments", "POSVouchers"})
            b.add(SqlStatement(QStringLiteral("DROP TABLE ") + QLatin1String(t)));
        // The key listed here does not enforce uniqueness: the second test stores the same four
        // values twice under it, and only the upgrade objects.
        const TableDef earlier{"DOCHeader",
                               {T("CO"), T("Branch"), T("TxTp", 6), T("DocNo", 40), T("EarlierNote")},
                               {},
                               {{"CO", "Branch", "TxTp", "DocNo"}}};
        for (const QString& ddl : sfg_TableDDL(earlier, db().engine()))
            b.add(SqlStatement(ddl));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Company, branch and type are the same for each row, so the document number alone decides
    // whether two rows clash.
    void addEarlierRow(const QString& docNo, const QString& note)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("DOCHeader"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                  .set(QStringLiteral("DocNo"), docNo)
                  .set(QStringLiteral("EarlierNote"), note));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    QStringList columnsOf(const QString& table)
    {
        // The names come from the result's record and not from a row, so an empty table works too.
        // They are lower-cased so that comparisons do not depend on the case the engine reports.
        TillQuery q(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 1"), {});
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names << q.record().fieldName(i).toLower();
        return names;
    }
};

TEST_F(EarlierDatabase, GainsTheNewColumnsTablesAndKeysAndKeepsItsRows)
{
    addEarlierRow(QStringLiteral("031523"), QStringLiteral("first"));
    addEarlierRow(QStringLiteral("031524"), QStringLiteral("second"));

    QString error;
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();

    const QStringList have = columnsOf(QStringLiteral("DOCHeader"));
    // Driven by the header's own column list, so a column added there is checked without a change
    // to this test.
    for (const DocColumn& c : docHeaderColumns())
        EXPECT_TRUE(have.contains(QString::fromLatin1(c.name).toLower())) << c.name;
    EXPECT_TRUE(have.contains(QStringLiteral("earliernote"))) << "nothing is dropped";
    // A count needs the table to exist, so zero shows that it was created again and is empty.
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(count(QStringLiteral("POSVouchers")), 0);

    TillQuery rows(QStringLiteral("SELECT * FROM DOCHeader ORDER BY DocNo"), {});
    ASSERT_TRUE(rows.open()) << rows.error().toStdString();
    for (const char* note : {"first", "second"}) {
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.str(QStringLiteral("EarlierNote")), QLatin1String(note));
        EXPECT_EQ(rows.value(QStringLiteral("Tillno")), QVariant(QString()));
        EXPECT_EQ(rows.value(QStringLiteral("TotalIncl")).toDouble(), 0.0);
        EXPECT_FALSE(rows.isNull(QStringLiteral("PrintCount")));
        EXPECT_EQ(rows.value(QStringLiteral("Status")), QVariant(QString()))
            << "a new column reads as empty, never null";
    }
    EXPECT_FALSE(rows.next());

    // The new key holds for the rows already there.
    TDocHeader h(db());
    h.Prepare();
    h.set(DocHeaderCol::CO, "01");
    h.set(DocHeaderCol::Branch, "001");
    h.set(DocHeaderCol::TxTp, "POSCSH");
    h.set(DocHeaderCol::DocNo, "031523");
    // With this set to N, GenerateSQL succeeds even though 031523 is already stored. The refusal
    // therefore has to come from the database when the batch runs.
    h.zCheckDups = QStringLiteral("N");
    ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    SqlBatch b;
    b.add(h.zReturnSQL);
    EXPECT_FALSE(db().til_ExecSQL(b, false));

    h.set(DocHeaderCol::DocNo, "031525");
    ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    b.add(h.zReturnSQL);
    EXPECT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    // The two earlier rows and 031525; the refused 031523 left nothing behind.
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 3);

    // Creating it again changes nothing.
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 3);
}

TEST_F(EarlierDatabase, RowsBreakingTheNewKeyStopTheUpgradeWholeAndStay)
{
    addEarlierRow(QStringLiteral("031523"), QStringLiteral("first"));
    // Same company, branch, type and number as the row above, which the old table accepts and the
    // new key cannot.
    addEarlierRow(QStringLiteral("031523"), QStringLiteral("again"));

    QString error;
    EXPECT_FALSE(db().createSchema(&error));
    EXPECT_FALSE(error.isEmpty());

    const QStringList have = columnsOf(QStringLiteral("DOCHeader"));
    // Tillno is one of the columns the upgrade adds, so its absence shows that the failed call
    // left no added column in place.
    EXPECT_FALSE(have.contains(QStringLiteral("tillno"))) << "nothing half-done";
    EXPECT_EQ(count(QStringLiteral("DOCHeader")), 2);
}

} // namespace
