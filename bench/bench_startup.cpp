// Start-up cost: process start to the first presented frame. A child gameapp runs the sample
// headless for one frame with --first-frame-time, against a child "platform floor" program
// (startup_floor, built beside this benchmark) that starts V8 with the engine's flags, creates a
// headless OpenGL ES context and clears and presents one frame. Both children print the
// monotonic clock's time of their first presented frame; a start is timed from just before the
// child is spawned to that time, so what the children do after their first frame (gameapp's
// tear-down) is not counted. Wall time, because the cost lies in child processes. Each case
// starts its child once untimed, so that both start from warm caches, then takes the median of
// several starts; the two cases' starts are interleaved, so that a change in the machine's load
// weighs on both alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchRatio.h"

extern char** environ;

namespace {

std::string g_gameapp;
std::string g_floor;
const char* const kMark = "gameapp: first frame presented at ";

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Starts a child with its standard output discarded and its standard error read here, waits
// for it, and gives the seconds from the spawn to the first-frame time it printed; negative when
// it failed or printed none.
double timeChild(const std::vector<std::string>& args)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t pid = 0;
    const double start = monotonicSeconds();
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (rc != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    std::string err;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) err.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const size_t at = err.find(kMark);
    if (at == std::string::npos) return -1;
    const double presented = strtod(err.c_str() + at + strlen(kMark), nullptr);
    return presented > start ? presented - start : -1;
}

void timeStarts(benchmark::State& state, const std::vector<std::string>& args, bool& warm)
{
    if (!warm && timeChild(args) < 0) {
        state.SkipWithError(("no first frame from " + args[0]).c_str());
        return;
    }
    warm = true;
    for (auto _ : state) {
        const double seconds = timeChild(args);
        if (seconds < 0) {
            state.SkipWithError(("no first frame from " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_GameappFirstFrame(benchmark::State& state)
{
    static bool warm = false;
    timeStarts(state, {g_gameapp, "--frames", "1", "--first-frame-time", "--writable", "/tmp/bench_startup_writable"},
               warm);
}

void BM_PlatformFloor(benchmark::State& state)
{
    static bool warm = false;
    timeStarts(state, {g_floor}, warm);
}

} // namespace

BENCHMARK(BM_GameappFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Repetitions(21)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlatformFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Repetitions(21)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    // The program is built at the top of the build folder, the floor beside this benchmark.
    g_floor = folderOf(self) + "/startup_floor";
    g_gameapp = folderOf(folderOf(self)) + "/gameapp";
    for (const std::string& program : {g_gameapp, g_floor}) {
        if (access(program.c_str(), X_OK) != 0) {
            fprintf(stderr, "bench_startup: %s is not built\n", program.c_str());
            return 1;
        }
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    pellum2d::bench::BenchRatio ratio("bench_startup", "BM_GameappFirstFrame", "BM_PlatformFloor",
                                        pellum2d::bench::Clock::Wall);
    ratio.run();
    return ratio.finish();
}
