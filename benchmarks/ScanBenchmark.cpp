// The scan path on a store-sized SQLite till database (WAL, synchronous FULL): the item
// lookup by barcode against the same indexed query through the bare SQLite C API, and one
// durable commit of a one-row insert as the yardstick of the till's writes. Prints the ratios.
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "stock/FindItem.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace till;

namespace {

const demo::BenchDataSize kSize;
std::vector<QString> scanCodes; // barcodes scanned, in the order the benchmark scans them
std::vector<std::string> scanCodesUtf8;
std::string databaseFile;
std::map<std::string, double> timings; // benchmark name -> seconds per iteration

const char* const kLookupSql = "SELECT RecID, StockType, StockCode, LinkCode, Description1, Description2 FROM STKMaster "
                               "WHERE CO = ? AND Branch = ? AND Barcode = ? ORDER BY RecID LIMIT 1";

// ---- the till's own path ----

void BM_LookupByBarcode(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        int recId = 0;
        if (!sfi_FindStockItem(scanCodes[i++ % scanCodes.size()], recId) || recId <= 0) {
            state.SkipWithError("lookup failed");
            break;
        }
        benchmark::DoNotOptimize(recId);
    }
}

// ---- the bare SQLite C API: prepared once, then bind, step and reset ----

struct BareDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* lookup = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool open()
    {
        if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 10000);
        return sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK
               && sqlite3_prepare_v2(db, kLookupSql, -1, &lookup, nullptr) == SQLITE_OK
               && sqlite3_prepare_v2(db,
                                     "INSERT INTO SVRTrig (Status, CO, Branch, TxTp, DocNo, Description1) "
                                     "VALUES ('0', '01', '001', 'BENCH', ?, 'durable commit')",
                                     -1, &insert, nullptr) == SQLITE_OK;
    }
    ~BareDb()
    {
        sqlite3_finalize(lookup);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
};
BareDb* bare = nullptr;

void BM_LookupBareC(benchmark::State& state)
{
    size_t i = 0;
    const std::string co = demo::kCompany.toStdString(), branch = demo::kBranch.toStdString();
    for (auto _ : state) {
        const std::string& code = scanCodesUtf8[i++ % scanCodesUtf8.size()];
        sqlite3_bind_text(bare->lookup, 1, co.c_str(), int(co.size()), SQLITE_STATIC);
        sqlite3_bind_text(bare->lookup, 2, branch.c_str(), int(branch.size()), SQLITE_STATIC);
        sqlite3_bind_text(bare->lookup, 3, code.c_str(), int(code.size()), SQLITE_STATIC);
        int recId = 0;
        if (sqlite3_step(bare->lookup) == SQLITE_ROW) {
            const unsigned char* type = sqlite3_column_text(bare->lookup, 1);
            if (type && type[0] != 'P')
                recId = sqlite3_column_int(bare->lookup, 0);
        }
        sqlite3_reset(bare->lookup);
        if (recId <= 0) {
            state.SkipWithError("bare lookup failed");
            break;
        }
        benchmark::DoNotOptimize(recId);
    }
}

void BM_DurableCommit(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        sqlite3_exec(bare->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(bare->insert, 1, ++n);
        const int rc = sqlite3_step(bare->insert);
        sqlite3_reset(bare->insert);
        if (rc != SQLITE_DONE || sqlite3_exec(bare->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}

BENCHMARK(BM_LookupByBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupBareC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred)
                timings[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

double timing(const char* name)
{
    const auto it = timings.find(name);
    return it == timings.end() ? 0.0 : it->second;
}

bool prepareDatabase(const QString& folder, QString* error)
{
    sfg_SetProgramFolder(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.db"));
    QFile(file).open(QIODevice::WriteOnly);
    databaseFile = QFile::encodeName(file).toStdString();

    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    if (!tData().connectWith(settings, false)) {
        *error = Glob().LastErrorText;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!demo::createTillDatabase(tData(), true, error) || !demo::fillBenchData(tData(), kSize, error))
        return false;
    fprintf(stderr, "benchmark database: %d items, %d promotions, filled in %.1f s\n", kSize.items, kSize.promotions,
            clock.elapsed() / 1000.0);

    SysGlobals& g = Glob();
    g.SessionCO = demo::kCompany;
    g.SessionBranch = demo::kBranch;
    g.TillCode = demo::kTill;
    g.LoginUserCode = QStringLiteral("CASHIER1");
    if (!sli_LoadSession()) {
        *error = g.LoginMessage;
        return false;
    }

    // Scans spread over the whole catalogue, the same sequence for every run.
    QRandomGenerator random(20260514);
    for (int i = 0; i < 4096; ++i) {
        scanCodes.push_back(demo::benchBarcode(int(random.bounded(kSize.items))));
        scanCodesUtf8.push_back(scanCodes.back().toStdString());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_scan-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    BareDb bareDb;
    bare = &bareDb;
    if (!bareDb.open()) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(bareDb.db));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double lookup = timing("BM_LookupByBarcode"), bareLookup = timing("BM_LookupBareC"),
                 commit = timing("BM_DurableCommit");
    if (lookup > 0 && bareLookup > 0)
        printf("Lookup alone: sfi_FindStockItem / bare SQLite C API = %.2f (goal: at most 1.5)\n", lookup / bareLookup);
    if (lookup > 0 && commit > 0)
        printf("Lookup alone: %.3f durable commits per lookup\n", lookup / commit);
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
