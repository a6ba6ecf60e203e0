#pragma once
// What every benchmark shares: a reporter that keeps each benchmark's wall and CPU time per
// operation (the median of repetitions, or the single run), and the run itself, which ends
// with the machine's load, so a figure can be read against what else ran beside it.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace till::bench {

struct Timing {
    double wall = 0; // per operation, in the benchmark's unit
    double cpu = 0;
};
inline std::map<std::string, Timing> timed; // benchmark function -> its times

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && (r.aggregate_name.empty() || r.aggregate_name == "median"))
                timed[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
};

inline double timing(const std::string& name)
{
    const auto it = timed.find(name);
    return it == timed.end() ? 0.0 : it->second.wall;
}

inline double cpuTiming(const std::string& name)
{
    const auto it = timed.find(name);
    return it == timed.end() ? 0.0 : it->second.cpu;
}

// The machine's load while the benchmark ran (/proc/loadavg).
inline void printLoad()
{
    char line[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fgets(line, sizeof line, f))
            std::printf("Load (/proc/loadavg): %s", line);
        std::fclose(f);
    }
}

// Runs the benchmarks the arguments select; the caller prints its ratios after it and calls
// benchmark::Shutdown().
inline void runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printLoad();
}

// An operation and its floor in turn in one loop (the order alternating), so the machine's
// drift falls on both alike: wall and the process's CPU time of each, summed.
class PairedRun {
public:
    // Runs `op` and `floor` once each; false when either failed.
    template <class Op, class Floor>
    bool step(Op&& op, Floor&& floor)
    {
        m_opFirst = !m_opFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOp = (turn == 0) == m_opFirst;
            const Stamp t0 = Stamp::now();
            const bool ok = isOp ? op() : floor();
            const Stamp t1 = Stamp::now();
            (isOp ? m_op : m_floor).add(t0, t1);
            if (!ok)
                return false;
        }
        return true;
    }
    double wallRatio() const { return m_floor.wall > 0 ? double(m_op.wall) / double(m_floor.wall) : 0; }
    double cpuRatio() const { return m_floor.cpu > 0 ? double(m_op.cpu) / double(m_floor.cpu) : 0; }
    double opCpuMicros() const { return m_op.n > 0 ? double(m_op.cpu) / double(m_op.n) / 1000.0 : 0; }
    double opWallMicros() const { return m_op.n > 0 ? double(m_op.wall) / double(m_op.n) / 1000.0 : 0; }
    double floorWallMicros() const { return m_floor.n > 0 ? double(m_floor.wall) / double(m_floor.n) / 1000.0 : 0; }
    double floorCpuMicros() const { return m_floor.n > 0 ? double(m_floor.cpu) / double(m_floor.n) / 1000.0 : 0; }
    void report(benchmark::State& state) const
    {
        state.counters["wall_ratio"] = benchmark::Counter(wallRatio());
        state.counters["cpu_ratio"] = benchmark::Counter(cpuRatio());
        state.counters["op_cpu_us"] = benchmark::Counter(opCpuMicros());
        state.counters["floor_cpu_us"] = benchmark::Counter(floorCpuMicros());
    }

private:
    struct Stamp {
        long long wall = 0, cpu = 0;
        static Stamp now()
        {
            timespec w{}, c{};
            clock_gettime(CLOCK_MONOTONIC, &w);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
            return {(long long)w.tv_sec * 1000000000LL + w.tv_nsec, (long long)c.tv_sec * 1000000000LL + c.tv_nsec};
        }
    };
    struct Sum {
        long long wall = 0, cpu = 0, n = 0;
        void add(const Stamp& a, const Stamp& b)
        {
            wall += b.wall - a.wall;
            cpu += b.cpu - a.cpu;
            ++n;
        }
    };
    Sum m_op, m_floor;
    bool m_opFirst = false;
};

// A CPU ratio of two benchmarks, printed beside their CPU per operation.
inline void printCpuRatio(const char* what, const std::string& op, const std::string& floor, double goal = 0)
{
    const double a = cpuTiming(op), b = cpuTiming(floor);
    if (a <= 0 || b <= 0)
        return;
    if (goal > 0)
        std::printf("%s: CPU %.3g against %.3g a time, %.2f times (goal: at most %.3g)\n", what, a, b, a / b, goal);
    else
        std::printf("%s: CPU %.3g against %.3g a time, %.2f times\n", what, a, b, a / b);
}

// One operation's counts and CPU, measured in the same run, on one line: commits, the commits
// that waited for the disk, statements, round trips to the database or the device (0 where
// the operation makes none) and the process's CPU time.
struct OpCounts {
    double commits = 0, syncs = 0, statements = 0, roundTrips = 0;
};
inline void printCounts(const char* what, const OpCounts& c, double cpuMicros, const char* per = "an operation")
{
    std::printf("%s: %.2f commits, %.2f durable syncs, %.2f statements, %.2f round trips %s; CPU %.1f us %s\n", what,
                c.commits, c.syncs, c.statements, c.roundTrips, per, cpuMicros, per);
}

} // namespace till::bench
