// A long sale through the sales-screen path, without painting: each line a different item's code
// into the code field and Enter, as bench_sale_line scans. The lines around the 10th and around
// the 5,000th of the same sale are timed; a line's cost stays flat when the ratio is near 1.
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SqlBatch.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "DurableCommit.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace till;
using namespace till::bench;

namespace {

constexpr int kItems = 5200;
constexpr int kTimedLines = 10;
std::unique_ptr<TSalesEntry> entry;
int linesInSale = 0;
std::string databaseFile;

QString itemCode(int n) { return QStringLiteral("LS%1").arg(n, 5, 10, QLatin1Char('0')); }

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
    for (auto _ : state)
        if (!scanNextLine()) {
            state.SkipWithError("the scan did not become a line");
            break;
        }
}

void BM_LinesFromThe10th(benchmark::State& state) { timeLinesFrom(state, 10); }
void BM_LinesFromThe5000th(benchmark::State& state) { timeLinesFrom(state, 5000); }

// In this order, on one sale.
BENCHMARK(BM_LinesFromThe10th)->Unit(benchmark::kMicrosecond)->Iterations(kTimedLines);
BENCHMARK(BM_LinesFromThe5000th)->Unit(benchmark::kMicrosecond)->Iterations(kTimedLines);
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMicrosecond);

// Items LS00001 ... with a price each, in one transaction.
bool addItems(QString* error)
{
    SqlBatch batch;
    for (int n = 1; n <= kItems; ++n) {
        const QString code = itemCode(n);
        const double excl = 1 + n % 97;
        batch.add(QStringLiteral("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Units, Singles, VATCode, "
                                 "Status, Description1, CostDecimal, SellDecimal, QtyDecimal, AvgCostExcl, AvgCostIncl, "
                                 "SellBelowCost) VALUES (?, ?, ?, '', 'S', 1, 1, 'S', 'A', ?, 2, 2, 0, ?, ?, 'N')"),
                  {demo::kCompany, demo::kBranch, code, QStringLiteral("Long sale item ") + code, excl * 0.7,
                   excl * 0.7 * 1.15});
        batch.add(QStringLiteral("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, FromDate, "
                                 "ToDate, Excl, Incl) VALUES (?, ?, ?, '', '01', 'bench', '2024/01/01', '', ?, ?)"),
                  {demo::kCompany, demo::kBranch, code, excl, sfg_RoundValue(2, excl * 1.15)});
    }
    if (!tData().til_ExecSQL(batch, false)) {
        *error = Glob().LastErrorText;
        return false;
    }
    return true;
}

bool prepareDatabase(const QString& folder, QString* error)
{
    sfg_SetProgramFolder(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("long.db"));
    QFile(file).open(QIODevice::WriteOnly);
    databaseFile = QFile::encodeName(file).toStdString();

    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("long.db");
    if (!tData().connectWith(settings, false, TtData::TillTables::Create)) {
        *error = Glob().LastErrorText;
        return false;
    }
    if (!demo::createTillDatabase(tData(), true, error) || !addItems(error) || !demo::openDemoTillForToday(tData(), error))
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
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_long_sale-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    BareDb bareDb;
    bare = &bareDb;
    if (!bareDb.open(databaseFile)) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(bareDb.db));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double early = timing("BM_LinesFromThe10th"), late = timing("BM_LinesFromThe5000th");
    const double commit = timing("BM_DurableCommit");
    if (early > 0 && late > 0)
        printf("The 5,000th line against the 10th: %.2f (goal: at most 2)\n", late / early);
    if (late > 0 && commit > 0)
        printf("The 5,000th line: %.2f durable commits\n", late / commit);
    ssl_EndSale();
    entry.reset();
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
