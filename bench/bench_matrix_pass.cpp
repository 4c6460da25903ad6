// Cost of the render flow's matrix passes: 100,000 nodes in a 3-level tree (100 roots, 9,900
// children, 90,000 grandchildren in 100 units of script typed arrays), every node with
// NEEDS_LOCAL and NEEDS_OPACITY, one local, world and opacity pass, against a bare loop doing
// the same translation-rotation-scale matrices, 4x4 products and opacity over plain contiguous
// arrays. CPU time of the whole process (the pass shares work with its worker thread), median
// of repetitions. Also: a clean frame (no flag set) against a scan of the flag words, and the
// wall-time speed-up of the split pass over one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include "BenchRatio.h"
#include "BenchSetup.h"

namespace {

using namespace pellum2d::renderer;

constexpr size_t kUnits = 100;
constexpr size_t kPerUnit = 1000;
constexpr size_t kNodes = kUnits * kPerUnit;
constexpr size_t kRoots = 100;
constexpr size_t kMid = 9900;

// Parent of node g in the tree, or -1 for a root; parents always come before their children.
long parentOf(size_t g) {
    if (g < kRoots) return -1;
    if (g < kRoots + kMid) return static_cast<long>((g - kRoots) % kRoots);
    return static_cast<long>(kRoots + (g - kRoots - kMid) % kMid);
}

void transformOf(size_t g, float* t) {
    const float a = 0.0001f * static_cast<float>(g);
    const float s = std::sin(a), c = std::cos(a);
    const float values[10] = {a, 2 * a, 0, 0, 0, s, c, 1 + a, 1 - a * 0.5f, 1};
    for (int i = 0; i < 10; ++i) t[i] = values[i];
}

// The scene as the scripts share it.
struct SharedScene {
    std::unique_ptr<NodeMemPool> pool;
    std::unique_ptr<RenderFlow> flow;
    std::vector<se::Object*> objects;
    std::vector<uint32_t*> dirty;
    std::vector<NodeProxy*> proxies;

    void build() {
        pool.reset(new NodeMemPool());
        flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
        for (size_t u = 0; u < kUnits; ++u) {
            se::Object* header = make(4);
            se::Object* slots = make(kPerUnit * 4);
            se::Object* node[NodeArrays::COUNT];
            for (size_t k = 0; k < NodeArrays::COUNT; ++k) node[k] = make(kPerUnit * NodeArrays::STRIDE[k]);
            reinterpret_cast<uint16_t*>(bytes(header))[1] = 1;
            auto* slotWords = reinterpret_cast<uint16_t*>(bytes(slots));
            auto* transform = reinterpret_cast<float*>(bytes(node[NodeArrays::TRANSFORM]));
            uint8_t* opacity = bytes(node[NodeArrays::OPACITY]);
            for (size_t i = 0; i < kPerUnit; ++i) {
                slotWords[i * 2 + 1] = 1;
                transformOf(u * kPerUnit + i, transform + i * 10);
                opacity[i] = static_cast<uint8_t>(128 + (i % 128));
            }
            pool->updateCommonData(u, header, slots);
            pool->updateNodeData(u, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7],
                                 node[8], node[9], node[10]);
            dirty.push_back(reinterpret_cast<uint32_t*>(bytes(node[NodeArrays::DIRTY_FLAGS])));
        }
        for (size_t g = 0; g < kNodes; ++g) {
            proxies.push_back(new NodeProxy(g / kPerUnit, g % kPerUnit, "", ""));
        }
        for (size_t g = 0; g < kNodes; ++g) {
            const long p = parentOf(g);
            uint32_t* entry = reinterpret_cast<uint32_t*>(
                                  pool->getUnit(g / kPerUnit)->getArrays()->arrays[NodeArrays::PARENT].data) +
                              (g % kPerUnit) * 2;
            entry[0] = p < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(p / kPerUnit);
            entry[1] = p < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(p % kPerUnit);
            proxies[g]->notifyUpdateParent();
        }
    }

    void markAll(uint32_t flags) {
        for (uint32_t* words : dirty) {
            for (size_t i = 0; i < kPerUnit; ++i) words[i] |= flags;
        }
    }

    void pass() { flow->calculateMatrices(); }

    void passOnOneThread() {
        flow->calculateLocalMatrix(-1);
        for (size_t level = 0; level < flow->getLevels().size(); ++level) {
            flow->setCurrentLevel(level);
            flow->calculateLevelWorldMatrix(-1);
        }
    }

    void destroy() {
        for (NodeProxy* proxy : proxies) proxy->release();
        proxies.clear();
        flow.reset();
        pool.reset();
        for (se::Object* obj : objects) obj->decRef();
        objects.clear();
    }

private:
    se::Object* make(size_t length) {
        se::Object* obj = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, length);
        objects.push_back(obj);
        return obj;
    }
    static uint8_t* bytes(se::Object* obj) {
        uint8_t* data = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        return data;
    }
};

SharedScene* __scene = nullptr;

// The same work over plain arrays, written the obvious way.
struct BareScene {
    std::vector<float> transform = std::vector<float>(kNodes * 10);
    std::vector<float> local = std::vector<float>(kNodes * 16);
    std::vector<float> world = std::vector<float>(kNodes * 16);
    std::vector<long> parent = std::vector<long>(kNodes);
    std::vector<uint8_t> opacity = std::vector<uint8_t>(kNodes);
    std::vector<uint8_t> real = std::vector<uint8_t>(kNodes);

    BareScene() {
        for (size_t g = 0; g < kNodes; ++g) {
            transformOf(g, &transform[g * 10]);
            parent[g] = parentOf(g);
            opacity[g] = static_cast<uint8_t>(128 + (g % kPerUnit % 128));
        }
    }

    void pass() {
        for (size_t g = 0; g < kNodes; ++g) {
            const float* t = &transform[g * 10];
            float* m = &local[g * 16];
            const float x2 = t[3] + t[3], y2 = t[4] + t[4], z2 = t[5] + t[5];
            const float xx = t[3] * x2, yy = t[4] * y2, zz = t[5] * z2;
            const float xy = t[3] * y2, xz = t[3] * z2, yz = t[4] * z2;
            const float wx = t[6] * x2, wy = t[6] * y2, wz = t[6] * z2;
            m[0] = (1 - yy - zz) * t[7], m[1] = (xy + wz) * t[7], m[2] = (xz - wy) * t[7], m[3] = 0;
            m[4] = (xy - wz) * t[8], m[5] = (1 - xx - zz) * t[8], m[6] = (yz + wx) * t[8], m[7] = 0;
            m[8] = (xz + wy), m[9] = (yz - wx), m[10] = (1 - xx - yy), m[11] = 0;
            m[12] = t[0], m[13] = t[1], m[14] = 0, m[15] = 1;
        }
        for (size_t g = 0; g < kNodes; ++g) {
            const long p = parent[g];
            float* w = &world[g * 16];
            const float* l = &local[g * 16];
            if (p < 0) {
                for (int i = 0; i < 16; ++i) w[i] = l[i];
                real[g] = opacity[g];
                continue;
            }
            const float* a = &world[static_cast<size_t>(p) * 16];
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    w[c * 4 + r] = a[r] * l[c * 4] + a[4 + r] * l[c * 4 + 1] + a[8 + r] * l[c * 4 + 2] +
                                   a[12 + r] * l[c * 4 + 3];
                }
            }
            real[g] = static_cast<uint8_t>(std::trunc(static_cast<float>(real[p]) * opacity[g] / 255.0f));
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(real.data());
    }
};

// Passes over a scene whose every node asks for them (the marking is not timed).
void markedPasses(benchmark::State& state, void (SharedScene::*pass)()) {
    for (auto _ : state) {
        state.PauseTiming();
        __scene->markAll(NEEDS_LOCAL | NEEDS_OPACITY);
        state.ResumeTiming();
        (__scene->*pass)();
    }
}

void BM_MatrixPass(benchmark::State& state) {
    markedPasses(state, &SharedScene::pass);
}
BENCHMARK(BM_MatrixPass)->MeasureProcessCPUTime()->Apply(pellum2d::bench::shortRun);

void BM_BareMatrixLoop(benchmark::State& state) {
    static BareScene bare;
    for (auto _ : state) {
        bare.pass();
    }
}
BENCHMARK(BM_BareMatrixLoop)->MeasureProcessCPUTime()->Apply(pellum2d::bench::shortRun);

void BM_CleanFrame(benchmark::State& state) {
    __scene->pass();  // leaves no flag behind
    __scene->pass();
    for (auto _ : state) {
        __scene->pass();
    }
}
BENCHMARK(BM_CleanFrame)->MeasureProcessCPUTime()->Apply(pellum2d::bench::shortRun);

void BM_FlagScan(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t seen = 0;
        for (uint32_t* words : __scene->dirty) {
            for (size_t i = 0; i < kPerUnit; ++i) seen |= words[i] & (NEEDS_LOCAL | NEEDS_WORLD | NEEDS_OPACITY);
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_FlagScan)->MeasureProcessCPUTime()->Apply(pellum2d::bench::shortRun);

void BM_SplitWall(benchmark::State& state) {
    markedPasses(state, &SharedScene::pass);
}
BENCHMARK(BM_SplitWall)->UseRealTime()->Apply(pellum2d::bench::shortRun);

void BM_OneThreadWall(benchmark::State& state) {
    markedPasses(state, &SharedScene::passOnOneThread);
}
BENCHMARK(BM_OneThreadWall)->UseRealTime()->Apply(pellum2d::bench::shortRun);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    se::ScriptEngine* engine = pellum2d::bench::startedEngine("bench_matrix_pass");
    if (!engine) return 1;
    SharedScene scene;
    scene.build();
    __scene = &scene;
    pellum2d::bench::BenchRatio ratio("bench_matrix_pass", "BM_MatrixPass", "BM_BareMatrixLoop");
    // Both sides stream 17 MB of node arrays, so their times follow what else fills the shared
    // cache from one second to the next: each round keeps the fastest of a few short runs.
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // And where a process's 17 MB happen to lie in memory: the rounds are pooled from five
    // processes.
    ratio.setProcesses(5);
    ratio.run();
    scene.destroy();
    engine->cleanup();

    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    ratio.printRatio("clean frame / flag-word scan (CPU time, target at most 2)", "BM_CleanFrame", "BM_FlagScan",
                     Clock::Cpu);
    ratio.printRatio("split speed-up over one thread (wall time)", "BM_OneThreadWall", "BM_SplitWall", Clock::Wall);
    return ratio.finish();
}
