/*
 * Checks that the reads of debtors, periods and document types answer from the tables as they
 * stand now, though earlier answers may be kept. The fixture's helpers turn a read into one short
 * string, so a test is a chain of read, write and read with the expected text beside it. Writes go
 * through run(), on the program's own connection or on a second one, because a kept answer has to
 * give way to both. The later tests turn to the counters themselves: what a count costs inside a
 * TChangeCountsHeld scope, and which table moves which counter. Part of an answer travels through
 * Glob().DocBufStr, so it is picked up straight after the call.
 */
#include "core/ChangeCounts.h"
#include "core/DebtorReads.h"
#include "core/Lookups.h"
#include "core/StatementTap.h"
#include "core/schema/Schema.h"

#include "DebtorTestEnv.h"

#include <QScopeGuard>

using namespace till;
using namespace till::test;

// The debtor and period reads are kept between calls by their change counters: each test
// reads once, changes what was read (here, on another connection, or elsewhere) and reads again.
namespace {

class KeptReads : public DebtorTest {
protected:
    // Sends one statement as a batch of its own over the given connection. The ASSERT leaves only
    // this helper, so after a failed write the calling test still goes on to its next read.
    void run(TtData& data, const SqlStatement& s)
    {
        SqlBatch b;
        b.add(s);
        ASSERT_TRUE(data.til_ExecSQL(b, false)) << s.sql().toStdString() << ": " << Glob().LastErrorText.toStdString();
    }
    qint64 changes(const char* counter)
    {
        // Starting from -1 keeps a count that was never written from passing for a real zero.
        qint64 n = -1;
        QString error;
        EXPECT_TRUE(sfg_ReadChangeCount(QString::fromLatin1(counter), n, &error)) << error.toStdString();
        return n;
    }
    // The debtor's name as su_ReadDebMst hands it over; "-" when not on file.
    QString debtorName(const QString& account)
    {
        bool found = false;
        EXPECT_TRUE(su_ReadDebMst(account, found)) << Glob().LastErrorText.toStdString();
        const std::optional<QSqlRecord> row = su_TakeHeldDebtor();
        // The flag and the held row must agree: a row left over from an earlier account while
        // found is false would fail here.
        EXPECT_EQ(found, row.has_value());
        return row ? row->value(QStringLiteral("Name")).toString() : QStringLiteral("-");
    }
    void addPeriod(TtData& data, int ap, const char* from, const char* to, const char* open = "Y")
    {
        run(data, SqlInsert(QStringLiteral("SysAP"))
                      .set(QStringLiteral("CO"), QStringLiteral("01"))
                      .set(QStringLiteral("AP"), ap)
                      .set(QStringLiteral("FromDate"), QLatin1String(from))
                      .set(QStringLiteral("ToDate"), QLatin1String(to))
                      .set(QStringLiteral("APActive"), QStringLiteral("Y"))
                      .set(QStringLiteral("APOpen"), QLatin1String(open))
                      .statement());
    }
    // The period of the date with its open flag, as "ap/open"; "0/" without one.
    QString period(const char* date)
    {
        // No expectation contains -1, so a call that leaves ap untouched cannot pass for the 0 of
        // a date without a period.
        int ap = -1;
        EXPECT_TRUE(sld_GetPeriod(QLatin1String(date), ap)) << Glob().LastErrorText.toStdString();
        return QString::number(ap) + QLatin1Char('/') + Glob().DocBufStr[3];
    }
};

// Only builds the statement; run() decides the connection. It matches on Account alone, so the
// same account in another branch would be renamed too.
SqlStatement renameDebtor(const char* account, const char* name)
{
    return SqlStatement(QStringLiteral("UPDATE DEBMaster SET Name = ? WHERE Account = ?"),
                        {QLatin1String(name), QLatin1String(account)});
}

TEST_F(KeptReads, ADebtorChangedOnEitherConnectionIsReadAfresh)
{
    addDebtor(QStringLiteral("CASH"), {{"Name", "Cash Sales"}});
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Cash Sales"));
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Cash Sales"));

    run(db(), renameDebtor("CASH", "Counter Sales"));
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Counter Sales"));

    auto server = secondConnection();
    ASSERT_TRUE(server);
    // This write goes through a different TtData, so a kept row dropped only on db()'s own writes
    // would still answer "Counter Sales" below.
    run(*server, renameDebtor("CASH", "Walk-in"));
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Walk-in"));

    run(*server, SqlStatement(QStringLiteral("DELETE FROM DEBMaster WHERE Account = ?"), {QStringLiteral("CASH")}));
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("-"));
    // The last answer was "not on file". Adding the row again shows that a kept absence gives way
    // just as a kept row does.
    addDebtor(QStringLiteral("CASH"), {{"Name", "Back again"}});
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Back again"));
}

TEST_F(KeptReads, ADebtorIsKeptOnlyForItsOwnAccountAndBranch)
{
    addDebtor(QStringLiteral("CASH"), {{"Name", "Cash Sales"}});
    addDebtor(QStringLiteral("ACC1"), {{"Name", "Account One"}});
    insert("DEBMaster", {{"CO", "01"}, {"Branch", "008"}, {"Account", "CASH"}, {"Name", "Other Branch"}});
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Cash Sales"));
    EXPECT_EQ(debtorName(QStringLiteral("ACC1")), QStringLiteral("Account One"));
    EXPECT_EQ(debtorName(QStringLiteral("NONE")), QStringLiteral("-"));
    // No table changes here, only the branch in Glob(), so no counter can give the change away.
    // The kept row has to be matched on its branch as well as its account.
    Glob().DebtorBranch = QStringLiteral("008");
    EXPECT_EQ(debtorName(QStringLiteral("CASH")), QStringLiteral("Other Branch"));
}

TEST_F(KeptReads, APeriodChangedOnEitherConnectionIsReadAfresh)
{
    addPeriod(db(), 202406, "2024/06/01", "2024/06/30");
    EXPECT_EQ(period("2024/06/15"), QStringLiteral("202406/Y"));
    EXPECT_EQ(period("2024/06/15"), QStringLiteral("202406/Y"));
    EXPECT_EQ(period("2024/07/01"), QStringLiteral("0/"));

    auto server = secondConnection();
    ASSERT_TRUE(server);
    // The date was answered with "0/" a moment ago, so this also covers an absence that was kept.
    addPeriod(*server, 202407, "2024/07/01", "2024/07/31");
    EXPECT_EQ(period("2024/07/01"), QStringLiteral("202407/Y"));

    run(*server,
        SqlStatement(QStringLiteral("UPDATE SysAP SET APOpen = ? WHERE AP = ?"), {QStringLiteral("N"), 202407}));
    EXPECT_EQ(period("2024/07/01"), QStringLiteral("202407/N"));
    // An earlier period over the same date is the one found.
    run(db(), SqlStatement(QStringLiteral("UPDATE SysAP SET ToDate = ? WHERE AP = ?"),
                           {QStringLiteral("2024/07/05"), 202406}));
    // 202406 now runs to 2024/07/05 and 202407 starts on 2024/07/01, so both cover the date. The
    // flag is Y again because it comes from the row of 202406, not from the closed 202407.
    EXPECT_EQ(period("2024/07/01"), QStringLiteral("202406/Y"));
    run(*server, SqlStatement(QStringLiteral("DELETE FROM SysAP")));
    EXPECT_EQ(period("2024/07/01"), QStringLiteral("0/"));
}

// The type's description and DrCr as sld_GetTxTpDesc hands them over, as "desc/drcr".
QString txTypeOf(const char* txTp)
{
    QString description;
    EXPECT_TRUE(sld_GetTxTpDesc(QLatin1String(txTp), description)) << Glob().LastErrorText.toStdString();
    return description + QLatin1Char('/') + Glob().DocBufStr[0];
}

TEST_F(KeptReads, ADocumentTypeChangedOnEitherConnectionIsReadAfresh)
{
    insert("SysTxTp", {{"TxTp", "POSCSH"}, {"TxTpDesc", "Cash Sale"}, {"DrCr", "D"}});
    EXPECT_EQ(txTypeOf("POSCSH"), QStringLiteral("Cash Sale/D"));
    // Spoiling the buffer shows that a repeated read fills it again: if only the description were
    // kept, the answer would be "Cash Sale/left over".
    Glob().DocBufStr[0] = QStringLiteral("left over");
    EXPECT_EQ(txTypeOf("POSCSH"), QStringLiteral("Cash Sale/D"));
    // A type without a row answers empty, kept or not, and clears what the buffers held.
    EXPECT_EQ(txTypeOf("POSCSR"), QStringLiteral("/"));
    Glob().DocBufStr[0] = QStringLiteral("left over");
    EXPECT_EQ(txTypeOf("POSCSR"), QStringLiteral("/"));

    auto server = secondConnection();
    ASSERT_TRUE(server);
    run(*server, SqlStatement(QStringLiteral("UPDATE SysTxTp SET TxTpDesc = ?, DrCr = ? WHERE TxTp = ?"),
                              {QStringLiteral("Counter Sale"), QStringLiteral("C"), QStringLiteral("POSCSH")}));
    EXPECT_EQ(txTypeOf("POSCSH"), QStringLiteral("Counter Sale/C"));
    insert("SysTxTp", {{"TxTp", "POSCSR"}, {"TxTpDesc", "Cash Refund"}, {"DrCr", "C"}});
    EXPECT_EQ(txTypeOf("POSCSR"), QStringLiteral("Cash Refund/C"));
    run(*server, SqlStatement(QStringLiteral("DELETE FROM SysTxTp")));
    EXPECT_EQ(txTypeOf("POSCSH"), QStringLiteral("/"));
}

TEST_F(KeptReads, HeldCountsAreReadOnceInTheirScopeAndAfreshAfterIt)
{
    int statements = 0;
    sfg_SetStatementTap(tData(), [&statements](const SqlStatement&) { ++statements; });
    // The tap holds a reference to the local counter. The guard is declared after that counter and
    // so runs before it goes away, also when the ASSERT below ends the test early.
    const auto untap = qScopeGuard([] { sfg_SetStatementTap(tData(), {}); });
    auto server = secondConnection();
    ASSERT_TRUE(server);
    addDebtor(QStringLiteral("CASH"), {{"Name", "Cash Sales"}});
    const qint64 debtors = changes(kDebtorsCounter), periods = changes(kPeriodsCounter);
    {
        TChangeCountsHeld held;
        // Counting starts here, so the statements of the set-up above do not weigh in.
        statements = 0;
        EXPECT_EQ(changes(kDebtorsCounter), debtors);
        EXPECT_EQ(changes(kPeriodsCounter), periods);
        EXPECT_EQ(changes(kDebtorsCounter), debtors);
        // Three reads of two different counters cost one statement, so a single query has to bring
        // in both counts.
        EXPECT_EQ(statements, 1);
        // What moves inside the scope is seen after it.
        run(*server, renameDebtor("CASH", "Walk-in"));
        EXPECT_EQ(changes(kDebtorsCounter), debtors);
    }
    statements = 0;
    // Only growth is asked for, not a step of one: readers need to know that something moved, not
    // how often.
    EXPECT_GT(changes(kDebtorsCounter), debtors);
    EXPECT_EQ(statements, 1);
}

struct CounterCase {
    const char* counter;
    const char* table;
    // A column that takes the numbers 1 and 2, which the insert and the update write to it.
    const char* column;
};
class CounterOfTable : public KeptReads, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterOfTable, MovesWithItsTableOnlyFromEitherConnection)
{
    const CounterCase& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    const QString column = QString::fromLatin1(c.column);
    auto server = secondConnection();
    ASSERT_TRUE(server);
    qint64 before = changes(c.counter);
    // The order matters: the insert leaves a row for the update and the delete to touch, since a
    // write that hits no row need not move the counter. The delete empties the table again for the
    // round on the second connection.
    const SqlStatement writes[] = {
        SqlStatement(QStringLiteral("INSERT INTO %1 (CO, %2) VALUES (?, ?)").arg(table, column),
                     {QStringLiteral("01"), 1}),
        SqlStatement(QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, column), {2}),
        SqlStatement(QStringLiteral("DELETE FROM %1").arg(table)),
    };
    for (TtData* data : {&db(), server.get()})
        for (const SqlStatement& s : writes) {
            run(*data, s);
            const qint64 after = changes(c.counter);
            EXPECT_GT(after, before) << s.sql().toStdString();
            // Carrying the count forward compares each write with the one just before it, so a
            // single write that moves nothing is caught.
            before = after;
        }
    // Writes to the other counted tables and to an uncounted one leave it.
    run(db(), SqlStatement(QStringLiteral("INSERT INTO STKComboHdr (CO) VALUES (?)"), {QStringLiteral("01")}));
    run(db(), SqlStatement(QStringLiteral("INSERT INTO STKMaster (CO) VALUES (?)"), {QStringLiteral("01")}));
    // Picks a counted table other than the case's own: DEBMaster for SysAP, and SysAP for both
    // DEBMaster and SysTender.
    const char* other = QLatin1String(c.table) == QLatin1String("SysAP") ? "DEBMaster" : "SysAP";
    run(db(), SqlStatement(QStringLiteral("INSERT INTO %1 (CO) VALUES (?)").arg(QLatin1String(other)),
                           {QStringLiteral("02")}));
    EXPECT_EQ(changes(c.counter), before);
}

// The table's name becomes the end of the test's name, so it must be unique among the cases and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Counters, CounterOfTable,
                         ::testing::Values(CounterCase{kDebtorsCounter, "DEBMaster", "CreditLimit"},
                                           CounterCase{kPeriodsCounter, "SysAP", "AP"},
                                           CounterCase{kTendersCounter, "SysTender", "DisplaySeq"}),
                         [](const auto& info) { return std::string(info.param.table); });

} // namespace
