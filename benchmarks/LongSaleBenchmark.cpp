// A long sale through the sales-screen path, without painting: each line a different item's
// barcode into the code field and Enter, as bench_sale_line scans, over the store's catalogue
// with its variants. The 100 lines from the 10th and from the 5,000th of the same sale are
// timed; a line's cost stays flat when the ratio is near 1.
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SqlBatch.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "BenchEngine.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace till;
using namespace till::bench;

namespace {

constexpr int kItems = 6000;
constexpr int kTimedLines = 100;
std::unique_ptr<TSalesEntry> entry;
int linesInSale = 0;
std::string databaseFile;
bool onPostgres = false;

QString itemCode(int n) { return demo::benchBarcode(n); }

// One more line: the next item's code and Enter. False when no line came of it.
bool scanNextLine()
{
    entry->view().Code.text = itemCode(linesInSale + 1);
    entry->CodeEnter();
    if (entry->view().Rows.size() != linesInSale + 1)
        return false;
    ++linesInSale;
    return true;
}

// Times the lines from `first` on, the sale filled up to the line before it untimed.
void timeLinesFrom(benchmark::State& state, int first)
{
    while (linesInSale < first - 1)
        if (!scanNextLine()) {
            state.SkipWithError("a line of the filling did not come");
            return;
        }
    UnitCount count;
    CountsPerOp counts(count, onPostgres);
    for (auto _ : state)
        if (!scanNextLine()) {
            state.SkipWithError("the scan did not become a line");
            break;
        }
    counts.report(state);
}

void BM_LinesFromThe10th(benchmark::State& state) { timeLinesFrom(state, 10); }
void BM_LinesFromThe5000th(benchmark::State& state) { timeLinesFrom(state, 5000); }

// In this order, on one sale.
BENCHMARK(BM_LinesFromThe10th)->Unit(benchmark::kMicrosecond)->Iterations(kTimedLines);
BENCHMARK(BM_LinesFromThe5000th)->Unit(benchmark::kMicrosecond)->Iterations(kTimedLines);

// The store's own catalogue: 6,000 items, one in ten in a variant priced by its tiers, so the
// variant lines are priced again as the sale grows.
bool addItems(QString* error)
{
    demo::BenchDataSize size;
    size.items = kItems;
    size.contracts = 10;
    size.supplierContracts = 2;
    size.promotions = 500;
    size.suppliers = 10;
    return demo::fillBenchData(tData(), size, error);
}

bool prepareDatabase(bool onPostgres, const QString& folder, QString* error, QString* skipped)
{
    if (!connectBenchDatabase(onPostgres, folder, QStringLiteral("long.db"), databaseFile, error, skipped))
        return false;
    if (!demo::createTillDatabase(tData(), true, error) || !addItems(error) ||
        !demo::openDemoTillForToday(tData(), error))
        return false;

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
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        *error = QStringLiteral("the sale did not begin: ") + g.LastErrorText;
        return false;
    }
    entry = std::make_unique<TSalesEntry>();
    entry->FormShow();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    onPostgres = takeEngineFlag(argc, argv);
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_long_sale-XXXXXX")));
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
    const double early = timing("BM_LinesFromThe10th"), late = timing("BM_LinesFromThe5000th");
    const double commit = timing("BM_DurableCommit");
    if (early > 0 && late > 0)
        printf("The 5,000th line against the 10th: %.2f of the wall time\n", late / early);
    printCpuRatio("The 5,000th line against the 10th", "BM_LinesFromThe5000th", "BM_LinesFromThe10th", 1.3);
    if (late > 0 && commit > 0)
        printf("The 5,000th line: %.2f durable commits\n", late / commit);
    ssl_EndSale();
    entry.reset();
    benchmark::Shutdown();
    closeBenchDatabases();
    return 0;
}
