// Shared by the benchmark programs: runs the registered cases with repetitions, keeps the
// median of each case's repetitions (CPU time for work done in this process, wall time for
// whole child processes) and prints the program's last line "bench_<what> ratio: <ours / baseline>".
// The median of several repetitions is what makes a figure stable on a busy machine: the last
// repetition alone swings with whatever else runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace pellum2d {
namespace bench {

// Fewer repetitions than this give no ratio: a median of two or three runs is still noise.
constexpr int kMinRepetitions = 5;

// Registration helper: BENCHMARK(BM_x)->Apply(pellum2d::bench::repeated).
inline void repeated(benchmark::internal::Benchmark* b)
{
    b->Repetitions(kMinRepetitions)->ReportAggregatesOnly(true);
}

enum class Clock { Cpu, Wall };

class BenchRatio {
public:
    // `program` is the name the last line starts with; `ours` and `baseline` are the names the
    // two cases were registered under (BENCHMARK(BM_...)). In-process cases compare CPU time;
    // cases that time child processes pass Clock::Wall.
    BenchRatio(const char* program, const char* ours, const char* baseline, Clock clock = Clock::Cpu)
        : _program(program), _ours(ours), _baseline(baseline), _clock(clock)
    {
    }

    // Runs every case the command line selects, reporting to the console as usual.
    void run()
    {
        Recorder recorder;
        benchmark::RunSpecifiedBenchmarks(&recorder);
        benchmark::Shutdown();
        _medians = recorder.medians;
        _failed = recorder.failed;
    }

    // ours / baseline of the medians, or a negative number when either is missing.
    double ratio(const char* ours, const char* baseline, Clock clock) const
    {
        const auto a = _medians.find(ours);
        const auto b = _medians.find(baseline);
        if (a == _medians.end() || b == _medians.end()) return -1;
        const double top = clock == Clock::Cpu ? a->second.cpu : a->second.wall;
        const double bottom = clock == Clock::Cpu ? b->second.cpu : b->second.wall;
        return bottom > 0 ? top / bottom : -1;
    }

    // The median time per iteration of one case (in its time unit, nanoseconds unless the case
    // sets another), or a negative number when it is missing.
    double median(const char* name, Clock clock) const
    {
        const auto found = _medians.find(name);
        if (found == _medians.end()) return -1;
        return clock == Clock::Cpu ? found->second.cpu : found->second.wall;
    }

    // Prints a further figure of the program, before its last line.
    static void printFigure(const char* text, double value)
    {
        if (value < 0) {
            printf("%s: n/a\n", text);
        } else {
            printf("%s: %.3f\n", text, value);
        }
    }

    // Prints the last line and gives the program's exit status. A case left out by a filter
    // gives "n/a" and success; a case that failed or ran too few repetitions gives "n/a" and
    // failure, so that a broken measurement is never mistaken for a result.
    int finish() const
    {
        const double value = ratio(_ours.c_str(), _baseline.c_str(), _clock);
        if (value < 0) {
            const bool failed = _failed.count(_ours) != 0 || _failed.count(_baseline) != 0;
            if (failed) fprintf(stderr, "%s: missing measurements (a case failed or ran fewer than %d repetitions)\n", _program.c_str(), kMinRepetitions);
            printf("%s ratio: n/a\n", _program.c_str());
            return failed ? 1 : 0;
        }
        printf("%s ratio: %.3f\n", _program.c_str(), value);
        return 0;
    }

private:
    struct Median {
        double cpu = 0;
        double wall = 0;
    };

    class Recorder : public benchmark::ConsoleReporter {
    public:
        // Colour codes only on a terminal: in a file or a pipe they would stand in front of
        // the ratio line that scripts read.
        Recorder() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                const std::string& name = run.run_name.function_name;
                if (run.error_occurred || (run.run_type == Run::RT_Iteration && run.iterations <= 0)) {
                    failed.insert(name);
                    medians.erase(name);
                    continue;
                }
                if (run.run_type == Run::RT_Iteration) {
                    // A single run produces no aggregates; it must not pass for a median.
                    if (run.repetitions < kMinRepetitions) failed.insert(name);
                    continue;
                }
                if (run.aggregate_name != "median" || failed.count(name) != 0) continue;
                if (run.repetitions < kMinRepetitions) {
                    failed.insert(name);
                    continue;
                }
                medians[name] = Median{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
            }
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, Median> medians;
        std::set<std::string> failed;
    };

    std::string _program;
    std::string _ours;
    std::string _baseline;
    Clock _clock;
    std::map<std::string, Median> _medians;
    std::set<std::string> _failed;
};

} // namespace bench
} // namespace pellum2d
