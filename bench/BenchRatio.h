// Shared by the benchmark programs: runs the registered cases in interleaved rounds and prints
// the program's ratios, the last line being "bench_<what> ratio: <ours / baseline>".
//
// A ratio is only as steady as the load on the machine while its two cases run. Running every
// repetition of one case before the next lets a change of load land on one side only, so the
// cases run in rounds instead: a warm-up round (not counted, unless a program leaves it out),
// then kRounds rounds (or as many as the program asks, at least kMinRounds) in each of which
// every case selected runs once (or a few times, keeping its fastest), in registration order
// and in reverse order by turns, so that neither side of a pair always goes first. A ratio is the median of
// the per-round ratios, printed with its spread (min / median / max): a load that comes and
// goes weighs on both cases of a round alike and drops out of its ratio.
//
// What rounds can't take out is what differs between processes: where a program's scattered
// data happens to lie in memory. A program that asks for it (setProcesses) runs itself that many
// times, one after another, each child taking its share of the rounds (with a warm-up round of
// its own), and pools the children's rounds: its ratios are the medians over every layout.
//
// Use:
//   BENCHMARK(BM_Ours)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
//   BENCHMARK(BM_Baseline)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
//   (or ->Apply(pellum2d::bench::shortRun) with ratio.setRunsPerRound(kFastestOf) for cases
//   that follow the machine's load)
//   ...
//   benchmark::Initialize(&argc, argv);
//   pellum2d::bench::BenchRatio ratio("bench_x", "BM_Ours", "BM_Baseline");
//   ratio.run();
//   ratio.printRatio("another pair / its baseline", "BM_Other", "BM_Baseline", Clock::Cpu);
//   return ratio.finish();
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellum2d {
namespace bench {

// Counted rounds of a program unless it asks for others; fewer than kMinRounds give no ratio.
constexpr int kRounds = 15;
constexpr int kMinRounds = 9;

// Registration helper: BENCHMARK(BM_x)->Apply(pellum2d::bench::repeated). One repetition per
// round; the rounds are the repetitions.
inline void repeated(benchmark::internal::Benchmark* b)
{
    b->Repetitions(1);
}

// Registration helper for the cases of a program that runs them several times a round
// (BenchRatio::setRunsPerRound): one short repetition of 40 ms per run.
constexpr double kShortRunSeconds = 0.04;
inline void shortRun(benchmark::internal::Benchmark* b)
{
    b->MinTime(kShortRunSeconds)->Repetitions(1);
}

// Runs per round of a program whose times follow the load on the machine (caches and cores
// shared with other processes): the round keeps each case's fastest run, the stretch least
// disturbed by others, and the runs of a pair alternate, so both sides get the same chances.
constexpr int kFastestOf = 5;

enum class Clock { Cpu, Wall };

// The per-round ratios of one pair: their smallest, median and largest value.
struct Spread {
    double min = -1;
    double median = -1;
    double max = -1;
    int rounds = 0;
    bool valid() const { return rounds > 0 && median >= 0; }
};

class BenchRatio {
public:
    // `program` is the name the last line starts with; `ours` and `baseline` are the names the
    // two cases were registered under (BENCHMARK(BM_...)). In-process cases compare CPU time;
    // cases that time child processes pass Clock::Wall.
    BenchRatio(const char* program, const char* ours, const char* baseline, Clock clock = Clock::Cpu)
        : _program(program), _ours(ours), _baseline(baseline), _clock(clock)
    {
    }

    // Other than kRounds counted rounds (before run); fewer than kMinRounds are not taken.
    void setRounds(int rounds) { _rounds = std::max(rounds, kMinRounds); }
    // Without the warm-up round (before run), for cases that warm up by themselves and take long:
    // the first round then runs the cases in one go and counts.
    void setWarmUpRound(bool warmUp) { _warmUpRound = warmUp; }
    // Runs of every case per counted round (before run), of which the round keeps the fastest;
    // within a round the cases take turns, forwards and backwards (A B, B A, A B, ...).
    void setRunsPerRound(int runs) { _runsPerRound = std::max(runs, 1); }
    // The counted rounds split over this many processes of the program, run one after another
    // (before run). The program's own set-up before run happens in every child and once more,
    // unused, in the parent; a child prints no ratio or figure, only its runs.
    void setProcesses(int processes) { _processes = std::max(processes, 1); }

    // Whether this process is a child that runs a share of another's rounds.
    static bool isChild() { return getenv(kChildVariable) != nullptr; }

    // Runs every case the command line selects (--benchmark_filter): the warm-up round, then
    // the counted rounds, reporting each run to the console as usual.
    void run()
    {
        if (_processes > 1 && !isChild()) {
            runChildren();
            return;
        }
        const int rounds = isChild() ? roundsPerProcess() : _rounds;
        Recorder recorder;
        // The first round runs every case in one go, in registration order, and so learns them.
        recorder.round = _warmUpRound ? 0 : 1;
        if (!_warmUpRound) printf("-- round 1 of %d\n", rounds);
        benchmark::RunSpecifiedBenchmarks(&recorder);
        std::vector<std::string> cases;
        for (const std::string& name : recorder.order) {
            if (recorder.failed.count(name) == 0) cases.push_back(name);
        }
        for (int round = recorder.round + 1; round <= rounds && !cases.empty(); ++round) {
            recorder.round = round;
            printf("-- round %d of %d\n", round, rounds);
            fflush(stdout);
            for (int pass = 0; pass < _runsPerRound; ++pass) {
                std::vector<std::string> order = cases;
                if ((round * _runsPerRound + pass) % 2 == 0) std::reverse(order.begin(), order.end());
                for (const std::string& name : order) {
                    if (recorder.failed.count(name) == 0) benchmark::RunSpecifiedBenchmarks(&recorder, "^" + escaped(name) + "$");
                }
            }
        }
        benchmark::Shutdown();
        _samples = recorder.samples;
        _failed = recorder.failed;
        _functions = recorder.functions;
        if (isChild() && !writeSamples(getenv(kSamplesVariable))) {
            fprintf(stderr, "%s: cannot hand the rounds to the parent process\n", _program.c_str());
            _poolingFailed = true;
        }
    }

    // The per-round ratios ours / baseline: min, median and max over the rounds both completed.
    // Invalid when either case is missing or a case failed.
    Spread spread(const char* ours, const char* baseline, Clock clock) const
    {
        Spread result;
        const std::vector<double> ratios = roundRatios(ours, baseline, clock, 1, INT_MAX);
        if (static_cast<int>(ratios.size()) < kMinRounds) return result;
        result.min = ratios.front();
        result.max = ratios.back();
        result.median = medianOfSorted(ratios);
        result.rounds = static_cast<int>(ratios.size());
        return result;
    }

    // The median of the per-round ratios ours / baseline, or a negative number when either is
    // missing.
    double ratio(const char* ours, const char* baseline, Clock clock) const
    {
        return spread(ours, baseline, clock).median;
    }

    // The median over the rounds of one case's time per iteration (in its time unit,
    // nanoseconds unless the case sets another), or a negative number when it is missing.
    double median(const char* name, Clock clock) const
    {
        const Case* found = _poolingFailed ? nullptr : find(name);
        if (found == nullptr || static_cast<int>(found->byRound.size()) < kMinRounds) return -1;
        std::vector<double> times;
        for (const auto& entry : found->byRound) {
            times.push_back((clock == Clock::Cpu ? entry.second.cpu : entry.second.wall) * found->unitsPerSecond);
        }
        std::sort(times.begin(), times.end());
        return medianOfSorted(times);
    }

    // Prints a further figure of the program, before its last line.
    static void printFigure(const char* text, double value)
    {
        if (isChild()) return;
        if (value < 0) {
            printf("%s: n/a\n", text);
        } else {
            printf("%s: %.3f\n", text, value);
        }
    }

    // Prints a further ratio with its spread: "<text>: <median> (min / median / max: a / b / c)".
    void printRatio(const char* text, const char* ours, const char* baseline, Clock clock) const
    {
        if (isChild()) return;
        const Spread s = spread(ours, baseline, clock);
        if (!s.valid()) {
            printf("%s: n/a\n", text);
        } else {
            printf("%s: %.3f (min / median / max: %.3f / %.3f / %.3f)\n", text, s.median, s.min, s.median, s.max);
        }
    }

    // Prints the spread line and the last line, and gives the program's exit status. A case left
    // out by a filter gives "n/a" and success; a case that failed or completed too few rounds
    // gives "n/a" and failure, so that a broken measurement is never mistaken for a result.
    // A child only gives its status.
    int finish() const
    {
        if (isChild()) return _poolingFailed ? 1 : 0;
        if (_poolingFailed) {
            fprintf(stderr, "%s: a child process failed, so there is no ratio\n", _program.c_str());
            printf("%s ratio spread: n/a\n", _program.c_str());
            printf("%s ratio: n/a\n", _program.c_str());
            return 1;
        }
        const Spread s = spread(_ours.c_str(), _baseline.c_str(), _clock);
        if (!s.valid()) {
            const bool failed = isFailed(_ours) || isFailed(_baseline);
            if (failed) fprintf(stderr, "%s: missing measurements (a case failed or completed fewer than %d rounds)\n", _program.c_str(), kMinRounds);
            printf("%s ratio spread: n/a\n", _program.c_str());
            printf("%s ratio: n/a\n", _program.c_str());
            return failed ? 1 : 0;
        }
        if (_processes > 1) {
            // How far the layouts of the processes differ: the median of each one's rounds.
            printf("%s ratio of each process:", _program.c_str());
            const int share = roundsPerProcess();
            for (int child = 1; child <= _processes; ++child) {
                const double median = medianOfRounds(_ours, _baseline, _clock, (child - 1) * share + 1, child * share);
                printf(median < 0 ? " n/a" : " %.3f", median);
            }
            printf("\n");
        }
        printf("%s ratio spread (min / median / max of %d rounds): %.3f / %.3f / %.3f\n", _program.c_str(), s.rounds,
               s.min, s.median, s.max);
        printf("%s ratio: %.3f\n", _program.c_str(), s.median);
        return 0;
    }

private:
    // The variables a parent hands its children; its own of that prefix are not passed on.
    static constexpr const char* kVariablePrefix = "PELLUM_BENCH_";
    static constexpr const char* kChildVariable = "PELLUM_BENCH_CHILD";
    static constexpr const char* kSamplesVariable = "PELLUM_BENCH_SAMPLES";

    struct Sample {
        double cpu = 0;   // seconds per iteration
        double wall = 0;  // seconds per iteration
    };
    struct Case {
        std::map<int, Sample> byRound;
        double unitsPerSecond = 1e9;
    };

    class Recorder : public benchmark::ConsoleReporter {
    public:
        // Colour codes only on a terminal: in a file or a pipe they would stand in front of
        // the ratio line that scripts read.
        Recorder() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

        // Every round runs cases one by one: the machine's description once is enough.
        bool ReportContext(const Context& context) override
        {
            if (_contextShown) return true;
            _contextShown = true;
            return ConsoleReporter::ReportContext(context);
        }

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                if (run.run_type != Run::RT_Iteration) continue;
                const std::string name = run.benchmark_name();
                if (std::find(order.begin(), order.end(), name) == order.end()) {
                    order.push_back(name);
                    functions.emplace(name, run.run_name.function_name);
                }
                if (run.error_occurred || run.iterations <= 0) {
                    failed.insert(name);
                    samples.erase(name);
                    continue;
                }
                if (round == 0 || failed.count(name) != 0) continue;
                const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
                Case& c = samples[name];
                c.unitsPerSecond = perSecond;
                // A case run several times in a round keeps its fastest run.
                const Sample sample{run.GetAdjustedCPUTime() / perSecond, run.GetAdjustedRealTime() / perSecond};
                const auto kept = c.byRound.find(round);
                if (kept == c.byRound.end()) {
                    c.byRound[round] = sample;
                } else {
                    kept->second.cpu = std::min(kept->second.cpu, sample.cpu);
                    kept->second.wall = std::min(kept->second.wall, sample.wall);
                }
            }
            // The repetitions, not their mean and deviation: the round keeps the fastest.
            std::vector<Run> shown;
            for (const Run& run : runs) {
                if (run.run_type == Run::RT_Iteration) shown.push_back(run);
            }
            if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
        }

        int round = 0;
        std::vector<std::string> order;
        std::map<std::string, std::string> functions;
        std::map<std::string, Case> samples;
        std::set<std::string> failed;

    private:
        bool _contextShown = false;
    };

    // The counted rounds each child runs; child k's are numbered after the (k - 1) before it.
    int roundsPerProcess() const { return (_rounds + _processes - 1) / _processes; }

    // The ratios ours / baseline of the rounds first..last that both completed, sorted.
    std::vector<double> roundRatios(const std::string& ours, const std::string& baseline, Clock clock, int first,
                                    int last) const
    {
        std::vector<double> ratios;
        if (_poolingFailed) return ratios;
        const Case* a = find(ours);
        const Case* b = find(baseline);
        if (a == nullptr || b == nullptr) return ratios;
        for (const auto& entry : a->byRound) {
            if (entry.first < first || entry.first > last) continue;
            const auto other = b->byRound.find(entry.first);
            if (other == b->byRound.end()) continue;
            const double top = clock == Clock::Cpu ? entry.second.cpu : entry.second.wall;
            const double bottom = clock == Clock::Cpu ? other->second.cpu : other->second.wall;
            if (bottom > 0) ratios.push_back(top / bottom);
        }
        std::sort(ratios.begin(), ratios.end());
        return ratios;
    }

    double medianOfRounds(const std::string& ours, const std::string& baseline, Clock clock, int first, int last) const
    {
        const std::vector<double> ratios = roundRatios(ours, baseline, clock, first, last);
        return ratios.empty() ? -1 : medianOfSorted(ratios);
    }

    // The child's rounds, one line each, for the parent: the cases in the order they ran, the
    // failed ones, then one line per case and round.
    bool writeSamples(const char* path) const
    {
        if (path == nullptr) return false;
        FILE* file = fopen(path, "w");
        if (file == nullptr) return false;
        for (const auto& entry : _functions) fprintf(file, "case\t%s\t%s\n", entry.first.c_str(), entry.second.c_str());
        for (const std::string& name : _failed) fprintf(file, "failed\t%s\n", name.c_str());
        for (const auto& entry : _samples) {
            for (const auto& round : entry.second.byRound) {
                fprintf(file, "sample\t%s\t%d\t%.17g\t%.17g\t%.17g\n", entry.first.c_str(), round.first,
                        round.second.cpu, round.second.wall, entry.second.unitsPerSecond);
            }
        }
        return fclose(file) == 0;
    }

    // Takes a child's rounds, numbered after those of the children before it.
    bool readSamples(const std::string& path, int roundOffset)
    {
        std::ifstream in(path);
        if (!in) return false;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            if (fields.size() == 3 && fields[0] == "case") {
                _functions.emplace(fields[1], fields[2]);
            } else if (fields.size() == 2 && fields[0] == "failed") {
                _failed.insert(fields[1]);
            } else if (fields.size() == 6 && fields[0] == "sample") {
                Case& c = _samples[fields[1]];
                c.byRound[roundOffset + std::atoi(fields[2].c_str())] = Sample{std::strtod(fields[3].c_str(), nullptr),
                                                                               std::strtod(fields[4].c_str(), nullptr)};
                c.unitsPerSecond = std::strtod(fields[5].c_str(), nullptr);
            } else {
                return false;
            }
        }
        for (const std::string& name : _failed) _samples.erase(name);
        return true;
    }

    // The parent: runs the program again as each child in turn, with the command line it was
    // started with, and pools their rounds.
    void runChildren()
    {
        benchmark::Shutdown();
        std::vector<std::string> arguments;
        {
            std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
            for (std::string argument; std::getline(cmdline, argument, '\0');) arguments.push_back(argument);
        }
        if (arguments.empty()) {
            fprintf(stderr, "%s: cannot read the command line to start the child processes\n", _program.c_str());
            _poolingFailed = true;
            return;
        }
        const int share = roundsPerProcess();
        for (int child = 1; child <= _processes && !_poolingFailed; ++child) {
            char path[] = "/tmp/pellum-bench-XXXXXX";
            const int fd = mkstemp(path);
            if (fd < 0) {
                fprintf(stderr, "%s: cannot make a file for a child's rounds: %s\n", _program.c_str(), strerror(errno));
                _poolingFailed = true;
                break;
            }
            close(fd);
            std::vector<std::string> variables = {std::string(kChildVariable) + "=" + std::to_string(child),
                                                  std::string(kSamplesVariable) + "=" + path};
            std::vector<char*> env;
            for (char** e = environ; *e != nullptr; ++e) {
                if (strncmp(*e, kVariablePrefix, strlen(kVariablePrefix)) != 0) env.push_back(*e);
            }
            for (std::string& v : variables) env.push_back(&v[0]);
            env.push_back(nullptr);
            std::vector<char*> argv;
            for (std::string& a : arguments) argv.push_back(&a[0]);
            argv.push_back(nullptr);

            printf("-- process %d of %d\n", child, _processes);
            fflush(stdout);
            fflush(stderr);
            pid_t pid = 0;
            int status = 0;
            const int spawned = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data());
            if (spawned != 0) {
                fprintf(stderr, "%s: cannot start a child process: %s\n", _program.c_str(), strerror(spawned));
                _poolingFailed = true;
            } else if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "%s: child process %d failed\n", _program.c_str(), child);
                _poolingFailed = true;
            } else if (!readSamples(path, (child - 1) * share)) {
                fprintf(stderr, "%s: cannot read the rounds of child process %d\n", _program.c_str(), child);
                _poolingFailed = true;
            }
            unlink(path);
        }
    }

    static double medianOfSorted(const std::vector<double>& sorted)
    {
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    static std::string escaped(const std::string& name)
    {
        std::string out;
        for (char c : name) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
            out += c;
        }
        return out;
    }

    // The full names of the cases a name stands for: itself, or the cases registered under that
    // function name, or those whose full name continues it after a '/' ("BM_Frame/10000").
    std::vector<std::string> fullNames(const std::string& name) const
    {
        std::vector<std::string> names;
        for (const auto& entry : _functions) {
            const std::string& full = entry.first;
            if (full == name) return {full};
            if (entry.second == name || full.compare(0, name.size() + 1, name + "/") == 0) names.push_back(full);
        }
        return names;
    }

    // The one case a name stands for, or null (missing, failed or ambiguous).
    const Case* find(const std::string& name) const
    {
        const std::vector<std::string> names = fullNames(name);
        if (names.size() != 1 || _failed.count(names[0]) != 0) return nullptr;
        const auto found = _samples.find(names[0]);
        return found == _samples.end() ? nullptr : &found->second;
    }

    bool isFailed(const std::string& name) const
    {
        for (const std::string& full : fullNames(name)) {
            if (_failed.count(full) != 0) return true;
            const auto found = _samples.find(full);
            if (found == _samples.end() || static_cast<int>(found->second.byRound.size()) < kMinRounds) return true;
        }
        return false;
    }

    std::string _program;
    std::string _ours;
    std::string _baseline;
    Clock _clock;
    int _rounds = kRounds;
    bool _warmUpRound = true;
    int _runsPerRound = 1;
    int _processes = 1;
    bool _poolingFailed = false;  // a child failed, or (in a child) its rounds could not be handed over
    std::map<std::string, Case> _samples;
    std::set<std::string> _failed;
    std::map<std::string, std::string> _functions;
};

} // namespace bench
} // namespace pellum2d
