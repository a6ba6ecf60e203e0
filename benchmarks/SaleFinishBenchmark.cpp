// A cash sale finished through the sales-entry and completion units, nothing painted: the
// tender answered by its own unit (cash, ACCEPT), the one-transaction completion, the drawer
// kick to a device file and the reset for the next customer. Timed beside one durable commit
// of a one-row insert on the same SQLite database (WAL, synchronous FULL); prints the ratios.
#include "core/DataUTIL.h"
#include "core/PreparedAhead.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "sales/SaleFinish.h"
#include "sales/SaleStart.h"
#include "sales/SalesEntry.h"
#include "tender/Tender.h"
#include "tilldb/BenchData.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include "BareReplay.h"
#include "BenchEngine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace till;
using namespace till::bench;

namespace {

demo::BenchDataSize benchSize()
{
    demo::BenchDataSize size;
    size.items = 5000;
    size.promotions = 500;
    return size;
}
const demo::BenchDataSize kSize = benchSize();
std::vector<QString> codes;
std::string databaseFile;
double oneLineCommits = 0, oneLineDurable = 0, oneLineStatements = 0;
double hundredCommits = 0, hundredDurable = 0;
bool onPostgres = false;
PairedYardstick oneLinePaired;

TTenderOutcome cashTender()
{
    TTender t;
    t.show();
    t.setAmount(TenderField::Cash, std::ceil(CurrentDocument().Header.TotalIncl) + 50);
    t.leaveField(TenderField::Cash, true);
    t.accept();
    return {t.xReturn, t.xParkSale};
}

int stored()
{
    TillQuery q(QStringLiteral("SELECT COUNT(*) AS N FROM DOCHeader"), {});
    return q.open() && q.next() ? q.toInt(QStringLiteral("N")) : -1;
}

void BM_OneLineSaleScanToStored(benchmark::State& state)
{
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    TSalesEntry entry;
    entry.FormShow();
    TSaleFinish finish(entry);
    size_t i = 0;
    const int before = stored();
    int sales = 0;
    UnitCount count;
    CountsPerOp counts(count, onPostgres);
    PairedYardstick paired;
    const bool listed = qEnvironmentVariableIsSet("BENCH_STATEMENTS");
    for (auto _ : state) {
        if (listed)
            fprintf(stderr, "---- sale %d: the line\n", sales + 1);
        paired.opStarts();
        entry.view().Code.text = codes[i++ % codes.size()];
        entry.CodeEnter();
        if (listed)
            fprintf(stderr, "---- sale %d: the finish\n", sales + 1);
        finish.btnCompleteSaleClick();
        paired.opEnds();
        ++sales;
        counts.pause();
        const bool committed = paired.commit(state);
        counts.resume();
        if (!committed) {
            state.SkipWithError("the yardstick's commit failed");
            break;
        }
    }
    if (stored() != before + sales)
        state.SkipWithError("a sale was not stored");
    const CountsPerOp::PerOp per = counts.report(state);
    oneLineCommits = per.commits;
    oneLineDurable = per.durable;
    oneLineStatements = per.statements;
    paired.report(state);
    oneLinePaired = paired;
    ssl_EndSale();
}

// The first one-line sales after the catalogue's fill against the 100th, in milliseconds: the
// very first (it also makes the session's one-time loads and prepares every statement), the
// median of the 2nd to the 6th, and the median of the 96th to the 100th. False when a sale was
// not stored.
bool firstSalesAfterTheFill(double& first, double& early, double& hundredth)
{
    if (!ssl_BeginSale(TSaleStart::CashSale))
        return false;
    TSalesEntry entry;
    entry.FormShow();
    TSaleFinish finish(entry);
    const int before = stored();
    std::vector<double> next, late;
    for (int sale = 1; sale <= 100; ++sale) {
        QElapsedTimer t;
        t.start();
        entry.view().Code.text = codes[size_t(sale * 3) % codes.size()];
        entry.CodeEnter();
        finish.btnCompleteSaleClick();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (sale == 1)
            first = ms;
        else if (sale <= 6)
            next.push_back(ms);
        if (sale > 95)
            late.push_back(ms);
    }
    ssl_EndSale();
    std::sort(next.begin(), next.end());
    std::sort(late.begin(), late.end());
    early = next.at(next.size() / 2);
    hundredth = late.at(late.size() / 2);
    return stored() == before + 100;
}

// The floor of the one-line sale: one sale's statements, as the till ran them, through the
// bare SQLite C API (SQLite only).
void BM_BareOneLineSale(benchmark::State& state)
{
    if (onPostgres) {
        state.SkipWithError("the bare model runs on SQLite");
        return;
    }
    std::vector<SqlStatement> recorded;
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    {
        TSalesEntry entry;
        entry.FormShow();
        TSaleFinish finish(entry);
        sfg_SetStatementTap(tData(), [&recorded](const SqlStatement& s) { recorded.push_back(s); });
        entry.view().Code.text = codes.front();
        entry.CodeEnter();
        finish.btnCompleteSaleClick();
        sfg_SetStatementTap(tData(), {});
    }
    ssl_EndSale();
    // The stored document's number is taken: the model stores its own.
    TillQuery q(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE RecID = (SELECT MAX(RecID) FROM DOCHeader)"), {});
    if (!q.open() || !q.next()) {
        state.SkipWithError("the recorded sale is not there");
        return;
    }
    const QHash<QString, QString> instead{{q.str(QStringLiteral("DocNo")), QStringLiteral("BAREDOC1")}};
    BareReplay model;
    for (auto _ : state)
        if (!model.runUndone(recorded, instead)) {
            state.SkipWithError(("the bare sale failed: " + model.error()).c_str());
            break;
        }
    state.counters["statements"] = benchmark::Counter(double(recorded.size()));
}

// On PostgreSQL, the next session as the till starts it: what this one kept prepared is written
// down, the connection made again (a server session of its own), and the statements prepared
// ahead as while the log-in window waits; then the first sales again against the 100th.
bool nextSessionFirstSales(double& first, double& early, double& hundredth, int& preparedAhead)
{
    sfg_RememberKeptStatements(tData());
    const TillDbSettings settings = postgres->settings();
    tData().CloseDB_TIL();
    if (!tData().connectWith(settings, false))
        return false;
    // BENCH_NO_PREPARE_AHEAD=1: the same without it, to compare.
    if (!qEnvironmentVariableIsSet("BENCH_NO_PREPARE_AHEAD"))
        sfg_PrepareAheadWhileWaiting(tData());
    // The log-in window's wait: the event loop turns until the preparing is done.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5000 && sfg_StillPreparingAhead())
        QCoreApplication::processEvents();
    preparedAhead = tData().preparedCount();
    return firstSalesAfterTheFill(first, early, hundredth);
}

void BM_Complete100LineSale(benchmark::State& state)
{
    if (!ssl_BeginSale(TSaleStart::CashSale)) {
        state.SkipWithError("the sale did not begin");
        return;
    }
    TSalesEntry entry;
    entry.FormShow();
    TSaleFinish finish(entry);
    size_t i = 0;
    qint64 commits = 0, durable = 0, sales = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int line = 0; line < 100; ++line) {
            entry.view().Code.text = codes[i++ % codes.size()];
            entry.CodeEnter();
        }
        const bool full = entry.view().Rows.size() == 100;
        const int before = stored();
        UnitCount count;
        state.ResumeTiming();
        finish.btnCompleteSaleClick();
        state.PauseTiming();
        commits += count.commits;
        durable += count.durable;
        ++sales;
        if (!full || stored() != before + 1) {
            state.SkipWithError("the 100-line sale was not stored");
            break;
        }
        state.ResumeTiming();
    }
    if (sales > 0) {
        hundredCommits = double(commits) / double(sales);
        hundredDurable = double(durable) / double(sales);
        state.counters["commits"] = benchmark::Counter(hundredCommits);
        state.counters["durable"] = benchmark::Counter(hundredDurable);
    }
    ssl_EndSale();
}


BENCHMARK(BM_OneLineSaleScanToStored)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_BareOneLineSale)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_Complete100LineSale)->Unit(benchmark::kMicrosecond)->Iterations(15);


bool prepareDatabase(bool onPostgres, const QString& folder, QString* error, QString* skipped)
{
    if (!connectBenchDatabase(onPostgres, folder, QStringLiteral("bench.db"), databaseFile, error, skipped) ||
        !demo::createTillDatabase(tData(), true, error))
        return false;
    if (!demo::fillBenchData(tData(), kSize, error) || !demo::openDemoTillForToday(tData(), error))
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
    if (qEnvironmentVariableIsSet("BENCH_CONTRACT_CUSTOMER"))
        g.DefaultCashAccount = demo::kBenchAccount;
    // No document slip (payment slips only), the drawer kick to a device file.
    // The session's own USER 20 comes first in the list and would win over one added after it.
    bool slipRuleSet = false;
    for (TParameter& p : g.TillParamList)
        if (p.ParamNo == 20 && p.ParamCode.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0) {
            p.ParamValue = QStringLiteral("N");
            slipRuleSet = true;
        }
    if (!slipRuleSet)
        g.TillParamList.push_back({QStringLiteral("USER"), 20, QString(), QStringLiteral("N")});
    g.SessionPrinter = qEnvironmentVariable("BENCH_PRINTER", QStringLiteral("/dev/null"));
    TSaleFinishHooks hooks;
    hooks.runTender = cashTender;
    ssl_SetSaleFinishHooks(hooks);

    // Distinct items, so a 100-line sale has 100 lines.
    for (int i = 0; i < 400; ++i)
        codes.push_back(demo::benchBarcode(i * 7));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    onPostgres = takeEngineFlag(argc, argv);
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_sale_finish-XXXXXX")));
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
    // Right after the fill, before anything else has run on the catalogue.
    double first = 0, early = 0, hundredth = 0;
    if (!firstSalesAfterTheFill(first, early, hundredth)) {
        fprintf(stderr, "a sale after the fill was not stored: %s\n", qPrintable(Glob().LastErrorText));
        return 1;
    }
    double nextFirst = 0, nextEarly = 0, nextHundredth = 0;
    int preparedAhead = 0;
    if (onPostgres && !nextSessionFirstSales(nextFirst, nextEarly, nextHundredth, preparedAhead)) {
        fprintf(stderr, "a sale of the next session was not stored: %s\n", qPrintable(Glob().LastErrorText));
        return 1;
    }
    runBenchmarks(argc, argv);
    if (onPostgres)
        printf("The next session's first sale, %d statements prepared while its log-in waited, against its 100th: %.2f "
               "(%.2f ms, %.2f ms; goal: at most 2); this run's first sale against the same 100th: %.2f\n",
               preparedAhead, nextFirst / nextHundredth, nextFirst, nextHundredth, first / nextHundredth);
    printf("The first sales after the catalogue's fill (2nd to 6th) against the 100th: %.2f (%.2f ms, %.2f ms; goal: "
           "at most "
           "1.2); the very first, with the session's one-time loads: %.2f ms\n",
           early / hundredth, early, hundredth, first);
    if (oneLineCommits > 0)
        printf("One-line cash sale: %.2f commits, %.2f of them durable, and %.1f statements a sale "
               "(goal on both engines: 2 commits, at most 30 statements)\n",
               oneLineCommits, oneLineDurable, oneLineStatements);
    const double commit = timing("BM_DurableCommit");
    const double one = timing("BM_OneLineSaleScanToStored"), hundred = timing("BM_Complete100LineSale");
    if (commit > 0 && one > 0)
        printf("One-line cash sale, scan to stored: %.2f durable commit-times (%s)\n", one / commit,
               onPostgres ? "the goal of at most 8 is SQLite's; PostgreSQL's is the commits and statements above"
                          : "goal: at most 8");
    if (oneLinePaired.commitTimes() > 0)
        printf("One-line cash sale paired with a durable commit in one loop: %.2f commit-times; CPU %.0f us a sale\n",
               oneLinePaired.commitTimes(), oneLinePaired.opCpuMicros());
    printCpuRatio("One-line cash sale against the bare model of its statements", "BM_OneLineSaleScanToStored",
                  "BM_BareOneLineSale", 3);
    if (hundredCommits > 0)
        printf(
            "Completion of a 100-line sale on the sales screen: %.2f commits, %.2f of them durable (goal: at most 3)\n",
            hundredCommits, hundredDurable);
    if (commit > 0 && hundred > 0)
        printf("Completion of a 100-line sale: %.2f durable commit-times (bench_completion prints the bare model's)\n",
               hundred / commit);
    benchmark::Shutdown();
    ssl_SetSaleFinishHooks({});
    closeBenchDatabases();
    return 0;
}
