// A COMMIT that fails without saying whether it stored the batch (a failed sync, a link lost
// before the answer) is told apart from a refusal, and what it wrote is looked up afterwards.
#include "core/DataUTIL.h"
#include "core/StoreOutcome.h"
#include "core/UnsettledCommit.h"
#include "support/CommitCuttingProxy.h"
#include "support/FailingDiskVfs.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"

#include <QFile>

using namespace till;
using namespace till::test;

namespace {

// Test rows go into SYSNumbers under the module code TST, and a number identifies each one. Tests
// take numbers of their own, so a count tells whether one particular batch was stored.
class CommitOutcome : public TillDbTest {
protected:
    static SqlBatch insertCounter(TtData&, int number)
    {
        SqlBatch batch;
        // The number is written twice, as text in TxTp and as the value in Number, so two test
        // rows differ in both columns.
        batch.add(
            QStringLiteral("INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES (?, ?, ?, ?, ?)"),
            {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("TST"), QString::number(number), number});
        return batch;
    }
    // Reads through the fixture's own connection, whichever connection wrote the row. A read that
    // brings no value comes out as 0, the same as a row that was not stored.
    int stored(int number)
    {
        return int(
            column(QStringLiteral("SELECT COUNT(*) FROM SYSNumbers WHERE ModCode = 'TST' AND Number = ?"), {number})
                .value(0)
                .toInt());
    }
};

struct FaultCase {
    const char* name;
    TtData::CommitFault fault;
    bool stored;
};

// Googletest finds this by its name and argument type and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CommitFaults : public CommitOutcome, public ::testing::WithParamInterface<FaultCase> {};

// The caller sees the same thing in both cases, a failed batch with an unknown outcome. Only the
// row count tells them apart: 1 after the real commit, 0 after the rollback.
TEST_P(CommitFaults, AreReportedAsUnknownWhateverTheDatabaseKept)
{
    db().injectCommitFault(GetParam().fault);
    SqlBatch batch = insertCounter(db(), 41);
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    EXPECT_TRUE(db().commitOutcomeUnknown());
    EXPECT_TRUE(db().rowGuardFailure().isEmpty());
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
    EXPECT_EQ(stored(41), GetParam().stored ? 1 : 0);

    // The fault was the one commit's: the next batch commits and says so.
    SqlBatch next = insertCounter(db(), 42);
    EXPECT_TRUE(db().til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    // The unknown outcome belongs to the latest batch; a batch that commits clears it.
    EXPECT_FALSE(db().commitOutcomeUnknown());
    EXPECT_EQ(stored(42), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, CommitFaults,
                         ::testing::Values(FaultCase{"AfterARealCommit", TtData::CommitFault::AfterCommit, true},
                                           FaultCase{"AfterARealRollback", TtData::CommitFault::AfterRollback, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommitOutcome, ARefusedStatementIsASureFailure)
{
    RefusedWrites refuse(db(), QStringLiteral("SYSNumbers"), RefusedWrites::Insert);
    // Without an active refusal the INSERT would simply succeed, so the test stops here if it
    // could not be set up.
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    SqlBatch batch = insertCounter(db(), 43);
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    // The statement fails before any COMMIT is sent, so it is certain that nothing was stored.
    EXPECT_FALSE(db().commitOutcomeUnknown());
}

// The PostgreSQL link cut at the COMMIT by a loopback proxy: after the server had it (stored,
// the answer lost) or before (rolled back when the link ended).
struct CutCase {
    const char* name;
    CommitCuttingProxy::Cut cut;
    bool stored;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class LinkCutAtCommit : public CommitOutcome, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LinkCutAtCommit, IsAnUnknownOutcomeAndTheNextBatchGoesOnANewLink)
{
    if (!testOnPostgres())
        GTEST_SKIP() << "an SQLite file has no link to the server";
    // The fixture's connection keeps these direct settings, so stored() reads past the proxy and
    // still works once the link is cut.
    const TillDbSettings direct = Glob().TillDb;
    CommitCuttingProxy proxy(direct.Server, direct.Port.toInt());
    ASSERT_NE(proxy.port(), 0);
    // Only server and port change; the copy keeps the database and the login of the direct
    // connection.
    TillDbSettings viaProxy = direct;
    viaProxy.Server = QStringLiteral("127.0.0.1");
    viaProxy.Port = QString::number(proxy.port());
    TtData proxied(QStringLiteral("proxied"));
    ASSERT_TRUE(proxied.connectWith(viaProxy, false)) << Glob().LastErrorText.toStdString();

    // Armed only after the connection stands, so that nothing sent while connecting can set off
    // the cut.
    proxy.arm(GetParam().cut);
    SqlBatch batch = insertCounter(proxied, 51);
    EXPECT_FALSE(proxied.til_ExecSQL(batch, false));
    // Shows that the batch failed because of the cut and not for some other reason.
    EXPECT_TRUE(proxy.cut());
    EXPECT_TRUE(proxied.commitOutcomeUnknown()) << Glob().LastErrorText.toStdString();
    // Once the server has ended the cut link's session, its transaction is one or the other.
    EXPECT_TRUE(proxied.lostSessionsEnded(10000));
    EXPECT_EQ(stored(51), GetParam().stored ? 1 : 0);

    // The test does not reconnect by itself; til_ExecSQL has to replace the lost link before it
    // sends this batch.
    SqlBatch next = insertCounter(proxied, 52);
    EXPECT_TRUE(proxied.til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(proxied.commitOutcomeUnknown());
    EXPECT_EQ(stored(52), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, LinkCutAtCommit,
    ::testing::Values(CutCase{"AfterTheServerHadTheCommit", CommitCuttingProxy::Cut::AfterCommitSent, true},
                      CutCase{"BeforeTheServerHadTheCommit", CommitCuttingProxy::Cut::BeforeCommitSent, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- SQLite: a disk that fails at the COMMIT ----

// The failing disk is an SQLite VFS; a PostgreSQL server's disk is its own, and its lost
// COMMIT is the cut link above.
class FailingDisk : public CommitOutcome {
protected:
    void SetUp() override
    {
        CommitOutcome::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so its failure is checked
        // before going on.
        if (HasFatalFailure())
            return;
        if (testOnPostgres())
            GTEST_SKIP() << "the failing disk is an SQLite VFS; a PostgreSQL server keeps its files on its own disk";
        ASSERT_TRUE(disk.registered());
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed test. The lookup captures a test's local
        // variables by reference and must not outlive them.
        sfg_SetCommitLookup(QStringLiteral("TESTKIND"), {});
        CommitOutcome::TearDown();
    }
    // What a till started afresh finds: every connection closed, the file opened anew.
    int storedAfterRestart(int number)
    {
        // The old connection is closed first, so the count comes from the file as SQLite recovers
        // it on opening and not from what that connection still held.
        db().CloseDB_TIL();
        EXPECT_TRUE(db().connectWith(Glob().TillDb, false)) << Glob().LastErrorText.toStdString();
        return stored(number);
    }
    // Made before the fixture connects, so the test's connection opens through it.
    FailingDiskVfs disk;
};

// The stored flag is binding only when false: then the row must be absent. After a failed sync the
// row may or may not survive, so those cases check only that later reads agree with each other.
struct DiskFaultCase {
    const char* name;
    FailingDiskVfs::Fault fault;
    bool stored;
};

void PrintTo(const DiskFaultCase& c, std::ostream* os) { *os << c.name; }

class DiskFaultAtCommit : public FailingDisk, public ::testing::WithParamInterface<DiskFaultCase> {};

TEST_P(DiskFaultAtCommit, IsReadOnlyFromTheFileOpenedAgainAndAsARestartFindsIt)
{
    disk.failNext(GetParam().fault);
    SqlBatch batch = insertCounter(db(), 61);
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    // Exactly one failure shows that the fault struck this batch and was then used up.
    EXPECT_EQ(disk.failures(), 1);
    EXPECT_TRUE(db().commitOutcomeUnknown()) << Glob().LastErrorText.toStdString();
    EXPECT_TRUE(db().viewInDoubt());

    // The connection that met the failure does not see what the sync left in the WAL: the
    // read is made on the file opened again, as its recovery left it.
    const int found = stored(61);
    EXPECT_FALSE(db().viewInDoubt());
    if (!GetParam().stored) {
        EXPECT_EQ(found, 0) << "nothing of it reached the file";
    }
    // Work goes on from there and nothing it writes takes the place of what was found.
    SqlBatch next = insertCounter(db(), 62);
    EXPECT_TRUE(db().til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    // Compared after row 62 was written, so this also shows that the later write did not overwrite
    // the frames that row 61 was read from.
    EXPECT_EQ(storedAfterRestart(61), found) << "the till said what a restart finds";
    EXPECT_EQ(stored(62), 1);
}

// No read comes between the two batches, so here the write is the first to meet the doubtful
// connection and has to open the file again by itself.
TEST_P(DiskFaultAtCommit, AWriteAfterTheFailureOpensTheFileAgainFirst)
{
    disk.failNext(GetParam().fault);
    SqlBatch batch = insertCounter(db(), 63);
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    // A write on the connection that met the failure would overwrite the frames the sync
    // left; it is made on the file opened again instead.
    SqlBatch next = insertCounter(db(), 64);
    EXPECT_TRUE(db().til_ExecSQL(next, false)) << Glob().LastErrorText.toStdString();
    EXPECT_FALSE(db().viewInDoubt());
    // Only a failed WAL write settles the fate of row 63; after a failed sync either answer is
    // allowed.
    if (!GetParam().stored) {
        EXPECT_EQ(storedAfterRestart(63), 0);
    }
    EXPECT_EQ(stored(64), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultAtCommit,
                         ::testing::Values(DiskFaultCase{"TheWalSyncFails", FailingDiskVfs::Fault::WalSync, true},
                                           DiskFaultCase{"TheWalWriteFails", FailingDiskVfs::Fault::WalWrite, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailingDisk, AKeptCommitStaysUnknownUntilTheFileOpensAgain)
{
    disk.failNext(FailingDiskVfs::Fault::WalSync);
    // Set before the batch, so that after the failed COMMIT there is no moment at which the file
    // could be opened again.
    disk.refuseOpens(true);
    SqlBatch batch = insertCounter(db(), 65);
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    ASSERT_TRUE(db().commitOutcomeUnknown());
    ASSERT_TRUE(
        sfg_RecordUnsettledCommit({QStringLiteral("TESTKIND"), QStringLiteral("01"), QStringLiteral("001"),
                                   QStringLiteral("01"), QStringLiteral("TST"), QStringLiteral("65"), QString()}));
    int looked = 0;
    // The lookup reports two things: answered says whether the query worked at all, and the return
    // value says whether the row is there. A failed query must not pass for a row that was not
    // stored.
    sfg_SetCommitLookup(QStringLiteral("TESTKIND"), [&](const TUnsettledCommit&, bool& answered) {
        ++looked;
        TillQuery q(QStringLiteral("SELECT COUNT(*) FROM SYSNumbers WHERE ModCode = 'TST' AND Number = ?"), {65});
        answered = q.first();
        return answered && q.value(0).toInt() > 0;
    });

    // The file cannot be opened again: not looked up on the connection that met the failure.
    EXPECT_EQ(sfg_SettleUnsettledCommit(), CommitSettlement::Unknown);
    EXPECT_EQ(looked, 0);
    EXPECT_GE(disk.refusedOpens(), 1);
    TUnsettledCommit kept;
    EXPECT_TRUE(sfg_ReadUnsettledCommit(kept));

    disk.refuseOpens(false);
    // Stored and not stored are both acceptable after a failed sync. What counts is that the
    // lookup runs once, the record is forgotten and a restart finds the same.
    const CommitSettlement answer = sfg_SettleUnsettledCommit();
    EXPECT_NE(answer, CommitSettlement::Unknown);
    EXPECT_EQ(looked, 1);
    EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
    EXPECT_EQ(storedAfterRestart(65), answer == CommitSettlement::Stored ? 1 : 0)
        << "the answer is what a restart finds";
}

// ---- the kept unit of work ----

struct LookupCase {
    const char* name;
    bool answered;
    bool stored;
    CommitSettlement settlement;
    bool keptAfter;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// The lookup is a lambda with fixed answers, so no test database is needed and the plain till
// fixture is enough.
class SettlingAKeptCommit : public TillTest, public ::testing::WithParamInterface<LookupCase> {
protected:
    void TearDown() override
    {
        sfg_SetCommitLookup(QStringLiteral("TESTKIND"), {});
        TillTest::TearDown();
    }
};

TEST_P(SettlingAKeptCommit, ForgetsItOnlyOnceTheDatabaseAnswered)
{
    const LookupCase& c = GetParam();
    const TUnsettledCommit sale{QStringLiteral("TESTKIND"),  QStringLiteral("01"),     QStringLiteral("009"),
                                QStringLiteral("03"),        QStringLiteral("POSCSH"), QStringLiteral("03501"),
                                QStringLiteral("0300000042")};
    ASSERT_TRUE(sfg_RecordUnsettledCommit(sale));
    QList<TUnsettledCommit> looked;
    QList<CommitSettlement> reported;
    // The first function looks the commit up, the second is told the result. Both write to local
    // lists, so TearDown has to remove them.
    sfg_SetCommitLookup(
        QStringLiteral("TESTKIND"),
        [&](const TUnsettledCommit& commit, bool& answered) {
            looked << commit;
            answered = c.answered;
            return c.stored;
        },
        [&](const TUnsettledCommit&, CommitSettlement answer) { reported << answer; });

    EXPECT_EQ(sfg_SettleAndReportUnsettledCommit(), c.settlement);
    // The first element is taken next, which is not allowed on an empty list.
    ASSERT_FALSE(looked.isEmpty());
    const TUnsettledCommit& seen = looked.first();
    // Comparing the fields as lists of text shows in a failure which field was lost between
    // recording and lookup.
    EXPECT_EQ(QStringList({seen.Kind, seen.CO, seen.Branch, seen.TillNo, seen.TxTp, seen.DocNo, seen.WorkingDocNo}),
              QStringList({sale.Kind, sale.CO, sale.Branch, sale.TillNo, sale.TxTp, sale.DocNo, sale.WorkingDocNo}));
    // The report comes exactly once, and also when the answer is unknown.
    EXPECT_EQ(reported, QList<CommitSettlement>{c.settlement});
    TUnsettledCommit kept;
    EXPECT_EQ(sfg_ReadUnsettledCommit(kept), c.keptAfter);
}

// Without an answer the stored value does not count: the result is unknown and the record stays.
// Either clear answer removes it.
INSTANTIATE_TEST_SUITE_P(Answers, SettlingAKeptCommit,
                         ::testing::Values(LookupCase{"Stored", true, true, CommitSettlement::Stored, false},
                                           LookupCase{"NotStored", true, false, CommitSettlement::NotStored, false},
                                           LookupCase{"NoAnswer", false, false, CommitSettlement::Unknown, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on a fixture that also serves TEST_P has no parameter, so GetParam must not be
// called here.
TEST_F(SettlingAKeptCommit, NothingKeptIsNothingToSettle)
{
    EXPECT_EQ(sfg_SettleUnsettledCommit(), CommitSettlement::NothingKept);
}

// No lookup is registered for this kind, which is treated like a lookup without an answer:
// unknown, and the record stays until it is forgotten explicitly.
TEST_F(SettlingAKeptCommit, AKindNobodyCanLookUpStaysKept)
{
    TUnsettledCommit nobodys;
    nobodys.Kind = QStringLiteral("NOBODYS");
    nobodys.CO = QStringLiteral("01");
    ASSERT_TRUE(sfg_RecordUnsettledCommit(nobodys));
    EXPECT_EQ(sfg_SettleUnsettledCommit(), CommitSettlement::Unknown);
    TUnsettledCommit kept;
    ASSERT_TRUE(sfg_ReadUnsettledCommit(kept));
    EXPECT_EQ(kept.Kind, QStringLiteral("NOBODYS"));
    // Forgetting works without any settlement, and it keeps this record from staying behind after
    // the test.
    sfg_ForgetUnsettledCommit();
    EXPECT_FALSE(sfg_ReadUnsettledCommit(kept));
}

} // namespace

// ---- The one step for writes after money moved: stored, not stored or not known, from the mark ----

namespace {

// The mark is a query that finds a row only if the batch with this number was stored, so the
// outcome can be read from the data whatever the COMMIT reported.
TStoreMark counterMark(int number)
{
    return TStoreMark::found(
        SqlStatement(QStringLiteral("SELECT 1 FROM SYSNumbers WHERE ModCode = 'TST' AND Number = ?"), {number}));
}

struct StepCase {
    const char* name;
    TtData::CommitFault fault;
    TStoreOutcome outcome;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StoreStep : public CommitOutcome, public ::testing::WithParamInterface<StepCase> {};

} // namespace

// With the fault after the commit, til_ExecSQL reports a failure although row 71 is there. The
// step finds the row by its mark and answers Stored; after a rollback it finds none and answers
// NotStored.
TEST_P(StoreStep, AnswersFromTheMarkNotFromTheCommit)
{
    db().injectCommitFault(GetParam().fault);
    SqlBatch batch = insertCounter(db(), 71);
    EXPECT_EQ(sfg_StoreMarked(db(), batch, counterMark(71), false), GetParam().outcome);
    EXPECT_EQ(stored(71), GetParam().outcome == TStoreOutcome::Stored ? 1 : 0);
    // Read again later, the mark answers the same.
    EXPECT_EQ(sfg_ReadStoreMark(db(), counterMark(71)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Faults, StoreStep,
                         ::testing::Values(StepCase{"Committed", TtData::CommitFault::None, TStoreOutcome::Stored},
                                           StepCase{"LandedAndReportedFailed", TtData::CommitFault::AfterCommit,
                                                    TStoreOutcome::Stored},
                                           StepCase{"RolledBackAndReportedFailed", TtData::CommitFault::AfterRollback,
                                                    TStoreOutcome::NotStored}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommitOutcome, TheStepTakesARefusedBatchAsNotStoredWithItsReason)
{
    RefusedWrites refuse(db(), QStringLiteral("SYSNumbers"), RefusedWrites::Insert);
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    SqlBatch batch = insertCounter(db(), 72);
    EXPECT_EQ(sfg_StoreMarked(db(), batch, counterMark(72), false), TStoreOutcome::NotStored);
    // The reason for the refusal is still there after the step, so a caller can show it.
    EXPECT_FALSE(Glob().LastErrorText.isEmpty());
}

TEST_F(CommitOutcome, AGoneMarkIsStoredWhenTheBatchRemovedItsRow)
{
    SqlBatch setUp = insertCounter(db(), 73);
    ASSERT_TRUE(db().til_ExecSQL(setUp, false));
    // Turns the meaning of the same query round: finding no row now means that the batch was
    // stored.
    const TStoreMark gone = TStoreMark::gone(counterMark(73).probe);
    // The order matters. The rolled-back DELETE must come first, while row 73 exists; after the
    // real DELETE the row is gone and the mark would read as stored whatever the next batch did.
    for (const auto fault : {TtData::CommitFault::AfterRollback, TtData::CommitFault::AfterCommit}) {
        db().injectCommitFault(fault);
        SqlBatch remove;
        remove.add(QStringLiteral("DELETE FROM SYSNumbers WHERE ModCode = 'TST' AND Number = ?"), {73});
        EXPECT_EQ(sfg_StoreMarked(db(), remove, gone, false),
                  fault == TtData::CommitFault::AfterCommit ? TStoreOutcome::Stored : TStoreOutcome::NotStored);
    }
    EXPECT_EQ(stored(73), 0);
}

TEST_F(FailingDisk, TheStepReadsAFailedSyncsMarkFromTheFileOpenedAgain)
{
    // Each fault has its own number, so the row from the first pass cannot answer for the second.
    for (const auto& [fault, number] :
         {std::pair{FailingDiskVfs::Fault::WalSync, 74}, std::pair{FailingDiskVfs::Fault::WalWrite, 75}}) {
        disk.failNext(fault);
        SqlBatch batch = insertCounter(db(), number);
        const TStoreOutcome outcome = sfg_StoreMarked(db(), batch, counterMark(number), false);
        ASSERT_NE(outcome, TStoreOutcome::NotKnown);
        // What the step said is what a restart finds.
        EXPECT_EQ(storedAfterRestart(number), outcome == TStoreOutcome::Stored ? 1 : 0)
            << sfg_StoreOutcomeName(outcome).toStdString();
        // Only here is the outcome fixed, since the frames were never written; after a failed sync
        // the step needs only to agree with the restart.
        if (fault == FailingDiskVfs::Fault::WalWrite) {
            EXPECT_EQ(outcome, TStoreOutcome::NotStored);
        }
    }
}

// When the mark cannot be read, the step admits it and does not take the failed batch for one that
// was not stored. Once the file opens again, the same mark gives a definite answer, whichever it
// is.
TEST_F(FailingDisk, TheStepSaysNotKnownWhileTheFileCannotBeOpenedAgain)
{
    disk.failNext(FailingDiskVfs::Fault::WalSync);
    disk.refuseOpens(true);
    SqlBatch batch = insertCounter(db(), 76);
    EXPECT_EQ(sfg_StoreMarked(db(), batch, counterMark(76), false), TStoreOutcome::NotKnown);
    disk.refuseOpens(false);
    EXPECT_NE(sfg_ReadStoreMark(db(), counterMark(76)), TStoreOutcome::NotKnown);
}
