// A Celbux wallet payment on a SQLite till database (WAL, synchronous FULL): from PAY NOW to
// the committed "WL" row, against the fake wallet service over HTTPS on 127.0.0.1. The
// till's own share is the whole payment less two bare round trips to the same fake in the
// same run, measured against one durable commit of a one-row insert. Prints the ratio.
#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "support/FakeWalletService.h"
#include "tilldb/DemoData.h"
#include "wallets/wallet/CelbuxCycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "BareReplay.h"
#include "BenchTill.h"
#include "DurableCommit.h"
#include "WalletRoundTrips.h"

#include <benchmark/benchmark.h>

using namespace till;
using namespace till::bench;
using namespace till::test;

namespace {

// Passed to openDemoDatabase and later opened a second time by main through the C API, so the
// yardstick commits go to the same file as the till's own.
std::string databaseFile;
// Points at a local of main, which sets it before prepareDatabase and the benchmarks ask it for
// the endpoint.
FakeWalletService* service = nullptr;

// Appends without looking for an entry of the same number, so each number is set once.
void setParam(int no, const QString& value)
{
    Glob().TillParamList.push_back({QStringLiteral("SYS"), no, QString(), value});
}

void BM_BareRoundTrips(benchmark::State& state)
{
    // The helper has already marked the benchmark as skipped when it returns false; the break only
    // leaves the loop.
    for (auto _ : state)
        if (!bareWalletRoundTrips(state, service->endpoint(), "pay"))
            break;
}

void BM_WalletPayment(benchmark::State& state)
{
    // Read once, outside the timed loop, so reading the settings is no part of a payment's time.
    const TCelbuxSettings settings = TCelbuxSettings::read();
    timeTillSide(
        state, "payment",
        [&] {
            // Each iteration makes its own cycle, whose construction and destruction count as the
            // till's work.
            TCelbuxCycle cycle(settings);
            if (cycle.ProcessPayment(96.37, QStringLiteral("1234")))
                return true;
            // Returning false after this makes timeTillSide leave its loop without counting the
            // iteration.
            state.SkipWithError(qPrintable(QStringLiteral("payment failed: ") + Glob().LastErrorText));
            return false;
        },
        [&] { return bareWalletRoundTrips(state, service->endpoint(), "pay"); });
}

// The floor: one payment's statements, as the till ran them, through the bare SQLite C API
// (undone at the end of each run), and the two bare round trips.
void BM_BarePayment(benchmark::State& state)
{
    const TCelbuxSettings settings = TCelbuxSettings::read();
    std::vector<SqlStatement> recorded;
    // Records one real payment, BEGIN and COMMIT included. The library may call this function
    // several times to size a run, and each call records afresh.
    sfg_SetStatementTap(tData(), [&recorded](const SqlStatement& s) { recorded.push_back(s); });
    TCelbuxCycle cycle(settings);
    const bool paid = cycle.ProcessPayment(96.37, QStringLiteral("1234"));
    // Taken off before the result is tested, because the tap holds `recorded` by reference and
    // must not outlive it on either path.
    sfg_SetStatementTap(tData(), {});
    if (!paid) {
        state.SkipWithError(qPrintable(QStringLiteral("the recorded payment failed: ") + Glob().LastErrorText));
        return;
    }
    QHash<QString, QString> instead;
    // The recorded payment is already committed with this reference, so the replay binds another
    // in its place. One fixed value serves every iteration because each replay is undone.
    const QString reference =
        insertedValue(recorded, QStringLiteral("SysInFlightRequests"), QStringLiteral("Reference"));
    if (!reference.isEmpty())
        instead.insert(reference, QStringLiteral("FLOOR0000000001"));
    BareReplay replay;
    // timeFloor times the whole lambda and timedTrips adds the trips to the same `t`, so an
    // iteration of 30 ms with 24 ms of trips leaves 6 ms for the statements.
    timeFloor(state, "floor", [&](TillSideTime& t) {
        if (!replay.runUndone(recorded, instead)) {
            state.SkipWithError(("the bare payment failed: " + replay.error()).c_str());
            return false;
        }
        return timedTrips(t, [&] { return bareWalletRoundTrips(state, service->endpoint(), "pay"); });
    });
}

// main looks this result up by its function name, so a rename must be made there too.
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRoundTrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletPayment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePayment)->Unit(benchmark::kMillisecond);

// Needs `service` set and listening, since its endpoint is stored as a parameter here. On false,
// main prints the text left in `error`.
bool prepareDatabase(const QString& folder, QString* error)
{
    if (!openDemoDatabase(folder, databaseFile, error) || !loadDemoCashier(error))
        return false;
    SysGlobals& g = Glob();
    const TestAuthority& authority = TestAuthority::get();
    if (!authority.error.isEmpty()) {
        *error = authority.error;
        return false;
    }
    // The bare round trips read this file name from Glob() as well, so both sides of the
    // subtraction check the certificate against the same authority.
    g.CardAuthorityFile = authority.caFile;
    setParam(170, service->endpoint());
    setParam(171, QStringLiteral("bench-token"));
    setParam(173, QStringLiteral("ST-9"));
    setParam(174, QStringLiteral("MEID-4"));
    setParam(175, QStringLiteral("ZAR"));
    setParam(176, QStringLiteral("CBX"));
    setParam(218, QStringLiteral("bench"));
    // The open sale is filled once; nothing here refills it between iterations.
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.TxTpDesc = QStringLiteral("CASH SALE");
    h.TempDocNo = QStringLiteral("T0001");
    h.DocNo = h.TempDocNo;
    h.TillNo = g.SessionTillNo;
    h.Account = QStringLiteral("CASH");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeWalletService fake;
    service = &fake;
    if (!fake.listen()) {
        fprintf(stderr, "cannot listen on 127.0.0.1 over HTTPS\n");
        return 1;
    }
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_wallet_payment-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error)) {
        fprintf(stderr, "cannot prepare the benchmark database: %s\n", qPrintable(error));
        return 1;
    }
    BareDb bareDb;
    // Setting this pointer switches on the yardstick commit in each iteration. While it is null,
    // timedYardstick does nothing and inCommits falls back on the separately run figure.
    bare = &bareDb;
    if (!bareDb.open(databaseFile)) {
        fprintf(stderr, "cannot open the database through the C API: %s\n", sqlite3_errmsg(bareDb.db));
        return 1;
    }
    runBenchmarks(argc, argv);
    const double commit = timing("BM_DurableCommit");
    // A name that never ran gives an empty record, hence the tests on iterations before printing.
    // As an example, 10 ms of till time a payment against yardsticks averaging 4 ms prints 2.50
    // durable commits.
    const TillSideTime& payment = tillSideOf("payment");
    if (commit > 0 && payment.iterations > 0)
        printf("Celbux payment, PAY NOW to the committed WL row less its two bare round trips: %.2f durable commits, "
               "%.2f commits made (goal: at most 4)\n",
               payment.inCommits(commit), payment.commitsEach());
    const TillSideTime& floor = tillSideOf("floor");
    if (payment.iterations > 0)
        printf("Its counts: %.2f commits, %.2f syncs, %.1f statements, 2 round trips to the service; the till's CPU "
               "%.3f ms a payment\n",
               payment.commitsEach(), payment.durableEach(), payment.statementsEach(), payment.cpuMs());
    // The floor's CPU is a difference of two measurements and also the divisor below, so it must
    // be above zero.
    if (floor.iterations > 0 && floor.cpuMs() > 0)
        printf("Its CPU against the bare model of its statements (less the round trips both): %.3f ms against %.3f ms, "
               "%.2f times\n",
               payment.cpuMs(), floor.cpuMs(), payment.cpuMs() / floor.cpuMs());
    benchmark::Shutdown();
    // Closed before `dir` goes out of scope, as its destructor removes the folder holding the
    // database.
    tData().CloseDB_TIL();
    return 0;
}
