// Moving the open document to another number, and numbering its lines 10, 20, 30 ...
#include "documents/DocRenumber.h"

#include "SaleTestEnv.h"
#include "documents/DocVoids.h"
#include "support/RefusedWrites.h"

using namespace till;
using namespace till::test;

namespace {

class Renumbering : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        // A till sharing the debtors of another branch: every working row, void rows
        // included, carries the debtor branch.
        Glob().DebtorBranch = QStringLiteral("009");
        // Comes after the branch is set, so that the sale's rows are written under it.
        startSale();
        // Gives the document its row in TempHeader, which the tests that move it count.
        writeHeader();
    }
    // Sorted by number, so this shows which numbers are in use but not which line holds them; the
    // order test reads the stock codes as well.
    QList<int> lineNumbers()
    {
        QList<int> out;
        for (const QSqlRecord& r : rows(QStringLiteral("SELECT LineNo FROM TempDetails ORDER BY LineNo")))
            out << num(r, "LineNo");
        return out;
    }
    // The table name is placed into the text because SQL can't bind one; the document number is
    // bound. Rows of other tills under the same number count too.
    int rowsUnder(const QString& table, const QString& docNo)
    {
        return int(number(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DocNo = ?").arg(table), {docNo}));
    }
};

TEST_F(Renumbering, LinesBecomeTensInTheirOrderAndTheLastNumberIsKept)
{
    for (const char* code : {"A", "B", "C", "D"})
        addLine({QString::fromLatin1(code)});
    // A title line squeezed in at 19, before B.
    exec(QStringLiteral("UPDATE TempDetails SET LineNo = ?, StockType = ? WHERE StockCode = ?"),
         {19, QStringLiteral("H"), QStringLiteral("C")});
    // C at 19 and B at 20 lie one apart, so the order must come from the numbers and not from the
    // order of entry. Renumbered, C takes 20, the number B holds at that moment, and B goes on to
    // 30.
    exec(QStringLiteral("UPDATE TempDetails SET LineNo = ? WHERE StockCode = ?"), {19 + 1, QStringLiteral("B")});
    // The header's rep is written to the lines along with their new numbers.
    CurrentDocument().Header.SalesRep = QStringLiteral("REP9");
    ASSERT_TRUE(st_ReNum_DetailLines()) << Glob().LastErrorText.toStdString();
    // The last number given out, which is also four lines times ten.
    EXPECT_EQ(Glob().DocBufInt[0], 40);
    QStringList order;
    for (const QSqlRecord& r :
         rows(QStringLiteral("SELECT StockCode, LineNo, SalesRep FROM TempDetails ORDER BY LineNo"))) {
        order << str(r, "StockCode") + QLatin1Char('@') + str(r, "LineNo");
        EXPECT_EQ(str(r, "SalesRep"), QStringLiteral("REP9"));
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("A@10"), QStringLiteral("C@20"), QStringLiteral("B@30"),
                                  QStringLiteral("D@40")}));
}

TEST_F(Renumbering, ADocumentWithoutLinesLeavesZero)
{
    // Any value but zero will do: it shows that the routine writes the zero itself when there is
    // no line to number.
    Glob().DocBufInt[0] = 99;
    ASSERT_TRUE(st_ReNum_DetailLines());
    EXPECT_EQ(Glob().DocBufInt[0], 0);
}

class DispatchBalances : public Renumbering, public ::testing::WithParamInterface<const char*> {};

// An empty flag is not the same as "N": the balance of 3 survives both "Y" and "" and is cleared
// for "N" alone.
TEST_P(DispatchBalances, AreClearedOnlyWhenTheDocumentIsNotForDispatch)
{
    addLine({QStringLiteral("A")});
    exec(QStringLiteral("UPDATE TempDetails SET DispatchBalance = ?"), {3.0});
    CurrentDocument().Header.Dispatch = QString::fromLatin1(GetParam());
    ASSERT_TRUE(st_ReNum_DetailLines());
    const double expected = CurrentDocument().Header.Dispatch == QLatin1String("N") ? 0.0 : 3.0;
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT DispatchBalance FROM TempDetails")), expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, DispatchBalances, ::testing::Values("N", "Y", ""));

TEST_F(Renumbering, EveryWorkingTableAndTheVoidRowsMoveToTheNewNumber)
{
    addLine({QStringLiteral("A")});
    addLine({QStringLiteral("B")});
    addPayment(QStringLiteral("CA"), 20);
    // Creates the rows in POSVoidsHdr and POSVoidsDet, without which the two void tables would
    // have nothing to move.
    ASSERT_TRUE(st_Create_POSVoids(0, QStringLiteral("N")));
    const QString co = QStringLiteral("01"), branch = QStringLiteral("009"), till = QStringLiteral("03"),
                  type = QStringLiteral("POSCSH"), working = QStringLiteral("0300000042");
    // Filled with just the columns that identify the document, since no other value matters to the
    // move.
    for (const char* table : {"TempBluPayments", "TempComboDetails", "TempSerials"})
        exec(QStringLiteral("INSERT INTO %1 (CO, Branch, TillNo, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)")
                 .arg(QLatin1String(table)),
             {co, branch, till, type, working});
    // These two carry no till: rows of the document move whatever till wrote them.
    for (const char* table : {"TempDetLineDisp", "TempDOCSignatures"})
        exec(QStringLiteral("INSERT INTO %1 (CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?)").arg(QLatin1String(table)),
             {co, branch, type, working});
    // Another till's header under the same number stays where it is.
    exec(QStringLiteral("INSERT INTO TempHeader (CO, Branch, TillNo, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)"),
         {co, branch, QStringLiteral("04"), type, working});

    ASSERT_TRUE(st_ReNumber_Doc(working, QStringLiteral("03123"))) << Glob().LastErrorText.toStdString();
    const QStringList tables{
        QStringLiteral("TempDetails"),       QStringLiteral("TempPayments"), QStringLiteral("TempBluPayments"),
        QStringLiteral("TempComboDetails"),  QStringLiteral("TempSerials"),  QStringLiteral("TempDetLineDisp"),
        QStringLiteral("TempDOCSignatures"), QStringLiteral("POSVoidsHdr"),  QStringLiteral("POSVoidsDet")};
    for (const QString& table : tables) {
        EXPECT_EQ(rowsUnder(table, working), 0) << table.toStdString();
        // Checking for zero rows under the old number is not enough, because rows that were
        // deleted would pass it too.
        EXPECT_GT(rowsUnder(table, QStringLiteral("03123")), 0) << table.toStdString();
    }
    EXPECT_EQ(rowsUnder(QStringLiteral("TempHeader"), QStringLiteral("03123")), 1);
    // Two headers had the working number, one for till 03 and one for till 04. One moved, so one
    // is left here and one stands under the new number.
    EXPECT_EQ(rowsUnder(QStringLiteral("TempHeader"), working), 1);
    // The move changes rows in the database and nothing in memory, so a caller that goes on with
    // the document has to set the new number itself.
    EXPECT_EQ(CurrentDocument().Header.TempDocNo, working);
}

TEST_F(Renumbering, ANumberWithoutRowsSucceedsAndChangesNothing)
{
    addLine({QStringLiteral("A")});
    ASSERT_TRUE(st_ReNumber_Doc(QStringLiteral("NOTHERE"), QStringLiteral("03123")));
    EXPECT_EQ(rowsUnder(QStringLiteral("TempDetails"), QStringLiteral("0300000042")), 1);
    EXPECT_EQ(rowsUnder(QStringLiteral("TempDetails"), QStringLiteral("03123")), 0);
}

TEST_F(Renumbering, AFailureMovesNothing)
{
    addLine({QStringLiteral("A")});
    ASSERT_TRUE(st_Create_POSVoids(0, QStringLiteral("N")));
    // Refuses updates to the void details while this object lives. The other tables could still be
    // written, so the checks at the end show that the move is all or nothing.
    RefusedWrites refuse(db(), QStringLiteral("POSVoidsDet"), RefusedWrites::Update);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    // Drops what the set-up may have logged, so that the dialog check below is about the move
    // alone.
    sfg_ClearDialogLog();
    EXPECT_FALSE(st_ReNumber_Doc(QStringLiteral("0300000042"), QStringLiteral("03123")));
    EXPECT_TRUE(Glob().LastErrorText.contains(RefusedWrites::refusalText(QStringLiteral("POSVoidsDet"))));
    // The failure is reported through the result and LastErrorText; showing it is left to the
    // caller.
    EXPECT_EQ(errorDialog(), nullptr);
    for (const char* table : {"TempHeader", "TempDetails", "POSVoidsHdr"})
        EXPECT_EQ(rowsUnder(QLatin1String(table), QStringLiteral("03123")), 0) << table;
}

TEST_F(Renumbering, AFailedLineUpdateIsReportedThroughTheReadText)
{
    addLine({QStringLiteral("A")});
    // At 15 the line is out of place and has to be written. Had it already been right in number,
    // rep and balance, no update would be tried and none could be refused.
    exec(QStringLiteral("UPDATE TempDetails SET LineNo = ?"), {15});
    RefusedWrites refuse(db(), QStringLiteral("TempDetails"), RefusedWrites::Update);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    EXPECT_FALSE(st_ReNum_DetailLines());
    // The update runs as part of the pass that reads the lines, so its message ends up as the
    // reason inside the read's message, with the routine named twice.
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTempFiles.st_ReNum_DetailLines] SQL Error reading object \"TempDetails\". Reason: "
                       "[SysTempFiles.st_ReNum_DetailLines] Failed to update \"TempDetails\". Reason: ")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(lineNumbers(), QList<int>{15});
}


// A line that already holds its number, the rep and (off dispatch) a zero balance is not
// written again: a new line at the end of a long sale writes only what moved.
struct InPlaceCase {
    const char* name;
    const char* change; // run on the numbered lines; empty for none
    // The rep in the header for the second pass; the first pass always runs with REP1, so another
    // name here makes the lines differ.
    const char* salesRep;
    // How many statements the second pass may put into the batch.
    int updates;
};

class LinesInPlace : public Renumbering, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(LinesInPlace, OnlyLinesThatDifferAreUpdated)
{
    const InPlaceCase& c = GetParam();
    // Needed for the balance case: off dispatch, a line with a balance counts as different and
    // must be written.
    CurrentDocument().Header.Dispatch = QStringLiteral("N");
    CurrentDocument().Header.SalesRep = QStringLiteral("REP1");
    for (const char* code : {"A", "B", "C"})
        addLine({QString::fromLatin1(code)});
    // The first pass writes the lines right away, which gives the second one a document that is
    // fully in place.
    ASSERT_TRUE(st_ReNum_DetailLines()) << Glob().LastErrorText.toStdString();
    if (*c.change)
        exec(QString::fromLatin1(c.change));
    CurrentDocument().Header.SalesRep = QString::fromLatin1(c.salesRep);
    SqlBatch batch;
    // This form only collects the updates in the batch. The last number, 30, is known at once, but
    // the table changes when the caller runs the batch.
    ASSERT_TRUE(st_ReNum_DetailLines(batch));
    EXPECT_EQ(batch.statements().size(), c.updates);
    EXPECT_EQ(Glob().DocBufInt[0], 30);
    ASSERT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(lineNumbers(), (QList<int>{10, 20, 30}));
    // Counts the lines that carry the rep, including those that were skipped, so a line left out
    // by mistake brings the count below 3.
    EXPECT_EQ(
        column(QStringLiteral("SELECT SalesRep FROM TempDetails WHERE SalesRep = ?"), {QString::fromLatin1(c.salesRep)})
            .size(),
        3);
    EXPECT_EQ(number(QStringLiteral("SELECT SUM(DispatchBalance) FROM TempDetails")), 0.0);
    if (c.updates == 0) {
        // Nothing to write: the renumbering passes even where no line may be updated.
        RefusedWrites refuse(db(), QStringLiteral("TempDetails"), RefusedWrites::Update);
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_TRUE(st_ReNum_DetailLines()) << Glob().LastErrorText.toStdString();
    }
}

// B at 25 still lies between 10 and 30, so the order holds and one update puts it back to 20.
// Another rep touches all three lines, and a rep that is NULL counts as different from REP1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesInPlace,
    ::testing::Values(
        InPlaceCase{"AllInPlace", "", "REP1", 0},
        InPlaceCase{"OneLineOutOfPlace", "UPDATE TempDetails SET LineNo = 25 WHERE StockCode = 'B'", "REP1", 1},
        InPlaceCase{"AnotherRep", "", "REP2", 3},
        InPlaceCase{"ARepLeftEmpty", "UPDATE TempDetails SET SalesRep = NULL WHERE StockCode = 'C'", "REP1", 1},
        InPlaceCase{"ABalanceOffDispatch", "UPDATE TempDetails SET DispatchBalance = 2 WHERE StockCode = 'A'", "REP1",
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
