// A Celbux cash withdrawal on a SQLite till database (WAL, synchronous FULL): from WITHDRAW to
// the committed "POSWLW" document, against the fake wallet service over HTTPS on 127.0.0.1,
// the slip going to a printer that drops it. The till's own share is the whole withdrawal
// less two bare round trips to the same fake in the same run, measured against one durable
// commit of a one-row insert. Prints the ratio.
#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/RawPrinter.h"
#include "core/SessionLoad.h"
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
#include "DurableCommit.h"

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

// Two posts to the fake, as a payment's request and confirmation travel, with nothing of
// the till around them.
void BM_BareRoundTrips(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* path : {"withdraw", "confirm"}) {
            THttpRequest r;
            r.url = service->endpoint() + QLatin1String(path) + QStringLiteral("?ns=bench");
            r.body = R"({"Reference":"20260302101500123","Amount":"100"})";
            r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer bench"}};
            r.timeoutMs = 20000;
            r.authorityFile = Glob().CardAuthorityFile;
            const THttpReply reply = sfg_HttpSendWaiting(r);
            if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
                state.SkipWithError(qPrintable(QStringLiteral("bare round trip failed: ") + reply.error));
                return;
            }
        }
    }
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
    for (auto _ : state) {
        TCelbuxWithdrawal withdrawal(settings);
        QString reason;
        if (!withdrawal.Withdraw(96.37, QStringLiteral("1234"), reason)) {
            state.SkipWithError(qPrintable(QStringLiteral("withdrawal failed: ") + reason));
            break;
        }
    }
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRoundTrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletWithdrawal)->Unit(benchmark::kMillisecond);

bool prepareDatabase(const QString& folder, QString* error)
{
    sfg_SetProgramFolder(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("bench.db"));
    QFile(file).open(QIODevice::WriteOnly);
    databaseFile = QFile::encodeName(file).toStdString();
    TillDbSettings settings;
    settings.Engine = QStringLiteral("SQLite");
    settings.Database = QStringLiteral("bench.db");
    if (!tData().connectWith(settings, false, TtData::TillTables::Create)) {
        *error = Glob().LastErrorText;
        return false;
    }
    if (!demo::createTillDatabase(tData(), true, error))
        return false;
    SysGlobals& g = Glob();
    g.SessionCO = demo::kCompany;
    g.SessionBranch = demo::kBranch;
    g.TillCode = demo::kTill;
    g.LoginUserCode = QStringLiteral("CASHIER1");
    if (!sli_LoadSession()) {
        *error = g.LoginMessage;
        return false;
    }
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
    const double commit = timing("BM_DurableCommit");
    const double trips = timing("BM_BareRoundTrips");
    const double withdrawal = timing("BM_WalletWithdrawal");
    if (commit > 0 && withdrawal > 0)
        printf("Celbux withdrawal, WITHDRAW to the committed document less two bare round trips: %.2f durable "
               "commits (goal: at most 6)\n",
               (withdrawal - trips) / commit);
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
