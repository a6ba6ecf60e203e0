// A 50-statement batch through til_ExecSQL against the same statements through the bare
// driver, on a fresh SQLite till database; prints the ratio of the two. Also a read of 1000
// rows through TillQuery (which takes every row at open) against the bare driver. Each pair
// also in turn in one loop; the till's counts and CPU per operation.
#include "core/DataUTIL.h"
#include "core/SysConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "BenchCounts.h"
#include "BenchRun.h"

using namespace till;
using namespace till::bench;

namespace {
// Set by main() before the benchmarks run, as a benchmark function can be given no connection; it
// points at a local of main(), so it holds only until main() returns.
TtData* data = nullptr;
// The library may call a benchmark function several times while it settles the iteration count;
// each call overwrites these, so main() prints those of the last.
OpCounts batchCounts, readCounts;

// Both sides build their rows here, so they write the same values. The quote and the dashes in
// Description1 would break the statement if the text were spliced into the SQL instead of bound.
SqlStatement triggerRow(int i)
{
    return SqlInsert(QStringLiteral("SVRTrig"))
        .set(QStringLiteral("Status"), QStringLiteral("0"))
        .set(QStringLiteral("CO"), QStringLiteral("01"))
        .set(QStringLiteral("Branch"), QStringLiteral("001"))
        .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
        .set(QStringLiteral("DocNo"), QString::number(i))
        .set(QStringLiteral("Description1"), QStringLiteral("O'Brien; -- bench"));
}

// Building the 50 statements is timed too, as it is in bareBatch(), so its cost falls on both
// sides.
bool tillBatch()
{
    SqlBatch batch;
    for (int i = 0; i < 50; ++i)
        batch.add(triggerRow(i));
    return data->til_ExecSQL(batch, false);
}

bool bareBatch()
{
    QSqlDatabase db = data->database();
    // Begun by hand because IMMEDIATE takes the write lock at once, where a plain BEGIN leaves it
    // to the first INSERT; db.commit() below ends this same transaction.
    QSqlQuery begin(db);
    begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (int i = 0; i < 50; ++i) {
        const SqlStatement s = triggerRow(i);
        QSqlQuery q(db);
        q.prepare(s.sql());
        // Binding is by position, so the values must come in the order of the statement's
        // placeholders.
        for (const SqlParam& p : s.params())
            q.addBindValue(p.value);
        q.exec();
    }
    return db.commit();
}

void BM_TillExecSQL(benchmark::State& state)
{
    // The connection is passed because UnitCount would otherwise tap tData(), which this program
    // doesn't connect. `counts` keeps a reference to `count`, so it is declared after it.
    UnitCount count(*data);
    CountsPerOp counts(count, false);
    for (auto _ : state)
        if (!tillBatch())
            state.SkipWithError("batch failed");
    batchCounts = counts.report(state).counts();
}

void BM_BareDriver(benchmark::State& state)
{
    for (auto _ : state)
        bareBatch();
}

// bareRead() takes columns by position, RecID as 0 and DocNo as 5, so a change of order here must
// be made there too.
const QString kReadSql =
    QStringLiteral("SELECT RecID, Status, CO, Branch, TxTp, DocNo, Description1 FROM SVRTrig LIMIT 1000");

bool tillRead()
{
    TillQuery q(kReadSql, {}, *data);
    if (!q.open())
        return false;
    qint64 sum = 0;
    while (q.next())
        sum += q.toInt64(QStringLiteral("RecID")) + q.str(QStringLiteral("DocNo")).size();
    benchmark::DoNotOptimize(sum);
    return true;
}

bool bareRead()
{
    QSqlQuery q(data->database());
    // Must come before exec(); it lets the driver drop each row once passed instead of caching it
    // for moving back.
    q.setForwardOnly(true);
    q.exec(kReadSql);
    qint64 sum = 0;
    while (q.next())
        sum += q.value(0).toLongLong() + q.value(5).toString().size();
    benchmark::DoNotOptimize(sum);
    return true;
}

void BM_TillQueryRead(benchmark::State& state)
{
    UnitCount count(*data);
    CountsPerOp counts(count, false);
    for (auto _ : state)
        if (!tillRead())
            state.SkipWithError("read failed");
    readCounts = counts.report(state).counts();
}

void BM_BareRead(benchmark::State& state)
{
    for (auto _ : state)
        bareRead();
}

// Each against its bare driver in turn in one loop, so the disk's and the machine's drift
// falls on both alike (the bare one's statements are not counted: they bypass the till).
PairedRun batchPaired, readPaired;
// The time the library shows for this loop is both runs together: with 300 us for `op` and 200 us
// for `floor` it shows 500 us, and the comparison is in the wall_ratio counter, 1.5.
template <class Op, class Floor>
void pairedLoop(benchmark::State& state, Op op, Floor floor, PairedRun& out)
{
    UnitCount count(*data);
    CountsPerOp counts(count, false);
    PairedRun run;
    for (auto _ : state)
        if (!run.step(op, floor)) {
            state.SkipWithError("the till's or the bare driver's run failed");
            break;
        }
    counts.report(state);
    run.report(state);
    out = run;
}

void BM_TillExecSQLPaired(benchmark::State& state) { pairedLoop(state, tillBatch, bareBatch, batchPaired); }

void BM_TillQueryReadPaired(benchmark::State& state) { pairedLoop(state, tillRead, bareRead, readPaired); }

// Registration order matters: the batches fill SVRTrig for the reads after them. At 50 rows a
// batch, 20 batches give the 1000 rows; with a filter that picks only the reads, nothing here
// inserts any.
BENCHMARK(BM_TillExecSQL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDriver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TillQueryRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TillExecSQLPaired)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TillQueryReadPaired)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    sfg_SetProgramFolder(dir.path());
    QFile(dir.filePath(QStringLiteral("bench.db"))).open(QIODevice::WriteOnly);
    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    // Declared after `dir`, so it is destroyed first, before the folder holding its database is
    // removed.
    TtData tilldb(QStringLiteral("bench"));
    data = &tilldb;
    if (!tilldb.connectWith(settings, false, TtData::TillTables::Create)) {
        fprintf(stderr, "cannot create the benchmark database: %s\n", qPrintable(Glob().LastErrorText));
        return 1;
    }
    runBenchmarks(argc, argv);
    // A benchmark that was filtered out or failed has a timing of 0, so this also guards the
    // division.
    if (timing("BM_BareDriver") > 0)
        printf("til_ExecSQL / bare driver: %.2f\n", timing("BM_TillExecSQL") / timing("BM_BareDriver"));
    printCpuRatio("til_ExecSQL / bare driver", "BM_TillExecSQL", "BM_BareDriver");
    printCpuRatio("TillQuery read / bare read", "BM_TillQueryRead", "BM_BareRead");
    // Stays 0 when the paired loop never ran, and the line is left out.
    if (batchPaired.cpuRatio() > 0)
        printf("til_ExecSQL / bare driver, in turn in one loop: %.2f, CPU %.2f\n", batchPaired.wallRatio(),
               batchPaired.cpuRatio());
    if (readPaired.cpuRatio() > 0)
        printf("TillQuery read / bare read, in turn in one loop: %.2f, CPU %.2f\n", readPaired.wallRatio(),
               readPaired.cpuRatio());
    // printCounts() labels the CPU time as us, which holds because the benchmarks are registered
    // in microseconds.
    if (cpuTiming("BM_TillExecSQL") > 0)
        printCounts("til_ExecSQL, 50 rows", batchCounts, cpuTiming("BM_TillExecSQL"), "a batch");
    if (cpuTiming("BM_TillQueryRead") > 0)
        printCounts("TillQuery read, 1000 rows", readCounts, cpuTiming("BM_TillQueryRead"), "a read");
    benchmark::Shutdown();
    return 0;
}
