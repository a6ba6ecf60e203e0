#pragma once
// What every benchmark shares: a reporter that keeps each benchmark's wall and CPU time per
// operation (the median of repetitions, or the single run), and the run itself, which ends
// with the machine's load, so a figure can be read against what else ran beside it.

#include <benchmark/benchmark.h>
#include <cstdio>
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

} // namespace till::bench
