// A Celbux cash withdrawal on a SQLite till database (WAL, synchronous FULL): from WITHDRAW to
// the committed "POSWLW" document, against the fake wallet service over HTTPS on 127.0.0.1,
// the slip going to a printer that drops it. The till's own share is the whole withdrawal
// less two bare round trips to the same fake in the same run, measured against one durable
// commit of a one-row insert. Its floor is the three units of work one withdrawal committed,
// replayed through the bare C API around the two bare round trips, less them. Prints both.
#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/RawPrinter.h"
#include "core/SessionLoad.h"
#include "core/StatementTap.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "support/FakeWalletService.h"
#include "tilldb/DemoData.h"
#include "wallets/wallet/CelbuxWithdrawal.h"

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

std::string databaseFile;
FakeWalletService* service = nullptr;

void setParam(int no, const QString& value)
{
    Glob().TillParamList.push_back({QStringLiteral("SYS"), no, QString(), value});
}

bool bareRoundTrips(benchmark::State& state) { return bareWalletRoundTrips(state, service->endpoint(), "withdraw"); }

void BM_BareRoundTrips(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareRoundTrips(state))
            break;
}

// A slip printer that takes every job and keeps nothing.
class DroppingPrinter final : public RawPrinter {
public:
    bool OpenDevice() override { return true; }
    bool WriteString(const QString&, bool) override { return true; }
    bool WriteString(const QByteArray&) override { return true; }
    bool WriteString(const QString&, const QString&, int) override { return true; }
    bool CloseDevice() override { return true; }
    QString lastError() const override { return {}; }
};

void BM_WalletWithdrawal(benchmark::State& state)
{
    const TCelbuxSettings settings = TCelbuxSettings::read();
    timeTillSide(
        state, "withdrawal",
        [&] {
            TCelbuxWithdrawal withdrawal(settings);
            QString reason;
            if (withdrawal.Withdraw(96.37, QStringLiteral("1234"), reason))
                return true;
            state.SkipWithError(qPrintable(QStringLiteral("withdrawal failed: ") + reason));
            return false;
        },
        [&] { return bareRoundTrips(state); });
}

// ---- the floor: the commits a withdrawal needs, around the two bare round trips ----

// The units of work one withdrawal committed, each from its BEGIN IMMEDIATE to its COMMIT with
// the values bound (the in-flight row; its mark with the two numbers; the document), and the
// document number they store, which a replay replaces (the stored document's key).
std::vector<std::vector<SqlStatement>> withdrawalUnits;
QString recordedDocNo;

bool recordWithdrawal(QString* error)
{
    const TCelbuxSettings settings = TCelbuxSettings::read();
    // A first one leaves the working rows every later withdrawal empties.
    QString reason;
    if (!TCelbuxWithdrawal(settings).Withdraw(96.37, QStringLiteral("1234"), reason)) {
        *error = QStringLiteral("the first withdrawal failed: ") + reason;
        return false;
    }
    TCelbuxWithdrawal recorded(settings);
    bool inUnit = false;
    sfg_SetStatementTap(tData(), [&inUnit](const SqlStatement& s) {
        if (s.sql() == QLatin1String("BEGIN IMMEDIATE")) {
            withdrawalUnits.emplace_back();
            inUnit = true;
        }
        if (inUnit)
            withdrawalUnits.back().push_back(s);
        if (s.sql() == QLatin1String("COMMIT"))
            inUnit = false;
    });
    const bool withdrawn = recorded.Withdraw(96.37, QStringLiteral("1234"), reason);
    sfg_SetStatementTap(tData(), {});
    if (!withdrawn) {
        *error = QStringLiteral("the recorded withdrawal failed: ") + reason;
        return false;
    }
    if (withdrawalUnits.size() != 3) {
        *error = QStringLiteral("the recorded withdrawal committed %1 times, not 3").arg(withdrawalUnits.size());
        return false;
    }
    recordedDocNo = recorded.DocNo;
    return true;
}

void BM_WithdrawalFloor(benchmark::State& state)
{
    BareReplay replay;
    // Numbers of its own across the calls the library makes to size the run.
    static int run = 0;
    timeFloor(state, "floor", [&](TillSideTime& t) {
        const QHash<QString, QString> instead{{recordedDocNo, QStringLiteral("F%1").arg(++run)}};
        if (!replay.run(withdrawalUnits[0], instead)) {
            state.SkipWithError(("the bare in-flight row failed: " + replay.error()).c_str());
            return false;
        }
        if (!timedTrips(t, [&] { return bareRoundTrips(state); }))
            return false;
        if (!replay.run(withdrawalUnits[1], instead) || !replay.run(withdrawalUnits[2], instead)) {
            state.SkipWithError(("the bare record failed: " + replay.error()).c_str());
            return false;
        }
        return true;
    });
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRoundTrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletWithdrawal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WithdrawalFloor)->Unit(benchmark::kMillisecond);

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
    g.CardAuthorityFile = authority.caFile;
    setParam(170, service->endpoint());
    setParam(171, QStringLiteral("bench-token"));
    setParam(173, QStringLiteral("ST-9"));
    setParam(174, QStringLiteral("MEID-4"));
    setParam(175, QStringLiteral("ZAR"));
    setParam(176, QStringLiteral("CBX"));
    setParam(218, QStringLiteral("bench"));
    g.SessionPrinter = QStringLiteral("BENCH");
    sfg_SetRawPrinterFactory([] { return std::make_unique<DroppingPrinter>(); });
    if (g.DefaultCashAccount.isEmpty()) {
        *error = QStringLiteral("the demo cashier has no default cash account");
        return false;
    }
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
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_wallet_withdrawal-XXXXXX")));
    QString error;
    if (!dir.isValid() || !prepareDatabase(dir.path(), &error) || !recordWithdrawal(&error)) {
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
    const TillSideTime& withdrawal = tillSideOf("withdrawal");
    const TillSideTime& floor = tillSideOf("floor");
    if (commit > 0 && withdrawal.iterations > 0)
        printf("Celbux withdrawal, WITHDRAW to the committed document less its two bare round trips: %.2f durable "
               "commits, %.2f commits made (goal: at most 6)\n",
               withdrawal.inCommits(commit), withdrawal.commitsEach());
    if (commit > 0 && floor.iterations > 0)
        printf("Its floor, the same three commits replayed bare around two bare round trips, less them: %.2f durable "
               "commits\n",
               floor.inCommits(commit));
    if (floor.ms() > 0 && withdrawal.iterations > 0)
        printf("The withdrawal against its floor, till-side time beyond the round trips: %.2f\n",
               withdrawal.ms() / floor.ms());
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
