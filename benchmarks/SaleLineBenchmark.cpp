// One scanned line through the whole sales-screen path, without painting: the code into the
// code field and Enter, then the look-up, the item's load and price, validation, line money,
// the write with renumbering and the header totals, and the grid rows read back, on a
// store-sized SQLite till database (WAL, synchronous FULL). Timed beside one durable commit
// of a one-row insert, the yardstick of the till's writes; prints the ratio.
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "BareReplay.h"
#include "BenchEngine.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace till;
using namespace till::bench;

namespace {

const demo::BenchDataSize kSize;
// Lines of one sale before the next sale starts: the renumbering, the totals and the grid
// read grow with the document, as at a real till.
constexpr int kLinesPerSale = 20;
std::vector<QString> scanCodes;
std::string databaseFile;
double lineCommits = 0, lineDurable = 0, lineStatements = 0;
bool onPostgres = false;
PairedYardstick linePaired;

void BM_ScanToGridRows(benchmark::State& state)
{
    auto entry = std::make_unique<TSalesEntry>();
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    entry->FormShow();
    size_t i = 0;
    int lines = 0;
    UnitCount count;
    CountsPerOp counts(count, onPostgres); // the next sale's start's left out of the lines'
    PairedYardstick paired;
    for (auto _ : state) {
        if (lines == kLinesPerSale) {
            state.PauseTiming();
            counts.pause();
            ssl_EndSale();
            if (!ssl_BeginSale(TSaleStart::CashSale)) {
                state.SkipWithError("the next sale did not begin");
                break;
            }
            entry->InitialiseSale();
            counts.resume();
            lines = 0;
            state.ResumeTiming();
        }
        const int before = int(entry->view().Rows.size());
        paired.opStarts();
        entry->view().Code.text = scanCodes[i++ % scanCodes.size()];
        entry->CodeEnter();
        paired.opEnds();
        // A code scanned twice in one sale merges into its line: either way one line more or
        // one line the same, never fewer.
        if (entry->view().Rows.size() < before || entry->view().Rows.isEmpty()) {
            state.SkipWithError("the scan did not become a line");
            break;
        }
        ++lines;
        counts.pause();
        const bool committed = paired.commit(state);
        counts.resume();
        if (!committed) {
            state.SkipWithError("the yardstick's commit failed");
            break;
        }
    }
    const CountsPerOp::PerOp per = counts.report(state);
    lineCommits = per.commits;
    lineDurable = per.durable;
    lineStatements = per.statements;
    paired.report(state);
    linePaired = paired;
    ssl_EndSale();
}

// Of that, the item's look-up, load and price for the customer (the stock subsystem's part).
void BM_FindAndLoadItem(benchmark::State& state)
{
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    TSalesEntry entry;
    entry.FormShow();
    size_t i = 0;
    for (auto _ : state) {
        entry.CaptureReset();
        entry.view().Code.text = scanCodes[i++ % scanCodes.size()];
        if (!entry.FindStockCode()) {
            state.SkipWithError("the item did not load");
            break;
        }
    }
    ssl_EndSale();
}


// The floor of one scanned line: the 10th line's statements of a sale, as the till ran them,
// through the bare SQLite C API (SQLite only).
void BM_BareScannedLine(benchmark::State& state)
{
    if (onPostgres) {
        state.SkipWithError("the bare model runs on SQLite");
        return;
    }
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    std::vector<SqlStatement> recorded;
    {
        TSalesEntry entry;
        entry.FormShow();
        for (int line = 0; line < 10; ++line) {
            if (line == 9)
                sfg_SetStatementTap(tData(), [&recorded](const SqlStatement& s) { recorded.push_back(s); });
            entry.view().Code.text = scanCodes[size_t(line * 7)];
            entry.CodeEnter();
        }
        sfg_SetStatementTap(tData(), {});
    }
    BareReplay model;
    for (auto _ : state)
        if (!model.runUndone(recorded)) {
            state.SkipWithError(("the bare line failed: " + model.error()).c_str());
            break;
        }
    state.counters["statements"] = benchmark::Counter(double(recorded.size()));
    ssl_EndSale();
}

BENCHMARK(BM_ScanToGridRows)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FindAndLoadItem)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareScannedLine)->Unit(benchmark::kMicrosecond)->Iterations(2000);


bool prepareDatabase(bool onPostgres, const QString& folder, QString* error, QString* skipped)
{
    if (!connectBenchDatabase(onPostgres, folder, QStringLiteral("bench.db"), databaseFile, error, skipped) ||
        !demo::createTillDatabase(tData(), true, error))
        return false;
    QElapsedTimer clock;
    clock.start();
    if (!demo::fillBenchData(tData(), kSize, error) || !demo::openDemoTillForToday(tData(), error))
        return false;
    fprintf(stderr, "benchmark database: %d items, %d promotions, filled in %.1f s\n", kSize.items, kSize.promotions,
            clock.elapsed() / 1000.0);

    SysGlobals& g = Glob();
    g.SessionCO = demo::kCompany;
    g.SessionBranch = demo::kBranch;
    g.TillCode = demo::kTill;
    g.LoginUserCode = QStringLiteral("CASHIER1");
    g.PoleDisplayMode = QStringLiteral("N");
    if (!sli_LoadSession()) {
        *error = g.LoginMessage;
        return false;
    }
    // The customer with the catalogue's contracts and supplier promotions: every item is priced
    // through them.
    g.DefaultCashAccount = demo::kBenchAccount;

    // Scans spread over the whole catalogue, the same sequence for every run.
    QRandomGenerator random(20260514);
    for (int i = 0; i < 4096; ++i)
        scanCodes.push_back(demo::benchBarcode(int(random.bounded(kSize.items))));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    onPostgres = takeEngineFlag(argc, argv);
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_sale_line-XXXXXX")));
    QString error, skipped;
    if (!dir.isValid() || !prepareDatabase(onPostgres, dir.path(), &error, &skipped)) {
        if (!skipped.isEmpty()) {
            printf("PostgreSQL: not measured, no throwaway server could start: %s\n", qPrintable(skipped));
            return 0;
        }
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    BareDb bareDb;
    BarePostgres barePg;
    if (!openYardstick(onPostgres, databaseFile, barePg, bareDb))
        return 1;

    runBenchmarks(argc, argv);
    const double line = timing("BM_ScanToGridRows"), commit = timing("BM_DurableCommit");
    const double load = timing("BM_FindAndLoadItem");
    if (line > 0 && load > 0)
        printf("Of which the item's look-up, load and price: %.0f %%\n", 100.0 * load / line);
    if (line > 0 && commit > 0)
        printf("One scanned line, code to grid rows: %.2f durable commit-times per line (%s); %.2f commits, "
               "%.2f of them durable (goal: at most 1)\n",
               line / commit, onPostgres ? "at most 4 is the goal on SQLite" : "goal: at most 4", lineCommits,
               lineDurable);
    printf("One scanned line: %.2f commits, %.2f durable, %.1f statements (goal: 1 commit, at most 18 statements)\n",
           lineCommits, lineDurable, lineStatements);
    if (linePaired.commitTimes() > 0)
        printf("One scanned line paired with a durable commit in one loop: %.2f commit-times; CPU %.0f us a line\n",
               linePaired.commitTimes(), linePaired.opCpuMicros());
    printCpuRatio("One scanned line against the bare model of its statements", "BM_ScanToGridRows",
                  "BM_BareScannedLine", 3);
    benchmark::Shutdown();
    closeBenchDatabases();
    return 0;
}
