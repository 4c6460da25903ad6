// Start-up cost: a child gameapp from process start to its first presented frame (it runs the
// sample for one frame and exits), against a child that only starts V8, creates a bare isolate
// and context and runs an empty script. Both are whole processes, so the ratio compares what
// our start-up adds to the unavoidable cost of bringing V8 up. Wall time: the cost lies in child
// processes. Each case first runs its child once untimed, so that both start from warm caches,
// then takes the median of several single starts.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"

extern char** environ;

namespace {

std::string g_self;
std::string g_gameapp;

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

// Runs a child and waits for it; its output goes nowhere.
bool runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int bareV8()
{
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        v8::Local<v8::String> source = v8::String::NewFromUtf8Literal(isolate, "");
        v8::Local<v8::Script> script = v8::Script::Compile(context, source).ToLocalChecked();
        script->Run(context).ToLocalChecked();
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    delete params.array_buffer_allocator;
    return 0;
}

// Starts the child once untimed the first time a case runs.
bool warmUp(bool& warm, const std::vector<std::string>& args)
{
    if (warm) return true;
    warm = runChild(args);
    return warm;
}

void BM_GameappFirstFrame(benchmark::State& state)
{
    static bool warm = false;
    const std::vector<std::string> args = {g_gameapp, "--frames", "1", "--writable", "/tmp/bench_startup_writable"};
    if (!warmUp(warm, args)) {
        state.SkipWithError("gameapp failed");
        return;
    }
    for (auto _ : state) {
        if (!runChild(args)) {
            state.SkipWithError("gameapp failed");
            return;
        }
    }
}

void BM_BareV8Isolate(benchmark::State& state)
{
    static bool warm = false;
    const std::vector<std::string> args = {g_self, "--bare-v8"};
    if (!warmUp(warm, args)) {
        state.SkipWithError("bare V8 child failed");
        return;
    }
    for (auto _ : state) {
        if (!runChild(args)) {
            state.SkipWithError("bare V8 child failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_GameappFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareV8Isolate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--bare-v8") == 0) return bareV8();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    g_self = self;
    // The program is built at the top of the build folder, the benchmarks one level below.
    g_gameapp = folderOf(folderOf(g_self)) + "/gameapp";
    if (access(g_gameapp.c_str(), X_OK) != 0) {
        fprintf(stderr, "bench_startup: %s is not built\n", g_gameapp.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    pellum2d::bench::BenchRatio ratio("bench_startup", "BM_GameappFirstFrame", "BM_BareV8Isolate",
                                        pellum2d::bench::Clock::Wall);
    ratio.run();
    return ratio.finish();
}
