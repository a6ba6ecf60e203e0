// A loyalty cashback redeem on a SQLite till database (WAL, synchronous FULL): REDEEM NOW's
// work from the sale's final number to the committed payment row, against the fake platform
// over HTTPS on 127.0.0.1, the payload screen's waits left out. The till's own share is the
// redeem less one bare round trip to the same fake in the same run, measured against one
// durable commit of a one-row insert. Prints the ratio, for a sale's first redeem (which draws
// its number in the commit of its in-flight record) and a further one.
#include "core/Connectivity.h"
#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/SessionLoad.h"
#include "core/StatementTap.h"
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
#include <functional>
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
FakeLoyaltyPlatform* platform = nullptr;
const QString kCard = QStringLiteral("7601234567");

// One post to the fake, as the redeem travels, with nothing of the till around it.
bool bareRoundTrip(benchmark::State& state)
{
    THttpRequest r;
    r.url = platform->baseUrl() + QStringLiteral("/transaction/redeem");
    r.body = R"({"amount":10,"cardholderNumber":"7601234567","transactionId":"0100000001"})";
    r.headers = {{"Content-Type", "application/json"}, {"X-USERNAME", "bench"}, {"X-PASSWORD", "bench"}};
    r.timeoutMs = 20000;
    r.authorityFile = Glob().CardAuthorityFile;
    const THttpReply reply = sfg_HttpSendWaiting(r);
    if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
        state.SkipWithError(qPrintable(QStringLiteral("bare round trip failed: ") + reply.error));
        return false;
    }
    return true;
}

void BM_BareRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareRoundTrip(state))
            return;
}

// One redeem as REDEEM NOW runs it: the link checked once, a sale whose number is blank draws
// it in the commit of the in-flight record, the request is sent, its log row and the payment
// row commit with the record's closing.
bool redeemOnce(QString* error)
{
    if (!sfg_IsInternetConnected()) {
        *error = QStringLiteral("no network link");
        return false;
    }
    slc_FillRequestState(100);
    InfinityState().CardNo = kCard;
    InfinityState().RedeemAmount = 10;
    TLoyaltyPayload payload(QStringLiteral("R"));
    payload.withOutcome = [](SqlBatch& batch) {
        return slc_AddRedeemPayment(batch, kCard, QStringLiteral("BENCH"), 10);
    };
    payload.drawDocNo = true;
    payload.linkChecked = true;
    payload.Run([](bool) {});
    if (payload.xStatusCode != QLatin1String("200")) {
        *error = QStringLiteral("redeem failed: ") + payload.xErrorMsg;
        return false;
    }
    return true;
}

// A new sale's first redeem: its number is drawn with it.
bool firstRedeem(QString* error)
{
    static int sale = 0;
    TCurrentDocument& doc = CurrentDocument();
    doc.Header.TempDocNo = doc.Header.DocNo = QStringLiteral("B%1").arg(++sale, 6, 10, QLatin1Char('0'));
    doc.Loyalty.LoyaltyDocNo().clear();
    if (!redeemOnce(error))
        return false;
    if (doc.Loyalty.LoyaltyDocNo().isEmpty()) {
        *error = QStringLiteral("the redeem drew no number");
        return false;
    }
    return true;
}

void BM_Redeem(benchmark::State& state)
{
    QString error;
    timeTillSide(
        state, "redeem",
        [&] {
            if (firstRedeem(&error))
                return true;
            state.SkipWithError(qPrintable(error));
            return false;
        },
        [&] { return bareRoundTrip(state); });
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
    QString error;
    timeTillSide(
        state, "later",
        [&] {
            if (redeemOnce(&error))
                return true;
            state.SkipWithError(qPrintable(error));
            return false;
        },
        [&] { return bareRoundTrip(state); });
}

// ---- the floor: the commits a redeem needs, around the bare round trip ----

// The units of work one first and one later redeem committed, each from its BEGIN IMMEDIATE
// to its COMMIT with the values bound; the last unit of each follows the reply.
std::vector<std::vector<SqlStatement>> firstUnits, laterUnits;

bool recordUnits(std::vector<std::vector<SqlStatement>>& units, const std::function<bool()>& redeem)
{
    bool inUnit = false;
    sfg_SetStatementTap(tData(), [&](const SqlStatement& s) {
        if (s.sql() == QLatin1String("BEGIN IMMEDIATE")) {
            units.emplace_back();
            inUnit = true;
        }
        if (inUnit)
            units.back().push_back(s);
        if (s.sql() == QLatin1String("COMMIT"))
            inUnit = false;
    });
    const bool done = redeem();
    sfg_SetStatementTap(tData(), {});
    return done && units.size() >= 2;
}

// The reference of the in-flight record the units write: a redeem's record stays with its
// payment row, so each replay writes it under a reference of its own.
QString recordedReference(const std::vector<std::vector<SqlStatement>>& units)
{
    const QString head = QStringLiteral("INSERT INTO SysInFlightRequests");
    for (const auto& unit : units)
        for (const SqlStatement& s : unit) {
            if (!s.sql().startsWith(head))
                continue;
            const QString sql = s.sql();
            const int open = sql.indexOf(QLatin1Char('('));
            const QStringList columns =
                sql.mid(open + 1, sql.indexOf(QLatin1Char(')')) - open - 1).split(QLatin1Char(','));
            for (int i = 0; i < columns.size() && i < s.params().size(); ++i)
                if (columns[i].trimmed() == QLatin1String("Reference"))
                    return s.params()[i].value.toString();
        }
    return {};
}

// Replays the units before the request, the bare round trip, then the last unit.
void replayRedeem(benchmark::State& state, const std::string& name, const std::vector<std::vector<SqlStatement>>& units)
{
    BareReplay replay;
    const QString reference = recordedReference(units);
    static int run = 0; // across every run of either floor
    timeFloor(state, name, [&](TillSideTime& t) {
        QHash<QString, QString> instead;
        if (!reference.isEmpty())
            instead.insert(reference, QStringLiteral("F%1").arg(++run, 16, 10, QLatin1Char('0')));
        for (size_t i = 0; i + 1 < units.size(); ++i)
            if (!replay.run(units[i], instead)) {
                state.SkipWithError(("the bare unit before the request failed: " + replay.error()).c_str());
                return false;
            }
        if (!timedTrips(t, [&] { return bareRoundTrip(state); }))
            return false;
        if (!replay.run(units.back(), instead)) {
            state.SkipWithError(("the bare unit after the reply failed: " + replay.error()).c_str());
            return false;
        }
        return true;
    });
}

bool recordFloorUnits(QString* error)
{
    if (!recordUnits(firstUnits, [error] { return firstRedeem(error); })) {
        *error = QStringLiteral("a first redeem: ") + *error;
        return false;
    }
    // The further redeem of the same sale, its number drawn by the first.
    if (!recordUnits(laterUnits, [error] { return redeemOnce(error); })) {
        *error = QStringLiteral("a further redeem: ") + *error;
        return false;
    }
    return true;
}

void BM_RedeemFloor(benchmark::State& state) { replayRedeem(state, "floor", firstUnits); }
void BM_LaterRedeemFloor(benchmark::State& state) { replayRedeem(state, "later floor", laterUnits); }

BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redeem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRedeem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedeemFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterRedeemFloor)->Unit(benchmark::kMillisecond);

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
    if (!recordFloorUnits(&error)) {
        fprintf(stderr, "cannot record a redeem's units of work: %s\n", qPrintable(error));
        return 1;
    }
    runBenchmarks(argc, argv);
    const double commit = timing("BM_DurableCommit");
    const TillSideTime& redeem = tillSideOf("redeem");
    const TillSideTime& later = tillSideOf("later");
    const TillSideTime& floor = tillSideOf("floor");
    const TillSideTime& laterFloor = tillSideOf("later floor");
    if (commit > 0 && redeem.iterations > 0)
        printf(
            "Loyalty redeem, REDEEM NOW to the committed payment row less its bare round trip: %.2f durable commits, "
            "%.2f commits made (goal: at most 4)\n",
            redeem.inCommits(commit), redeem.commitsEach());
    if (commit > 0 && later.iterations > 0)
        printf(
            "A further redeem of the same sale (its number drawn already): %.2f durable commits, %.2f commits made\n",
            later.inCommits(commit), later.commitsEach());
    // The commits a redeem needs, replayed bare around the round trip, come to more durable
    // commits than their count: each follows a wait, which the back-to-back yardstick never does.
    // A first redeem makes as many as a further one: its number commits with its record.
    if (commit > 0 && floor.ms() > 0)
        printf(
            "Its floor, the same %d commits replayed bare around the bare round trip, less it: %.2f durable commits; "
            "the redeem against its floor: %.2f\n",
            int(firstUnits.size()), floor.inCommits(commit), redeem.ms() / floor.ms());
    if (commit > 0 && laterFloor.ms() > 0)
        printf("The further redeem's floor (%d commits): %.2f durable commits; the further redeem against it: %.2f\n",
               int(laterUnits.size()), laterFloor.inCommits(commit), later.ms() / laterFloor.ms());
    benchmark::Shutdown();
    tData().CloseDB_TIL();
    return 0;
}
