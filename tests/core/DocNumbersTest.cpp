/*
 * Tests how the till hands out counter numbers and builds document numbers from them. A counter is
 * a SYSNumbers row for a company, branch, module and type. It is drawn either alone, through
 * sld_GenerateNumber, or by statements added to a caller's batch, whose result rows carry the
 * numbers. The su_ functions put the till number in front, pass over numbers that DOCHeader
 * already holds in the debtor branch and leave the result in Glob().DocBufStr[0]. The closing
 * tests draw from several connections and processes at once to show that no number is given twice.
 */
#include "core/DocNumbers.h"

#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"
#include "support/BesideTest.h"

#include <QSqlRecord>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace till;
using namespace till::test;

namespace {
// Session and debtor branch are both 001 here. Counters belong to the session branch and stored
// documents to the debtor branch, so a test that must tell them apart changes one of the two.
class NumberingTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Glob().SessionCO = QStringLiteral("01");
        Glob().SessionBranch = QStringLiteral("001");
        Glob().DebtorBranch = QStringLiteral("001");
        Glob().SessionTillNo = QStringLiteral("03");
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed draw
    // is recorded and the caller still gets whatever n holds. Without data, the fixture's own
    // connection draws.
    QString draw(const QString& mod, const QString& key, TtData* data = nullptr)
    {
        QString n;
        EXPECT_TRUE(sld_GenerateNumber(mod, key, n, data ? *data : db())) << Glob().LastErrorText.toStdString();
        return n;
    }
    // docNo is the full number with the till in front. In "03-9999999" the till is 03 and the
    // minus sign belongs to the counter value -9999999.
    void storeDocument(const QString& branch, const QString& txTp, const QString& docNo)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("DOCHeader"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), branch)
                  .set(QStringLiteral("TxTp"), txTp)
                  .set(QStringLiteral("DocNo"), docNo));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // One string per counter, in the order the rows were created. FieldCode is empty for these
    // counters, hence the two slashes before the number.
    QStringList counterRows()
    {
        return column(
            QStringLiteral("SELECT CO || '/' || Branch || '/' || ModCode || '/' || TxTp || '/' || FieldCode || '/' || "
                           "CAST(Number AS VARCHAR(20)) FROM SYSNumbers ORDER BY RecID"));
    }
};
} // namespace

TEST_F(NumberingTest, NewCounterStartsAtMinus9999999AndCountsUp)
{
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    // The row holds the number last handed out, not the next one: after the first draw it stands
    // at -9999999, and the second draw raises it to -9999998.
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSTIL//-9999999")});
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999998"));
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999997"));
    EXPECT_EQ(count(QStringLiteral("SYSNumbers")), 1);
}

TEST_F(NumberingTest, ExistingCounterContinuesFromItsNumber)
{
    SqlBatch b;
    b.add(SqlInsert(QStringLiteral("SYSNumbers"))
              .set(QStringLiteral("CO"), QStringLiteral("01"))
              .set(QStringLiteral("Branch"), QStringLiteral("001"))
              .set(QStringLiteral("ModCode"), QStringLiteral("DEB"))
              .set(QStringLiteral("TxTp"), QStringLiteral("DEBDID"))
              .set(QStringLiteral("Number"), 1522));
    ASSERT_TRUE(db().til_ExecSQL(b, false));
    // The lower-case keys must find the DEB/DEBDID row stored above. If they did not, a new
    // counter would start at -9999999 and the row count below would be 2.
    EXPECT_EQ(draw(QStringLiteral("deb"), QStringLiteral("debdid")), QStringLiteral("1523")); // keys ignore case
    EXPECT_EQ(count(QStringLiteral("SYSNumbers")), 1);
}

TEST_F(NumberingTest, CountersAreKeptPerCompanyAndBranch)
{
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    // The company and branch are taken from the globals at each draw, so changing them between
    // draws is enough to reach another counter.
    Glob().SessionBranch = QStringLiteral("002");
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    Glob().SessionCO = QStringLiteral("02");
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    EXPECT_EQ(count(QStringLiteral("SYSNumbers")), 3);
}

TEST_F(NumberingTest, DrawingNeverDiscardsTheCallersQueuedStatements)
{
    SqlBatch work;
    work.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    // The draw runs its own statements while work still waits. The caller's batch must keep its
    // one insert and commit it afterwards.
    draw(QStringLiteral("POS"), QStringLiteral("POSPRK"));
    ASSERT_EQ(work.size(), 1);
    ASSERT_TRUE(db().til_ExecSQL(work, false));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 1);
}

TEST_F(NumberingTest, DrawsAddedToABatchCommitWithItInTheirOrderAndContinueTheCounters)
{
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    SqlBatch batch;
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), batch);
    batch.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSWLW"), batch);
    QList<QSqlRecord> rows;
    ASSERT_TRUE(db().til_ExecSQL(batch, false, &rows)) << Glob().LastErrorText.toStdString();
    // The insert between the two draws returns no row, so rows are counted by draw and not by
    // statement: index 0 is POSTIL and index 1 is POSWLW, although they are the first and last
    // things added.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(0).toLongLong(), -9999998);
    // POSWLW had no counter yet, so the batch creates it and hands out its first number, while
    // POSTIL goes on from the lone draw above.
    EXPECT_EQ(rows[1].value(0).toLongLong(), -9999999);
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 1);
    // The counters the lone draw uses, where the batch left them.
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999997"));
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSWLW")), QStringLiteral("-9999998"));
    EXPECT_EQ(counterRows(), (QStringList{QStringLiteral("01/001/POS/POSTIL//-9999997"),
                                          QStringLiteral("01/001/POS/POSWLW//-9999998")}));
}

TEST_F(NumberingTest, DrawsInABatchThatFailsHandOutNothing)
{
    draw(QStringLiteral("POS"), QStringLiteral("POSTIL"));
    // Makes inserts into POSTillAudit fail. That insert is added last, so both draws come before
    // the failure and have to be undone with it.
    RefusedWrites refused(db(), QStringLiteral("POSTillAudit"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    SqlBatch batch;
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), batch);
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSWLW"), batch);
    batch.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    QList<QSqlRecord> rows;
    EXPECT_FALSE(db().til_ExecSQL(batch, false, &rows));
    EXPECT_TRUE(rows.isEmpty());
    // POSTIL is back at its old number and the POSWLW counter that the batch would have created is
    // not there. The next draw gives -9999998, so the failed batch leaves no gap.
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSTIL//-9999999")});
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999998"));
}

TEST_F(NumberingTest, FailedDrawHandsOutNothing)
{
    db().CloseDB_TIL();
    // Starts with a value that is no number, to show that a failed draw overwrites it with "0"
    // instead of leaving the old text.
    QString n = QStringLiteral("x");
    EXPECT_FALSE(sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), n));
    EXPECT_EQ(n, QStringLiteral("0"));
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("SysLoadData.sld_GenerateNumber] SQL Error updating record for \"POS\"/\"POSTIL\". Reason: ")))
        << Glob().LastErrorText.toStdString();
    // No dialog is shown for the failure. The caller learns of it from the return value and from
    // LastErrorText.
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

struct KeyCase {
    const char* txTp;
    const char* key;
};
class FinalNumberKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FinalNumberKey, SalesAndReturnsShareTheirCounters)
{
    // Turned into a std::string because comparing two char pointers would compare addresses and
    // not text.
    EXPECT_EQ(su_DocNoKey(QString::fromLatin1(GetParam().txTp)).toStdString(), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Types, FinalNumberKey,
                         ::testing::Values(KeyCase{"POSCSH", "POSCSH"}, KeyCase{"POSASL", "POSCSH"},
                                           KeyCase{"POSCSR", "POSCSR"}, KeyCase{"POSART", "POSCSR"},
                                           KeyCase{"DEBPMT", "DEBPMT"}, KeyCase{"POSWLD", "POSWLD"},
                                           KeyCase{"POSLBS", "POSLBS"}));

TEST_F(NumberingTest, FinalNumberIsTheTillFollowedByTheSharedCounter)
{
    QString mod;
    // The empty till number stands for the session's till 03. POSASL draws from the POSCSH
    // counter, which is why the next POSCSH document gets -9999998.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSASL"), QString(), &mod)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    EXPECT_EQ(mod, QStringLiteral("POS"));
    // The blanks around the till number are trimmed, or they would end up inside the document
    // number.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH"), QStringLiteral(" 03 ")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999998"));
    // Returns have a counter of their own, so POSART starts at -9999999 again although two sales
    // were numbered before it.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSART"), QString(), &mod));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("DEBPMT"), QString(), &mod));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    EXPECT_EQ(mod, QStringLiteral("DEB"));
    EXPECT_EQ(counterRows(),
              (QStringList{QStringLiteral("01/001/POS/POSCSH//-9999998"), QStringLiteral("01/001/POS/POSCSR//-9999999"),
                           QStringLiteral("01/001/DEB/DEBPMT//-9999999")}));
}

TEST_F(NumberingTest, TakenNumbersAreSkippedOnlyWhereTheDocumentIsStored)
{
    // From here on the documents are looked up in branch 005, while the counter is still the one
    // of session branch 001.
    Glob().DebtorBranch = QStringLiteral("005");
    storeDocument(QStringLiteral("005"), QStringLiteral("POSCSH"), QStringLiteral("03-9999999"));
    storeDocument(QStringLiteral("005"), QStringLiteral("POSCSH"), QStringLiteral("03-9999998"));
    storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("03-9999997")); // another branch
    storeDocument(QStringLiteral("005"), QStringLiteral("POSCSR"), QStringLiteral("03-9999997")); // another type
    // The draws give -9999999 and -9999998, both taken in 005, and then -9999997. That number is
    // stored only in another branch and as another type, so it counts as free.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH"))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999997"));
    // The skipped numbers are gone for good.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999996"));
}

TEST_F(NumberingTest, FiveTakenNumbersInARowFail)
{
    // Stores the five numbers -9999999 to -9999995, which are the first five that a new counter
    // gives.
    for (int n = -9999999; n < -9999994; ++n)
        storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("03") + QString::number(n));
    EXPECT_FALSE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysTillUtils.su_Generate_DocNo] Failed to generate document number."));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
    // The five draws of the failed call stay counted, so calling again goes on at -9999994 instead
    // of meeting the same taken numbers.
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999994"));
}

TEST_F(NumberingTest, DuplicateCheckAnswersForTheDebtorBranch)
{
    storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("031523"));
    // The return value only says whether the check could run; the answer comes back in isFree. It
    // starts as true, so the first check has to set it to false.
    bool isFree = true;
    ASSERT_TRUE(su_Check_DuplicateDocNo(QStringLiteral("POSCSH"), QStringLiteral("031523"), isFree));
    EXPECT_FALSE(isFree);
    ASSERT_TRUE(su_Check_DuplicateDocNo(QStringLiteral("POSCSH"), QStringLiteral("031524"), isFree));
    EXPECT_TRUE(isFree);
}

TEST_F(NumberingTest, DrawFailureEndsTheFinalNumberWithTheReason)
{
    db().CloseDB_TIL();
    // A leftover number must not survive a failed call, or a caller that reads the buffer could
    // use it for a new document.
    Glob().DocBufStr[0] = QStringLiteral("stale");
    EXPECT_FALSE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTillUtils.su_Generate_DocNo] Failed to generate document "
                       "number.\rSysLoadData.sld_GenerateNumber] SQL Error updating record")))
        << Glob().LastErrorText.toStdString();
}

// ---- the final number drawn in the caller's batch ----

namespace {
// The draw su_AddDocNoDraw adds, committed with a row of the caller's, finished from the
// batch's rows.
bool drawFinalNumberWith(const QString& txTp, const QString& tillNo = QString())
{
    SqlBatch batch;
    // Added before the draw on purpose: the insert returns no row, so the drawn number is still
    // row 0, the index passed to su_FinishDocNoDraw below.
    batch.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    su_AddDocNoDraw(txTp, batch);
    QList<QSqlRecord> rows;
    if (!tData().til_ExecSQL(batch, false, &rows))
        return false;
    // Runs only after the batch has committed. It reads the drawn number from rows, checks it
    // against the stored documents and fills DocBufStr[0].
    return su_FinishDocNoDraw(txTp, rows, 0, tillNo);
}
} // namespace

TEST_F(NumberingTest, AFinalNumberDrawnInABatchIsTheOneTheLoneDrawGivesOnTheSameCounter)
{
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    // Shows that finishing a draw also empties the second buffer entry.
    Glob().DocBufStr[1] = QStringLiteral("stale");
    ASSERT_TRUE(drawFinalNumberWith(QStringLiteral("POSASL"))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999998"));
    EXPECT_TRUE(Glob().DocBufStr[1].isEmpty());
    // Another till changes only the prefix. The counter is shared by the branch, so the four
    // numbers run on: 03-9999999, 03-9999998, 07-9999997, 03-9999996.
    ASSERT_TRUE(drawFinalNumberWith(QStringLiteral("POSCSH"), QStringLiteral(" 07 ")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("07-9999997"));
    ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999996"));
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSCSH//-9999996")});
    // One audit row for each of the two batches; the lone draws write none.
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 2);
}

TEST_F(NumberingTest, AFinalNumberDrawnInABatchIsTakenFromItsOwnRow)
{
    SqlBatch batch;
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), batch);
    su_AddDocNoDraw(QStringLiteral("POSCSH"), batch);
    QList<QSqlRecord> rows;
    ASSERT_TRUE(tData().til_ExecSQL(batch, false, &rows)) << Glob().LastErrorText.toStdString();
    // These two draws move POSTIL on to -9999997 after the batch. The finished number must still
    // be the one in row 1 and not anything read from the counters now.
    draw(QStringLiteral("POS"), QStringLiteral("POSTIL"));
    draw(QStringLiteral("POS"), QStringLiteral("POSTIL"));
    ASSERT_TRUE(su_FinishDocNoDraw(QStringLiteral("POSCSH"), rows, 1));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    // The batch returned two rows, so 2 lies just past the end and -1 before the start. Both must
    // fail and empty the buffer.
    for (int at : {2, -1}) {
        EXPECT_FALSE(su_FinishDocNoDraw(QStringLiteral("POSCSH"), rows, at));
        EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
        EXPECT_TRUE(Glob().LastErrorText.startsWith(
            QStringLiteral("[SysTillUtils.su_Generate_DocNo] Failed to generate document number.")))
            << Glob().LastErrorText.toStdString();
    }
    // Nothing was drawn in its place.
    EXPECT_EQ(counterRows(), (QStringList{QStringLiteral("01/001/POS/POSTIL//-9999997"),
                                          QStringLiteral("01/001/POS/POSCSH//-9999999")}));
}

TEST_F(NumberingTest, AFinalNumberDrawnInABatchThatIsTakenDrawsOnAsTheLoneDrawDoes)
{
    storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("03-9999999"));
    storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("03-9999998"));
    storeDocument(QStringLiteral("002"), QStringLiteral("POSCSH"), QStringLiteral("03-9999997")); // another branch
    // The batch draws -9999999, which is taken. Finishing it draws -9999998, also taken, and then
    // -9999997, which only branch 002 has stored.
    ASSERT_TRUE(drawFinalNumberWith(QStringLiteral("POSCSH"))) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999997"));
    // Five candidates in all, the batch's the first of them.
    for (int n = -9999996; n < -9999991; ++n)
        storeDocument(QStringLiteral("001"), QStringLiteral("POSCSH"), QStringLiteral("03") + QString::number(n));
    // Stored now are -9999996 to -9999992. The batch draws the first of them and finishing it
    // draws the other four, so the call gives up with the counter at -9999992.
    EXPECT_FALSE(drawFinalNumberWith(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().LastErrorText,
              QStringLiteral("[SysTillUtils.su_Generate_DocNo] Failed to generate document number."));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSCSH//-9999992")});
    // The failed attempt used up its numbers, so the next batch starts at -9999991, which is free.
    ASSERT_TRUE(drawFinalNumberWith(QStringLiteral("POSCSH")));
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999991"));
}

TEST_F(NumberingTest, AFinalNumberDrawnInABatchWhoseCheckFailsSaysSo)
{
    SqlBatch batch;
    su_AddDocNoDraw(QStringLiteral("POSCSH"), batch);
    QList<QSqlRecord> rows;
    ASSERT_TRUE(tData().til_ExecSQL(batch, false, &rows));
    // Closed between the commit and the finish: the number has been drawn, but the look for a
    // duplicate cannot run. The error therefore names the check and not the draw.
    db().CloseDB_TIL();
    EXPECT_FALSE(su_FinishDocNoDraw(QStringLiteral("POSCSH"), rows));
    EXPECT_TRUE(Glob().DocBufStr[0].isEmpty());
    EXPECT_TRUE(Glob().LastErrorText.startsWith(
        QStringLiteral("[SysTillUtils.su_Generate_DocNo] Failed to check duplicate document number.")))
        << Glob().LastErrorText.toStdString();
}

TEST_F(NumberingTest, ACounterSeenHandingOutANumberIsDrawnWithoutItsSeedAndSeededAgainShouldItGo)
{
    SqlBatch unseen;
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), unseen);
    // Two statements, one that creates the counter if needed and one that raises it. This batch is
    // only counted and never run, so the draw below is the first to touch the counter.
    EXPECT_EQ(unseen.size(), 2);
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    SqlBatch seen;
    sld_AddNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), seen);
    // Once the counter has handed out a number, its creating statement is left out and only the
    // update remains.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.statements().first().sql().startsWith(QStringLiteral("UPDATE SYSNumbers SET")));
    QList<QSqlRecord> rows;
    ASSERT_TRUE(db().til_ExecSQL(seen, false, &rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toLongLong(), -9999998);

    // Emptied from under the till: the lone draw seeds it again, a draw that must hand out a
    // number fails its batch rather than commit without one.
    SqlBatch empty;
    empty.add(QStringLiteral("DELETE FROM SYSNumbers"), {});
    ASSERT_TRUE(db().til_ExecSQL(empty, false));
    SqlBatch required;
    // The counter still passes for an existing one, so this batch has no statement that would
    // create it. Its update finds no row, and the audit insert that follows must not be stored
    // either.
    sld_AddIntegerNumberDraw(QStringLiteral("POS"), QStringLiteral("POSTIL"), required);
    required.add(SqlInsert(QStringLiteral("POSTillAudit")).set(QStringLiteral("TillNo"), QStringLiteral("03")));
    EXPECT_FALSE(db().til_ExecSQL(required, false));
    EXPECT_EQ(count(QStringLiteral("POSTillAudit")), 0);
    EXPECT_EQ(draw(QStringLiteral("POS"), QStringLiteral("POSTIL")), QStringLiteral("-9999999"));
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSTIL//-9999999")});
}

TEST_F(NumberingTest, AClaimTakesTheCountersNextNumberUnlessTheDebtorBranchStoresItOfThatType)
{
    struct Case {
        const char* name;
        // Header rows put in place before the claim. All of them carry 03-9999998, the number the
        // counter would give next.
        std::vector<std::pair<const char*, const char*>> stored; // branch, type of "03-9999998"
        const char* claimed;
    };
    const Case cases[] = {
        {"nothing stored", {}, "03-9999998"},
        {"stored in the debtor branch", {{"001", "POSCSH"}}, "03-9999997"},
        {"stored in another branch", {{"002", "POSCSH"}}, "03-9999998"},
        {"stored as another type", {{"001", "POSCSR"}}, "03-9999998"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlBatch clear;
        clear.add(QStringLiteral("DELETE FROM DOCHeader"), {});
        // Removes the counter too, so that the lone draw below starts every case at -9999999 and
        // the claim always begins with -9999998.
        clear.add(QStringLiteral("DELETE FROM SYSNumbers"), {});
        ASSERT_TRUE(db().til_ExecSQL(clear, false));
        ASSERT_TRUE(su_Generate_DocNo(QStringLiteral("POSCSH")));
        ASSERT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
        for (const auto& [branch, type] : c.stored)
            storeDocument(QString::fromLatin1(branch), QString::fromLatin1(type), QStringLiteral("03-9999998"));
        SqlBatch claim;
        // The claimed number is in DocBufStr[0] before the batch has run. The statements put into
        // claim move the counter only when the caller commits them.
        ASSERT_TRUE(su_ClaimDocNo(QStringLiteral("POSCSH"), claim)) << Glob().LastErrorText.toStdString();
        EXPECT_EQ(Glob().DocBufStr[0], QString::fromLatin1(c.claimed));
        ASSERT_TRUE(db().til_ExecSQL(claim, false)) << Glob().LastErrorText.toStdString();
        // mid(2) cuts off the till: "03-9999997" becomes "-9999997". The counter must stand at the
        // claimed number, also where the claim passed over a taken one.
        EXPECT_EQ(counterRows(),
                  QStringList{QStringLiteral("01/001/POS/POSCSH//") + QString::fromLatin1(c.claimed).mid(2)});
        // What the claim found free needs no second look before its header is stored.
        EXPECT_TRUE(su_KnownFreeDocNo(QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("POSCSH"),
                                      QString::fromLatin1(c.claimed)));
    }
}

TEST_F(NumberingTest, AClaimOfACounterNotYetThereSeedsItWithTheClaim)
{
    SqlBatch claim;
    // There is no counter row to read, so the claim takes the first number, -9999999. The row
    // itself appears only once the claim batch has been committed.
    ASSERT_TRUE(su_ClaimDocNo(QStringLiteral("POSCSH"), claim)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(Glob().DocBufStr[0], QStringLiteral("03-9999999"));
    ASSERT_TRUE(db().til_ExecSQL(claim, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(counterRows(), QStringList{QStringLiteral("01/001/POS/POSCSH//-9999999")});
}

TEST_F(NumberingTest, TwoConnectionsDrawingInTurnNeverShareANumber)
{
    // A second connection to the same database. A number remembered on one connection without
    // asking the database would soon show up twice.
    auto other = secondConnection();
    QStringList drawn;
    for (int i = 0; i < 40; ++i) {
        // The two remainders mix the order. Round 0 draws on the fixture's connection and then on
        // the other, round 2 twice on the fixture's, and round 3 twice on the other, so switches
        // and repeats both occur.
        drawn << draw(QStringLiteral("POS"), QStringLiteral("POSTIL"), i % 2 ? other.get() : &db());
        drawn << draw(QStringLiteral("POS"), QStringLiteral("POSTIL"), i % 3 ? &db() : other.get());
    }
    QStringList expected;
    for (int i = 0; i < 80; ++i)
        expected << QString::number(-9999999 + i);
    // Compared unsorted: the 80 draws must run from -9999999 to -9999920 in the order they were
    // made, whichever connection made them.
    EXPECT_EQ(drawn, expected);
}

namespace {
// Till processes on the test database, each drawing `draws` times from its keys (several keys
// joined by "," in one unit of work each time), all started at once. The lines each printed.
QList<QStringList> drawAtOnce(const QStringList& keysPerProcess, int draws)
{
    QList<QStringList> printed;
    QTemporaryDir work;
    EXPECT_TRUE(work.isValid());
    // The drawers get this path before the file exists. Creating it below is their common signal
    // to start, so slow process starts do not keep the draws from overlapping.
    const QString startFile = work.filePath(QStringLiteral("go"));
    const TillDbSettings& s = Glob().TillDb;
    // For SQLite the setting is a file below AppPath and the drawer needs the full path; for other
    // engines the name is passed as it is.
    const QString database = s.Engine == QLatin1String("SQLite") ? Glob().AppPath + s.Database : s.Database;
    std::vector<std::unique_ptr<QProcess>> drawers;
    for (const QString& keys : keysPerProcess) {
        // The arguments are told apart by position, so empty settings are passed as "-" or "0" to
        // keep each place filled.
        const QStringList args{s.Engine,
                               database,
                               s.Server.isEmpty() ? QStringLiteral("-") : s.Server,
                               s.Port.isEmpty() ? QStringLiteral("0") : s.Port,
                               s.UserName.isEmpty() ? QStringLiteral("-") : s.UserName,
                               s.Schema.isEmpty() ? QStringLiteral("-") : s.Schema,
                               QStringLiteral("01"),
                               QStringLiteral("001"),
                               QStringLiteral("POS"),
                               keys,
                               QString::number(draws),
                               startFile,
                               work.path()};
        auto p = std::make_unique<QProcess>();
        p->start(till::test::sfgt_BesideTest(QStringLiteral(TILL_NUMBER_DRAWER)), args);
        // Waits until the drawer reports "ready" and takes that line out of its output, so it is
        // not counted as a draw below. If one fails, the list returned is empty, and destroying
        // the QProcess objects kills the drawers already running.
        if (!p->waitForStarted(10000) || !p->waitForReadyRead(20000) ||
            p->readLine().trimmed() != QByteArray("ready")) {
            ADD_FAILURE() << "a drawer did not start: " << p->readAllStandardError().toStdString();
            return {};
        }
        drawers.push_back(std::move(p));
    }
    // Only the file's existence matters. The temporary QFile closes it at the end of the statement
    // and leaves it in the work directory.
    QFile(startFile).open(QIODevice::WriteOnly);
    for (auto& p : drawers) {
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QStringList lines =
            QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A drawer prints one line per draw. With two keys a line holds two numbers, so the number
        // of lines is still draws.
        EXPECT_EQ(lines.size(), draws);
        printed << lines;
    }
    return printed;
}

// The numbers sorted, and the run of numbers a new counter hands out `count` times.
QList<int> sorted(const QStringList& numbers)
{
    // Sorted as integers, because text order puts "-9999998" before "-9999999" and would turn the
    // run around.
    QList<int> out;
    for (const QString& n : numbers)
        out << n.toInt();
    std::sort(out.begin(), out.end());
    return out;
}
QList<int> firstNumbers(int count)
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out << -9999999 + i;
    return out;
}
} // namespace

TEST_F(NumberingTest, TillProcessesDrawingAtOnceNeverShareANumber)
{
    constexpr int kProcesses = 4;
    constexpr int kDraws = 40;
    const QList<QStringList> printed = drawAtOnce(QStringList(kProcesses, QStringLiteral("POSTIL")), kDraws);
    QStringList all;
    for (const QStringList& lines : printed)
        all << lines;
    // Together 4 * 40 = 160 numbers, which must be exactly -9999999 to -9999840. A shared number
    // or a gap would both break the equality.
    EXPECT_EQ(sorted(all), firstNumbers(kProcesses * kDraws));
}

TEST_F(NumberingTest, TillsDrawingTwoCountersTogetherAndOneAloneAtOnceNeverShareANumber)
{
    constexpr int kDraws = 40;
    // The processes with both keys draw the two counters in one unit of work and in the same
    // order, while the other two each draw one of them alone.
    const QString both = QStringLiteral("POSTIL,POSWLW");
    const QList<QStringList> printed =
        drawAtOnce({both, QStringLiteral("POSTIL"), both, QStringLiteral("POSWLW")}, kDraws);
    ASSERT_EQ(printed.size(), 4);
    QStringList temporary, final;
    for (int p = 0; p < printed.size(); ++p)
        for (const QString& line : printed[p]) {
            const QStringList numbers = line.split(QLatin1Char(' '));
            // Processes 0 and 2 print pairs, with POSTIL first as in their keys. Process 1 prints
            // only POSTIL numbers and process 3 only POSWLW numbers.
            if (p % 2 == 0) {
                ASSERT_EQ(numbers.size(), 2) << line.toStdString();
                temporary << numbers[0];
                final << numbers[1];
            } else {
                ASSERT_EQ(numbers.size(), 1) << line.toStdString();
                (p == 1 ? temporary : final) << numbers[0];
            }
        }
    // Each counter is drawn by three processes, the two with pairs and one alone, so each must
    // give 3 * 40 = 120 numbers without a repeat or a gap.
    EXPECT_EQ(sorted(temporary), firstNumbers(3 * kDraws));
    EXPECT_EQ(sorted(final), firstNumbers(3 * kDraws));
}
