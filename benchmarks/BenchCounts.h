#pragma once
// The counts of a benchmark's operations on the till's connection: statements, commits, the
// commits that wait for the disk, and round trips to the database.

#include "core/DataUTIL.h"
#include "core/StatementTap.h"
#include "core/UnsyncedCommits.h"
#include "BenchRun.h"

#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace till::bench {

// The statements and commits the till's connection makes while it lives; of the commits,
// those that wait for the disk (not made inside TUnsyncedCommits). With BENCH_STATEMENTS set
// each statement is also printed to stderr, with its values, as it runs (its first 400
// characters; the whole of it with BENCH_STATEMENTS=full).
struct UnitCount {
    qint64 statements = 0; // every statement, BEGIN and COMMIT among them
    qint64 commits = 0;
    qint64 durable = 0;
    bool unsynced = false;
    explicit UnitCount(const TtData& data = tData()) : m_data(data)
    {
        const bool listed = qEnvironmentVariableIsSet("BENCH_STATEMENTS");
        const int shown = qEnvironmentVariable("BENCH_STATEMENTS") == QLatin1String("full") ? -1 : 400;
        sfg_SetStatementTap(m_data, [this, listed, shown](const SqlStatement& s) {
            ++statements;
            if (listed)
                fprintf(stderr, "SQL %s\n", qPrintable(s.displayText().left(shown)));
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
    }
    ~UnitCount() { sfg_SetStatementTap(m_data, {}); }
    UnitCount(const UnitCount&) = delete;
    UnitCount& operator=(const UnitCount&) = delete;

private:
    const TtData& m_data;
};

// The counts of one benchmark's operations, taken from its UnitCount between start() and
// report(): statements, commits, durable commits (each a sync), and round trips to the
// database (on PostgreSQL every statement is one; SQLite has none), per operation, as
// counters beside the times.
class CountsPerOp {
public:
    CountsPerOp(const UnitCount& count, bool onPostgres) : m_count(count), m_postgres(onPostgres) { start(); }
    void start()
    {
        m_statements = m_count.statements;
        m_commits = m_count.commits;
        m_durable = m_count.durable;
        m_excluded = {};
    }
    // Counts made between here and resume() (a next sale's start, a refill) are left out.
    void pause() { m_pausedAt = {m_count.statements, m_count.commits, m_count.durable}; }
    void resume()
    {
        m_excluded.statements += m_count.statements - m_pausedAt.statements;
        m_excluded.commits += m_count.commits - m_pausedAt.commits;
        m_excluded.durable += m_count.durable - m_pausedAt.durable;
    }
    struct PerOp {
        double statements = 0, commits = 0, durable = 0, roundTrips = 0;
        OpCounts counts() const { return {commits, durable, statements, roundTrips}; }
    };
    PerOp report(benchmark::State& state, qint64 operations = -1) const
    {
        const double n = double(operations >= 0 ? operations : qint64(state.iterations()));
        PerOp p;
        if (n <= 0)
            return p;
        p.statements = double(m_count.statements - m_statements - m_excluded.statements) / n;
        p.commits = double(m_count.commits - m_commits - m_excluded.commits) / n;
        p.durable = double(m_count.durable - m_durable - m_excluded.durable) / n;
        p.roundTrips = m_postgres ? p.statements : 0;
        state.counters["statements"] = benchmark::Counter(p.statements);
        state.counters["commits"] = benchmark::Counter(p.commits);
        state.counters["syncs"] = benchmark::Counter(p.durable);
        state.counters["roundtrips"] = benchmark::Counter(p.roundTrips);
        return p;
    }

private:
    struct Counts {
        qint64 statements = 0, commits = 0, durable = 0;
    };
    const UnitCount& m_count;
    bool m_postgres = false;
    qint64 m_statements = 0, m_commits = 0, m_durable = 0;
    Counts m_pausedAt, m_excluded;
};

} // namespace till::bench
