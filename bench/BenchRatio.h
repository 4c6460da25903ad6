// Shared by the benchmark programs: runs the registered cases, keeps the real time per
// iteration of the case being measured and of its baseline, and prints the program's last line
// "bench_<what> ratio: <ours / baseline>".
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

class BenchRatio {
public:
    // `program` is the name the last line starts with; `ours` and `baseline` are the names the
    // two cases were registered under (BENCHMARK(BM_...)).
    BenchRatio(const char* program, const char* ours, const char* baseline)
        : _program(program), _ours(ours), _baseline(baseline)
    {
    }

    // Runs every case the command line selects, reporting to the console as usual.
    void run()
    {
        Recorder recorder;
        benchmark::RunSpecifiedBenchmarks(&recorder);
        benchmark::Shutdown();
        _times = recorder.times;
        _failed = recorder.failed;
    }

    // Prints the last line and gives the program's exit status. A case left out by a filter
    // gives "n/a" and success; a case that failed gives "n/a" and failure, so that a broken
    // measurement is never mistaken for a result.
    int finish() const
    {
        const auto ours = _times.find(_ours);
        const auto baseline = _times.find(_baseline);
        if (ours == _times.end() || baseline == _times.end() || baseline->second <= 0) {
            const bool failed = _failed.count(_ours) != 0 || _failed.count(_baseline) != 0;
            if (failed) fprintf(stderr, "%s: missing measurements\n", _program.c_str());
            printf("%s ratio: n/a\n", _program.c_str());
            return failed ? 1 : 0;
        }
        printf("%s ratio: %.3f\n", _program.c_str(), ours->second / baseline->second);
        return 0;
    }

private:
    class Recorder : public benchmark::ConsoleReporter {
    public:
        // Colour codes only on a terminal: in a file or a pipe they would stand in front of
        // the ratio line that scripts read.
        Recorder() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                // Aggregates (mean, median, deviation of repetitions) are not times of a run.
                if (run.run_type != Run::RT_Iteration) continue;
                const std::string& name = run.run_name.function_name;
                if (run.error_occurred || run.iterations <= 0) {
                    failed.insert(name);
                    continue;
                }
                times[name] = run.GetAdjustedRealTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, double> times;
        std::set<std::string> failed;
    };

    std::string _program;
    std::string _ours;
    std::string _baseline;
    std::map<std::string, double> _times;
    std::set<std::string> _failed;
};

} // namespace bench
} // namespace pellum2d
