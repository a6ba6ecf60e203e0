// The scan path on a store-sized SQLite till database (WAL, synchronous FULL), for a customer
// holding the benchmark's contracts and supplier promotions:
// - scan to line: the lookup by barcode, the stock loading with its price grid, contracts and
//   best price, the line written to the open document, the variant promotions after it and
//   the header totals recomputed, against one durable commit of a one-row insert;
// - lookup alone, against the same indexed query through the bare SQLite C API.
// Prints both ratios, each from the two in turn in one loop too, with the till's counts and
// CPU per operation.
#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SessionLoad.h"
#include "core/DebtorReads.h"
#include "core/SysConfig.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/CustomerReads.h"
#include "documents/SysTempFiles.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/SysVariantPromo.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include "BenchEngine.h"
#include "BenchRun.h"
#include "BenchTill.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace till;
using namespace till::bench;

namespace {

const demo::BenchDataSize kSize;
std::vector<QString> scanCodes; // barcodes scanned, in the order the benchmark scans them
std::vector<QString> variantScanCodes; // barcodes of items of a variant only
std::vector<std::string> scanCodesUtf8;
std::string databaseFile;

const char* const kLookupSql =
    "SELECT RecID, StockType, StockCode, LinkCode, Description1, Description2 FROM STKMaster "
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

// What the sales screen does with a scanned barcode: find the item, load and price it,
// complete the line, write it to the open document, let the variant promotions reprice the
// variant's lines and recompute the header totals.
bool scanToLine(const QString& code, benchmark::State& state)
{
    int recId = 0;
    if (!sfi_FindStockItem(code, recId) || recId <= 0) {
        state.SkipWithError("lookup failed");
        return false;
    }
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().RecID = recId;
    if (!sgsd_GetStockData()) {
        state.SkipWithError("stock loading failed");
        return false;
    }
    TDocLineGroup& l = CurrentDocument().Line;
    l.Quantity = 1;
    l.LineTotalIncl = l.PriceIncl;
    l.LineTotalExcl = l.PriceExcl;
    l.LineVAT = l.PriceIncl - l.PriceExcl;
    l.LineTotal = l.PriceIncl;
    if (!st_Write_Detail()) {
        state.SkipWithError("line not written");
        return false;
    }
    if (Glob().VarTierCount > 0 && l.PromotionCode != kDealPriceCode && l.PriceChange != QLatin1String("Y") &&
        !svp_Process_VariantPromo(QStringLiteral("PLUS"))) {
        state.SkipWithError("variant promotion failed");
        return false;
    }
    if (!st_UpdateHeaderTotals()) {
        state.SkipWithError("header totals not written");
        return false;
    }
    return true;
}

// The sale starts afresh every 50 lines, so the totals and the variants' sums run over
// sales of 1 to 50 lines; the new sale's statements are left out of the lines' counts.
bool startSaleEvery50(size_t i, benchmark::State& state, CountsPerOp& counts)
{
    if (i % 50 != 0)
        return true;
    state.PauseTiming();
    counts.pause();
    SqlBatch empty;
    empty.add(SqlStatement(QStringLiteral("DELETE FROM TempDetails")));
    const bool emptied = tData().til_ExecSQL(empty, false);
    CurrentDocument().Header.LineNo = 0;
    counts.resume();
    state.ResumeTiming();
    if (!emptied)
        state.SkipWithError("cannot start a new sale");
    return emptied;
}

// Each scanned line, then one durable commit of the yardstick (timing paused), in one loop.
struct ScanFigures {
    OpCounts counts;
    PairedYardstick paired;
};
ScanFigures scanFigures, variantFigures;

void scanLines(benchmark::State& state, const std::vector<QString>& codes, ScanFigures& figures)
{
    UnitCount count;
    CountsPerOp counts(count, false);
    PairedYardstick paired;
    size_t i = 0;
    for (auto _ : state) {
        if (!startSaleEvery50(i, state, counts))
            break;
        paired.opStarts();
        const bool scanned = scanToLine(codes[i++ % codes.size()], state);
        paired.opEnds();
        if (!scanned)
            break;
        if (!paired.commit(state)) {
            state.SkipWithError("the yardstick's commit failed");
            break;
        }
    }
    figures.counts = counts.report(state).counts();
    paired.report(state);
    figures.paired = paired;
}

void BM_ScanToLine(benchmark::State& state) { scanLines(state, scanCodes, scanFigures); }

// Only items of a variant: every scan re-sums its variant and reprices the variant's lines.
void BM_ScanVariantToLine(benchmark::State& state) { scanLines(state, variantScanCodes, variantFigures); }

// The same read through TillQuery, and through a bare Qt query prepared once: where the
// lookup's time goes.
void BM_TillQueryByBarcode(benchmark::State& state)
{
    size_t i = 0;
    const QString sql = QString::fromLatin1(kLookupSql);
    for (auto _ : state) {
        TillQuery q(sql, {demo::kCompany, demo::kBranch, scanCodes[i++ % scanCodes.size()]});
        if (!q.first()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(q.toInt(QStringLiteral("RecID")));
    }
}

void BM_QtPreparedByBarcode(benchmark::State& state)
{
    size_t i = 0;
    QSqlQuery q(tData().database());
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(kLookupSql));
    for (auto _ : state) {
        q.bindValue(0, demo::kCompany);
        q.bindValue(1, demo::kBranch);
        q.bindValue(2, scanCodes[i++ % scanCodes.size()]);
        if (!q.exec() || !q.next()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(q.value(0).toInt());
        q.finish();
    }
}

// ---- the bare SQLite C API: prepared once, then bind, step and reset ----

// The till's search reads the item whole and hands the row to the load that follows (which
// then reads nothing): the bare model reads the same row.
const char* const kWholeRowLookupSql =
    "SELECT * FROM STKMaster WHERE CO = ? AND Branch = ? AND Barcode = ? ORDER BY RecID LIMIT 1";

// The bare look-up on a connection of its own (the yardstick's commit has another).
struct BareLookup {
    sqlite3* db = nullptr;
    sqlite3_stmt* lookup = nullptr;
    int recIdAt = -1, typeAt = -1;
    bool open()
    {
        if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 10000);
        if (sqlite3_prepare_v2(db, kWholeRowLookupSql, -1, &lookup, nullptr) != SQLITE_OK)
            return false;
        for (int c = 0; c < sqlite3_column_count(lookup); ++c) {
            if (sqlite3_stricmp(sqlite3_column_name(lookup, c), "RecID") == 0)
                recIdAt = c;
            else if (sqlite3_stricmp(sqlite3_column_name(lookup, c), "StockType") == 0)
                typeAt = c;
        }
        return recIdAt >= 0 && typeAt >= 0;
    }
    // The found row's item, every column taken as its kind; 0 for none or a parent item.
    int takeRow()
    {
        for (int c = 0; c < sqlite3_column_count(lookup); ++c) {
            switch (sqlite3_column_type(lookup, c)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(lookup, c));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(lookup, c));
                break;
            case SQLITE_NULL:
                break;
            default:
                benchmark::DoNotOptimize(sqlite3_column_text(lookup, c));
                benchmark::DoNotOptimize(sqlite3_column_bytes(lookup, c));
            }
        }
        const unsigned char* type = sqlite3_column_text(lookup, typeAt);
        return type && type[0] != 'P' ? sqlite3_column_int(lookup, recIdAt) : 0;
    }
    ~BareLookup()
    {
        sqlite3_finalize(lookup);
        sqlite3_close(db);
    }
};
BareLookup* bareLookupDb = nullptr;

void BM_LookupBareC(benchmark::State& state)
{
    size_t i = 0;
    const std::string co = demo::kCompany.toStdString(), branch = demo::kBranch.toStdString();
    for (auto _ : state) {
        const std::string& code = scanCodesUtf8[i++ % scanCodesUtf8.size()];
        sqlite3_bind_text(bareLookupDb->lookup, 1, co.c_str(), int(co.size()), SQLITE_STATIC);
        sqlite3_bind_text(bareLookupDb->lookup, 2, branch.c_str(), int(branch.size()), SQLITE_STATIC);
        sqlite3_bind_text(bareLookupDb->lookup, 3, code.c_str(), int(code.size()), SQLITE_STATIC);
        const int recId = sqlite3_step(bareLookupDb->lookup) == SQLITE_ROW ? bareLookupDb->takeRow() : 0;
        sqlite3_reset(bareLookupDb->lookup);
        if (recId <= 0) {
            state.SkipWithError("bare lookup failed");
            break;
        }
        benchmark::DoNotOptimize(recId);
    }
}

// Both lookups of the same code side by side, in turn first, so that a busy machine and
// warm caches fall on both alike: the ratio printed comes from here.
double pairedTill = 0, pairedBare = 0;
PairedRun lookupPaired;
OpCounts lookupCounts;

int bareLookup(const std::string& code)
{
    static const std::string co = demo::kCompany.toStdString(), branch = demo::kBranch.toStdString();
    sqlite3_bind_text(bareLookupDb->lookup, 1, co.c_str(), int(co.size()), SQLITE_STATIC);
    sqlite3_bind_text(bareLookupDb->lookup, 2, branch.c_str(), int(branch.size()), SQLITE_STATIC);
    sqlite3_bind_text(bareLookupDb->lookup, 3, code.c_str(), int(code.size()), SQLITE_STATIC);
    const int recId = sqlite3_step(bareLookupDb->lookup) == SQLITE_ROW ? bareLookupDb->takeRow() : 0;
    sqlite3_reset(bareLookupDb->lookup);
    return recId;
}

void BM_LookupPaired(benchmark::State& state)
{
    size_t i = 0;
    UnitCount count; // the till's statements only: the bare look-up has a connection of its own
    CountsPerOp counts(count, false);
    PairedRun run;
    for (auto _ : state) {
        const size_t n = i++ % scanCodes.size();
        int a = 0, b = 0;
        run.step(
            [&] {
                sfi_FindStockItem(scanCodes[n], a);
                return true;
            },
            [&] {
                b = bareLookup(scanCodesUtf8[n]);
                return true;
            });
        if (a <= 0 || a != b) {
            state.SkipWithError("the lookups disagree");
            break;
        }
    }
    lookupCounts = counts.report(state).counts();
    run.report(state);
    lookupPaired = run;
    pairedTill = run.opWallMicros();
    pairedBare = run.floorWallMicros();
    state.counters["till_us"] = benchmark::Counter(pairedTill);
    state.counters["bare_us"] = benchmark::Counter(pairedBare);
}

BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanVariantToLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupByBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupBareC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupPaired)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TillQueryByBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtPreparedByBarcode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMicrosecond);


bool prepareDatabase(const QString& folder, QString* error)
{
    if (!openDemoDatabase(folder, databaseFile, error))
        return false;
    QElapsedTimer clock;
    clock.start();
    if (!demo::fillBenchData(tData(), kSize, error))
        return false;
    fprintf(stderr, "benchmark database: %d items, %d promotions, filled in %.1f s\n", kSize.items, kSize.promotions,
            clock.elapsed() / 1000.0);

    if (!loadDemoCashier(error))
        return false;
    SysGlobals& g = Glob();

    // An account sale for the customer who holds the promotions, its header written.
    st_Clear_Header();
    st_Clear_Detail();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSASL");
    h.DrCr = QStringLiteral("D");
    h.TranDate = sfg_DateString();
    h.TillNo = g.SessionTillNo;
    h.TempDocNo = QStringLiteral("0100000001");
    h.DocNo = h.TempDocNo;
    bool found = false;
    if (!su_ReadDebMst(demo::kBenchAccount, found) || !found) {
        *error = QStringLiteral("no benchmark customer: ") + g.LastErrorText;
        return false;
    }
    su_ReadDebMstFields();
    su_LoadContracts();
    // The demo set's own contracts for everyone come on top of the customer's.
    if (CurrentDocument().PriceContracts.size() < kSize.contracts ||
        CurrentDocument().CostContracts.size() < kSize.supplierContracts) {
        *error = QStringLiteral("the customer's contracts did not load");
        return false;
    }
    if (!st_Write_Header()) {
        *error = g.LastErrorText;
        return false;
    }
    svp_Clear_VarPromoGrid();
    g.VarPromoAccount = CurrentDocument().Header.Account;
    if (!svp_LoadVarPromoGrid() || g.VarTierCount == 0) {
        *error = QStringLiteral("the variant promotions did not load");
        return false;
    }
    fprintf(stderr, "customer %s: %lld contracts with %lld rules, %lld supplier-promotion contracts with %lld rows\n",
            qPrintable(demo::kBenchAccount), qlonglong(CurrentDocument().PriceContracts.size()),
            qlonglong(tSTKCPRDet().size()), qlonglong(CurrentDocument().CostContracts.size()),
            qlonglong(tSTKCPRSupplier().size()));
    fprintf(stderr, "variant promotions: %d tiers (%d three-for) over %d variants, one item in %d of a variant\n",
            g.VarTierCount, g.VarMultiTierCount, kSize.variants, kSize.variantEvery);

    // Scans spread over the whole catalogue, the same sequence for every run.
    QRandomGenerator random(20260514);
    for (int i = 0; i < 4096; ++i) {
        scanCodes.push_back(demo::benchBarcode(int(random.bounded(kSize.items))));
        scanCodesUtf8.push_back(scanCodes.back().toStdString());
        const int variantItem = int(random.bounded(kSize.items / kSize.variantEvery)) * kSize.variantEvery;
        variantScanCodes.push_back(demo::benchBarcode(variantItem));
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
    BareLookup lookupDb;
    bareLookupDb = &lookupDb;
    if (!lookupDb.open()) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(lookupDb.db));
        return 1;
    }
    // The yardstick's durable commit, on a connection of its own.
    BareDb yardstick;
    bare = &yardstick;
    if (!yardstick.open(databaseFile)) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(yardstick.db));
        return 1;
    }

    runBenchmarks(argc, argv);
    const double scan = timing("BM_ScanToLine"), lookup = timing("BM_LookupByBarcode"),
                 bareAlone = timing("BM_LookupBareC"), commit = timing("BM_DurableCommit");
    if (scan > 0 && commit > 0)
        printf("Scan to line: %.2f durable commits per scanned line (goal: at most 10)\n", scan / commit);
    const double variantScan = timing("BM_ScanVariantToLine");
    if (variantScan > 0 && commit > 0)
        printf("Scan to line, items of a variant only: %.2f durable commits per scanned line\n", variantScan / commit);
    if (pairedTill > 0 && pairedBare > 0)
        printf(
            "Lookup alone: sfi_FindStockItem / bare SQLite C API = %.2f (goal: at most 1.5; measured side by side)\n",
            pairedTill / pairedBare);
    if (lookup > 0 && bareAlone > 0)
        printf("Lookup alone, timed apart: %.2f\n", lookup / bareAlone);
    const auto printScan = [](const char* what, const ScanFigures& f) {
        if (f.paired.commitTimes() <= 0)
            return;
        printf("%s, paired with a durable commit in one loop: %.2f commit-times\n", what, f.paired.commitTimes());
        printCounts(what, f.counts, f.paired.opCpuMicros(), "a line");
    };
    printScan("Scan to line", scanFigures);
    printScan("Scan to line, items of a variant only", variantFigures);
    if (lookupPaired.cpuRatio() > 0) {
        printf("Lookup alone, side by side: CPU %.2f times the bare C API's\n", lookupPaired.cpuRatio());
        printCounts("Lookup by barcode", lookupCounts, lookupPaired.opCpuMicros(), "a look-up");
    }
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
