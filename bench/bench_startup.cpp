// Start-up cost: process start to the first presented frame of the whole scene. A child gameapp
// runs a variant of the sample headless with --first-frame-time, against a child "platform
// floor" program (startup_floor, built beside this benchmark) that starts V8 with the engine's
// flags, creates a headless OpenGL ES context and clears and presents one frame. The variant
// (bench/startup_game, laid out in the build folder with the sample's scripts and files) loads
// the sample's pictures through the engine's own jsb.loadImage and starts the sample once they
// have arrived, so that the sample builds its whole scene before its own first frame: every start
// ends on the same frame. gameapp prints the monotonic clock's time of its first presented frame,
// which comes before the pictures have arrived, and the game prints how much later its whole
// scene was presented; the floor prints the time of its one frame. A start is timed from just
// before the child is spawned to that frame, so what the children do after it (gameapp's further
// frames and tear-down) is not counted. Wall time, because the cost lies in child processes. The
// warm-up round starts each child once untimed, so that both start from warm caches; each
// counted round starts both, one after the other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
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
std::string g_game;
std::string g_writable;
const char* const kMark = "gameapp: first frame presented at ";
const char* const kSceneMark = "startup_game: whole scene presented ";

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

// Starts a child with its standard output and standard error read here (and kept in `output`
// when given), waits for it, and gives the seconds from the spawn to the first-frame time it
// printed, plus the milliseconds to the whole scene the game printed where `wholeScene`; negative
// when it failed or printed either mark asked for.
double timeChild(const std::vector<std::string>& args, bool wholeScene, std::string* output = nullptr)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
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
    if (output) *output = err;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const size_t at = err.find(kMark);
    if (at == std::string::npos) return -1;
    double presented = strtod(err.c_str() + at + strlen(kMark), nullptr);
    if (wholeScene) {
        const size_t scene = err.find(kSceneMark);
        if (scene == std::string::npos) return -1;
        presented += strtod(err.c_str() + scene + strlen(kSceneMark), nullptr) / 1000;
    }
    return presented > start ? presented - start : -1;
}

void timeStarts(benchmark::State& state, const std::vector<std::string>& args, bool wholeScene)
{
    for (auto _ : state) {
        const double seconds = timeChild(args, wholeScene);
        if (seconds < 0) {
            state.SkipWithError(("no first frame from " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

std::vector<std::string> gameappArgs()
{
    // The pictures take a frame or two to arrive; on a busy machine the decoder threads may not
    // run for thousands of empty frames stepped back to back (5,000 were once not enough). The
    // game ends the run once it has timed its whole scene.
    return {g_gameapp, "--root", g_game, "--frames", "200000", "--first-frame-time", "--writable", g_writable};
}

void BM_GameappFirstFrame(benchmark::State& state)
{
    timeStarts(state, gameappArgs(), true);
}

void BM_PlatformFloor(benchmark::State& state)
{
    timeStarts(state, {g_floor}, false);
}

// The sample's first frame must be its whole scene: the sample says at which of its frames its
// scene was ready, and that must be before the first; every picture must have loaded.
bool sampleFirstFrameIsWholeScene()
{
    std::string output;
    if (timeChild(gameappArgs(), true, &output) < 0) {
        fprintf(stderr, "bench_startup: the start-up game did not present its whole scene:\n%s", output.c_str());
        return false;
    }
    if (output.find("hello: scene ready at frame 0") == std::string::npos ||
        output.find("could not be loaded") != std::string::npos) {
        fprintf(stderr, "bench_startup: the sample's first frame is not its whole scene:\n%s", output.c_str());
        return false;
    }
    return true;
}

} // namespace

BENCHMARK(BM_GameappFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_PlatformFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(pellum2d::bench::repeated);

int main(int argc, char** argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    // The program is built at the top of the build folder, the floor and the game beside this
    // benchmark.
    g_floor = folderOf(self) + "/startup_floor";
    g_gameapp = folderOf(folderOf(self)) + "/gameapp";
    g_game = folderOf(self) + "/startup_game";
    for (const std::string& program : {g_gameapp, g_floor}) {
        if (access(program.c_str(), X_OK) != 0) {
            fprintf(stderr, "bench_startup: %s is not built\n", program.c_str());
            return 1;
        }
    }
    // A writable folder of its own, as a game finds on a device (its database opens there).
    char folder[] = "/tmp/pellum-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "bench_startup: no writable folder\n");
        return 1;
    }
    g_writable = folder;
    benchmark::Initialize(&argc, argv);
    if (!sampleFirstFrameIsWholeScene()) return 1;
    pellum2d::bench::BenchRatio ratio("bench_startup", "BM_GameappFirstFrame", "BM_PlatformFloor",
                                        pellum2d::bench::Clock::Wall);
    // A start is one sample, and a start on a busy machine varies by a fifth either way: many
    // more rounds than the in-process cases, whose samples are averages of many iterations.
    ratio.setRounds(41);
    ratio.run();
    nftw(g_writable.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
         FTW_DEPTH | FTW_PHYS);
    return ratio.finish();
}
