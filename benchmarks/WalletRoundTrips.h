#pragma once
// The round trips a wallet benchmark takes from its time: two posts to the fake wallet service,
// as a request and its confirmation travel, with nothing of the till around them.

#include "core/DataUTIL.h"
#include "core/HttpTransport.h"
#include "core/StatementTap.h"
#include "core/SysFuncGlobal.h"
#include "core/UnsyncedCommits.h"
#include "DurableCommit.h"

#include <ctime>

#include <QElapsedTimer>
#include <QString>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace till::bench {

// `request` is the first post's path ("pay", "withdraw"), "confirm" the second's. False, with
// the benchmark skipped, when one fails.
inline bool bareWalletRoundTrips(benchmark::State& state, const QString& endpoint, const char* request)
{
    for (const char* path : {request, "confirm"}) {
        THttpRequest r;
        r.url = endpoint + QLatin1String(path) + QStringLiteral("?ns=bench");
        r.body = R"({"Reference":"20260302101500123","Amount":"100"})";
        r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer bench"}};
        r.timeoutMs = 20000;
        r.authorityFile = Glob().CardAuthorityFile;
        const THttpReply reply = sfg_HttpSendWaiting(r);
        if (reply.failure != THttpReply::Failure::None || reply.status != 200) {
            state.SkipWithError(qPrintable(QStringLiteral("bare round trip failed: ") + reply.error));
            return false;
        }
    }
    return true;
}

// The till's own share of a benchmark that waits for a peer: the round trips are timed in the
// very iteration they are taken from (the peer's time moves between runs by as much as the
// goals), and the commits the till made are counted beside it.
struct TillSideTime {
    qint64 workNs = 0; // the iterations' whole time, the round trips in it included
    qint64 tripsNs = 0; // the bare round trips timed in the same iterations
    qint64 iterations = 0;
    qint64 commits = 0; // the till's, while the work ran
    qint64 durable = 0; // of them, those that waited for the disk
    qint64 statements = 0; // the till's, BEGIN and COMMIT among them
    qint64 workCpuNs = 0; // the process's CPU in the iterations, the round trips' included
    qint64 tripsCpuNs = 0; // the process's CPU in the bare round trips (the fake peer's part too)
    qint64 yardstickNs = 0; // one bare durable commit (DurableCommit.h) in each iteration
    qint64 yardsticks = 0;
    double ms() const { return iterations > 0 ? double(workNs - tripsNs) / 1e6 / double(iterations) : 0; }
    double commitsEach() const { return iterations > 0 ? double(commits) / double(iterations) : 0; }
    double durableEach() const { return iterations > 0 ? double(durable) / double(iterations) : 0; }
    double statementsEach() const { return iterations > 0 ? double(statements) / double(iterations) : 0; }
    // The till's own CPU an operation, in milliseconds: the whole less the round trips'.
    double cpuMs() const { return iterations > 0 ? double(workCpuNs - tripsCpuNs) / 1e6 / double(iterations) : 0; }
    // The till-side time in durable commits timed beside it; `separate` (the yardstick run on
    // its own, in milliseconds) where none was.
    double inCommits(double separate) const
    {
        const double commit = yardsticks > 0 ? double(yardstickNs) / 1e6 / double(yardsticks) : separate;
        return commit > 0 ? ms() / commit : 0;
    }
};

// One bare durable commit timed into `t`, when the benchmark opened the yardstick; false when
// it failed.
inline bool timedYardstick(TillSideTime& t)
{
    if (!bare)
        return true;
    static int n = 0;
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(bare->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int(bare->insert, 1, 1000000 + ++n);
    const int rc = sqlite3_step(bare->insert);
    sqlite3_reset(bare->insert);
    const bool done = rc == SQLITE_DONE && sqlite3_exec(bare->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    t.yardstickNs += clock.nsecsElapsed();
    ++t.yardsticks;
    return done;
}
inline std::map<std::string, TillSideTime> tillSide; // benchmark function -> its share

inline qint64 cpuNow()
{
    timespec c{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    return qint64(c.tv_sec) * 1000000000 + c.tv_nsec;
}

// Runs `trips` (the bare round trips) and adds their time to `t`; false when one failed.
template <typename Trips>
bool timedTrips(TillSideTime& t, Trips&& trips)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu = cpuNow();
    const bool done = trips();
    t.tripsNs += clock.nsecsElapsed();
    t.tripsCpuNs += cpuNow() - cpu;
    return done;
}

// Each iteration runs `work` (false: stop), then, the benchmark's clock stopped, `trips` (the
// bare round trips the work's own time is taken less) and one bare durable commit, the
// yardstick of that iteration, into tillSide[name].
template <typename Work, typename Trips>
void timeTillSide(benchmark::State& state, const std::string& name, Work&& work, Trips&& trips)
{
    TillSideTime t;
    qint64 commits = 0, durable = 0, statements = 0;
    bool unsynced = false;
    sfg_SetStatementTap(tData(), [&](const SqlStatement& s) {
        ++statements;
        if (s.sql() == TUnsyncedCommits::sqliteOff() || s.sql() == TUnsyncedCommits::postgresOff())
            unsynced = true;
        else if (s.sql() == TUnsyncedCommits::sqliteOn() || s.sql() == TUnsyncedCommits::postgresOn())
            unsynced = false;
        if (s.sql() == QLatin1String("COMMIT")) {
            ++commits;
            if (!unsynced)
                ++durable;
        }
    });
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = cpuNow();
        const bool done = work();
        t.workNs += clock.nsecsElapsed();
        t.workCpuNs += cpuNow() - cpu;
        if (!done)
            break;
        state.PauseTiming();
        const qint64 before = commits, beforeDurable = durable, beforeStatements = statements;
        const bool tripped = timedTrips(t, trips);
        commits = before;
        durable = beforeDurable;
        statements = beforeStatements;
        const bool committed = timedYardstick(t);
        state.ResumeTiming();
        if (!tripped)
            break;
        if (!committed) {
            state.SkipWithError("the yardstick's commit failed");
            break;
        }
        ++t.iterations;
    }
    sfg_SetStatementTap(tData(), {});
    t.commits = commits;
    t.durable = durable;
    t.statements = statements;
    state.counters["till_ms"] = benchmark::Counter(t.ms());
    state.counters["till_cpu_ms"] = benchmark::Counter(t.cpuMs());
    state.counters["commits"] = benchmark::Counter(t.commitsEach());
    state.counters["syncs"] = benchmark::Counter(t.durableEach());
    state.counters["statements"] = benchmark::Counter(t.statementsEach());
    tillSide[name] = t;
}

// A floor replayed around its round trips: each iteration runs `floor`, which takes `t` to time
// its own round trips with timedTrips; the iteration's time less them goes into tillSide[name].
template <typename Floor>
void timeFloor(benchmark::State& state, const std::string& name, Floor&& floor)
{
    TillSideTime t;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = cpuNow();
        const bool done = floor(t);
        t.workNs += clock.nsecsElapsed();
        t.workCpuNs += cpuNow() - cpu;
        if (!done)
            break;
        state.PauseTiming();
        const bool committed = timedYardstick(t);
        state.ResumeTiming();
        if (!committed) {
            state.SkipWithError("the yardstick's commit failed");
            break;
        }
        ++t.iterations;
    }
    state.counters["till_ms"] = benchmark::Counter(t.ms());
    state.counters["till_cpu_ms"] = benchmark::Counter(t.cpuMs());
    tillSide[name] = t;
}

inline const TillSideTime& tillSideOf(const std::string& name)
{
    static const TillSideTime none;
    const auto it = tillSide.find(name);
    return it == tillSide.end() ? none : it->second;
}

} // namespace till::bench
