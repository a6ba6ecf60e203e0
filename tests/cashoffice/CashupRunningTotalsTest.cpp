/*
 * Proves that the sums kept per cash-up and document type in POSCashupTotals give the same cash-up
 * as adding up the documents. Database triggers keep those sums as headers and lines are stored,
 * changed and deleted; mixedDay exercises them, and the tests then load the cash-up once from the
 * sums and once from the documents and compare the figures as text. Further tests compare the rows
 * with plain SQL sums, empty the tables, use amounts off a cent and build the sums from rows that
 * were there first.
 */
#include "CashupTestEnv.h"
#include "core/SysFuncGen.h"
#include "core/schema/CashupRunningTotals.h"

using namespace till;
using namespace till::test;

namespace {

// Every figure of a cash-up's value set to the last bit.
QStringList figures(const TCashupValues& v)
{
    QStringList out;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // values: 0.1 + 0.2 prints as 0.30000000000000004, but 0.3 as 0.29999999999999999. The name in
    // front shows which figure differs.
    const auto num = [&](const char* name, double value) {
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value, 0, 'g', 17);
    };
    const auto activity = [&](const char* name, const TActivity& a) {
        num(name, a.total);
        out << QStringLiteral("%1.count=%2").arg(QLatin1String(name)).arg(a.count);
    };
    for (int t = 0; t < kTenderCount; ++t) {
        num("tillActivity", v.tillActivity[t]);
        num("daysPickups", v.daysPickups[t]);
        num("finalPickup", v.finalPickup[t]);
    }
    activity("cashSales", v.cashSales);
    activity("cashReturns", v.cashReturns);
    activity("accountSales", v.accountSales);
    activity("accountReturns", v.accountReturns);
    activity("accountPayments", v.accountPayments);
    activity("paymentReversals", v.paymentReversals);
    activity("cashBacks", v.cashBacks);
    activity("grantPayouts", v.grantPayouts);
    activity("coinageExchange", v.coinageExchange);
    activity("cashedVouchers", v.cashedVouchers);
    activity("returnVouchers", v.returnVouchers);
    activity("vasSales", v.vasSales);
    activity("changeVouchers", v.changeVouchers);
    activity("walletWithdrawals", v.walletWithdrawals);
    activity("walletDeposits", v.walletDeposits);
    num("nettSales", v.nettSales);
    num("activityTotal", v.activityTotal);
    num("nonCashActivity", v.nonCashActivity);
    num("acNonCash", v.acNonCash);
    num("tillCash", v.tillCash);
    num("cashTotal", v.cashTotal);
    num("nettInTill", v.nettInTill);
    num("nonCashTotal", v.nonCashTotal);
    num("overUnder", v.overUnder);
    out << QStringLiteral("verdict=%1").arg(int(v.verdict));
    return out;
}

class CashupRunningTotals : public CashupTest {
protected:
    // The figures read from the running totals, and read again as the documents give them.
    void expectAsTheDocumentsGiveThem(int cashup)
    {
        // This load uses the sums only while no amount is off a cent. Where some already are, as
        // with unrounded amounts, both loads read the documents.
        const TCashupValues kept = load(QString::number(cashup));
        // Marking every running total off a cent makes the cash-up read the documents.
        exec(QStringLiteral("UPDATE POSCashupTotals SET OffCent = OffCent + 1, VasOffCent = VasOffCent + 1"));
        const TCashupValues read = load(QString::number(cashup));
        exec(QStringLiteral("UPDATE POSCashupTotals SET OffCent = OffCent - 1, VasOffCent = VasOffCent - 1"));
        EXPECT_EQ(figures(kept), figures(read)) << "cash-up " << cashup;
    }
    // A sale, return or payment with its tenders, as the completion stores it.
    void stored(const QString& txTp, const QString& docNo, const TTenderValues& t, int cashup = kCashup)
    {
        // The document total is the sum of its tenders, rounded because adding doubles can leave a
        // tail beyond the cent: 150.15 and 49.95 are stored as 200.10.
        double total = 0;
        for (double a : t)
            total += a;
        document(txTp, docNo, sfg_RoundValue(2, total), t, cashup);
    }
    // Counts, summed amounts and service lines the triggers keep, per type, as text.
    QStringList keptRows()
    {
        // Amounts are compared as whole cents, so the text does not depend on how a database
        // prints a fraction. Rows that count neither documents nor service lines are skipped,
        // since a row may stay behind with zeros after its last document is gone.
        return column(QStringLiteral(
            "SELECT CashUpNumber || ' ' || TxTp || ' ' || Docs || ' ' || CAST(round(TotalIncl * 100) AS INTEGER) "
            "|| ' ' || CAST(round(Cash * 100) AS INTEGER) || ' ' || VoucherDocs || ' ' || VasLines || ' ' "
            "|| CAST(round(VasTotal * 100) AS INTEGER) FROM POSCashupTotals "
            "WHERE TillNo = '01' AND (Docs <> 0 OR VasLines <> 0) ORDER BY CashUpNumber, TxTp"));
    }
    // A day of two cash-ups with sales of several tenders, returns, account payments and their
    // reversal, wallet deposits, service lines stored before and after their documents, and
    // documents taken out, moved to the next cash-up and changed afterwards.
    void mixedDay()
    {
        // The second cash-up, closed.
        exec(QStringLiteral(
                 "INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpNo, CashUpDate, OpenFloat, CloseFloat) "
                 "VALUES ('01', '001', '01', ?, '2026/05/14', 300, 250)"),
             {kCashup + 1});
        // S0 to S44 belong to the first cash-up and S45 to S59 to the second. The remainders vary
        // the tenders: S0 has 10.20 cash, no second tender, 5.10 and 99.99, 115.29 in all, while
        // S1 has 10.65 cash and 0.70.
        for (int i = 0; i < 60; ++i) {
            const QString no = QStringLiteral("S%1").arg(i);
            const double cash = 0.1 * (i % 7) + 10.2 + i * 0.35;
            stored(QStringLiteral("POSCSH"), no,
                   tenders(sfg_RoundValue(2, cash), i % 3 ? 0.7 * i : 0, i % 5 == 0 ? 5.1 : 0, i % 11 == 0 ? 99.99 : 0),
                   i < 45 ? kCashup : kCashup + 1);
            line(QStringLiteral("POSCSH"), no, 1.1, QStringLiteral("I"));
            if (i % 4 == 0)
                line(QStringLiteral("POSCSH"), no, 0.1 * i + 0.3, i % 8 ? QStringLiteral("B") : QStringLiteral("R"));
        }
        // A service line stored before its document.
        line(QStringLiteral("POSCSH"), QStringLiteral("S90"), 29.99, QStringLiteral("H"));
        // A line belongs to a cash-up only through its header, so storing the header has to bring
        // the waiting 29.99 into the service sums.
        stored(QStringLiteral("POSCSH"), QStringLiteral("S90"), tenders(29.99));
        // R0 has a total of zero and still counts as a return. R1, R3 and R5 carry 1.10 in the
        // third tender, which makes the three return vouchers expected later.
        for (int i = 0; i < 6; ++i) {
            const QString no = QStringLiteral("R%1").arg(i);
            stored(QStringLiteral("POSCSR"), no, tenders(3.3 * i, 0, i % 2 ? 1.1 : 0));
            line(QStringLiteral("POSCSR"), no, 0.2 + i, QStringLiteral("B"));
        }
        // An account sale has no tenders, so stored gives it a total of zero and the real amount
        // is set by the update that follows.
        stored(QStringLiteral("POSASL"), QStringLiteral("A1"), tenders(0));
        exec(QStringLiteral("UPDATE DOCHeader SET TotalIncl = 412.37 WHERE DocNo = 'A1'"));
        line(QStringLiteral("POSASL"), QStringLiteral("A1"), 12.34, QStringLiteral("R"));
        stored(QStringLiteral("DEBPMT"), QStringLiteral("P1"), tenders(150.15, 49.95));
        stored(QStringLiteral("DEBPMR"), QStringLiteral("P2"), tenders(150.15, 49.95));
        stored(QStringLiteral("POSWLD"), QStringLiteral("W1"), tenders(200.2, 0.3));
        changeVoucher(QStringLiteral("S3"), 12.5);
        // Taken out, moved, and changed after they were stored.
        exec(QStringLiteral("DELETE FROM DOCHeader WHERE DocNo = 'S7'"));
        exec(QStringLiteral("DELETE FROM DOCDetails WHERE DocNo = 'S8' AND SapDocNo LIKE 'VAS000001B%'"));
        // The move has to take both sales and their service lines, 1.50 on S12 and 1.90 on S16,
        // out of the first cash-up and add them to the second.
        exec(QStringLiteral("UPDATE DOCHeader SET CashUpNumber = ? WHERE DocNo IN ('S12', 'S16')"), {kCashup + 1});
        exec(QStringLiteral(
            "UPDATE DOCHeader SET Cash = Cash + 0.07, TotalIncl = TotalIncl + 0.07 WHERE DocNo = 'S20'"));
        // R2's service line was 0.2 + 2 = 2.20, so the kept sum has to rise by 5.57 while the line
        // count stays.
        exec(QStringLiteral(
            "UPDATE DOCDetails SET LineTotalIncl = 7.77 WHERE DocNo = 'R2' AND SapDocNo LIKE 'VAS000001B%'"));
        // Another till's sale counts for that till only.
        exec(QStringLiteral(
                 "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TillNo, TxTp, DocNo, TotalIncl, Cash, CashUpNumber) "
                 "VALUES ('01', '001', '001', '02', 'POSCSH', 'T1', 55.5, 55.5, ?)"),
             {kCashup});
    }
};

TEST_F(CashupRunningTotals, GiveEveryFigureOfTheDocumentsToTheLastBit)
{
    mixedDay();
    const TCashupValues v = load();
    EXPECT_EQ(v.cashSales.count, 45 - 1 - 2 + 1)
        << "sales of cash-up 7, less one taken out and two moved, with S90 (the deposit W1 is no sale)";
    EXPECT_EQ(v.walletDeposits.count, 1);
    EXPECT_EQ(v.cashReturns.count, 6);
    EXPECT_EQ(v.returnVouchers.count, 3);
    EXPECT_EQ(v.accountPayments.count, 1);
    EXPECT_EQ(v.paymentReversals.count, 1);
    EXPECT_DOUBLE_EQ(v.accountSales.total, 412.37);
    EXPECT_GT(v.vasSales.count, 0);
    expectAsTheDocumentsGiveThem(kCashup);
    const TCashupValues next = load(QString::number(kCashup + 1));
    // S45 to S59 make 15, and S12 and S16 were moved in.
    EXPECT_EQ(next.cashSales.count, 15 + 2);
    expectAsTheDocumentsGiveThem(kCashup + 1);
}

TEST_F(CashupRunningTotals, KeepWhatTheDocumentsSumTo)
{
    mixedDay();
    const QStringList kept = keptRows();
    // Builds the same columns in the same order as keptRows, straight from the documents. The
    // coalesce is needed because a sum over no lines is null, and joining null into the text would
    // make the whole row null.
    const QStringList summed = column(QStringLiteral(
        "SELECT h.CashUpNumber || ' ' || h.TxTp || ' ' || COUNT(*) || ' ' || CAST(round(SUM(h.TotalIncl) * 100) AS "
        "INTEGER) || ' ' "
        "|| CAST(round(SUM(h.Cash) * 100) AS INTEGER) || ' ' || SUM(CASE WHEN h.Vouchers <> 0 THEN 1 ELSE 0 END) || ' "
        "' "
        "|| (SELECT COUNT(*) FROM DOCDetails d WHERE d.CO = h.CO AND d.TxTp = h.TxTp AND d.DocNo IN "
        "(SELECT DocNo FROM DOCHeader x WHERE x.TxTp = h.TxTp AND x.CashUpNumber = h.CashUpNumber AND x.TillNo = '01') "
        "AND substr(d.SapDocNo, 10, 1) IN ('B', 'R', 'H')) || ' ' "
        "|| coalesce((SELECT CAST(round(SUM(d.LineTotalIncl) * 100) AS INTEGER) FROM DOCDetails d WHERE d.CO = h.CO "
        "AND d.TxTp = h.TxTp "
        "AND d.DocNo IN (SELECT DocNo FROM DOCHeader x WHERE x.TxTp = h.TxTp AND x.CashUpNumber = h.CashUpNumber AND "
        "x.TillNo = '01') "
        "AND substr(d.SapDocNo, 10, 1) IN ('B', 'R', 'H')), 0) "
        "FROM DOCHeader h WHERE h.TillNo = '01' GROUP BY h.CO, h.CashUpNumber, h.TxTp ORDER BY h.CashUpNumber, "
        "h.TxTp"));
    EXPECT_EQ(kept, summed);
    // Two empty lists would also be equal, so the rows have to exist.
    EXPECT_FALSE(kept.isEmpty());

    // Taking every document out leaves nothing counted.
    exec(QStringLiteral("DELETE FROM DOCHeader"));
    EXPECT_EQ(keptRows(), QStringList());
    const TCashupValues v = load();
    EXPECT_EQ(v.cashSales.count, 0);
    EXPECT_DOUBLE_EQ(v.activityTotal, 0);
    // Only headers were deleted, so the service lines have to leave the sums together with their
    // header.
    EXPECT_EQ(v.vasSales.count, 0);
}

TEST_F(CashupRunningTotals, ATruncatedTableTakesItsSumsWithIt)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "SQLite has no TRUNCATE; its DELETE fires the row triggers";
    mixedDay();
    // TRUNCATE does not fire row triggers in PostgreSQL, so the sums depend on a trigger for the
    // statement itself. Emptying the lines clears the service figures and leaves the sales.
    exec(QStringLiteral("TRUNCATE DOCDetails"));
    TCashupValues v = load();
    EXPECT_EQ(v.vasSales.count, 0);
    EXPECT_DOUBLE_EQ(v.vasSales.total, 0);
    EXPECT_GT(v.cashSales.count, 0);
    expectAsTheDocumentsGiveThem(kCashup);
    exec(QStringLiteral("TRUNCATE DOCHeader"));
    EXPECT_EQ(keptRows(), QStringList());
    EXPECT_EQ(load().cashSales.count, 0);
}

TEST_F(CashupRunningTotals, AmountsOffACentAreReadFromTheDocuments)
{
    // Amounts no writer rounded: their sums could round differently in another order, so the
    // cash-up reads the documents as before.
    for (int i = 0; i < 40; ++i)
        document(QStringLiteral("POSCSH"), QStringLiteral("S%1").arg(i), 10.005 + i / 3.0, tenders(10.005 + i / 3.0));
    line(QStringLiteral("POSCSH"), QStringLiteral("S1"), 0.125, QStringLiteral("B"));
    line(QStringLiteral("POSCSH"), QStringLiteral("S2"), 0.125, QStringLiteral("B"));
    // None of the 40 totals is on a cent, the first three being 10.005, 10.338... and 10.671...,
    // nor is 0.125, so the counts are 40 documents and 2 lines.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT OffCent || ' ' || VasOffCent FROM POSCashupTotals WHERE TxTp = 'POSCSH' AND TillNo = '01'")),
              QStringList{QStringLiteral("40 2")});
    expectAsTheDocumentsGiveThem(kCashup);
}

TEST(CashupRunningSums, RoundToTheSameCentOnlyWithinTheirBound)
{
    // The arguments are the number of terms, the size of the sum and the count of amounts off a
    // cent. Each limit holds alone: a million terms fail even with a sum of zero.
    EXPECT_TRUE(sfg_CashupSumIsExactToTheCent(0, 0, 0));
    EXPECT_TRUE(sfg_CashupSumIsExactToTheCent(10000, 5e6, 0));
    EXPECT_TRUE(sfg_CashupSumIsExactToTheCent(500000, 1e6, 0));
    EXPECT_FALSE(sfg_CashupSumIsExactToTheCent(10, 100, 1)) << "an amount off a cent";
    EXPECT_FALSE(sfg_CashupSumIsExactToTheCent(1000000, 0, 0)) << "too many terms";
    EXPECT_FALSE(sfg_CashupSumIsExactToTheCent(10000, 1e12, 0)) << "too large a sum";
    EXPECT_FALSE(sfg_CashupSumIsExactToTheCent(-1, 0, 0));
}

// A database made before the running totals: the start-up's schema fills them from its rows.
TEST_F(CashupRunningTotals, AreFilledFromTheRowsOfAnEarlierDatabase)
{
    SqlBatch drop;
    if (testOnPostgres()) {
        // Dropping a function with CASCADE also drops the triggers that call it; in SQLite the
        // triggers are dropped by name.
        drop.add(SqlStatement(QStringLiteral("DROP FUNCTION till_cashup_header() CASCADE")));
        drop.add(SqlStatement(QStringLiteral("DROP FUNCTION till_cashup_line() CASCADE")));
        drop.add(SqlStatement(QStringLiteral("DROP FUNCTION till_cashup_truncate() CASCADE")));
    } else {
        for (const char* t : {"TX_DOCHeader_CashupInsert", "TX_DOCHeader_CashupDelete", "TX_DOCHeader_CashupUpdate",
                              "TX_DOCDetails_CashupInsert", "TX_DOCDetails_CashupDelete", "TX_DOCDetails_CashupUpdate"})
            drop.add(SqlStatement(QStringLiteral("DROP TRIGGER ") + QLatin1String(t)));
    }
    drop.add(SqlStatement(QStringLiteral("DROP TABLE POSCashupTotals")));
    drop.add(SqlStatement(QStringLiteral("DELETE FROM SysChangeCounts WHERE Name = 'CASHUPTOTALS'")));
    ASSERT_TRUE(db().til_ExecSQL(drop, false)) << Glob().LastErrorText.toStdString();
    // Neither table nor triggers exist while the day is stored, so the figures checked below can
    // only come from the fill in createSchema.
    mixedDay();

    QString error;
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();
    EXPECT_GT(count(QStringLiteral("POSCashupTotals")), 0);
    expectAsTheDocumentsGiveThem(kCashup);
    expectAsTheDocumentsGiveThem(kCashup + 1);

    // The rows are counted once: made again, the schema fills nothing more, nor does a second
    // till that found the table missing at the same time and fills after the first.
    const QStringList kept = keptRows();
    ASSERT_TRUE(db().createSchema(&error)) << error.toStdString();
    EXPECT_EQ(keptRows(), kept);
    SqlBatch again;
    // Runs the fill statements directly, so they have to find for themselves that the rows were
    // counted already.
    for (const QString& fill : sfg_CashupTotalsFill())
        again.add(SqlStatement(fill));
    ASSERT_TRUE(db().til_ExecSQL(again, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(keptRows(), kept);
    // And the triggers keep them from here on.
    stored(QStringLiteral("POSCSH"), QStringLiteral("S500"), tenders(1.23));
    EXPECT_EQ(load().cashSales.count, 45 - 1 - 2 + 1 + 1);
    expectAsTheDocumentsGiveThem(kCashup);
}

} // namespace
