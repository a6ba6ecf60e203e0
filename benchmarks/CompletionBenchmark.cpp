// Completing sales on a store-sized SQLite till database (WAL, synchronous FULL), measured
// against one durable commit of a one-row insert in the same run: a 100-line sale with three
// payments, and a one-line sale from the scan to the stored document. The 100-line completion
// is also measured against its floor: the very statements it ran once, with their values,
// through the bare C API (prepared once, every row read). Prints the ratios.
#include "core/DataUTIL.h"
#include "core/DocNumbers.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/StatementTap.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SaleCompletion.h"
#include "documents/SysTempFiles.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QTemporaryDir>
#include "BareReplay.h"
#include "BenchTill.h"
#include "BenchEngine.h"

#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace till;
using namespace till::bench;

namespace {

const demo::BenchDataSize kSize;
std::string databaseFile;
std::vector<QString> scanCodes; // barcodes scanned, the same sequence every run

// ---- the yardstick: one durable commit through the bare SQLite C API ----


// ---- a 100-line sale with three payments ----

void startCashSale(const QString& workingNo)
{
    st_Clear_Header();
    st_Clear_Detail();
    st_Clear_Payment();
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.DrCr = QStringLiteral("D");
    h.TillNo = Glob().SessionTillNo;
    h.TempDocNo = h.DocNo = workingNo;
    h.TranDate = sfg_DateString();
    h.Account = QStringLiteral("CASH");
    h.VATIndicator = QStringLiteral("I");
}

struct SaleRows {
    QSqlRecord header;
    QList<QSqlRecord> lines;
    QList<QSqlRecord> payments;
    TDocHeaderGroup document;
};
SaleRows bigSale;

// The sale built once through the store's writers; every run puts a copy of its rows back.
bool buildBigSale(QString* error)
{
    startCashSale(QStringLiteral("BENCH-TEMPLATE"));
    if (!st_Write_Header()) {
        *error = Glob().LastErrorText;
        return false;
    }
    for (int i = 0; i < 100; ++i) {
        st_Clear_Detail();
        TDocLineGroup& l = CurrentDocument().Line;
        l.StockCode = QStringLiteral("ITEM%1").arg(i, 6, 10, QLatin1Char('0'));
        l.LinkCode = QStringLiteral("1");
        l.Description1 = QStringLiteral("Benchmark item %1").arg(i);
        l.Quantity = 1 + i % 3;
        l.VATRate = 15;
        l.Price = l.PriceIncl = 1.99 + i;
        l.LineTotal = l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl * l.Quantity);
        l.LineTotalExcl = sfg_RoundValue(2, l.LineTotalIncl / 1.15);
        l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
        if (!st_Write_Detail()) {
            *error = Glob().LastErrorText;
            return false;
        }
    }
    if (!st_UpdateHeaderTotals()) {
        *error = QStringLiteral("totals failed");
        return false;
    }
    TDocHeaderGroup& h = CurrentDocument().Header;
    const double card = 100, wallet = 50, cash = sfg_RoundValue(2, h.TotalIncl - card - wallet);
    for (const auto& [code, amount] : {std::pair{"CA", cash}, std::pair{"CR", card}, std::pair{"WL", wallet}}) {
        st_Clear_Payment();
        CurrentDocument().Payment.PayCode = QLatin1String(code);
        CurrentDocument().Payment.Amount = amount;
        if (!st_Write_Payment()) {
            *error = Glob().LastErrorText;
            return false;
        }
    }
    h.Cash = cash;
    h.CreditCards = card;
    h.Wallets = wallet;
    if (!st_UpdateHeaderTotals()) {
        *error = QStringLiteral("totals failed");
        return false;
    }
    auto read = [](const QString& table, QList<QSqlRecord>& out) {
        TillQuery q(QStringLiteral("SELECT * FROM %1 ORDER BY RecID").arg(table), {});
        if (!q.open())
            return false;
        while (q.next())
            out << q.record();
        return true;
    };
    QList<QSqlRecord> headers;
    if (!read(QStringLiteral("TempHeader"), headers) || headers.size() != 1 ||
        !read(QStringLiteral("TempDetails"), bigSale.lines) ||
        !read(QStringLiteral("TempPayments"), bigSale.payments)) {
        *error = QStringLiteral("cannot read the working rows back");
        return false;
    }
    bigSale.header = headers.first();
    bigSale.document = h;
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    return true;
}

// Puts the sale's rows back into the working tables under a new working number.
bool restoreBigSale(const QString& workingNo)
{
    SqlBatch batch;
    auto add = [&](DocRecord& rec, const QSqlRecord& row, auto generate) {
        rec.copyFrom(row);
        (void)rec.setByName(QStringLiteral("DocNo"), workingNo);
        if (generate() != QLatin1String("0"))
            return false;
        batch.add(rec.zReturnSQL);
        return true;
    };
    TDocHeader header(tData());
    header.Prepare();
    header.zDocTable = QStringLiteral("TMP");
    if (!add(header, bigSale.header, [&] { return header.GenerateSQL(); }))
        return false;
    for (const QSqlRecord& row : std::as_const(bigSale.lines)) {
        TDocDetails line;
        line.Prepare();
        line.zDocTable = QStringLiteral("TMP");
        if (!add(line, row, [&] { return line.GenerateSQL(); }))
            return false;
    }
    for (const QSqlRecord& row : std::as_const(bigSale.payments)) {
        TDocPayments payment;
        payment.Prepare();
        payment.zDocTable = QStringLiteral("TMP");
        if (!add(payment, row, [&] { return payment.GenerateSQL(); }))
            return false;
    }
    if (!tData().til_ExecSQL(batch, false))
        return false;
    CurrentDocument().Header = bigSale.document;
    CurrentDocument().Header.TempDocNo = CurrentDocument().Header.DocNo = workingNo;
    return true;
}

void BM_Complete100LineSale(benchmark::State& state)
{
    int run = 0;
    UnitCount count;
    CountsPerOp counts(count, false);
    for (auto _ : state) {
        state.PauseTiming();
        counts.pause();
        const bool restored = restoreBigSale(QStringLiteral("BENCH%1").arg(++run));
        counts.resume();
        state.ResumeTiming();
        if (!restored) {
            state.SkipWithError("cannot put the sale back");
            break;
        }
        if (!scd_CompleteDocument()) {
            state.SkipWithError(qPrintable(QStringLiteral("completion failed: ") + Glob().LastErrorText));
            break;
        }
    }
    counts.report(state);
}

// ---- the floor: the same completion's statements through the bare SQLite C API ----

// The statements of one completion as the till ran them, with their values, and the working
// and final numbers they name.
std::vector<SqlStatement> completionStatements;
QString recordedWorkingNo, recordedFinalNo;

bool recordCompletion(QString* error)
{
    recordedWorkingNo = QStringLiteral("BENCHREC");
    if (!restoreBigSale(recordedWorkingNo)) {
        *error = QStringLiteral("cannot put the sale back to record its completion");
        return false;
    }
    sfg_SetStatementTap(tData(), [](const SqlStatement& s) { completionStatements.push_back(s); });
    const bool completed = scd_CompleteDocument();
    sfg_SetStatementTap(tData(), {});
    if (!completed) {
        *error = QStringLiteral("the recorded completion failed: ") + Glob().LastErrorText;
        return false;
    }
    // The number as the stored header holds it.
    TillQuery q(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE RecID = (SELECT MAX(RecID) FROM DOCHeader)"), {});
    if (!q.open() || !q.next()) {
        *error = QStringLiteral("the recorded completion's document is not there");
        return false;
    }
    recordedFinalNo = q.str(QStringLiteral("DocNo"));
    return true;
}

void BM_Bare100LineCompletion(benchmark::State& state)
{
    BareReplay model;
    // Numbers of its own across the calls the library makes to size the run.
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++run;
        const bool restored = restoreBigSale(QStringLiteral("BAREW%1").arg(run));
        state.ResumeTiming();
        if (!restored) {
            state.SkipWithError("cannot put the sale back");
            break;
        }
        if (!model.run(completionStatements, {{recordedWorkingNo, QStringLiteral("BAREW%1").arg(run)},
                                              {recordedFinalNo, QStringLiteral("BARED%1").arg(run)}})) {
            state.SkipWithError(("the bare completion failed: " + model.error()).c_str());
            break;
        }
    }
}

// ---- a one-line cash sale from the scan to the stored document ----

bool failed(benchmark::State& state, const char* step)
{
    state.SkipWithError(qPrintable(QLatin1String(step) + QStringLiteral(": ") + Glob().LastErrorText));
    return false;
}

// The sales screen's path: the first line draws the working number, empties the working
// tables and writes the header; the scan is found, loaded, priced and written; the totals
// follow every line; the tender writes its payment row; completion recomputes the totals,
// draws the final number and stores everything in one transaction.
bool sellOneLine(benchmark::State& state, const QString& barcode)
{
    QString working;
    if (!sld_GenerateNumber(QStringLiteral("POS"), QStringLiteral("POSTIL"), working))
        return failed(state, "working number");
    startCashSale(working);
    st_Clear_TempTables(QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("Y"));
    if (!st_Write_Header())
        return failed(state, "header");
    int recId = 0;
    if (!sfi_FindStockItem(barcode, recId) || recId <= 0)
        return failed(state, "lookup");
    st_Clear_Detail();
    sgsd_Clear_Request();
    StockRequest().RecID = recId;
    if (!sgsd_GetStockData())
        return failed(state, "stock loading");
    TDocLineGroup& l = CurrentDocument().Line;
    l.Quantity = 1;
    l.LineTotal = l.LineTotalIncl = sfg_RoundValue(2, l.PriceIncl);
    l.LineTotalExcl = sfg_RoundValue(2, l.PriceExcl);
    l.LineVAT = sfg_RoundValue(2, l.LineTotalIncl - l.LineTotalExcl);
    if (!st_Write_Detail())
        return failed(state, "line");
    if (!st_UpdateHeaderTotals())
        return failed(state, "totals");
    TDocHeaderGroup& h = CurrentDocument().Header;
    st_Clear_Payment();
    CurrentDocument().Payment.PayCode = QStringLiteral("CA");
    CurrentDocument().Payment.Amount = h.TotalIncl;
    if (!st_Write_Payment())
        return failed(state, "payment");
    h.Cash = h.TotalIncl;
    if (!st_UpdateHeaderTotals())
        return failed(state, "totals");
    if (!scd_CompleteDocument())
        return failed(state, "completion");
    return true;
}

void BM_ScanToStoredOneLineSale(benchmark::State& state)
{
    size_t i = 0;
    UnitCount count;
    CountsPerOp counts(count, false);
    for (auto _ : state)
        if (!sellOneLine(state, scanCodes[i++ % scanCodes.size()]))
            break;
    counts.report(state);
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Complete100LineSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare100LineCompletion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToStoredOneLineSale)->Unit(benchmark::kMillisecond);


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
    QRandomGenerator random(20260515);
    for (int i = 0; i < 4096; ++i)
        scanCodes.push_back(demo::benchBarcode(int(random.bounded(kSize.items))));
    return buildBigSale(error) && recordCompletion(error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_completion-XXXXXX")));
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
    runBenchmarks(argc, argv);
    const double commit = timing("BM_DurableCommit");
    const double big = timing("BM_Complete100LineSale");
    const double oneLine = timing("BM_ScanToStoredOneLineSale");
    const double floor = timing("BM_Bare100LineCompletion");
    if (commit > 0 && big > 0)
        printf("100-line sale with 3 payments, completed: %.2f durable commits\n", big / commit);
    if (commit > 0 && floor > 0)
        printf("The same statements through the bare C API: %.2f durable commits (%zu statements)\n", floor / commit,
               completionStatements.size());
    if (big > 0 && floor > 0)
        printf("100-line completion against its bare model: %.2f (goal: at most 1.3)\n", big / floor);
    printCpuRatio("100-line completion against its bare model", "BM_Complete100LineSale", "BM_Bare100LineCompletion",
                  1.3);
    if (commit > 0 && oneLine > 0)
        printf("1-line sale from scan to stored: %.2f durable commits (goal: at most 15)\n", oneLine / commit);
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
