#include "core/StatementTap.h"
#include "core/TableStatistics.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

// A long sale's working lines have the planner's statistics gathered at 100 and at 1,000
// rows, once per connection each, on PostgreSQL only.
class WorkingRowStatistics : public TillDbTest {
protected:
    // The ANALYZE statements `data` ran while `note` ran.
    int analyzesDuring(TtData& data, qsizetype rows)
    {
        int analyzes = 0;
        sfg_SetStatementTap(data, [&analyzes](const SqlStatement& s) {
            if (s.sql().startsWith(QStringLiteral("ANALYZE")))
                ++analyzes;
        });
        sfg_NoteWorkingRows(data, "TempDetails", rows);
        sfg_SetStatementTap(data, {});
        return analyzes;
    }
    // How often the table was analyzed on purpose (autovacuum's own runs are counted apart).
    int manualAnalyzes()
    {
        const QStringList n = column(
            QStringLiteral("SELECT analyze_count FROM pg_stat_user_tables WHERE relid = 'tempdetails'::regclass"));
        return n.isEmpty() ? -1 : n.first().toInt();
    }
};

TEST_F(WorkingRowStatistics, AreGatheredAtEachMarkOnceAndOnlyOnPostgres)
{
    const int per = testOnPostgres() ? 1 : 0;
    const int before = per ? manualAnalyzes() : 0;
    struct Step {
        qsizetype rows;
        int analyzes;
    };
    // Below the first mark, at it, between, at the second, past it: each mark once.
    for (const Step& step : {Step{1, 0}, Step{99, 0}, Step{100, per}, Step{101, 0}, Step{999, 0}, Step{1000, per},
                             Step{5000, 0}, Step{100, 0}})
        EXPECT_EQ(analyzesDuring(db(), step.rows), step.analyzes) << "at " << step.rows << " rows";
    if (per) {
        EXPECT_EQ(manualAnalyzes(), before + 2);
    }
}

TEST_F(WorkingRowStatistics, AnotherConnectionGathersItsOwn)
{
    ASSERT_EQ(analyzesDuring(db(), 150), testOnPostgres() ? 1 : 0);
    std::unique_ptr<TtData> other = secondConnection();
    // A sale that grew past both marks before its first note gathers once.
    EXPECT_EQ(analyzesDuring(*other, 2000), testOnPostgres() ? 1 : 0);
    EXPECT_EQ(analyzesDuring(*other, 2500), 0);
}

} // namespace
