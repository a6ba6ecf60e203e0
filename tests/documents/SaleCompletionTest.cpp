// A sale completed in one transaction: everything it stores commits together, and a write
// refused at any step leaves nothing of it stored and the working document whole.
#include "documents/SaleCompletion.h"

#include "SaleTestEnv.h"
#include "core/SvrTrig.h"
#include "documents/DocTotals.h"
#include "documents/DocVoids.h"
#include "support/RefusedWrites.h"
#include "core/UnsettledCommit.h"

using namespace till;
using namespace till::test;

namespace {

// Completes a small sale and compares the tables it touches with their state before, both when the
// completion succeeds and when it is stopped at a chosen point. The fixture sets up the number
// counter, the till amounts and a voucher, then builds a paid sale with one voided line. Two
// helpers describe the permitted outcomes: everything stored under the final number with the
// working tables empty, or nothing stored with the working document intact. RefusedWrites makes
// the database reject a chosen write while the object lives, so a retry has to come after its
// scope ends.
const QString kWorkingNo = QStringLiteral("0300000042");

class Completion : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        // The counter stands at 500, so the first number drawn is 501; behind till number 03 it
        // becomes 03501.
        exec(QStringLiteral("INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("POS"), QStringLiteral("POSCSH"), 500});
        // The starting amounts differ from one another, so a payment booked to the wrong column
        // shows up. After the sale they must read 100 + 3, 50 + 10 and 0 + 5.
        exec(QStringLiteral("UPDATE POSTillMaster SET Cash = ?, CreditCards = ?, Vouchers = ?"), {100.0, 50.0, 0.0});
        addVoucher(QStringLiteral("V1"), 5);
        buildSale(true);
    }

    // Three lines, one of them voided and deleted, paid by cash, card and a voucher.
    void buildSale(bool withVoid)
    {
        startSale();
        writeHeader();
        addLine({QStringLiteral("A"), 2, 5.75});
        addLine({QStringLiteral("B"), 1, 9.99});
        addLine({QStringLiteral("C"), 1, 6.50});
        if (withVoid) {
            const int recId =
                int(number(QStringLiteral("SELECT RecID FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("B")}));
            // The void is recorded while the line still exists, because its values are read from
            // TempDetails. Deleting first would leave nothing to record.
            ASSERT_TRUE(st_Create_POSVoids(recId, QStringLiteral("N")));
            exec(QStringLiteral("DELETE FROM TempDetails WHERE RecID = ?"), {recId});
        }
        addPayment(QStringLiteral("CA"), 3);
        addPayment(QStringLiteral("CR"), 10);
        addPayment(QStringLiteral("VC"), 5, QStringLiteral("V1"));
        ASSERT_TRUE(st_UpdateHeaderTotals());
        // Without the voided B the sale is 2 x 5.75 + 6.50 = 18.00, which matches the payments of
        // 3 + 10 + 5. The totals are therefore updated after the deletion.
        ASSERT_DOUBLE_EQ(CurrentDocument().Header.TotalIncl, 18.00);
    }

    // Counts cannot be negative, so a sum of 0 proves that the three tables are empty.
    int storedRows()
    {
        return count(QStringLiteral("DOCHeader")) + count(QStringLiteral("DOCDetails")) +
               count(QStringLiteral("DOCPayments"));
    }
    int rowsUnder(const QString& table, const QString& docNo)
    {
        // A table name cannot be bound as a parameter, so it is placed in the text; the document
        // number is bound.
        return int(number(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DocNo = ?").arg(table), {docNo}));
    }

    // Nothing of the sale stored, everything of it still in the working tables.
    void expectNothingStoredAndTheWorkingDocumentWhole()
    {
        EXPECT_EQ(storedRows(), 0);
        const QSqlRecord till = row(QStringLiteral("SELECT * FROM POSTillMaster"));
        EXPECT_DOUBLE_EQ(dbl(till, "Cash"), 100.0);
        EXPECT_DOUBLE_EQ(dbl(till, "CreditCards"), 50.0);
        EXPECT_DOUBLE_EQ(dbl(till, "Vouchers"), 0.0);
        EXPECT_EQ(str(till, "LastDocNo"), QString());
        EXPECT_EQ(str(row(QStringLiteral("SELECT Status FROM POSVouchers")), "Status"), QStringLiteral("U"));
        EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
        EXPECT_EQ(rowsUnder(QStringLiteral("TempHeader"), kWorkingNo), 1);
        // Two lines remain because B was deleted while the sale was built. Their numbers must
        // still be 10 and 30: the renumbering to 10 and 20 belongs to the stored lines and must
        // not reach the working rows.
        EXPECT_EQ(rowsUnder(QStringLiteral("TempDetails"), kWorkingNo), 2);
        EXPECT_EQ(rowsUnder(QStringLiteral("TempPayments"), kWorkingNo), 3);
        EXPECT_EQ(rowsUnder(QStringLiteral("POSVoidsHdr"), kWorkingNo), 1);
        EXPECT_EQ(rowsUnder(QStringLiteral("POSVoidsDet"), kWorkingNo), 1);
        QList<int> lineNumbers;
        for (const QSqlRecord& r : rows(QStringLiteral("SELECT LineNo FROM TempDetails ORDER BY LineNo")))
            lineNumbers << num(r, "LineNo");
        EXPECT_EQ(lineNumbers, (QList<int>{10, 30}));
        // The document in memory has to keep the working number as well, since a retry uses it to
        // find these rows.
        EXPECT_EQ(CurrentDocument().Header.DocNo, kWorkingNo);
        EXPECT_EQ(CurrentDocument().Header.TempDocNo, kWorkingNo);
    }

    void expectStoredWhole(const QString& docNo)
    {
        EXPECT_EQ(rowsUnder(QStringLiteral("DOCHeader"), docNo), 1);
        QList<int> lineNumbers;
        for (const QSqlRecord& r :
             rows(QStringLiteral("SELECT LineNo, SalesRep FROM DOCDetails WHERE DocNo = ? ORDER BY LineNo"), {docNo})) {
            lineNumbers << num(r, "LineNo");
            EXPECT_EQ(str(r, "SalesRep"), QStringLiteral("REP1"));
        }
        // The gap left by the voided line is closed: 10 and 30 are stored as 10 and 20.
        EXPECT_EQ(lineNumbers, (QList<int>{10, 20}));
        EXPECT_EQ(rowsUnder(QStringLiteral("DOCPayments"), docNo), 3);
        const QSqlRecord till = row(QStringLiteral("SELECT * FROM POSTillMaster"));
        EXPECT_DOUBLE_EQ(dbl(till, "Cash"), 103.0);
        EXPECT_DOUBLE_EQ(dbl(till, "CreditCards"), 60.0);
        EXPECT_DOUBLE_EQ(dbl(till, "Vouchers"), 5.0);
        EXPECT_EQ(str(till, "LastDocNo"), docNo);
        const QSqlRecord voucher = row(QStringLiteral("SELECT * FROM POSVouchers"));
        EXPECT_EQ(str(voucher, "Status"), QStringLiteral("P"));
        EXPECT_EQ(str(voucher, "PaidDocNo"), docNo);
        QStringList requests;
        for (const QSqlRecord& r : rows(QStringLiteral("SELECT TxTp, DocNo FROM SVRTrig ORDER BY RecID"))) {
            requests << str(r, "TxTp");
            EXPECT_EQ(str(r, "DocNo"), docNo);
        }
        // The sale's request must come before the one for its voids, in order of insertion. The
        // exact list also means that this helper does not suit a sale with added caller statements
        // or one without voids.
        EXPECT_EQ(requests, (QStringList{QStringLiteral("POSCSH"), QStringLiteral("POSVDS")}));
        // The void rows were written under the working number and must have moved to the final
        // one.
        EXPECT_EQ(rowsUnder(QStringLiteral("POSVoidsHdr"), docNo), 1);
        EXPECT_EQ(rowsUnder(QStringLiteral("POSVoidsDet"), docNo), 1);
        for (const char* table : {"TempHeader", "TempDetails", "TempPayments"})
            EXPECT_EQ(count(QLatin1String(table)), 0) << table;
    }
};

TEST_F(Completion, OneCallStoresTheWholeSaleUnderItsFinalNumber)
{
    ASSERT_TRUE(scd_CompleteDocument()) << Glob().LastErrorText.toStdString();
    const QString docNo = CurrentDocument().Header.DocNo;
    EXPECT_EQ(docNo, QStringLiteral("03501"));
    expectStoredWhole(docNo);
    const QSqlRecord header = row(QStringLiteral("SELECT * FROM DOCHeader"));
    EXPECT_DOUBLE_EQ(dbl(header, "TotalIncl"), 18.00);
    EXPECT_EQ(str(header, "WH"), QStringLiteral("WH1"));
    // Once the sale is stored, no document type may remain marked as open.
    EXPECT_EQ(Glob().OpenDocumentTxTp, QString());
}

TEST_F(Completion, ANumberTheCallerBringsIsUsedAndNoneIsDrawn)
{
    ASSERT_TRUE(scd_CompleteDocument(QStringLiteral("LOY-77"))) << Glob().LastErrorText.toStdString();
    expectStoredWhole(QStringLiteral("LOY-77"));
    // The counter still stands at 500, so a number brought by the caller does not use up one of
    // the till's own.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT Number FROM SYSNumbers WHERE ModCode = ?"), {QStringLiteral("POS")}),
                     500);
}

TEST_F(Completion, TheCallersStatementsCommitWithTheSale)
{
    SqlBatch additions;
    // The request is shared global state, so leftovers are cleared before it is filled. svt_Build
    // then puts the insert into the batch without running it, which lets it commit or fail
    // together with the sale.
    svt_Clear();
    TriggerRequest().TxTp = QStringLiteral("IMPUPD");
    ASSERT_TRUE(svt_Build(additions));
    ASSERT_TRUE(scd_CompleteDocument(QString(), additions)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {QStringLiteral("IMPUPD")}), 1);
}

TEST_F(Completion, ASaleWithoutVoidsQueuesNoVoidRequest)
{
    // The fixture's sale already has a void on record, so both void tables are emptied to get a
    // sale without one.
    exec(QStringLiteral("DELETE FROM POSVoidsHdr"));
    exec(QStringLiteral("DELETE FROM POSVoidsDet"));
    ASSERT_TRUE(scd_CompleteDocument()) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp FROM SVRTrig")), QStringList{QStringLiteral("POSCSH")});
}

TEST_F(Completion, AStoredNumberIsRefusedAndNothingIsStored)
{
    exec(QStringLiteral("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("TAKEN")});
    EXPECT_FALSE(scd_CompleteDocument(QStringLiteral("TAKEN")));
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("100190"));
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("98 - ")));
    // The planted header has to go before the check, because storedRows would count it as part of
    // the sale.
    exec(QStringLiteral("DELETE FROM DOCHeader"));
    expectNothingStoredAndTheWorkingDocumentWhole();
}

TEST_F(Completion, AMissingWorkingHeaderStoresNothing)
{
    exec(QStringLiteral("DELETE FROM TempHeader"));
    EXPECT_FALSE(scd_CompleteDocument());
    ASSERT_NE(errorDialog(), nullptr);
    EXPECT_EQ(errorDialog()->code, QStringLiteral("100190"));
    EXPECT_EQ(errorMessage(), QStringLiteral("No Record found on TempHeader - ") + kWorkingNo);
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    // The lines outlive the failure even though their header is gone; the completion must not
    // clear what it could not store.
    EXPECT_EQ(count(QStringLiteral("TempDetails")), 2);
}

TEST_F(Completion, ANumberThatCannotBeDrawnStoresNothingAndShowsNothing)
{
    RefusedWrites refuse(db(), QStringLiteral("SYSNumbers"), RefusedWrites::Update);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    // The log is emptied first, so a dialog found afterwards can only come from this completion.
    // The reason is expected in LastErrorText alone.
    sfg_ClearDialogLog();
    EXPECT_FALSE(scd_CompleteDocument());
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    EXPECT_EQ(errorDialog(), nullptr);
    expectNothingStoredAndTheWorkingDocumentWhole();
}

// What a completion that did not commit came to, said by its result, not by what the dialog
// log holds: refused at its COMMIT (so the caller may run it again), a step that told the
// cashier itself, a reason named only, or an outcome not known.
TEST_F(Completion, ItsResultSaysWhatCameOfAFailure)
{
    {
        RefusedWrites refuse(db(), QStringLiteral("DOCHeader"), RefusedWrites::Insert);
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        // The same refused insert is tried twice with a different third argument. With false no
        // dialog appears and the result is Refused; with true the executor shows its own error and
        // the result is FaultShown.
        EXPECT_EQ(scd_CompleteDocumentAs(QString(), SqlBatch(), false, nullptr, TStoredHeader()), TCompletion::Refused);
        EXPECT_EQ(scd_CompleteDocumentAs(QString(), SqlBatch(), true, nullptr, TStoredHeader()),
                  TCompletion::FaultShown)
            << "the executor's TIL-004 is the step's own word";
    }
    {
        // The counter's update fails before the sale's batch is run, so this is not a refused
        // commit but a FaultNamed.
        RefusedWrites refuse(db(), QStringLiteral("SYSNumbers"), RefusedWrites::Update);
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_EQ(scd_CompleteDocumentAs(QString(), SqlBatch(), false, nullptr, TStoredHeader()),
                  TCompletion::FaultNamed);
    }
    // The log a test clears says nothing of it.
    sfg_ClearDialogLog();
    // The number brought along: the next commit is the completion's own.
    db().injectCommitFault(TtData::CommitFault::AfterRollback);
    // The injected fault rolls the transaction back and then hides the outcome, so the caller
    // learns NotKnown although nothing was stored.
    EXPECT_EQ(scd_CompleteDocumentAs(QStringLiteral("03777"), SqlBatch(), false, nullptr, TStoredHeader()),
              TCompletion::NotKnown);
    // The open question about that commit is dropped before the next completion, which has to
    // start from a settled state and succeed with the same working document.
    sfg_ForgetUnsettledCommit();
    expectNothingStoredAndTheWorkingDocumentWhole();
    EXPECT_EQ(scd_CompleteDocumentAs(QStringLiteral("03778"), SqlBatch(), false, nullptr, TStoredHeader()),
              TCompletion::Completed);
}

struct RefusedStep {
    const char* name;
    const char* table;
    // Holds the RefusedWrites flag for the kind of write to reject.
    int operations;
    // An SQL condition on the new row narrows the refusal to certain rows; an empty one rejects
    // the chosen write on any row of the table.
    const char* rowCondition;
};

class RefusedCompletionStep : public Completion, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(RefusedCompletionStep, StoresNothingAndARetryCompletesWithANewNumber)
{
    const RefusedStep& step = GetParam();
    // The same batch is handed to the failed attempt and to the retry, so a completion must leave
    // the caller's statements usable.
    SqlBatch additions;
    svt_Clear();
    TriggerRequest().TxTp = QStringLiteral("IMPUPD");
    ASSERT_TRUE(svt_Build(additions));
    QString failedNumber;
    {
        RefusedWrites refuse(db(), QLatin1String(step.table), step.operations, QLatin1String(step.rowCondition));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        EXPECT_FALSE(scd_CompleteDocument(QString(), additions));
        ASSERT_NE(errorDialog(), nullptr);
        EXPECT_EQ(errorDialog()->code, QStringLiteral("TIL-004"));
        EXPECT_TRUE(errorMessage().contains(RefusedWrites::refusalText(QLatin1String(step.table))))
            << errorMessage().toStdString();
        expectNothingStoredAndTheWorkingDocumentWhole();
        EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
        // The number was drawn before the sale's transaction failed and is not given back. The
        // counter stays at 501, and the retry gets 502, hence 03502.
        failedNumber = QStringLiteral("03501");
    }
    ASSERT_TRUE(scd_CompleteDocument(QString(), additions)) << Glob().LastErrorText.toStdString();
    const QString docNo = CurrentDocument().Header.DocNo;
    EXPECT_NE(docNo, failedNumber);
    EXPECT_EQ(docNo, QStringLiteral("03502"));
    EXPECT_EQ(rowsUnder(QStringLiteral("DOCHeader"), docNo), 1);
    EXPECT_EQ(rowsUnder(QStringLiteral("DOCDetails"), docNo), 2);
    EXPECT_EQ(rowsUnder(QStringLiteral("DOCPayments"), docNo), 3);
    // One request each for the sale, its voids and the caller's addition. More than 3 would mean
    // that the failed attempt had left some behind.
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 3);
    // The cash payment of 3 is booked once; 106 would mean that both attempts had counted.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT Cash FROM POSTillMaster")), 103.0);
}

// The steps run from the first insert to the clearing of the working tables, so a late refusal has
// to undo the writes before it. SecondLine uses number 20, which C gets when it is renumbered from
// 30. The three SVRTrig cases share a table and are told apart by TxTp.
INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedCompletionStep,
    ::testing::Values(RefusedStep{"Header", "DOCHeader", RefusedWrites::Insert, ""},
                      RefusedStep{"SecondLine", "DOCDetails", RefusedWrites::Insert, "NEW.LineNo = 20"},
                      RefusedStep{"CardPayment", "DOCPayments", RefusedWrites::Insert, "NEW.PayCode = 'CR'"},
                      RefusedStep{"TillRow", "POSTillMaster", RefusedWrites::Update, ""},
                      RefusedStep{"Voucher", "POSVouchers", RefusedWrites::Update, ""},
                      RefusedStep{"DocumentTrigger", "SVRTrig", RefusedWrites::Insert, "NEW.TxTp = 'POSCSH'"},
                      RefusedStep{"VoidTrigger", "SVRTrig", RefusedWrites::Insert, "NEW.TxTp = 'POSVDS'"},
                      RefusedStep{"CallersStatement", "SVRTrig", RefusedWrites::Insert, "NEW.TxTp = 'IMPUPD'"},
                      RefusedStep{"VoidHeaderMove", "POSVoidsHdr", RefusedWrites::Update, ""},
                      RefusedStep{"VoidLineMove", "POSVoidsDet", RefusedWrites::Update, ""},
                      RefusedStep{"ClearingTheHeader", "TempHeader", RefusedWrites::Delete, ""},
                      RefusedStep{"ClearingThePayments", "TempPayments", RefusedWrites::Delete, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Completion, OnATillSharingDebtorsEveryRowIsFoundAndMoved)
{
    // The fixture built its sale before this branch was set, so those rows are keyed differently.
    // They are deleted, voids included, and the sale is built again under 009.
    Glob().DebtorBranch = QStringLiteral("009");
    exec(QStringLiteral("DELETE FROM TempHeader"));
    exec(QStringLiteral("DELETE FROM TempDetails"));
    exec(QStringLiteral("DELETE FROM TempPayments"));
    exec(QStringLiteral("DELETE FROM POSVoidsHdr"));
    exec(QStringLiteral("DELETE FROM POSVoidsDet"));
    buildSale(true);
    ASSERT_TRUE(scd_CompleteDocument()) << Glob().LastErrorText.toStdString();
    const QString docNo = CurrentDocument().Header.DocNo;
    expectStoredWhole(docNo);
    EXPECT_EQ(str(row(QStringLiteral("SELECT Branch FROM DOCHeader")), "Branch"), QStringLiteral("009"));
}

// Another process emptied some of the sale's working lines before its completion read them:
// the header's count of lines is what the completion must store, or nothing.
struct LinesGoneCase {
    const char* name;
    const char* change; // what makes the lines go through the records instead of the copy
};

void PrintTo(const LinesGoneCase& c, std::ostream* os) { *os << c.name; }

class LinesGoneBeforeCompletion : public Completion, public ::testing::WithParamInterface<LinesGoneCase> {};

TEST_P(LinesGoneBeforeCompletion, StoresNothingOfTheSale)
{
    // An empty change leaves the lines fit for the copy. Otherwise the 51 characters are too long
    // for Description1, which sends them through the records.
    if (*GetParam().change)
        exec(QLatin1String(GetParam().change), {QString(51, QLatin1Char('x'))});
    // C is removed behind the header's back: the header still counts 2 lines, and A is the one
    // left.
    exec(QStringLiteral("DELETE FROM TempDetails WHERE StockCode = ?"), {QStringLiteral("C")});
    sfg_ClearDialogLog();
    // The third argument is false, so the reason is looked for in LastErrorText and not in a
    // dialog.
    EXPECT_FALSE(scd_CompleteDocument(QString(), SqlBatch(), false));
    EXPECT_TRUE(Glob().LastErrorText.contains(QStringLiteral("counts 2 lines but its working tables hold 1")))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(storedRows(), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT Cash FROM POSTillMaster")), 100.0);
    EXPECT_EQ(rowsUnder(QStringLiteral("TempHeader"), kWorkingNo), 1);
    EXPECT_EQ(rowsUnder(QStringLiteral("TempDetails"), kWorkingNo), 1);
    EXPECT_EQ(rowsUnder(QStringLiteral("TempPayments"), kWorkingNo), 3);
    EXPECT_EQ(CurrentDocument().Header.DocNo, kWorkingNo);
}

// Both routes have to notice the missing line, because the copy and the records count the lines in
// their own way.
INSTANTIATE_TEST_SUITE_P(Paths, LinesGoneBeforeCompletion,
                         ::testing::Values(LinesGoneCase{"CopiedInside", ""},
                                           LinesGoneCase{"ThroughTheRecords",
                                                         "UPDATE TempDetails SET Description1 = ?"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
