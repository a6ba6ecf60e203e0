/*
 * These tests compare exact text for the SQL and connection strings the till builds: how a bound
 * value is shown, how statements and batches are printed for display, what the insert and update
 * builders produce, and which options a connection string ends with. Values travel from a bind or
 * set call into the statement, and the display text is then read back with them filled in. Most
 * cases need no shared state. The connection string case changes a global marker and clears it
 * again at its end.
 */
#include "core/DataUTIL.h"
#include "core/SqlBatch.h"

#include <gtest/gtest.h>

using namespace till;

struct LiteralCase {
    // Goes through QVariant, so one table can hold text, whole numbers, doubles and a null value.
    QVariant value;
    const char* shown;
};

class QuotedLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(QuotedLiteral, ShowsValueAsTheFailedBatchFileDoes)
{
    EXPECT_EQ(sfg_QuotedLiteral(GetParam().value).toStdString(), GetParam().shown);
}

// Numbers are quoted just like text, and only a null value appears bare, as NULL. The sum 0.1 +
// 0.2 is held as 0.30000000000000004 but must read '0.3', so rounding noise may not reach the
// display. A semicolon or a double dash inside text stays as it is.
INSTANTIATE_TEST_SUITE_P(Values, QuotedLiteral,
                         ::testing::Values(LiteralCase{QStringLiteral("O'Brien"), "'O''Brien'"},
                                           LiteralCase{12.5, "'12.5'"}, LiteralCase{0.1 + 0.2, "'0.3'"},
                                           LiteralCase{1234567.891, "'1234567.891'"}, LiteralCase{42, "'42'"},
                                           LiteralCase{QVariant(), "NULL"},
                                           LiteralCase{QStringLiteral("a;b -- c"), "'a;b -- c'"}));

TEST(SqlStatementDisplay, FillsPlaceholdersOutsideQuotesAndMasksSecrets)
{
    SqlStatement s(QStringLiteral("UPDATE SysUser SET UserPswd = ?, Note = '?' WHERE UserCode = ?"));
    // The question mark inside quotes is text and takes no value, so the second bind must land on
    // UserCode. The masked value still uses up its own placeholder.
    s.bindSecret(QStringLiteral("hunter2")).bind(QStringLiteral("AD'MIN"));
    const QString text = s.displayText();
    EXPECT_EQ(text.toStdString(), "UPDATE SysUser SET UserPswd = '****', Note = '?' WHERE UserCode = 'AD''MIN'");
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
}

TEST(SqlStatementDisplay, NamedValues)
{
    SqlStatement s(QStringLiteral("SELECT * FROM T WHERE a = :co AND b = :branch"));
    // One name is bound with its colon and the other without; both must find their placeholder.
    s.bind(QStringLiteral(":co"), QStringLiteral("01")).bind(QStringLiteral("branch"), QStringLiteral("001"));
    EXPECT_EQ(s.displayText().toStdString(), "SELECT * FROM T WHERE a = '01' AND b = '001'");
}

TEST(SqlBatchText, EveryLineEndsWithBlankSemicolon)
{
    SqlBatch b;
    b.add(QStringLiteral("DELETE FROM A WHERE x = ?"), {1});
    b.add(QStringLiteral("DELETE FROM B"), {});
    const QStringList lines = b.displayText().split(QLatin1Char('\n'));
    // Two statements give exactly two lines, so the text may not end with a line break: the split
    // would then return a third, empty entry.
    ASSERT_EQ(lines.size(), 2);
    for (const QString& l : lines)
        EXPECT_TRUE(l.endsWith(QStringLiteral(" ;"))) << l.toStdString();
}

TEST(SqlBuilders, InsertAndUpdateBindEveryValue)
{
    SqlStatement ins =
        SqlInsert(QStringLiteral("T")).set(QStringLiteral("A"), 1).set(QStringLiteral("B"), QStringLiteral("x"));
    EXPECT_EQ(ins.sql().toStdString(), "INSERT INTO T (A, B) VALUES (?, ?)");
    EXPECT_EQ(ins.params().size(), 2);

    SqlStatement upd =
        SqlUpdate(QStringLiteral("T")).set(QStringLiteral("A"), 2).where(QStringLiteral("RecID = ?"), {7});
    // The value given to where() comes after those given to set(), matching the order of the
    // question marks: 2 fills A and 7 fills RecID.
    EXPECT_EQ(upd.sql().toStdString(), "UPDATE T SET A = ? WHERE RecID = ?");
    EXPECT_EQ(upd.displayText().toStdString(), "UPDATE T SET A = '2' WHERE RecID = '7'");
}

TEST(ConnectString, CloudMarkerAddsTheEncryptionOptionsAfterLoginPrompt)
{
    // The marker is compared with the server name: db1.cloud.example contains it, db1.local does
    // not.
    Glob().TillDb.CloudHostMarker = QStringLiteral(".cloud.example");
    const QString s = sfg_BuildConnectString(QStringLiteral("db1.cloud.example"), QStringLiteral("TILL"),
                                             QStringLiteral("sa"), QString(), QStringLiteral("pw"));
    EXPECT_TRUE(s.endsWith(QStringLiteral("Login Prompt=False;Encrypt=True;TrustServerCertificate=False;"
                                          "MultiSubnetFailover=True;Authentication=SqlPassword;")))
        << s.toStdString();
    const QString plain = sfg_BuildConnectString(QStringLiteral("db1.local"), QStringLiteral("TILL"),
                                                 QStringLiteral("sa"), QString(), QStringLiteral("pw"));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("Login Prompt=False;")));
    // Glob() outlives this test, so a marker left here would carry over into later ones.
    Glob().TillDb.CloudHostMarker.clear();
    // An empty marker never matches.
    EXPECT_FALSE(sfg_BuildConnectString(QStringLiteral("x"), {}, {}, {}, {}).contains(QStringLiteral("Encrypt")));
}
