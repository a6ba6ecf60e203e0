/*
 * Checks the building, replacing and dropping of a connection's temporary tables. A definition is
 * gathered over several calls, begin, then one call per column, then create, and only the last
 * reports whether it worked. Tests then read the table back through plain queries and look in the
 * dialog log for the code of a refusal. The last test looks at the generated SQL text alone,
 * without a database.
 */
#include "core/SysTempTables.h"
#include "core/schema/TempTableDDL.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// Queries given no connection run on the till connection, the one the temporary tables are made
// on. That is why rows() and exists() can see them.
class TempTables : public TillDbTest {
protected:
    // Rows of the connection's temporary table, read on the till connection.
    int rows(const QString& table)
    {
        // A count always yields one row, so 0 means an empty table and -1 means the statement
        // failed, as it does when the table is missing.
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM ") + table, {});
        return q.first() ? q.value(0).toInt() : -1;
    }
    bool exists(const QString& table)
    {
        // Works for temporary and real tables alike: a count fails only when it cannot be run, so
        // a first row proves that the name resolves.
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM ") + table, {});
        return q.first();
    }
    // Runs any single statement, not only an INSERT. A failed ASSERT here ends this helper and
    // marks the test failed, but the calling test goes on.
    void insert(const QString& sql, std::initializer_list<QVariant> values)
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(tData().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void buildInvoiceHeader(const QString& name)
    {
        // Begin must come first, since the columns are added to the definition it opens; create
        // without it is refused with STT-005.
        stt_BeginTempTable(name);
        stt_AddColumn(QStringLiteral("TxTp"), QStringLiteral("C"), 6);
        stt_AddColumn(QStringLiteral("TotalIncl"), QStringLiteral("F"), 0);
        ASSERT_TRUE(stt_CreateTempTable()) << Glob().LastErrorText.toStdString();
    }
};

TEST_F(TempTables, DecoratedNamesReachTheSameTable)
{
    // Blanks around the name and leading # signs are dropped, so "  ##PRTINVHDR " is created as
    // PRTINVHDR and plain SQL can use that name.
    buildInvoiceHeader(QStringLiteral("  ##PRTINVHDR "));
    insert(QStringLiteral("INSERT INTO PRTINVHDR (TxTp, TotalIncl) VALUES (?, ?)"), {QStringLiteral("POSCSH"), 10.5});
    EXPECT_EQ(rows(QStringLiteral("PRTINVHDR")), 1);
    EXPECT_EQ(stt_TableName(QStringLiteral("#PRTINVHDR")), QStringLiteral("PRTINVHDR"));
    EXPECT_EQ(stt_TableName(QStringLiteral(" ###PRTINVHDR")), QStringLiteral("PRTINVHDR"));
    ASSERT_TRUE(stt_DropTempTable(QStringLiteral("#PRTINVHDR")));
    EXPECT_FALSE(exists(QStringLiteral("PRTINVHDR")));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(TempTables, RecIdCountsFromOneAndEveryKindTakesItsValues)
{
    stt_BeginTempTable(QStringLiteral("##PRTINVPAY"));
    stt_AddColumn(QStringLiteral("PayCode"), QStringLiteral("C"), 2);
    stt_AddColumn(QStringLiteral("Notes"), QStringLiteral("X"), 0);
    stt_AddColumn(QStringLiteral("Rate"), QStringLiteral("F"), 0);
    stt_AddColumn(QStringLiteral("Amount"), QStringLiteral("M"), 0);
    stt_AddColumn(QStringLiteral("Lines"), QStringLiteral("I"), 0);
    stt_AddColumn(QStringLiteral("Logo"), QStringLiteral("P"), 0);
    ASSERT_TRUE(stt_CreateTempTable());
    // Rate, Amount and Lines are left out so that the read below can see their defaults. The 5000
    // characters show that kind "X" holds long text although its size is given as 0.
    insert(QStringLiteral("INSERT INTO PRTINVPAY (PayCode, Notes, Logo) VALUES (?, ?, ?)"),
           {QStringLiteral("CA"), QString(5000, QLatin1Char('n')), QByteArray("\x89PNG", 4)});
    insert(QStringLiteral("INSERT INTO PRTINVPAY (PayCode, Notes, Rate, Amount, Lines) VALUES (?, ?, ?, ?, ?)"),
           {QStringLiteral("CR"), QStringLiteral(""), 0.15, 99.99, 3});
    {
        // The braces end this query's life before the drop, since SQLite refuses to drop a table
        // that a running SELECT is still reading.
        TillQuery q(QStringLiteral("SELECT RecID, PayCode, Rate, Amount, Lines FROM PRTINVPAY ORDER BY RecID"), {});
        ASSERT_TRUE(q.open()) << q.error().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toInt(QStringLiteral("RecID")), 1);
        // Numbers default to 0.
        EXPECT_EQ(q.toDbl(QStringLiteral("Amount")), 0.0);
        EXPECT_EQ(q.toInt(QStringLiteral("Lines")), 0);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.toInt(QStringLiteral("RecID")), 2);
        EXPECT_DOUBLE_EQ(q.toDbl(QStringLiteral("Amount")), 99.99);
        EXPECT_EQ(q.toInt(QStringLiteral("Lines")), 3);
    }
    // The report has read the rows; the table goes.
    ASSERT_TRUE(stt_DropTempTable(QStringLiteral("PRTINVPAY")));
}

TEST_F(TempTables, CreatingAgainReplacesTheTableAndStartsRecIdAfresh)
{
    buildInvoiceHeader(QStringLiteral("##PRTINVHDR"));
    insert(QStringLiteral("INSERT INTO PRTINVHDR (TxTp) VALUES (?)"), {QStringLiteral("POSCSH")});
    insert(QStringLiteral("INSERT INTO PRTINVHDR (TxTp) VALUES (?)"), {QStringLiteral("POSCSR")});
    // No drop in between: creating under the same name must itself remove the old table with its
    // two rows. The next insert then gets RecID 1, not 3.
    buildInvoiceHeader(QStringLiteral("##PRTINVHDR"));
    EXPECT_EQ(rows(QStringLiteral("PRTINVHDR")), 0);
    insert(QStringLiteral("INSERT INTO PRTINVHDR (TxTp) VALUES (?)"), {QStringLiteral("POSASL")});
    TillQuery q(QStringLiteral("SELECT RecID FROM PRTINVHDR"), {});
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.toInt(QStringLiteral("RecID")), 1);
}

TEST_F(TempTables, DroppingATableThatIsNotThereSucceedsAndNeverTouchesARealTable)
{
    EXPECT_TRUE(stt_DropTempTable(QStringLiteral("##STK910R")));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // The drop is for the connection's temporary tables only.
    insert(QStringLiteral("CREATE TABLE KEEPME (A TEXT)"), {});
    // Success means only that no temporary table of this name is left. KEEPME is an ordinary
    // table, so it stays and the answer is still true.
    EXPECT_TRUE(stt_DropTempTable(QStringLiteral("KEEPME")));
    EXPECT_TRUE(exists(QStringLiteral("KEEPME")));
}

TEST_F(TempTables, TheTablesLiveOnTheTillConnectionOnly)
{
    buildInvoiceHeader(QStringLiteral("##PRTINVHDR"));
    auto other = secondConnection();
    // Both engines keep a temporary table private to the connection that made it, so the same
    // SELECT cannot even be opened on the second one.
    TillQuery q(QStringLiteral("SELECT COUNT(*) FROM PRTINVHDR"), {}, *other);
    EXPECT_FALSE(q.open());
    EXPECT_TRUE(exists(QStringLiteral("PRTINVHDR")));
}

struct RefusedDefinition {
    const char* name;
    const char* table;
    const char* column;
    const char* kind;
    int size;
    const char* code;
};

class RefusedDefinitions : public TempTables, public ::testing::WithParamInterface<RefusedDefinition> {};

TEST_P(RefusedDefinitions, ExecuteNothingAndSayWhy)
{
    const RefusedDefinition& c = GetParam();
    // A table of the same name made earlier must survive a refused definition.
    buildInvoiceHeader(QStringLiteral("PRTINVDET"));
    insert(QStringLiteral("INSERT INTO PRTINVDET (TxTp) VALUES (?)"), {QStringLiteral("POSCSH")});
    // Empties the log after the set-up, so the single entry expected below can only be the
    // refusal.
    sfg_ClearDialogLog();

    stt_BeginTempTable(QString::fromUtf8(c.table));
    stt_AddColumn(QStringLiteral("TxTp"), QStringLiteral("C"), 6);
    // The bad column sits between two good ones. The refusal must survive the later call for
    // "Later" and be reported once, not once per step.
    stt_AddColumn(QString::fromUtf8(c.column), QString::fromUtf8(c.kind), c.size);
    stt_AddColumn(QStringLiteral("Later"), QStringLiteral("I"), 0);
    EXPECT_FALSE(stt_CreateTempTable());

    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QString::fromLatin1(c.code));
    EXPECT_EQ(sfg_DialogLog().first().program, QStringLiteral("SysTempTables"));
    // The name is judged before anything is dropped. With STT-001 the earlier PRTINVDET keeps its
    // one row; with the column codes it is gone and rows() gives -1.
    const bool nameRefused = QString::fromLatin1(c.code) == QLatin1String("STT-001");
    // A refused name drops nothing; a refused column leaves the table dropped and not re-created.
    EXPECT_EQ(rows(QStringLiteral("PRTINVDET")), nameRefused ? 1 : -1);
    EXPECT_TRUE(exists(QStringLiteral("SysUser")));
    EXPECT_FALSE(QFile::exists(Glob().SqlPath + QStringLiteral("SQLError-TILL.txt")));
}

// TooLong has 64 characters, one more than PostgreSQL keeps of a name. EmptyName has nothing left
// once blanks and # signs are removed, and ##SysUser becomes the name of one of the till's own
// tables. Kinds are matched by exact case, so "f" is as unknown as "D".
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDefinitions,
    ::testing::Values(RefusedDefinition{"InjectedTableName", "PRTINVDET; DROP TABLE SysUser", "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"QuotedTableName", "PRT\"INV", "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"DigitFirst", "9PRT", "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"TooLong", "P234567890123456789012345678901234567890123456789012345678901234",
                                        "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"TillTable", "##SysUser", "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"EmptyName", " ## ", "Qty", "F", 0, "STT-001"},
                      RefusedDefinition{"InjectedColumn", "PRTINVDET", "Qty float); DROP TABLE SysUser; --", "F", 0,
                                        "STT-002"},
                      RefusedDefinition{"BlankColumn", "PRTINVDET", "  ", "F", 0, "STT-002"},
                      RefusedDefinition{"UnknownKind", "PRTINVDET", "Qty", "D", 0, "STT-003"},
                      RefusedDefinition{"LowerCaseKind", "PRTINVDET", "Qty", "f", 0, "STT-003"},
                      RefusedDefinition{"TextWithoutSize", "PRTINVDET", "Code", "C", 0, "STT-004"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempTables, CreateWithoutBeginIsRefused)
{
    EXPECT_FALSE(stt_CreateTempTable());
    ASSERT_EQ(sfg_DialogLog().size(), 1);
    EXPECT_EQ(sfg_DialogLog().first().code, QStringLiteral("STT-005"));
}

// Qty and qty pass the module's own checks, but both engines ignore case in unquoted names and
// refuse the duplicate column. The error therefore carries the executor's TIL-004 and not an STT
// code.
TEST_F(TempTables, ADatabaseFailureIsTheExecutorsAndAnswersFalse)
{
    stt_BeginTempTable(QStringLiteral("PRTKIT"));
    stt_AddColumn(QStringLiteral("Qty"), QStringLiteral("F"), 0);
    stt_AddColumn(QStringLiteral("qty"), QStringLiteral("I"), 0);
    EXPECT_FALSE(stt_CreateTempTable());
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_EQ(sfg_DialogLog().last().code, QStringLiteral("TIL-004"));
    EXPECT_FALSE(exists(QStringLiteral("PRTKIT")));
}

TEST(TempTableDDL, OneStatementPerEngine)
{
    const QVector<TempColumnDef> columns{{QStringLiteral("TxTp"), QStringLiteral("C"), 6},
                                         {QStringLiteral("TotalIncl"), QStringLiteral("F"), 0}};
    // For SQLite the size 6 leaves no trace: kind "C" becomes TEXT that compares without case, and
    // kind "F" a REAL that defaults to 0.
    EXPECT_EQ(sfg_CreateTempTableDDL(QStringLiteral("PRTINVHDR"), columns, SqlEngine::SQLite),
              QStringLiteral("CREATE TEMPORARY TABLE PRTINVHDR (RecID INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "TxTp TEXT COLLATE NOCASE NOT NULL, TotalIncl REAL DEFAULT 0 NOT NULL)"));
    // The pg_temp prefix limits the drop to the session's temporary schema, so an ordinary table
    // of the same name cannot be hit.
    EXPECT_EQ(sfg_DropTempTableDDL(QStringLiteral("PRTINVHDR"), SqlEngine::PostgreSQL),
              QStringLiteral("DROP TABLE IF EXISTS pg_temp.PRTINVHDR"));
}

} // namespace
