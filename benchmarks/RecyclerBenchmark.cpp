// A deposit-status poll with nine denominations counted, through the recycler's client against
// the fake device, against the same request bytes posted raw over the same transport to the
// same device in the same run. The client's own cost is the ratio's excess over 1.
#include "core/HttpTransport.h"
#include "core/SysFuncGlobal.h"
#include "recycler/operations/GloryRecycler.h"
#include "support/FakeRecycler.h"

#include <QCoreApplication>

#include "BenchRun.h"

#include <benchmark/benchmark.h>

using namespace till;
using namespace till::test;
using namespace till::bench;

namespace {


FakeRecycler* device = nullptr;
QByteArray rawRequest;

// What the tender's poll adds up: fv times Piece over the counted denominations.
qint64 countedCents()
{
    qint64 total = 0;
    const QDomElement cash = gci_Child(gci_StatusElement(gci().gci_StatusDoc), QStringLiteral("Cash"));
    for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
        total +=
            d.attribute(QStringLiteral("fv")).toLongLong() * gci_Child(d, QStringLiteral("Piece")).text().toLongLong();
    return total;
}

void BM_ClientStatusPoll(benchmark::State& state)
{
    const qint64 expected = FakeRecycler::totalOf(device->inserted);
    for (auto _ : state) {
        if (!gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0) || countedCents() != expected) {
            state.SkipWithError(qPrintable(QStringLiteral("the poll failed: ") + gci().gci_LastError));
            break;
        }
        benchmark::DoNotOptimize(gci().gci_DeviceState);
    }
}

void BM_RawStatusPoll(benchmark::State& state)
{
    THttpRequest request;
    request.url = device->address();
    request.body = rawRequest;
    request.timeoutMs = kGloryCallTimeoutMs;
    request.acceptEncoding = "gzip, deflate, br";
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"GetStatus\""}};
    for (auto _ : state) {
        const THttpReply reply = sfg_HttpSendWaiting(request);
        if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
            state.SkipWithError("the raw post failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body);
    }
}

// The two side by side, one of each per iteration in turn, so the device's and the machine's
// drift between runs falls on both alike: the ratio of their summed times, and each one's
// round trips to the device (no database here: no commits, syncs or statements). The fake
// device answers in this process, so each one's CPU holds the device's part too.
double interleavedRatio = 0;
PairedRun pollPaired;
OpCounts clientCounts, rawCounts;
void BM_ClientAgainstRaw(benchmark::State& state)
{
    THttpRequest request;
    request.url = device->address();
    request.body = rawRequest;
    request.timeoutMs = kGloryCallTimeoutMs;
    request.acceptEncoding = "gzip, deflate, br";
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"GetStatus\""}};
    const qint64 expected = FakeRecycler::totalOf(device->inserted);
    qint64 clientTrips = 0, rawTrips = 0;
    PairedRun run;
    for (auto _ : state) {
        const bool ok = run.step(
            [&] {
                const qsizetype before = device->peer.requests.size();
                const bool done =
                    gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0) && countedCents() == expected;
                clientTrips += device->peer.requests.size() - before;
                if (!done)
                    state.SkipWithError(qPrintable(QStringLiteral("the poll failed: ") + gci().gci_LastError));
                return done;
            },
            [&] {
                const qsizetype before = device->peer.requests.size();
                const THttpReply reply = sfg_HttpSendWaiting(request);
                rawTrips += device->peer.requests.size() - before;
                benchmark::DoNotOptimize(reply.body);
                const bool done = reply.failure == THttpReply::Failure::None && reply.status == 200;
                if (!done)
                    state.SkipWithError("the raw post failed");
                return done;
            });
        if (!ok)
            return;
    }
    const double n = double(state.iterations());
    if (n > 0) {
        clientCounts.roundTrips = double(clientTrips) / n;
        rawCounts.roundTrips = double(rawTrips) / n;
        state.counters["roundtrips"] = benchmark::Counter(clientCounts.roundTrips);
    }
    run.report(state);
    pollPaired = run;
    interleavedRatio = run.wallRatio();
    if (interleavedRatio > 0)
        state.counters["ratio"] = benchmark::Counter(interleavedRatio);
}

BENCHMARK(BM_ClientStatusPoll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RawStatusPoll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ClientAgainstRaw)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeRecycler fake;
    device = &fake;
    if (!fake.listenHttp()) {
        fprintf(stderr, "the fake recycler cannot listen\n");
        return 1;
    }
    fake.setState(FakeRecycler::State::Counting);
    fake.inserted = {{20000, 1}, {10000, 2}, {5000, 3}, {2000, 1}, {1000, 4}, {500, 2}, {200, 5}, {100, 3}, {50, 6}};
    TGloryRecycler recycler;
    gci_SetRecycler(&recycler);
    Glob().CashRecyclerServiceAddress = fake.address();
    if (!GetBrueBoxPortType() || !gci_OpenAsync() ||
        !gci_GetStatusAsync(3, QStringLiteral("Y"), QStringLiteral("N"), 0)) {
        fprintf(stderr, "the device session did not open: %s\n", qPrintable(gci().gci_LastError));
        return 1;
    }
    rawRequest = fake.peer.requests.last().body;

    runBenchmarks(argc, argv);
    const double viaClient = timing("BM_ClientStatusPoll"), raw = timing("BM_RawStatusPoll");
    if (viaClient > 0 && raw > 0)
        printf("The client's status poll against the raw post, run apart: %.2f\n", viaClient / raw);
    if (interleavedRatio > 0)
        printf("The client's status poll against the raw post, in turn in one run: %.2f (goal: at most 1.5)\n",
               interleavedRatio);
    if (pollPaired.cpuRatio() > 0) {
        printf("The client's status poll against the raw post, in turn in one run: CPU %.2f times\n",
               pollPaired.cpuRatio());
        printCounts("The client's status poll", clientCounts, pollPaired.opCpuMicros(), "a poll");
        printCounts("The raw post", rawCounts, pollPaired.floorCpuMicros(), "a poll");
    }
    benchmark::Shutdown();
    gci_SetRecycler(nullptr);
    return 0;
}
