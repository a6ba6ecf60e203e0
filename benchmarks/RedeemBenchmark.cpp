// A loyalty cashback redeem on a SQLite till database (WAL, synchronous FULL): REDEEM NOW's
// work from the sale's final number to the committed payment row, against the fake platform
// over HTTPS on 127.0.0.1, the payload screen's waits left out. The till's own share is the
// redeem less one bare round trip to the same fake in the same run, measured against one
// durable commit of a one-row insert. Prints the ratio, for a sale's first redeem (which draws
// its number) and a further one.
#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/SessionLoad.h"
#include "core/SysConfig.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "support/FakeLoyaltyPlatform.h"
#include "tilldb/DemoData.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/SysInfinity.h"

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
FakeLoyaltyPlatform* platform = nullptr;
const QString kCard = QStringLiteral("7601234567");

// One post to the fake, as the redeem travels, with nothing of the till around it.
void BM_BareRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        THttpRequest r;
        r.url = platform->baseUrl() + QStringLiteral("/transaction/redeem");
        r.body = R"({"amount":10,"cardholderNumber":"7601234567","transactionId":"0100000001"})";
        r.headers = {{"Content-Type", "application/json"}, {"X-USERNAME", "bench"}, {"X-PASSWORD", "bench"}};
        r.timeoutMs = 20000;
        r.authorityFile = Glob().CardAuthorityFile;
        const THttpReply reply = sfg_HttpSendWaiting(r);
        if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
            state.SkipWithError(qPrintable(QStringLiteral("bare round trip failed: ") + reply.error));
            return;
        }
    }
}

// Each redeem is the first of a sale of its own: its final number is drawn, the in-flight
// record committed, the request sent, its log row and the payment row with the record's
// closing committed.
void BM_Redeem(benchmark::State& state)
{
    int sale = 0;
    for (auto _ : state) {
        TCurrentDocument& doc = CurrentDocument();
        doc.Header.TempDocNo = doc.Header.DocNo = QStringLiteral("B%1").arg(++sale, 6, 10, QLatin1Char('0'));
        doc.Loyalty.LoyaltyDocNo().clear();
        if (!slc_EnsureLoyaltyDocNo()) {
            state.SkipWithError(qPrintable(QStringLiteral("no number: ") + Glob().LastErrorText));
            break;
        }
        slc_FillRequestState(100);
        InfinityState().CardNo = kCard;
        InfinityState().RedeemAmount = 10;
        TLoyaltyPayload payload(QStringLiteral("R"));
        payload.withOutcome = [](SqlBatch& batch) { return slc_AddRedeemPayment(batch, kCard, QStringLiteral("BENCH"), 10); };
        payload.Run([](bool) {});
        if (payload.xStatusCode != QLatin1String("200")) {
            state.SkipWithError(qPrintable(QStringLiteral("redeem failed: ") + payload.xErrorMsg));
            break;
        }
    }
}

// A further redeem of the same sale: its number is drawn already.
void BM_LaterRedeem(benchmark::State& state)
{
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TempDocNo = doc.Header.DocNo = QStringLiteral("L000001");
    doc.Loyalty.LoyaltyDocNo().clear();
    if (!slc_EnsureLoyaltyDocNo()) {
        state.SkipWithError("no number");
        return;
    }
    for (auto _ : state) {
        slc_FillRequestState(100);
        InfinityState().CardNo = kCard;
        InfinityState().RedeemAmount = 10;
        TLoyaltyPayload payload(QStringLiteral("R"));
        payload.withOutcome = [](SqlBatch& batch) { return slc_AddRedeemPayment(batch, kCard, QStringLiteral("BENCH"), 10); };
        payload.Run([](bool) {});
        if (payload.xStatusCode != QLatin1String("200")) {
            state.SkipWithError(qPrintable(QStringLiteral("redeem failed: ") + payload.xErrorMsg));
            break;
        }
    }
}

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redeem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRedeem)->Unit(benchmark::kMillisecond);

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
    TDocHeaderGroup& h = CurrentDocument().Header;
    h.TxTp = QStringLiteral("POSCSH");
    h.TxTpDesc = QStringLiteral("CASH SALE");
    h.TillNo = g.SessionTillNo;
    h.Account = QStringLiteral("CASH");
    TDocLoyaltyGroup& loy = CurrentDocument().Loyalty;
    loy.LoyaltySys211 = platform->baseUrl();
    loy.LoyaltySys212 = QStringLiteral("bench");
    loy.LoyaltySys213 = QStringLiteral("bench");
    loy.LoyaltySys214 = QStringLiteral("POS");
    loy.CardholderNumber() = kCard;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeLoyaltyPlatform fake;
    platform = &fake;
    if (!fake.listen()) {
        fprintf(stderr, "cannot listen on 127.0.0.1 over HTTPS\n");
        return 1;
    }
    // On disk beside the build, not in a memory file system: the commits must really reach the disk.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_redeem-XXXXXX")));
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
    const double trip = timing("BM_BareRoundTrip");
    const double redeem = timing("BM_Redeem");
    const double later = timing("BM_LaterRedeem");
    if (commit > 0 && redeem > 0)
        printf("Loyalty redeem, REDEEM NOW to the committed payment row less one bare round trip: %.2f durable commits "
               "(goal: at most 4)\n",
               (redeem - trip) / commit);
    if (commit > 0 && later > 0)
        printf("A further redeem of the same sale (its number drawn already): %.2f durable commits\n", (later - trip) / commit);
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
