// Start-up cost: process start to the first presented frame of the whole scene. A child gameapp
// runs a variant of the sample headless with --first-frame-time, against a child "platform
// floor" program (startup_floor, built beside this benchmark) that starts V8 with the engine's
// flags, creates a headless OpenGL ES context and replays the GL calls gameapp made up to the
// whole scene's frame, recorded once from gameapp in the warm-up: the driver's own work on that
// very scene (compiling and linking its programs, uploading its pictures, its draws), so that the
// ratio is what our runtime adds on top of it. The variant (bench/startup_game, laid out in the
// build folder with the sample's scripts and files) loads the sample's pictures through the
// engine's own jsb.loadImage and starts the sample once they have arrived, so that the sample
// builds its whole scene before its own first frame: every start ends on the same frame. gameapp
// prints the monotonic clock's time of its first presented frame, which comes before the pictures
// have arrived, and the game prints how much later its whole scene was presented and which frame
// it was; the floor prints the time of the replayed frame. A start is timed from just before the
// child is spawned to that frame, so what the children do after it (gameapp's further frames and
// tear-down) is not counted. Wall time, because the cost lies in child processes.
//
// Before anything is timed, gameapp runs once with the recorder (gl_record.so, through
// LD_PRELOAD), which writes the trace and reads the whole scene's frame back, and the floor
// replays the trace once and reads its frame back: the two frames must be the same picture, or
// the program refuses to run. The warm-up round then starts each child once more untimed, so
// that all start from warm caches, and each counted round starts gameapp, the replaying floor and
// the bare floor of before (one cleared frame, no replay; its ratio is printed as well), one after
// the other, in turns. The recorder is loaded only into that one untimed run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
std::string g_recorder;
std::string g_game;
std::string g_work;
std::string g_writable;
std::string g_trace;
std::vector<std::string> g_replayArgs;
const char* const kMark = "gameapp: first frame presented at ";
const char* const kSceneMark = "startup_game: whole scene presented ";
const char* const kSceneFrameMark = "startup_game: whole scene is frame ";
// The sample's view in pixels (375 x 667 points at scale 2), the size of the frames compared.
constexpr int kViewWidth = 750;
constexpr int kViewHeight = 1334;
// The largest difference of a colour channel the two frames may show. The same calls on the same
// driver give the same picture; this leaves room only for rounding.
constexpr int kPixelTolerance = 2;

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
// when it failed or printed either mark asked for. `extraEnvironment` (NAME=value) is added to the
// child's environment, replacing the same names.
double timeChild(const std::vector<std::string>& args, bool wholeScene, std::string* output = nullptr,
                 const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || strncmp(*e, extra.c_str(), extra.find('=') + 1) == 0;
        if (!replaced) environment.push_back(*e);
    }
    for (const std::string& extra : extraEnvironment) environment.push_back(const_cast<char*>(extra.c_str()));
    environment.push_back(nullptr);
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
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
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

void BM_ReplayFloor(benchmark::State& state)
{
    timeStarts(state, g_replayArgs, false);
}

void BM_BareFloor(benchmark::State& state)
{
    timeStarts(state, {g_floor}, false);
}

// A frame read back: by the recorder from gameapp (every frame that drew), or by the floor.
struct Frame {
    uint32_t number = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The frames of a read-back file, in order; false when it cannot be read or is cut short.
bool readFrames(const std::string& path, std::vector<Frame>* frames)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    uint32_t header[4];
    bool whole = true;
    while (fread(header, sizeof(header), 1, file) == 1) {
        Frame frame{header[0], static_cast<int>(header[1]), static_cast<int>(header[2]), {}};
        frame.rgba.resize(static_cast<size_t>(header[1]) * header[2] * 4);
        if (fread(frame.rgba.data(), 1, frame.rgba.size(), file) != frame.rgba.size()) {
            whole = false;
            break;
        }
        frames->push_back(std::move(frame));
    }
    fclose(file);
    return whole;
}

// The sample's first frame must be its whole scene: the sample says at which of its frames its
// scene was ready, and that must be before the first; every picture must have loaded. This run
// also records gameapp's GL calls and reads its frames back; the frame of the whole scene it
// gives is where the floor's replay ends.
bool recordWholeScene(long* sceneFrame, Frame* sceneFrameRead)
{
    std::string output;
    const std::string pixels = g_work + "/gameapp-frames";
    const std::vector<std::string> recorder = {
        "LD_PRELOAD=" + g_recorder, "PELLUM_GL_TRACE=" + g_trace, "PELLUM_GL_TRACE_PIXELS=" + pixels,
        "PELLUM_GL_TRACE_SIZE=" + std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight)};
    if (timeChild(gameappArgs(), true, &output, recorder) < 0) {
        fprintf(stderr, "bench_startup: the start-up game did not present its whole scene:\n%s", output.c_str());
        return false;
    }
    if (output.find("hello: scene ready at frame 0") == std::string::npos ||
        output.find("could not be loaded") != std::string::npos) {
        fprintf(stderr, "bench_startup: the sample's first frame is not its whole scene:\n%s", output.c_str());
        return false;
    }
    if (output.find("gl_record:") != std::string::npos) {
        fprintf(stderr, "bench_startup: gameapp's GL calls could not be recorded:\n%s", output.c_str());
        return false;
    }
    const size_t at = output.find(kSceneFrameMark);
    if (at == std::string::npos) {
        fprintf(stderr, "bench_startup: the start-up game did not say which frame was its whole scene:\n%s",
                output.c_str());
        return false;
    }
    *sceneFrame = strtol(output.c_str() + at + strlen(kSceneFrameMark), nullptr, 10);
    // The frames before the whole scene are presented empty: the first frame that drew is it.
    std::vector<Frame> frames;
    if (!readFrames(pixels, &frames) || frames.empty() || frames.front().number != *sceneFrame) {
        fprintf(stderr, "bench_startup: the recorder did not read back frame %ld, the whole scene, as the first "
                        "frame that drew\n", *sceneFrame);
        return false;
    }
    *sceneFrameRead = std::move(frames.front());
    return true;
}

// The floor's replay must present the same picture as gameapp's whole scene.
bool replayShowsTheSameFrame(long sceneFrame, const Frame& expected)
{
    const std::string pixels = g_work + "/floor-frame";
    std::vector<std::string> args = g_replayArgs;
    args.insert(args.end(), {"--pixels", pixels});
    std::string output;
    std::vector<Frame> frames;
    if (timeChild(args, false, &output) < 0 || !readFrames(pixels, &frames) || frames.size() != 1) {
        fprintf(stderr, "bench_startup: the floor did not replay gameapp's frame %ld:\n%s", sceneFrame, output.c_str());
        return false;
    }
    const Frame& replayed = frames.front();
    if (replayed.number != expected.number || replayed.width != expected.width || replayed.height != expected.height) {
        fprintf(stderr, "bench_startup: the floor read back frame %u of %dx%d, gameapp frame %u of %dx%d\n",
                replayed.number, replayed.width, replayed.height, expected.number, expected.width, expected.height);
        return false;
    }
    int largest = 0;
    size_t beyond = 0;
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
        const int difference = abs(static_cast<int>(expected.rgba[i]) - static_cast<int>(replayed.rgba[i]));
        largest = std::max(largest, difference);
        if (difference > kPixelTolerance) ++beyond;
    }
    // A frame of one colour would compare equal to a replay that drew nothing of the scene.
    bool drawn = false;
    for (size_t i = 4; i < expected.rgba.size() && !drawn; i += 4) drawn = memcmp(&expected.rgba[i], &expected.rgba[0], 4) != 0;
    if (beyond > 0 || !drawn) {
        fprintf(stderr,
                "bench_startup: the floor's replay of frame %ld is not gameapp's whole scene (%zu of %zu channel "
                "values differ by more than %d, the largest by %d%s); refusing to compare start-ups\n",
                sceneFrame, beyond, expected.rgba.size(), kPixelTolerance, largest,
                drawn ? "" : "; gameapp's frame is one colour");
        return false;
    }
    printf("bench_startup: the floor's replay of frame %ld is gameapp's whole scene (%dx%d, largest channel "
           "difference %d)\n",
           sceneFrame, expected.width, expected.height, largest);
    return true;
}

} // namespace

BENCHMARK(BM_GameappFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_ReplayFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_BareFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(pellum2d::bench::repeated);

int main(int argc, char** argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    // The program is built at the top of the build folder, the floor, the recorder and the game
    // beside this benchmark.
    g_floor = folderOf(self) + "/startup_floor";
    g_recorder = folderOf(self) + "/gl_record.so";
    g_gameapp = folderOf(folderOf(self)) + "/gameapp";
    g_game = folderOf(self) + "/startup_game";
    for (const std::string& program : {g_gameapp, g_floor, g_recorder}) {
        if (access(program.c_str(), R_OK) != 0) {
            fprintf(stderr, "bench_startup: %s is not built\n", program.c_str());
            return 1;
        }
    }
    // A folder of its own for the trace, the frames read back and the game's writable folder, as
    // a game finds on a device (its database opens there).
    char folder[] = "/tmp/pellum-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "bench_startup: no writable folder\n");
        return 1;
    }
    g_work = folder;
    g_writable = g_work + "/writable";
    g_trace = g_work + "/gl-trace";
    // --check-only: the untimed record, replay and comparison alone (a test runs it).
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check-only") == 0) {
            checkOnly = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    long sceneFrame = -1;
    Frame expected;
    bool ready = recordWholeScene(&sceneFrame, &expected);
    if (ready) {
        g_replayArgs = {g_floor, "--replay", g_trace, "--frame", std::to_string(sceneFrame)};
        ready = replayShowsTheSameFrame(sceneFrame, expected);
    }
    int status = ready && checkOnly ? 0 : 1;
    if (ready && !checkOnly) {
        pellum2d::bench::BenchRatio ratio("bench_startup", "BM_GameappFirstFrame", "BM_ReplayFloor",
                                            pellum2d::bench::Clock::Wall);
        // A start is one sample, and a start on a busy machine varies by a fifth either way: many
        // more rounds than the in-process cases, whose samples are averages of many iterations.
        ratio.setRounds(41);
        ratio.run();
        using pellum2d::bench::BenchRatio;
        BenchRatio::printFigure("gameapp to its whole scene, ms", ratio.median("BM_GameappFirstFrame", pellum2d::bench::Clock::Wall));
        BenchRatio::printFigure("floor replaying it, ms", ratio.median("BM_ReplayFloor", pellum2d::bench::Clock::Wall));
        BenchRatio::printFigure("bare floor (one cleared frame), ms", ratio.median("BM_BareFloor", pellum2d::bench::Clock::Wall));
        ratio.printRatio("bench_startup bare ratio", "BM_GameappFirstFrame", "BM_BareFloor", pellum2d::bench::Clock::Wall);
        status = ratio.finish();
    }
    nftw(g_work.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
         FTW_DEPTH | FTW_PHYS);
    return status;
}
