// The test database's refusal of writes, which the completion tests rely on to fail a
// statement in the middle of a real transaction.
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

class RefusedWritesTest : public TillDbTest {};

// Only TxTp and Status are set and the other columns are left to their defaults. TxTp is what
// tells the rows apart in the conditions below.
SqlStatement insertTrigger(const QString& txTp)
{
    return SqlInsert(QStringLiteral("SVRTrig"))
        .set(QStringLiteral("TxTp"), txTp)
        .set(QStringLiteral("Status"), QStringLiteral("0"));
}

TEST_F(RefusedWritesTest, RefusedInsertRollsBackTheWholeBatch)
{
    RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Insert);
    // Without an active refusal the batch would go through and the checks below would blame the
    // wrong thing.
    ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
    SqlBatch batch;
    // The SYSNumbers insert is acceptable by itself and comes first, so finding that table empty
    // afterwards shows that work already done was undone.
    batch.add(SqlInsert(QStringLiteral("SYSNumbers"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Number"), 5));
    batch.add(insertTrigger(QStringLiteral("POSCSH")));
    EXPECT_FALSE(db().til_ExecSQL(batch, false));
    // The refusal's own text must reach LastErrorText, which proves the batch failed for this
    // reason and not another.
    EXPECT_TRUE(Glob().LastErrorText.contains(RefusedWrites::refusalText(QStringLiteral("SVRTrig"))))
        << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("SYSNumbers")), 0);
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

TEST_F(RefusedWritesTest, OnlyTheNamedOperationsAndRowsAreRefused)
{
    SqlBatch batch;
    batch.add(insertTrigger(QStringLiteral("POSCSH")));
    batch.add(insertTrigger(QStringLiteral("POSVDS")));
    ASSERT_TRUE(db().til_ExecSQL(batch, false));
    {
        // The condition is tested against the row as it was before the update. Changing POSCSH
        // therefore passes, changing POSVDS is refused, and an insert is untouched because only
        // Update was named.
        RefusedWrites refuse(db(), QStringLiteral("SVRTrig"), RefusedWrites::Update,
                             QStringLiteral("OLD.TxTp = 'POSVDS'"));
        ASSERT_TRUE(refuse.isActive()) << refuse.error().toStdString();
        batch.add(SqlUpdate(QStringLiteral("SVRTrig"))
                      .set(QStringLiteral("Status"), QStringLiteral("9"))
                      .where(QStringLiteral("TxTp = ?"), {QStringLiteral("POSCSH")}));
        EXPECT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
        batch.add(SqlUpdate(QStringLiteral("SVRTrig"))
                      .set(QStringLiteral("Status"), QStringLiteral("9"))
                      .where(QStringLiteral("TxTp = ?"), {QStringLiteral("POSVDS")}));
        EXPECT_FALSE(db().til_ExecSQL(batch, false));
        // The same batch is filled again after the refused run. This run can only pass if the
        // refused update is no longer in it.
        batch.add(insertTrigger(QStringLiteral("POSCSR")));
        EXPECT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    }
    // Gone with the object.
    batch.add(SqlStatement(QStringLiteral("DELETE FROM SVRTrig")));
    EXPECT_TRUE(db().til_ExecSQL(batch, false)) << Glob().LastErrorText.toStdString();
    EXPECT_EQ(count(QStringLiteral("SVRTrig")), 0);
}

// Neither constructor call may bring the test down; a refusal that could not be set up is reported
// through isActive().
TEST_F(RefusedWritesTest, AnUnknownTableIsNotActive)
{
    RefusedWrites refuse(db(), QStringLiteral("NoSuchTable"));
    EXPECT_FALSE(refuse.isActive());
    RefusedWrites bad(db(), QStringLiteral("SVRTrig; DROP TABLE SVRTrig"));
    EXPECT_FALSE(bad.isActive());
}

} // namespace
