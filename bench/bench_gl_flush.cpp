// Cost of replaying 10,000 GL state operations from float records (what `__gl._flushCommands`
// does with a script's batch) against the same GL calls made natively one by one, on a headless
// GL ES context: the replay should add little to GL itself. What a game pays for the same
// operations is its script writing the records plus the `_flushCommands` call: that against the
// same native GL calls is printed as its own ratio line ("bench_gl_flush script ratio"). Also
// prints, for the record, the script batch against 10,000 single `__gl` calls (the script runs
// interpreted, which caps what batching wins there).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "BenchSetup.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace {

constexpr int kOperations = 10000;

// Five operations a round, as individual calls and as records of the same operations
// (blendFunc 10, depthFunc 32, stencilMask 59, scissor 55, lineWidth 49).
const char* kScripts = R"(
var GL_ONE = 1, GL_ONE_MINUS_SRC_ALPHA = 0x0303, GL_LEQUAL = 0x0203;
function runIndividual(rounds) {
    for (var i = 0; i < rounds; ++i) {
        __gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        __gl.depthFunc(GL_LEQUAL);
        __gl.stencilMask(i & 0xff);
        __gl.scissor(0, 0, 16, 16);
        __gl.lineWidth(1);
    }
}
var commands = new Float32Array(16 * 2000);
function runFlush(rounds) {
    var c = commands, n = 0;
    for (var i = 0; i < rounds; ++i) {
        c[n++] = 10; c[n++] = GL_ONE; c[n++] = GL_ONE_MINUS_SRC_ALPHA;
        c[n++] = 32; c[n++] = GL_LEQUAL;
        c[n++] = 59; c[n++] = i & 0xff;
        c[n++] = 55; c[n++] = 0; c[n++] = 0; c[n++] = 16; c[n++] = 16;
        c[n++] = 49; c[n++] = 1;
    }
    __gl._flushCommands(n, c, 0);
}
)";

void runScript(benchmark::State& state, const char* func) {
    se::Value fn;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(func, &fn);
    se::ValueArray args{se::Value(kOperations / 5)};
    for (auto _ : state) {
        fn.toObject()->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_IndividualCalls(benchmark::State& state) { runScript(state, "runIndividual"); }
BENCHMARK(BM_IndividualCalls)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

void BM_FlushCommands(benchmark::State& state) { runScript(state, "runFlush"); }
BENCHMARK(BM_FlushCommands)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

// The calls the replay makes for runFlush's records, made directly.
void makeNativeCalls() {
    for (int i = 0; i < kOperations / 5; ++i) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthFunc(GL_LEQUAL);
        glStencilMask(static_cast<GLuint>(i & 0xff));
        pellum2d::pmScissor(0, 0, 16, 16);
        glLineWidth(1);
    }
}

void BM_NativeCalls(benchmark::State& state) {
    for (auto _ : state) makeNativeCalls();
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_NativeCalls)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

// The records runFlush writes, built once.
std::vector<float> nativeRecords() {
    std::vector<float> c;
    c.reserve(14 * (kOperations / 5));
    for (int i = 0; i < kOperations / 5; ++i) {
        c.insert(c.end(), {10, 1, 0x0303, 32, 0x0203, 59, static_cast<float>(i & 0xff), 55, 0, 0, 16, 16, 49, 1});
    }
    return c;
}

bool replay(const std::vector<float>& records) {
    return jsb_gl_replay_commands(reinterpret_cast<const uint8_t*>(records.data()), records.size() * sizeof(float),
                                  static_cast<uint32_t>(records.size()));
}

void BM_NativeReplay(benchmark::State& state) {
    const std::vector<float> records = nativeRecords();
    for (auto _ : state) {
        if (!replay(records)) {
            state.SkipWithError("the replay stopped");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_NativeReplay)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

// The GL state the five operations leave, read back from GL.
struct StateSeen {
    GLint values[8] = {};
    GLfloat lineWidth = 0;
    bool operator==(const StateSeen& o) const
    {
        return std::equal(std::begin(values), std::end(values), std::begin(o.values)) && lineWidth == o.lineWidth;
    }
};

// Runs one side once from a state that differs in every operation, and reads what it left.
template <typename Side>
StateSeen stateAfter(Side side)
{
    glBlendFunc(GL_ZERO, GL_ZERO);
    glDepthFunc(GL_ALWAYS);
    glStencilMask(0x5a);
    pellum2d::pmScissor(1, 2, 3, 4);
    side();
    StateSeen seen;
    glGetIntegerv(GL_BLEND_SRC_RGB, &seen.values[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &seen.values[1]);
    glGetIntegerv(GL_DEPTH_FUNC, &seen.values[2]);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &seen.values[3]);
    glGetIntegerv(GL_SCISSOR_BOX, &seen.values[4]);
    glGetFloatv(GL_LINE_WIDTH, &seen.lineWidth);
    return seen;
}

// Each side leaves GL as the native calls do: the replay and the script's batch make the calls
// they stand for.
bool sidesAgree()
{
    se::Value runFlush;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("runFlush", &runFlush);
    const std::vector<float> records = nativeRecords();
    const StateSeen native = stateAfter(makeNativeCalls);
    const StateSeen replayed = stateAfter([&] { replay(records); });
    const StateSeen script = stateAfter([&] {
        se::ValueArray args{se::Value(kOperations / 5)};
        if (runFlush.isObject()) runFlush.toObject()->call(args, nullptr);
    });
    const StateSeen expected{{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL, (kOperations / 5 - 1) & 0xff, 0, 0, 16, 16}, 1};
    if (!(native == expected) || !(replayed == expected) || !(script == expected)) {
        fprintf(stderr, "bench_gl_flush: the replay, the script's batch and the native calls leave different GL state\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_gl_flush");
    if (!context) return 1;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    jsb_register_all_modules();
    if (!engine->start() || !engine->evalString(kScripts)) {
        fprintf(stderr, "bench_gl_flush: the script engine did not start\n");
        return 1;
    }
    if (!sidesAgree()) return 1;
    pellum2d::bench::BenchRatio ratio("bench_gl_flush", "BM_NativeReplay", "BM_NativeCalls");
    ratio.run();
    ratio.printRatio("bench_gl_flush script ratio", "BM_FlushCommands", "BM_NativeCalls", pellum2d::bench::Clock::Cpu);
    ratio.printRatio("script batch / single __gl calls, end to end (CPU time)", "BM_FlushCommands",
                     "BM_IndividualCalls", pellum2d::bench::Clock::Cpu);
    engine->cleanup();
    return ratio.finish();
}
