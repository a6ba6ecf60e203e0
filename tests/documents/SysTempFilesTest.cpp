/*
 * Exercises the functions that keep a till's open document in the working tables: emptying the
 * tables, and writing or updating the header, lines, title lines, payments and bill payments. The
 * input is global state: the session values in Glob() and the header, line and payment groups in
 * CurrentDocument(), which a test fills before it calls a writer and then compares with the stored
 * row. Some writers also change that state, such as the line counter, the transaction time and the
 * period, so the order of calls matters. A second theme is what a connection remembers about empty
 * tables, which the tests observe by listening to the statements it runs.
 */
#include "documents/SysTempFiles.h"

#include "core/Clock.h"
#include "core/StatementTap.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/FreshWorkingNumber.h"
#include "support/TillTestEnv.h"

#include <QRegularExpression>
#include <ostream>

#include "support/QStringPrint.h"

using namespace till;
using namespace till::test;

namespace {

// The clock is held at this moment, so the date and time stamps written to the rows can be
// compared exactly, as 2024/06/15 and 10:20:30.
const QDateTime kNow(QDate(2024, 6, 15), QTime(10, 20, 30));

// A till of branch 001 that shares the debtors of branch 009: its working rows must all be
// stored under 009, where the renumbering and the document writer look for them.
class WorkingTables : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        SysGlobals& g = Glob();
        // The session branch is 001 and the debtor branch 009 on purpose: a row stored under the
        // wrong one is visible at once. Tests expect 009 in Branch and 001 in SourceBranch.
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("009");
        g.StockBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("03");
        g.SessionCashupNo = 7;
        g.SessionUserCode = QStringLiteral("CASHIER1");
        g.ProgramVersion = QStringLiteral("9.9.9");
        g.TillSettings.CashierID = QStringLiteral("CSH3");
        Clock::setFixed(kNow);
        // The period that the header looks up. The document's date, 2024/06/15, lies between its
        // two dates, so the header's AP becomes 202406.
        exec(QStringLiteral("INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("01"), 202406, QStringLiteral("2024/06/01"), QStringLiteral("2024/06/30")});
        // The account's payment terms, stored under the debtor branch. With a document date of
        // 2024/06/15 they lead to the due date 2024/07/30 that HeaderDefaults expects, which is 30
        // days after the end of June.
        exec(QStringLiteral(
                 "INSERT INTO DEBMaster (CO, Branch, Account, TermFromType, TermFromValue) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("ACC1"), QStringLiteral("S"), 30});
        startDocument();
    }

    // What the main menu does for an account sale.
    static void startDocument()
    {
        // The groups are global and outlive a test, so they are emptied before the header is
        // filled. Clearing afterwards would wipe the values set below.
        st_Clear_Header();
        st_Clear_Detail();
        st_Clear_Payment();
        st_Clear_BluPayment();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSASL");
        h.TxTpDesc = QStringLiteral("Account Sale");
        h.DrCr = QStringLiteral("D");
        h.SuperMode = QStringLiteral("N");
        h.TillNo = QStringLiteral("03");
        h.TempDocNo = QStringLiteral("0300000042");
        h.DocNo = h.TempDocNo;
        h.TranDate = QStringLiteral("2024/06/15");
        h.Account = QStringLiteral("ACC1");
        h.WH = QStringLiteral("02");
    }
    // Clears the line group first, so anything a test wants beyond these values, such as
    // PromotionCode, must be set after this call. Totals are left unrounded: 2 at 10.125 gives
    // 20.25, and rounding is left to the writer under test.
    static void captureLine(const char* stock, double quantity = 1, double price = 10)
    {
        st_Clear_Detail();
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = QString::fromLatin1(stock);
        l.LinkCode = QStringLiteral("1");
        l.Description1 = QStringLiteral("Item ") + l.StockCode;
        l.Quantity = quantity;
        l.Price = l.PriceIncl = price;
        l.LineTotal = l.LineTotalIncl = price * quantity;
    }
    // Like captureLine, it starts from an emptied group, so the card fields of an earlier payment
    // do not carry over and further fields are set after the call.
    static void capturePayment(const char* payCode, double amount)
    {
        st_Clear_Payment();
        CurrentDocument().Payment.PayCode = QString::fromLatin1(payCode);
        CurrentDocument().Payment.Amount = amount;
    }

    // Runs on db(), the same connection the code under test uses. That matters in the tests about
    // remembered empty tables: a row inserted through here counts as a write by this connection. A
    // failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // One row of the table (the only one, or the one with the lowest RecID).
    QSqlRecord row(const QString& table, const QString& where = QString(), std::initializer_list<QVariant> values = {})
    {
        // The table name and condition are joined into the text, while the values are bound to the
        // condition's question marks in order. Ordering by RecID makes the first row the oldest
        // when a test has written several.
        TillQuery q(QStringLiteral("SELECT * FROM ") + table +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                        QStringLiteral(" ORDER BY RecID"),
                    values, db());
        EXPECT_TRUE(q.open()) << q.error().toStdString();
        EXPECT_TRUE(q.next()) << "no row in " << table.toStdString();
        return q.record();
    }
    // QSqlRecord finds a field without regard to case, so "Tillno" and "TillNo" read the same
    // column. A name that is not in the row gives an invalid value, which these three readers turn
    // into empty text or zero; a misspelt name can therefore satisfy a check for empty or zero.
    static QString str(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toString(); }
    static double dbl(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toDouble(); }
    static int num(const QSqlRecord& r, const char* column) { return r.value(QLatin1String(column)).toInt(); }
    // Rows of the table that carry the open document's working key.
    int keyed(const QString& table)
    {
        // The key is taken from the store itself and not spelt out here, so the count shows what
        // the store's own reads would find. The condition and the values bound to it come from the
        // same key object and must stay together.
        const TWorkingKey key = st_WorkingKey();
        SqlStatement s(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + key.condition());
        key.bindTo(s);
        TillQuery q(s, db());
        EXPECT_TRUE(q.first()) << q.error().toStdString();
        return q.value(0).toInt();
    }
    // The result is null when no such dialog was shown, so tests assert that it is set before they
    // read its code.
    static const ShownDialog* errorDialog() { return ScriptedDialogs::last(QStringLiteral("TfrmCMN001")); }
};

// ---- emptying ----

struct ClearCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other cases.
    const char* name;
    const char* header;
    const char* details;
    const char* payments;
    bool headerGroup, detailGroup, paymentGroup; // emptied
};

// Adds the lists of working tables by group. The nine tables divide into two for the header, six
// for the details and TempPayments alone for the payments, so a new working table has to be
// entered in the right lists to be covered.
class ClearTempTables : public WorkingTables, public ::testing::WithParamInterface<ClearCase> {
protected:
    // One row in every working table for the till's document `docNo`.
    void fillEveryTable(const QString& till = QStringLiteral("03"), const QString& docNo = QStringLiteral("1"))
    {
        // The default number "1" is not the open document's. Rows filled this way can be emptied
        // only if the clearing goes by the till and not by the document that happens to be open.
        for (const QString& table : tillTables())
            exec(QStringLiteral("INSERT INTO %1 (CO, Branch, TillNo, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)").arg(table),
                 {QStringLiteral("01"), QStringLiteral("009"), till, QStringLiteral("POSASL"), docNo});
        // These two tables have no TillNo column, so their rows cannot be matched to a till
        // directly. They are tied to one through the document number that a TempHeader row of that
        // till carries.
        for (const char* table : {"TempDOCSignatures", "TempDetLineDisp"})
            exec(QStringLiteral("INSERT INTO %1 (CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?)")
                     .arg(QLatin1String(table)),
                 {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("POSASL"), docNo});
    }
    // The tables with a TillNo column. TempPayments is among them but in neither of the two group
    // lists below, since it answers to its own flag.
    static const QStringList& tillTables()
    {
        static const QStringList t{QStringLiteral("TempHeader"),        QStringLiteral("TempDetails"),
                                   QStringLiteral("TempComboDetails"),  QStringLiteral("TempBluPayments"),
                                   QStringLiteral("TempDetailsParked"), QStringLiteral("TempPayments"),
                                   QStringLiteral("TempSerials")};
        return t;
    }
    static const QStringList& headerTables()
    {
        static const QStringList t{QStringLiteral("TempHeader"), QStringLiteral("TempDOCSignatures")};
        return t;
    }
    static const QStringList& detailTables()
    {
        static const QStringList t{QStringLiteral("TempDetails"),     QStringLiteral("TempComboDetails"),
                                   QStringLiteral("TempBluPayments"), QStringLiteral("TempDetailsParked"),
                                   QStringLiteral("TempDetLineDisp"), QStringLiteral("TempSerials")};
        return t;
    }
};

TEST_P(ClearTempTables, EmptiesExactlyTheGroupsAskedFor)
{
    const ClearCase& c = GetParam();
    fillEveryTable();
    Glob().OpenDocumentTxTp = QStringLiteral("POSASL");
    // All nine tables hold a row at this point, so each case proves two things: that the requested
    // groups are emptied and that the others keep their row.
    st_Clear_TempTables(QLatin1String(c.header), QLatin1String(c.details), QLatin1String(c.payments));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    for (const QString& t : headerTables())
        EXPECT_EQ(count(t), c.headerGroup ? 0 : 1) << t.toStdString();
    for (const QString& t : detailTables())
        EXPECT_EQ(count(t), c.detailGroup ? 0 : 1) << t.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempPayments")), c.paymentGroup ? 0 : 1);
    // The debug log follows the open document until its header is emptied.
    EXPECT_EQ(Glob().OpenDocumentTxTp, c.headerGroup ? QString() : QStringLiteral("POSASL"));
}

// The flags are compared exactly: a lower-case "y" and a "Y" with a space before or after it leave
// the group alone. Callers have to pass a plain "Y" to empty anything.
INSTANTIATE_TEST_SUITE_P(Flags, ClearTempTables,
                         ::testing::Values(ClearCase{"headerOnly", "Y", "N", "N", true, false, false},
                                           ClearCase{"detailsOnly", "N", "Y", "N", false, true, false},
                                           ClearCase{"paymentsOnly", "N", "N", "Y", false, false, true},
                                           ClearCase{"everything", "Y", "Y", "Y", true, true, true},
                                           ClearCase{"nothing", "N", "N", "N", false, false, false},
                                           ClearCase{"lowerCaseIsNotYes", "y", "y", "y", false, false, false},
                                           ClearCase{"blankedIsNotYes", " Y", "Y ", "", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another till's sale shares the tables; this till's rows go whatever document they belong
// to (an earlier one left behind, the open one).
TEST_F(ClearTempTables, EmptiesThisTillsRowsOnlyAndAllOfThem)
{
    // Three documents go in: one of till 04, an abandoned one of till 03 and the open one of till
    // 03. After the clearing only the row of till 04 may remain in each table.
    fillEveryTable(QStringLiteral("04"), QStringLiteral("0400000007"));
    fillEveryTable(QStringLiteral("03"), QStringLiteral("0300000011"));
    fillEveryTable(QStringLiteral("03"), CurrentDocument().Header.TempDocNo);
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    for (const QString& t : tillTables())
        EXPECT_EQ(column(QStringLiteral("SELECT TillNo || '/' || DocNo FROM ") + t),
                  QStringList{QStringLiteral("04/0400000007")})
            << t.toStdString();
    // No TillNo can be read here, so the document number tells the rows apart. The abandoned
    // 0300000011 has to go as well as the open number, which requires its header row to be
    // consulted before that row is deleted.
    for (const char* t : {"TempDOCSignatures", "TempDetLineDisp"})
        EXPECT_EQ(column(QStringLiteral("SELECT DocNo FROM ") + QLatin1String(t)),
                  QStringList{QStringLiteral("0400000007")})
            << t;

    // Nothing of this till's left: the other till's rows are not touched again.
    SqlBatch batch;
    // This form adds its statements to the caller's batch and does not run them. With nothing left
    // for till 03 it adds none, so a caller can test isEmpty to see whether there is work to do.
    st_Clear_TempTables(batch, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_TRUE(batch.isEmpty()) << batch.displayText().toStdString();
}

TEST_F(ClearTempTables, AFailedClearingLeavesEveryRowAndItsDialogIsTheReport)
{
    fillEveryTable();
    Glob().OpenDocumentTxTp = QStringLiteral("POSASL");
    // Takes away one of the tables so that the emptying fails. The deletes stand or fall together:
    // the rows in the header, details and payments tables must survive although their own tables
    // are intact.
    exec(QStringLiteral("DROP TABLE TempSerials"));
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    const ShownDialog* d = errorDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, QStringLiteral("TIL-004"));
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 1);
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 1);
    // The type of the open document is cleared only once its header row is really gone, so after a
    // failure it still names the sale.
    EXPECT_EQ(Glob().OpenDocumentTxTp, QStringLiteral("POSASL"));
}

// What an emptying looked at and emptied: the tables its look named, the tables it deleted from.
struct EmptyingSeen {
    // Both lists are kept in the order in which the statements ran. Tests that do not care about
    // the order sort them before comparing.
    QStringList looked, emptied;
};

class KnownEmptyTables : public ClearTempTables {
protected:
    EmptyingSeen clearEverything()
    {
        EmptyingSeen seen;
        // The tap is called with the statements run on this connection. One look can ask about
        // several tables in a single statement, so globalMatch collects each table named after
        // EXISTS; for a delete, the third word is the table, as in "DELETE FROM TempSerials
        // WHERE".
        sfg_SetStatementTap(db(), [&seen](const SqlStatement& s) {
            static const QRegularExpression table(QStringLiteral("EXISTS \\(SELECT 1 FROM (\\w+)"));
            for (auto m = table.globalMatch(s.sql()); m.hasNext();)
                seen.looked << m.next().captured(1);
            if (s.sql().startsWith(QLatin1String("DELETE FROM ")))
                seen.emptied << s.sql().section(QLatin1Char(' '), 2, 2);
        });
        st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        // The tap holds a reference to the local variable, so it has to be removed before the
        // function returns. A statement run later would otherwise write to a variable that no
        // longer exists.
        sfg_SetStatementTap(db(), {});
        return seen;
    }
    QStringList allTables() const
    {
        return tillTables() + QStringList{QStringLiteral("TempDOCSignatures"), QStringLiteral("TempDetLineDisp")};
    }
};

// A working number this connection has just drawn: nothing can name it yet, so the completion's
// reads of the sale's voided lines and services' records are left out until this connection
// writes either table.
TEST_F(WorkingTables, AFreshlyDrawnNumberHoldsNoVoidsOrServiceRecordsUntilThisConnectionWritesThem)
{
    // The answer is false before the number is noted: without that note the table has to be read.
    // A wrong true would make the completion skip rows that exist.
    const QString number = CurrentDocument().Header.TempDocNo;
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")));
    st_NoteFreshWorkingNumber(number);
    EXPECT_TRUE(st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")));
    EXPECT_TRUE(st_FreshNumberHoldsNone(QStringLiteral("SysInFlightRequests")));
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("TempDetails"))); // not one it answers for

    // The note belongs to one number. Opening another document makes the answer false, and going
    // back to the noted number makes it true again, as the checks that follow rely on.
    CurrentDocument().Header.TempDocNo = QStringLiteral("0300000043");
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")));
    CurrentDocument().Header.TempDocNo = number;

    exec(QStringLiteral(
             "INSERT INTO POSVoidsHdr (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', ?)"),
         {number});
    // Knowledge is dropped table by table: writing a voided sale ends it for POSVoidsHdr while
    // SysInFlightRequests still counts as empty, until the next insert writes that one too.
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")));
    EXPECT_TRUE(st_FreshNumberHoldsNone(QStringLiteral("SysInFlightRequests")));
    exec(QStringLiteral("INSERT INTO SysInFlightRequests (CO, Branch, TillNo, Kind, Reference, TempDocNo, Status) "
                        "VALUES ('01', '001', '03', 'CARD', 'R1', ?, 'A')"),
         {number});
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("SysInFlightRequests")));

    // Another connection of the program knows nothing of it.
    st_NoteFreshWorkingNumber(number);
    // The number was noted again just above, so the false answer below is due to the new
    // connection and not to the earlier inserts. The db() object stays the same, which means the
    // note has to be tied to the connection and not to the object.
    db().CloseDB_TIL();
    ASSERT_TRUE(db().connectWith(Glob().TillDb, false)) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(st_FreshNumberHoldsNone(QStringLiteral("POSVoidsHdr")));
}

TEST_F(KnownEmptyTables, AreLeftUnlookedAtUntilThisConnectionWritesOne)
{
    fillEveryTable(QStringLiteral("03"), CurrentDocument().Header.TempDocNo);
    // Nothing is known yet on this connection, so the first clearing must find and empty all nine
    // tables. Only the set of tables is compared, hence the sorting.
    EmptyingSeen first = clearEverything();
    first.emptied.sort();
    QStringList all = allTables();
    all.sort();
    EXPECT_EQ(first.emptied, all);
    for (const QString& t : std::as_const(all))
        EXPECT_EQ(count(t), 0) << t.toStdString();

    // With all nine emptied and nothing written since, the second clearing runs neither a look nor
    // a delete.
    const EmptyingSeen again = clearEverything();
    EXPECT_TRUE(again.looked.isEmpty()) << again.looked.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(again.emptied.isEmpty());

    // A row written since is looked for and emptied; TempHeader names the documents of the
    // tables without the till column, which are looked at again with it.
    exec(QStringLiteral(
        "INSERT INTO TempSerials (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', '7')"));
    exec(QStringLiteral(
        "INSERT INTO TempHeader (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', '7')"));
    exec(QStringLiteral("INSERT INTO TempDetLineDisp (CO, Branch, TxTp, DocNo) VALUES ('01', '009', 'POSASL', '7')"));
    // Three tables were written but four are looked at. TempDOCSignatures joins them because a new
    // TempHeader row can name a document whose signatures are stored there; it turns out empty, so
    // it appears in looked and not in emptied.
    EmptyingSeen written = clearEverything();
    written.looked.sort();
    written.emptied.sort();
    EXPECT_EQ(written.looked, (QStringList{QStringLiteral("TempDOCSignatures"), QStringLiteral("TempDetLineDisp"),
                                           QStringLiteral("TempHeader"), QStringLiteral("TempSerials")}));
    EXPECT_EQ(written.emptied, (QStringList{QStringLiteral("TempDetLineDisp"), QStringLiteral("TempHeader"),
                                            QStringLiteral("TempSerials")}));
    for (const QString& t : std::as_const(all))
        EXPECT_EQ(count(t), 0) << t.toStdString();
}

TEST_F(KnownEmptyTables, TheNextDocumentsRowsOfTheTablesWithoutTheTillAreStillLookedFor)
{
    // Makes every table known to be empty, so that any look recorded later has a cause within this
    // test.
    clearEverything();
    // Another connection's row for the next document of the tables without the till column.
    CurrentDocument().Header.TempDocNo = QStringLiteral("0300000043");
    // A second connection writes the row, so the first one has no write of its own to go by. It
    // must look again because the document number has changed, and for a table without a till
    // column what was known holds for the old number only.
    auto other = secondConnection();
    SqlBatch b;
    b.add(SqlStatement(
        QStringLiteral("INSERT INTO TempDetLineDisp (CO, Branch, TxTp, DocNo) VALUES ('01', '009', 'POSASL', ?)"),
        {QStringLiteral("0300000043")}));
    ASSERT_TRUE(other->til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    const EmptyingSeen seen = clearEverything();
    EXPECT_TRUE(seen.looked.contains(QStringLiteral("TempDetLineDisp")));
    // TempDetails has the till column, and what is known of it covers the till and not one
    // document. A new number is therefore no reason to look at it again.
    EXPECT_FALSE(seen.looked.contains(QStringLiteral("TempDetails")));
    EXPECT_EQ(count(QStringLiteral("TempDetLineDisp")), 0);
}

// An emptying whose commit is not confirmed, or whose unit of work wrote a table it left
// out, teaches nothing: the next emptying looks and empties as before.
TEST_F(KnownEmptyTables, AreOnlyThoseAConfirmedCommitEmptiedAndWroteNothingElseTo)
{
    fillEveryTable(QStringLiteral("03"), CurrentDocument().Header.TempDocNo);
    {
        // This batch is filled with deletes and then dropped without being run. If building it
        // were enough to mark the tables as empty, the clearing after this block would skip them
        // and the rows would stay.
        SqlBatch notRun;
        st_Clear_TempTables(notRun, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
        ASSERT_FALSE(notRun.isEmpty());
    }
    clearEverything();
    for (const QString& t : allTables())
        EXPECT_EQ(count(t), 0) << t.toStdString();

    // Known empty now: a unit of work that empties TempHeader and writes TempSerials, which
    // it left out as empty.
    exec(QStringLiteral(
        "INSERT INTO TempHeader (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', '8')"));
    // When this batch is built, TempHeader has just been written and gets a delete, while
    // TempSerials is still known to be empty and gets none. The insert added afterwards makes that
    // second assumption wrong by the time the batch commits.
    SqlBatch unit;
    st_Clear_TempTables(unit, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    unit.add(SqlStatement(QStringLiteral(
        "INSERT INTO TempSerials (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', '8')")));
    ASSERT_TRUE(db().til_ExecSQL(unit, false)) << Glob().LastErrorText.toStdString();
    // Called after the commit, as the caller's word that the batch went through. The confirmation
    // must not cover TempSerials, because the same unit of work wrote to it.
    st_ConfirmTempTablesEmptied();
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    const EmptyingSeen seen = clearEverything();
    // Only TempSerials is emptied: TempHeader was emptied by the confirmed unit and stays known,
    // while the row added to TempSerials is found and removed.
    EXPECT_EQ(seen.emptied, QStringList{QStringLiteral("TempSerials")});
    EXPECT_EQ(count(QStringLiteral("TempSerials")), 0);
}

// The first line of a document commits its emptying with its own header and line: the
// tables found empty and left unwritten stay known for the document, and its completion,
// which has read the header and the lines, empties those two without a look.
TEST_F(KnownEmptyTables, AnOpeningKeepsWhatItFoundEmptyAndACompletionEmptiesWhatItReadUnlooked)
{
    clearEverything();
    const QString docNo = QStringLiteral("0300000043");
    CurrentDocument().Header.TempDocNo = docNo;
    SqlBatch opening;
    // The tables are empty for the new number, so the clearing adds nothing and the batch will
    // hold just the two inserts that open the document.
    st_Clear_TempTables(opening, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    EXPECT_TRUE(opening.isEmpty());
    opening.add(SqlStatement(
        QStringLiteral(
            "INSERT INTO TempHeader (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', ?)"),
        {docNo}));
    opening.add(SqlStatement(
        QStringLiteral(
            "INSERT INTO TempDetails (CO, Branch, TillNo, TxTp, DocNo) VALUES ('01', '009', '03', 'POSASL', ?)"),
        {docNo}));
    ASSERT_TRUE(db().til_ExecSQL(opening, false)) << Glob().LastErrorText.toStdString();
    // Used in place of st_ConfirmTempTablesEmptied because this commit deleted nothing. It records
    // the tables that were found empty, except those the batch itself wrote: TempComboDetails
    // becomes known, TempDetails does not.
    st_ConfirmTempTablesFoundEmpty();
    EXPECT_TRUE(st_KnownToHoldNone(QStringLiteral("TempComboDetails")));
    EXPECT_FALSE(st_KnownToHoldNone(QStringLiteral("TempDetails")));

    QStringList looked, emptied;
    // The tap stays in place while the batch is both built and executed, because looks run during
    // the building and deletes during the execution.
    sfg_SetStatementTap(db(), [&](const SqlStatement& s) {
        if (s.sql().contains(QLatin1String("EXISTS (SELECT 1 FROM ")))
            looked << s.sql();
        if (s.sql().startsWith(QLatin1String("DELETE FROM ")))
            emptied << s.sql().section(QLatin1Char(' '), 2, 2);
    });
    SqlBatch completion;
    // The last argument names tables whose rows the caller has already read, so they get a delete
    // without a look. The other tables are known to be empty and get neither, which leaves exactly
    // two deletes, the lines before the header.
    st_Clear_TempTables(completion, QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"),
                        {QStringLiteral("TempHeader"), QStringLiteral("TempDetails")});
    ASSERT_TRUE(db().til_ExecSQL(completion, false)) << Glob().LastErrorText.toStdString();
    sfg_SetStatementTap(db(), {});
    EXPECT_TRUE(looked.isEmpty()) << looked.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(emptied, (QStringList{QStringLiteral("TempDetails"), QStringLiteral("TempHeader")}));
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);

    // Another document's opening: a row its number already holds there is still looked for.
    st_ConfirmTempTablesEmptied();
    const QString next = QStringLiteral("0300000044");
    CurrentDocument().Header.TempDocNo = next;
    exec(QStringLiteral("INSERT INTO TempDetLineDisp (CO, Branch, TxTp, DocNo) VALUES ('01', '009', 'POSASL', ?)"),
         {next});
    // The insert gave TempDetLineDisp a row under the new number. Nothing learned from the
    // previous document may hide it, so the table is looked at and emptied.
    const EmptyingSeen seen = clearEverything();
    EXPECT_TRUE(seen.looked.contains(QStringLiteral("TempDetLineDisp")));
    EXPECT_EQ(seen.emptied, QStringList{QStringLiteral("TempDetLineDisp")});
}

// ---- the header ----

TEST_F(WorkingTables, HeaderTakesTheSessionsValuesTheRoundedTotalsAndTheDocumentsTexts)
{
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.Name = QStringLiteral("O'Brien's \"Hardware\" & Sons of the Greater Durban Metropolitan Area");
    h.SalesRep = QStringLiteral("R01");
    h.Supervisor = QStringLiteral("SUPER1");
    h.BaseType = QStringLiteral("DEBQOT");
    h.BaseRef = QStringLiteral("Q100");
    // Totals are rounded to two decimals with ties going to the even digit: 2.675 becomes 2.68,
    // 2.325 becomes 2.32, 10.125 becomes 10.12 and 99.995 becomes 100. The first two show that the
    // decimal value counts, since as doubles 2.675 lies slightly below its tie and 2.325 slightly
    // above.
    h.TotalIncl = 2.675;
    h.TotalExcl = 2.325;
    h.Cash = 10.125;
    h.Balance = 99.995;
    h.DocDiscount = 1.005;
    h.Wallets = 3.333;
    h.D030 = 12.345;
    h.PrintCount = 2;
    h.LoyaltyPnts = 15;
    h.Transport = 40; // the totals write it, not the header insert

    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    const QSqlRecord r = row(QStringLiteral("TempHeader"));
    EXPECT_EQ(str(r, "CO"), QStringLiteral("01"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
    // The two branches part here: Branch is the key under which the document is found and holds
    // the debtor branch, while SourceBranch records where the sale was made.
    EXPECT_EQ(str(r, "SourceBranch"), QStringLiteral("001"));
    EXPECT_EQ(str(r, "Tillno"), QStringLiteral("03"));
    EXPECT_EQ(str(r, "TxTp"), QStringLiteral("POSASL"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "DocOriginRef"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "DocOrigin"), QStringLiteral("BREVANT"));
    EXPECT_EQ(str(r, "Version"), QStringLiteral("9.9.9"));
    EXPECT_EQ(str(r, "InUse"), QStringLiteral("N"));
    EXPECT_EQ(str(r, "CashierID"), QStringLiteral("CSH3"));
    EXPECT_EQ(str(r, "DTODate"), QStringLiteral("2024/06/15"));
    EXPECT_EQ(str(r, "DTOTime"), QStringLiteral("10:20:30"));
    EXPECT_EQ(str(r, "DTOUser"), QStringLiteral("CASHIER1"));
    EXPECT_EQ(str(r, "DTOMacID"), QStringLiteral("TESTPC"));
    EXPECT_EQ(str(r, "TranTime"), QStringLiteral("10:20:30"));
    // The writer also puts the time and the period back into the header group. Rows written later
    // read them from there: a payment takes its CashUpTime from TranTime, and a title line its AP
    // from the header.
    EXPECT_EQ(h.TranTime, QStringLiteral("10:20:30"));
    EXPECT_EQ(num(r, "AP"), 202406);
    EXPECT_EQ(h.AP, 202406);
    // Cut to its column, quotes as typed.
    EXPECT_EQ(str(r, "Name"), h.Name.left(50));
    EXPECT_EQ(str(r, "Name").left(20), QStringLiteral("O'Brien's \"Hardware\""));
    EXPECT_EQ(str(r, "Salesrep"), QStringLiteral("R01"));
    EXPECT_EQ(str(r, "Supervisor"), QStringLiteral("SUPER1"));
    EXPECT_EQ(str(r, "BaseType"), QStringLiteral("DEBQOT"));
    EXPECT_EQ(str(r, "BaseRef"), QStringLiteral("Q100"));
    EXPECT_EQ(str(r, "Dispatch"), QStringLiteral("N"));
    EXPECT_EQ(str(r, "Status"), QStringLiteral("0"));
    EXPECT_EQ(str(r, "DrCr"), QStringLiteral("D"));
    EXPECT_EQ(str(r, "WH"), QStringLiteral("02"));
    // Half to even at two decimals.
    EXPECT_DOUBLE_EQ(dbl(r, "TotalIncl"), 2.68);
    // FinalTotal follows the rounded TotalIncl, and TotalDiscount further down follows
    // DocDiscount, which is stored unrounded. The document has no separate input for either.
    EXPECT_DOUBLE_EQ(dbl(r, "FinalTotal"), 2.68);
    EXPECT_DOUBLE_EQ(dbl(r, "TotalExcl"), 2.32);
    EXPECT_DOUBLE_EQ(dbl(r, "Cash"), 10.12);
    EXPECT_DOUBLE_EQ(dbl(r, "Balance"), 100.0);
    // As they stand.
    EXPECT_DOUBLE_EQ(dbl(r, "DocDiscount"), 1.005);
    EXPECT_DOUBLE_EQ(dbl(r, "TotalDiscount"), 1.005);
    EXPECT_DOUBLE_EQ(dbl(r, "Wallets"), 3.333);
    EXPECT_DOUBLE_EQ(dbl(r, "D030"), 12.345);
    EXPECT_EQ(num(r, "PrintCount"), 2);
    EXPECT_EQ(num(r, "LoyaltyPnts"), 15);
    EXPECT_EQ(dbl(r, "Transport"), 0.0);
    // Set by a successful header write. HeaderLookupFails checks the other side, that it stays
    // empty when the header could not be written.
    EXPECT_EQ(Glob().OpenDocumentTxTp, QStringLiteral("POSASL"));
}

class AccountDocumentHeader : public WorkingTables, public ::testing::WithParamInterface<const char*> {};

TEST_P(AccountDocumentHeader, KeepsTheBaseReferencesTheDocumentHolds)
{
    // Changes the type after the normal start of an account sale, so the rest of the document is
    // the same in each case and any difference in the base references comes from the type.
    CurrentDocument().Header.TxTp = QLatin1String(GetParam());
    CurrentDocument().Header.BaseType = QStringLiteral("POSPRK");
    CurrentDocument().Header.BaseRef = QStringLiteral("P0042");
    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    const QSqlRecord r = row(QStringLiteral("TempHeader"));
    EXPECT_EQ(str(r, "TxTp"), QLatin1String(GetParam()));
    EXPECT_EQ(str(r, "BaseType"), QStringLiteral("POSPRK"));
    EXPECT_EQ(str(r, "BaseRef"), QStringLiteral("P0042"));
}

INSTANTIATE_TEST_SUITE_P(Types, AccountDocumentHeader, ::testing::Values("DEBSOR", "DEBQOT", "DEBAPI"));

struct HeaderDefaultCase {
    const char* name;
    // Zero stands for a cash-up number that has not been set; the header then takes the session's
    // number, 7 in these tests.
    int cashUp;
    const char* paymentDate;
    int expectedCashUp;
    const char* expectedPaymentDate;
};
class HeaderDefaults : public WorkingTables, public ::testing::WithParamInterface<HeaderDefaultCase> {};

TEST_P(HeaderDefaults, CashUpAndDueDateFillOnlyWhenBlank)
{
    const HeaderDefaultCase& c = GetParam();
    CurrentDocument().Header.CashUpnumber = c.cashUp;
    CurrentDocument().Header.PaymentDate = QLatin1String(c.paymentDate);
    ASSERT_TRUE(st_Write_Header()) << Glob().LastErrorText.toStdString();
    const QSqlRecord r = row(QStringLiteral("TempHeader"));
    EXPECT_EQ(num(r, "CashUpNumber"), c.expectedCashUp);
    EXPECT_EQ(str(r, "PaymentDate"), QLatin1String(c.expectedPaymentDate));
    // The number that was filled in must also stand in the header group, not just in the stored
    // row, so that the document in memory agrees with the table.
    EXPECT_EQ(CurrentDocument().Header.CashUpnumber, c.expectedCashUp);
}

// A payment date made of spaces counts as blank and is worked out from the account's terms. A date
// or cash-up number the document already has is kept, even where the terms or the session would
// give another.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderDefaults,
                         ::testing::Values(HeaderDefaultCase{"blankTakesSessionAndTerms", 0, "", 7, "2024/07/30"},
                                           HeaderDefaultCase{"blankAfterTrimming", 0, "  ", 7, "2024/07/30"},
                                           HeaderDefaultCase{"ownValuesStay", 5, "2024/06/20", 5, "2024/06/20"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookupFailure {
    const char* name;
    const char* table;
    // A piece of the error text that names the lookup which failed, so that the test cannot pass
    // on a failure from some other step.
    const char* reason;
};
class HeaderLookupFails : public WorkingTables, public ::testing::WithParamInterface<LookupFailure> {};

TEST_P(HeaderLookupFails, AnswersFalseAndWritesNothing)
{
    // Removes the table one of the header's lookups reads. Both lookups come before the insert, so
    // a failure in either leaves TempHeader without a row and the open document's type unset.
    exec(QStringLiteral("DROP TABLE ") + QLatin1String(GetParam().table));
    EXPECT_FALSE(st_Write_Header());
    EXPECT_TRUE(Glob().LastErrorText.contains(QLatin1String(GetParam().reason))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(Glob().OpenDocumentTxTp.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, HeaderLookupFails,
                         ::testing::Values(LookupFailure{"period", "SysAP", "sld_GetPeriod"},
                                           LookupFailure{"dueDate", "DEBMaster", "su_GetPayDueDate"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingTables, HeaderRefusedByItsRecordOrTheDatabaseIsReportedWithoutADialog)
{
    // A blank company code is caught by the record while the statement is being built, so the
    // message carries the record's own number and nothing reaches the database.
    Glob().SessionCO.clear();
    EXPECT_FALSE(st_Write_Header());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("1 - Company Code is Blank"));
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 0);

    Glob().SessionCO = QStringLiteral("01");
    ASSERT_TRUE(st_Write_Header());
    // The same open document twice breaks the working table's key.
    Glob().LastErrorText.clear();
    // This time the record is content and the database refuses the duplicate key. The error text
    // was emptied first, so finding any text afterwards proves that this call reported it.
    EXPECT_FALSE(st_Write_Header());
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempHeader")), 1);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(WorkingTables, HeaderCustomerUpdateRewritesTheOpenDocumentsRowOnly)
{
    // Needs a header row to update. The second row, inserted next, shares the company, branch,
    // till and type and differs in the document number, so an update with an incomplete key would
    // change it too.
    ASSERT_TRUE(st_Write_Header());
    exec(QStringLiteral("INSERT INTO TempHeader (CO, Branch, Tillno, TxTp, DocNo, Name) VALUES (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("009"), QStringLiteral("03"), QStringLiteral("POSASL"),
          QStringLiteral("OTHER"), QStringLiteral("untouched")});
    TDocHeaderGroup& h = CurrentDocument().Header;
    // The texts are longer than their columns, to show that the update cuts them as the insert
    // does: the name to 50 characters, the warehouse to 5, the sales rep to 10 and the purchase
    // order to 15. "PO-1234567890123456" is stored as "PO-123456789012".
    h.Name = QStringLiteral("D'Arcy ") + QString(60, QLatin1Char('x'));
    h.Address1 = QStringLiteral("12 Long Rd");
    h.WH = QStringLiteral("0123456");
    h.SalesRep = QStringLiteral("R0123456789");
    h.Balance = 250.5;
    h.PurchaseOrder = QStringLiteral("PO-1234567890123456");
    ASSERT_TRUE(st_Update_HeaderCustomer());
    // Two rows exist now, so the document number is needed to pick the right one.
    const QSqlRecord r = row(QStringLiteral("TempHeader"), QStringLiteral("DocNo = ?"), {QStringLiteral("0300000042")});
    EXPECT_EQ(str(r, "Name"), h.Name.left(50));
    EXPECT_EQ(str(r, "Address1"), QStringLiteral("12 Long Rd"));
    EXPECT_EQ(str(r, "WH"), QStringLiteral("01234"));
    EXPECT_EQ(str(r, "Salesrep"), QStringLiteral("R012345678"));
    EXPECT_EQ(str(r, "PurchaseOrder"), QStringLiteral("PO-123456789012"));
    EXPECT_DOUBLE_EQ(dbl(r, "Balance"), 250.5);
    EXPECT_EQ(str(r, "SourceBranch"), QStringLiteral("001"));
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM TempHeader WHERE DocNo = ?"), {QStringLiteral("OTHER")}),
              QStringList{QStringLiteral("untouched")});
}

// ---- lines ----

TEST_F(WorkingTables, LinesAdvanceByTenAndCarryTheHeadersValues)
{
    captureLine("MILK", 2, 10.125);
    // These values replace those of captureLine, so the totals no longer equal price times
    // quantity. The writer is expected to store what it is given and not to work the totals out
    // again.
    TDocLineGroup& l = CurrentDocument().Line;
    l.Barcode = QStringLiteral("6001234");
    l.Singles = 6;
    l.LineDiscount = 0.555;
    l.LineTotalIncl = 20.245;
    l.CostExcl = 4.12345;
    l.Quantity = 2.125;
    l.Units = 1;
    l.SalesRep = QStringLiteral("R01");
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(CurrentDocument().Header.LineNo, 10);
    // The id comes from a counter in the database, so its starting value is not assumed. Only the
    // step of one to the next line is checked.
    const int firstId = CurrentDocument().Line.LineId;
    captureLine("BREAD");
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(CurrentDocument().Header.LineNo, 20);
    EXPECT_EQ(CurrentDocument().Line.LineId, firstId + 1);

    EXPECT_EQ(column(QStringLiteral("SELECT LineNo FROM TempDetails ORDER BY RecID")),
              (QStringList{QStringLiteral("10"), QStringLiteral("20")}));
    const QSqlRecord r = row(QStringLiteral("TempDetails"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
    EXPECT_EQ(str(r, "SourceBranch"), QStringLiteral("001"));
    EXPECT_EQ(str(r, "TillNo"), QStringLiteral("03"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "TxTp"), QStringLiteral("POSASL"));
    EXPECT_EQ(str(r, "Account"), QStringLiteral("ACC1"));
    EXPECT_EQ(str(r, "DrCr"), QStringLiteral("D"));
    EXPECT_EQ(str(r, "Wh"), QStringLiteral("02"));
    EXPECT_EQ(str(r, "BarCode"), QStringLiteral("6001234"));
    // BaseLine receives the line's Singles, set to 6 above.
    EXPECT_EQ(num(r, "BaseLine"), 6);
    EXPECT_EQ(str(r, "SapDocNo"), QStringLiteral("NN022NNNNNNNNNNNNNNN"));
    EXPECT_EQ(str(r, "DelMthd"), QStringLiteral("0000"));
    EXPECT_EQ(str(r, "SalesRep"), QStringLiteral("R01"));
    // Money is rounded half to even, here 10.125 to 10.12, 0.555 to 0.56 and 20.245 to 20.24. The
    // cost and the quantity keep their further decimals, because rounding 4.12345 or 2.125 would
    // change the line's value.
    EXPECT_DOUBLE_EQ(dbl(r, "Price"), 10.12);
    EXPECT_DOUBLE_EQ(dbl(r, "LineDiscount"), 0.56);
    EXPECT_DOUBLE_EQ(dbl(r, "TotalDiscount"), 0.56);
    EXPECT_DOUBLE_EQ(dbl(r, "LineTotalIncl"), 20.24);
    EXPECT_DOUBLE_EQ(dbl(r, "FinalTotal"), 20.24);
    EXPECT_DOUBLE_EQ(dbl(r, "CostExcl"), 4.12345);
    EXPECT_DOUBLE_EQ(dbl(r, "Quantity"), 2.125);
    EXPECT_EQ(num(r, "Units"), 1);
}

TEST_F(WorkingTables, AFreeStockLineReplacesTheQuantityOfTheOneAlreadyThere)
{
    captureLine("MILK", 1);
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString(); // none yet: inserted
    captureLine("BREAD");
    ASSERT_TRUE(st_Write_Detail());
    EXPECT_EQ(CurrentDocument().Header.LineNo, 20);

    // The code is given with spaces around it and must still be recognised. The stored quantity
    // becomes 3, not 1 + 3, and no row is added; the line counter nevertheless moves on to 30, so
    // line numbers can have gaps.
    captureLine("MILK", 3);
    CurrentDocument().Line.PromotionCode = QStringLiteral(" FREEC ");
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(CurrentDocument().Header.LineNo, 30);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT Quantity FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("MILK")}),
              QStringList{QStringLiteral("3")});

    // The paid line of the same item is not a free line.
    captureLine("BREAD", 5);
    // BREAD is already in the table, but without the free-stock code. The search has to match both
    // the item and the code, otherwise the paid line's quantity would be overwritten; instead a
    // third row is inserted.
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    ASSERT_TRUE(st_Write_Detail());
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 3);
}

TEST_F(WorkingTables, AFailedFreeLineUpdateIsShownAndReported)
{
    captureLine("MILK", 1);
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    ASSERT_TRUE(st_Write_Detail());
    // Without the column the update of the existing free line fails in the database. The first
    // line was written before this, so there is a free line to find and the writer takes the
    // update path and not the insert.
    exec(QStringLiteral("ALTER TABLE TempDetails DROP COLUMN Quantity"));
    captureLine("MILK", 2);
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    EXPECT_FALSE(st_Write_Detail());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(QStringLiteral("SysTempFiles.st_FindFreeStockLine - ")))
        << Glob().LastErrorText.toStdString();
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("TIL-004"));
    // The counter still stands at the first line's 10: it moves only when the write succeeds.
    EXPECT_EQ(CurrentDocument().Header.LineNo, 10);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 1);
}

struct LineFailure {
    const char* name;
    const char* setup; // SQL run first
    bool blankAccount;
    // A part of the expected error text. It is compared without regard to case, since PostgreSQL
    // reports a column such as LineNotes in lower case.
    const char* reason;
};
class LineNotWritten : public WorkingTables, public ::testing::WithParamInterface<LineFailure> {};

TEST_P(LineNotWritten, LeavesNoRowAndTheCounterAsItWas)
{
    const LineFailure& c = GetParam();
    if (*c.setup)
        exec(QLatin1String(c.setup));
    captureLine("MILK");
    // A number other than the starting zero, so the check below can tell a counter left alone from
    // one that was reset or moved on to 50.
    CurrentDocument().Header.LineNo = 40;
    if (c.blankAccount)
        CurrentDocument().Header.Account.clear();
    Glob().LastErrorText.clear();
    EXPECT_FALSE(st_Write_Detail());
    EXPECT_TRUE(Glob().LastErrorText.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(CurrentDocument().Header.LineNo, 40);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

// The cases stop the write at different steps: no counter to draw the line id from, an id beyond
// the integer range, a record that refuses its values, and a table that refuses the insert. In
// each of them no row is left and the counter does not move.
INSTANTIATE_TEST_SUITE_P(
    Failures, LineNotWritten,
    ::testing::Values(LineFailure{"noLineIdCounter", "DROP TABLE SYSNumbers", false, "sld_GenerateNumber"},
                      // Past the integer range: SQLite hands out a number that is no integer,
                      // PostgreSQL refuses to draw it.
                      LineFailure{"lineIdPastTheIntegerRange",
                                  "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) "
                                  "VALUES ('01', '001', 'DEB', 'DEBDID', 2147483647)",
                                  false, ""},
                      LineFailure{"refusedByTheRecord", "", true, "5 - [vtDocDetails]-Account is Blank"},
                      LineFailure{"refusedByTheDatabase", "ALTER TABLE TempDetails DROP COLUMN LineNotes", false,
                                  "LineNotes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingTables, ALineIdThatIsNoIntegerIsNamed)
{
    if (testOnPostgres())
        GTEST_SKIP() << "PostgreSQL's counter cannot pass the integer range";
    // 2147483647 is the largest 32-bit integer, so the next number drawn is 2147483648. It does
    // not fit the line's id, and the message must name the number that was drawn.
    exec(QStringLiteral("INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES (?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("DEB"), QStringLiteral("DEBDID"), 2147483647});
    captureLine("MILK");
    EXPECT_FALSE(st_Write_Detail());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("'2147483648' is not a valid integer value"));
}

// A line whose write met a dropped link may have been stored: it is not written again on the
// connection made afresh.
TEST_F(WorkingTables, ALineWhoseLinkDroppedIsNotWrittenAgain)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no server connection to lose";
    // Reads the highest line id drawn so far, or 0 when there is none. It is compared before and
    // after the failed write to see whether a number was used up.
    const QString counter =
        QStringLiteral("SELECT COALESCE(MAX(Number), 0) FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBDID'");
    TillQuery before(counter, {});
    ASSERT_TRUE(before.first()) << before.error().toStdString();
    const qint64 drawn = before.value(0).toLongLong();
    // Asks the server for the process that serves this test's own connection; a second connection
    // then ends that process, which is how the link is dropped.
    TillQuery pid(QStringLiteral("SELECT pg_backend_pid()"), {});
    ASSERT_TRUE(pid.first()) << pid.error().toStdString();
    auto admin = secondConnection(QStringLiteral("terminator"));
    // The 5000 makes the server wait up to five seconds for the process to end and answer true
    // only if it did. Without the wait the next write could still reach the old connection.
    TillQuery kill(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid.value(0)}, *admin);
    ASSERT_TRUE(kill.first()) << kill.error().toStdString();
    ASSERT_TRUE(kill.value(0).toBool());

    captureLine("MILK");
    CurrentDocument().Header.LineNo = 40;
    // The write must fail and not be repeated, because the caller cannot know whether the first
    // attempt was stored. An automatic second try could sell the item twice.
    EXPECT_FALSE(st_Write_Detail());
    EXPECT_EQ(CurrentDocument().Header.LineNo, 40);
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 0);
    TillQuery after(counter, {});
    ASSERT_TRUE(after.first()) << after.error().toStdString();
    // The counter reads as before, so the failed write left no drawn number behind either. These
    // queries already run on the connection made afresh, which shows that reading recovers by
    // itself.
    EXPECT_EQ(after.value(0).toLongLong(), drawn);
    // The next line goes in on the new connection.
    captureLine("BREAD");
    ASSERT_TRUE(st_Write_Detail()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 1);
}

TEST_F(WorkingTables, ATitleLineSitsOneBelowItsLine)
{
    // The title line takes its warehouse and sales rep from the line group that is open at the
    // time, so they are set before the call. The rep is cut to 10 characters.
    CurrentDocument().Line.Wh = QStringLiteral("05");
    CurrentDocument().Line.SalesRep = QStringLiteral("R0123456789XYZ");
    ASSERT_TRUE(st_Write_TitleLine(30, QStringLiteral("H"), QStringLiteral("Garden"), QStringLiteral("Tools")))
        << Glob().LastErrorText.toStdString();
    const QSqlRecord r = row(QStringLiteral("TempDetails"));
    EXPECT_EQ(num(r, "LineNo"), 29);
    EXPECT_EQ(str(r, "StockCode"), QStringLiteral("TITLE29"));
    EXPECT_EQ(str(r, "StockType"), QStringLiteral("H"));
    EXPECT_EQ(str(r, "Description1"), QStringLiteral("Garden"));
    EXPECT_EQ(str(r, "Description2"), QStringLiteral("Tools"));
    EXPECT_EQ(str(r, "BaseType"), QStringLiteral("TITLE"));
    EXPECT_EQ(str(r, "SapDocNo"), QStringLiteral("NN022NNNNNNNNNNNNNNN"));
    EXPECT_EQ(str(r, "Wh"), QStringLiteral("05"));
    EXPECT_EQ(str(r, "SalesRep"), QStringLiteral("R012345678"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
    EXPECT_EQ(num(r, "AP"), CurrentDocument().Header.AP);
    EXPECT_EQ(CurrentDocument().Header.LineNo, 0); // a title line takes no number of its own

    // The record refuses a line without an account. The title writer puts its own name in front of
    // the record's message, and the row written earlier stays the only one.
    CurrentDocument().Header.Account.clear();
    EXPECT_FALSE(st_Write_TitleLine(40, QStringLiteral("H"), QStringLiteral("x"), QString()));
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("[SysTempFiles.st_Write_TitleLine] Error building title INSERT. "
                                                   "Reason: 5 - [vtDocDetails]-Account is Blank"));
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 1);
}

struct LineUpdateCase {
    const char* name;
    // "Y" marks a price typed by hand. Such a line gives up its promotion when it is updated,
    // while "N" leaves the promotion as stored.
    const char* priceChange;
    const char* storedPromotion;
};
class DetailLineUpdate : public WorkingTables, public ::testing::WithParamInterface<LineUpdateCase> {};

TEST_P(DetailLineUpdate, WritesTheLineGroupAndAHandPricedLineLosesItsPromotion)
{
    captureLine("MILK");
    TDocLineGroup& l = CurrentDocument().Line;
    l.Promotion = QStringLiteral("Y");
    l.PromotionType = QStringLiteral("V");
    l.PromotionCode = QStringLiteral("VARPR");
    ASSERT_TRUE(st_Write_Detail());
    // The update finds its row by RecID and not by the document key and line number, so the id is
    // read back from the table first.
    const int recId = column(QStringLiteral("SELECT RecID FROM TempDetails")).first().toInt();

    l.PriceChange = QLatin1String(GetParam().priceChange);
    l.Quantity = 3;
    // Both amounts are exact ties: 8.125 goes down to 8.12 and 24.375 up to 24.38, each to the
    // even digit. Because the line group itself is changed, the caller's copy and the stored row
    // agree afterwards.
    l.Price = 8.125;
    l.LineTotalIncl = 24.375;
    l.Text4 = QString(120, QLatin1Char('n'));
    ASSERT_TRUE(st_Update_DetailLine(recId));
    EXPECT_DOUBLE_EQ(l.Price, 8.12); // rounded in the line group itself
    EXPECT_DOUBLE_EQ(l.LineTotalIncl, 24.38);
    const QSqlRecord r = row(QStringLiteral("TempDetails"));
    EXPECT_DOUBLE_EQ(dbl(r, "Quantity"), 3.0);
    EXPECT_DOUBLE_EQ(dbl(r, "Price"), 8.12);
    EXPECT_DOUBLE_EQ(dbl(r, "LineTotalIncl"), 24.38);
    EXPECT_EQ(str(r, "PromotionCode"), QLatin1String(GetParam().storedPromotion));
    // Promotion has to be empty exactly when the code is expected to be empty, so the flag and the
    // code are cleared or kept together.
    EXPECT_EQ(str(r, "Promotion").isEmpty(), !*GetParam().storedPromotion);
    EXPECT_EQ(str(r, "PriceChange"), QLatin1String(GetParam().priceChange));
    EXPECT_EQ(str(r, "Text4"), QString(100, QLatin1Char('n')));
}

INSTANTIATE_TEST_SUITE_P(Cases, DetailLineUpdate,
                         ::testing::Values(LineUpdateCase{"handPriced", "Y", ""},
                                           LineUpdateCase{"gridPriced", "N", "VARPR"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingTables, AFailedLineUpdateShowsTheExecutorsDialog)
{
    // Unlike a failed insert of a line, which only fills LastErrorText, a failed update of a line
    // also shows a dialog.
    exec(QStringLiteral("DROP TABLE TempDetails"));
    EXPECT_FALSE(st_Update_DetailLine(1));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("TIL-004"));
}

// ---- payments ----

TEST_F(WorkingTables, APaymentCarriesTheKeyTheCashUpAndOnlyTheMaskedCard)
{
    // No header is written in this test, so the transaction time that the header writer would set
    // is put in by hand. The payment stores it as CashUpTime.
    CurrentDocument().Header.TranTime = QStringLiteral("10:05:00");
    capturePayment("CR", 115.555);
    TDocPaymentGroup& p = CurrentDocument().Payment;
    p.LineNo = 1;
    p.CardNo = QStringLiteral("************1234");
    p.CardCVC = QStringLiteral("123");
    p.CardBudget = 12;
    p.CCTxanID = 99;
    ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
    const QSqlRecord r = row(QStringLiteral("TempPayments"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
    EXPECT_EQ(str(r, "SourceBranch"), QStringLiteral("001"));
    EXPECT_EQ(str(r, "TillNo"), QStringLiteral("03"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "Account"), QStringLiteral("ACC1"));
    EXPECT_EQ(str(r, "TranDate"), QStringLiteral("2024/06/15"));
    EXPECT_EQ(str(r, "CashUpNumber"), QStringLiteral("7"));
    EXPECT_EQ(str(r, "CashUpDate"), QStringLiteral("2024/06/15"));
    EXPECT_EQ(str(r, "CashUpTime"), QStringLiteral("10:05:00"));
    EXPECT_EQ(str(r, "CardNo"), QStringLiteral("************1234"));
    // The code was set to 123 in the payment group and must not reach the table, while the masked
    // number is stored as it was given.
    EXPECT_TRUE(str(r, "CardCVC").isEmpty());
    EXPECT_EQ(num(r, "CardBudget"), 12);
    EXPECT_EQ(num(r, "CCTxanID"), 99);
    EXPECT_DOUBLE_EQ(dbl(r, "Amount"), 115.555); // as it stands
}

// Whatever card number a caller hands in, the working and the stored payment keep it masked.
struct CardNumberCase {
    const char* name;
    const char* given;
    const char* kept;
};

class PaymentCardNumber : public WorkingTables, public ::testing::WithParamInterface<CardNumberCase> {};

// Sends the same number through both writers, the working payment and the stored one, since each
// must do the masking itself and not rely on the caller.
TEST_P(PaymentCardNumber, IsKeptMaskedWhateverTheCallerHandsIn)
{
    capturePayment("CR", 50);
    CurrentDocument().Payment.LineNo = 1;
    CurrentDocument().Payment.CardNo = QString::fromLatin1(GetParam().given);
    ASSERT_TRUE(st_Write_Payment()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(str(row(QStringLiteral("TempPayments")), "CardNo"), QString::fromLatin1(GetParam().kept));

    SqlStatement stored;
    // Only builds the statement, for the document number passed in and not for the working number.
    // The caller has to add it to a batch and run it, so that the payment can be stored together
    // with the rest of the document.
    ASSERT_TRUE(st_Stored_Payment_SQL(QStringLiteral("0300000099"), stored)) << Glob().LastErrorText.toStdString();
    SqlBatch batch;
    batch.add(stored);
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(str(row(QStringLiteral("DOCPayments")), "CardNo"), QString::fromLatin1(GetParam().kept));
}

// Every digit but the last four becomes a star, and spaces stay where they are, so "4111 1111 1111
// 1111" gives "**** **** **** 1111" and 19 digits give 15 stars and four digits. A partly masked
// number loses its leading digits too.
INSTANTIATE_TEST_SUITE_P(Numbers, PaymentCardNumber,
                         ::testing::Values(CardNumberCase{"Whole", "4111111111111111", "************1111"},
                                           CardNumberCase{"Spaced", "4111 1111 1111 1111", "**** **** **** 1111"},
                                           CardNumberCase{"Nineteen", "6011000990139424123", "***************4123"},
                                           CardNumberCase{"AlreadyMasked", "************1234", "************1234"},
                                           CardNumberCase{"PartlyMasked", "411111******1111", "************1111"},
                                           CardNumberCase{"None", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingTables, APaymentRefusedByItsRecordIsNotWritten)
{
    // An amount of zero is refused by the record, so no statement is run and no dialog appears;
    // the caller learns the reason from LastErrorText. Negative amounts are refunds and are not
    // caught by this rule.
    capturePayment("CA", 0);
    EXPECT_FALSE(st_Write_Payment());
    EXPECT_EQ(Glob().LastErrorText, QStringLiteral("7 - The Transaction Amount is Zero"));
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(WorkingTables, PaymentAndBillPaymentDatabaseFailuresShowTheExecutorsDialog)
{
    exec(QStringLiteral("DROP TABLE TempPayments"));
    capturePayment("CA", 10);
    EXPECT_FALSE(st_Write_Payment());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("TIL-004"));

    // The log is emptied between the two halves. Otherwise the dialog of the first failure would
    // still be the last one shown and would satisfy the second check.
    sfg_ClearDialogLog();
    exec(QStringLiteral("DROP TABLE TempBluPayments"));
    CurrentDocument().BluPayment.ProviderID = QStringLiteral("P1");
    EXPECT_FALSE(st_Write_BluPayment());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("TIL-004"));
}

TEST_F(WorkingTables, ABillPaymentCarriesItsSixteenTextsAndTheAmount)
{
    // The key of the row comes from the header and the session; the group supplies just the bill's
    // own fields. Its names differ in case from some of the columns, for example NoticeNumber and
    // Noticenumber.
    TDocBluPaymentGroup& b = CurrentDocument().BluPayment;
    b.ProviderID = QStringLiteral("CITY");
    b.AccountNo = QStringLiteral("ACC-778");
    b.NoticeNumber = QStringLiteral("N123");
    b.OffenceDateTime = QStringLiteral("2024/06/01 08:00");
    b.OffenceLocation = QStringLiteral("Main Rd");
    b.AmountDue = 150.75;
    ASSERT_TRUE(st_Write_BluPayment()) << Glob().LastErrorText.toStdString();
    const QSqlRecord r = row(QStringLiteral("TempBluPayments"));
    EXPECT_EQ(str(r, "Branch"), QStringLiteral("009"));
    EXPECT_EQ(str(r, "TillNo"), QStringLiteral("03"));
    EXPECT_EQ(str(r, "DocNo"), QStringLiteral("0300000042"));
    EXPECT_EQ(str(r, "ProviderID"), QStringLiteral("CITY"));
    EXPECT_EQ(str(r, "Noticenumber"), QStringLiteral("N123"));
    EXPECT_EQ(str(r, "OffenceDatetime"), QStringLiteral("2024/06/01 08:00"));
    EXPECT_EQ(str(r, "OffenceLocation"), QStringLiteral("Main Rd"));
    EXPECT_DOUBLE_EQ(dbl(r, "AmountDue"), 150.75);
}

// ---- one key for the whole document ----

TEST_F(WorkingTables, EveryWorkingRowCarriesTheDebtorBranchAndTheStoresReadsFindThemAll)
{
    // Writes one document with every writer, so that differences between their keys come to light.
    // Two stock lines and one title make the three rows expected in TempDetails.
    ASSERT_TRUE(st_Write_Header());
    captureLine("MILK");
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    ASSERT_TRUE(st_Write_Detail());
    ASSERT_TRUE(st_Write_TitleLine(20, QStringLiteral("H"), QStringLiteral("Title"), QString()));
    captureLine("BREAD");
    ASSERT_TRUE(st_Write_Detail());
    capturePayment("CA", 20);
    ASSERT_TRUE(st_Write_Payment());
    CurrentDocument().BluPayment.ProviderID = QStringLiteral("CITY");
    ASSERT_TRUE(st_Write_BluPayment());

    for (const char* table : {"TempHeader", "TempDetails", "TempPayments", "TempBluPayments"}) {
        EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT Branch FROM %1").arg(QLatin1String(table))),
                  QStringList{QStringLiteral("009")})
            << table;
        EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT TillNo FROM %1").arg(QLatin1String(table))),
                  QStringList{QStringLiteral("03")})
            << table;
    }
    // TempBluPayments is not in this list, so SourceBranch is checked for the three other tables
    // only.
    for (const char* table : {"TempHeader", "TempDetails", "TempPayments"})
        EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT SourceBranch FROM %1").arg(QLatin1String(table))),
                  QStringList{QStringLiteral("001")})
            << table;
    // Counts through the store's own key. A row whose company, branch, till, type or number
    // differed from it would be missing here, even though it is in the table.
    EXPECT_EQ(keyed(QStringLiteral("TempHeader")), 1);
    EXPECT_EQ(keyed(QStringLiteral("TempDetails")), 3);
    EXPECT_EQ(keyed(QStringLiteral("TempPayments")), 1);
    EXPECT_EQ(keyed(QStringLiteral("TempBluPayments")), 1);

    // The store's own reads and updates find them under the same key.
    captureLine("MILK", 4);
    CurrentDocument().Line.PromotionCode = QStringLiteral("FREEC");
    bool found = false;
    // The return value says whether the search worked, and found says whether there was such a
    // line. Both need checking, because a search that finds nothing is no failure.
    ASSERT_TRUE(st_FindFreeStockLine(found));
    EXPECT_TRUE(found);
    CurrentDocument().Header.Name = QStringLiteral("Found");
    ASSERT_TRUE(st_Update_HeaderCustomer());
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM TempHeader")), QStringList{QStringLiteral("Found")});
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

TEST_F(WorkingTables, NoWriterExecutesOrEmptiesACallersBatch)
{
    // This batch is never handed to a writer. It stands for work a caller has collected but not
    // yet run, and no writer may run or empty it through some shared state.
    SqlBatch callers;
    callers.add(QStringLiteral("INSERT INTO SVRTrig (TxTp, Status) VALUES (?, ?)"),
                {QStringLiteral("CALLER"), QStringLiteral("0")});
    ASSERT_TRUE(st_Write_Header());
    captureLine("MILK");
    ASSERT_TRUE(st_Write_Detail());
    ASSERT_TRUE(st_Write_TitleLine(20, QStringLiteral("H"), QStringLiteral("T"), QString()));
    capturePayment("CA", 10);
    ASSERT_TRUE(st_Write_Payment());
    CurrentDocument().BluPayment.ProviderID = QStringLiteral("P");
    ASSERT_TRUE(st_Write_BluPayment());
    ASSERT_TRUE(st_Update_HeaderCustomer());
    ASSERT_TRUE(st_Update_DetailLine(1));
    // A zero amount makes the payment writer refuse, so the path that gives up early is covered
    // along with the successful ones.
    capturePayment("CA", 0);
    EXPECT_FALSE(st_Write_Payment()); // a refusal leaves it too
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));

    // The batch must still hold its one statement and the table must still be empty. Running it
    // afterwards and finding one row shows that the statement was intact and had not run before.
    EXPECT_EQ(callers.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    ASSERT_TRUE(db().til_ExecSQL(callers, false));
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 1);
}

} // namespace
