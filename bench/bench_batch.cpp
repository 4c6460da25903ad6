// Cost of batching: 10,000 SimpleSprite2D sprites on 10,000 nodes, in 10 runs of 1,000 sprites
// that share an effect hash, committed from startBatch to terminateBatch (the mesh buffer's GL
// upload included) with their world vertices already clean, against memcpy of the bytes the
// batch produces (800,000 vertex bytes and 120,000 index bytes). CPU time, median of
// repetitions. The run checks that the batch closes exactly 10 models and that the forward
// renderer draws them with 10 draw calls, and also prints the cost per sprite when every node's world matrix changed and
// how many clean sprites one core batches in a 16.7 ms frame. Two floors put the ratio in proportion: gathering the same
// bytes from each sprite's own vertex and index arrays (where the scripts keep them), and handing the produced bytes to
// GL, each against the same memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <GLES3/gl3.h>

#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "renderer/gfx/PMGfx.h"
#include "renderer/renderer/PMRenderer.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"
#include "renderer/scene/PMSimpleSprite2D.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include "BenchEffects.h"
#include "BenchRatio.h"
#include "BenchSetup.h"

namespace {

using namespace pellum2d::renderer;

constexpr size_t kSprites = 10000;
constexpr size_t kRuns = 10;
constexpr size_t kVertexBytes = 20;  // XY_UV_Color
constexpr size_t kProducedVertexBytes = kSprites * 4 * kVertexBytes;
constexpr size_t kProducedIndexBytes = kSprites * 6 * 2;

// The sprites as the scripts share them: nodes in one unit of typed arrays, and per sprite its
// vertex, index, local-data and dirty arrays.
struct SpriteScene {
    std::unique_ptr<NodeMemPool> pool;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<RenderFlow> flow;
    ForwardRenderer* forward = nullptr;
    Camera* camera = nullptr;
    std::vector<se::Object*> objects;
    std::vector<pellum2d::Ref*> refs;
    std::vector<NodeProxy*> nodes;
    std::vector<SimpleSprite2D*> sprites;
    // Each sprite's own vertex and index bytes, for the gather floor.
    std::vector<const uint8_t*> vertexSources;
    std::vector<const uint16_t*> indexSources;
    uint32_t* nodeDirty = nullptr;

    bool build(DeviceGraphics* device) {
        pool.reset(new NodeMemPool());
        scene.reset(new Scene());
        // The frame the batch is for: one orthographic camera over the sprites, vertex colours.
        std::vector<ProgramLib::Template> templates(1);
        templates[0].name = "sprite";
        templates[0].vert = "attribute vec2 a_position; attribute vec4 a_color; uniform mat4 pm_matViewProj;"
                            "uniform mat4 pm_matWorld; varying vec4 c; void main() {"
                            " gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); c = a_color; }";
        templates[0].frag = "precision mediump float; varying vec4 c; void main() { gl_FragColor = c; }";
        forward = keep(new ForwardRenderer());
        forward->init(device, templates, nullptr, 16, 16);
        camera = keep(new Camera());
        camera->setType(1);
        camera->setOrthoHeight(400);
        camera->setNear(-10);
        camera->setFar(10);
        camera->setStages({"opaque"});
        flow.reset(new RenderFlow(device, scene.get(), forward));
        se::Object* header = make(4);
        se::Object* slots = make(kSprites * 4);
        se::Object* node[NodeArrays::COUNT];
        for (size_t k = 0; k < NodeArrays::COUNT; ++k) node[k] = make(kSprites * NodeArrays::STRIDE[k]);
        reinterpret_cast<uint16_t*>(bytes(header))[1] = 1;
        auto* slotWords = reinterpret_cast<uint16_t*>(bytes(slots));
        auto* world = reinterpret_cast<float*>(bytes(node[NodeArrays::WORLD_MATRIX]));
        uint8_t* opacity = bytes(node[NodeArrays::OPACITY]);
        auto* cullingMask = reinterpret_cast<uint32_t*>(bytes(node[NodeArrays::CULLING_MASK]));
        for (size_t i = 0; i < kSprites; ++i) {
            slotWords[i * 2 + 1] = 1;
            opacity[i] = 255;
            cullingMask[i] = 1;
            float* m = world + i * 16;
            m[0] = m[5] = m[10] = m[15] = 1;
            m[12] = static_cast<float>(i % 100) * 8;
            m[13] = static_cast<float>(i / 100) * 8;
        }
        if (!pool->updateCommonData(0, header, slots) ||
            !pool->updateNodeData(0, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7],
                                  node[8], node[9], node[10])) {
            return false;
        }
        nodeDirty = reinterpret_cast<uint32_t*>(bytes(node[NodeArrays::DIRTY_FLAGS]));

        std::vector<EffectVariant*> effects;
        for (size_t r = 0; r < kRuns; ++r) {
            auto* pass = new Pass("sprite", Pass::Properties(), pellum2d::ValueMap());
            pass->setStage("opaque");
            const auto made = pellum2d::bench::effectOfPass(pass, static_cast<double>(r + 1));
            keep(made.first);
            effects.push_back(keep(made.second));
        }
        for (size_t i = 0; i < kSprites; ++i) {
            nodes.push_back(keep(new NodeProxy(0, i, "", "")));
            se::Object* vertices = make(4 * kVertexBytes);
            se::Object* indices = make(12);
            se::Object* local = make(16);
            se::Object* dirty = make(4);
            auto* v = reinterpret_cast<float*>(bytes(vertices));
            for (size_t k = 0; k < 4; ++k) {
                v[k * 5 + 2] = static_cast<float>(k & 1);
                v[k * 5 + 3] = static_cast<float>(k >> 1);
                std::memset(&v[k * 5 + 4], 0xFF, 4);
            }
            const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
            std::memcpy(bytes(indices), quad, sizeof(quad));
            vertexSources.push_back(bytes(vertices));
            indexSources.push_back(reinterpret_cast<const uint16_t*>(bytes(indices)));
            const float rect[4] = {0, 0, 8, 8};
            std::memcpy(bytes(local), rect, sizeof(rect));
            *reinterpret_cast<uint32_t*>(bytes(dirty)) = AssemblerBase::DIRTY_VERTICES;
            auto* datas = keep(new RenderDataList());
            datas->updateMesh(0, vertices, indices);
            auto* sprite = keep(new SimpleSprite2D());
            sprite->setRenderDataList(datas);
            sprite->setVertexFormat(&VertexFormat::XY_UV_Color);
            sprite->setLocalData(local);
            sprite->setDirty(dirty);
            sprite->updateEffect(0, effects[i * kRuns / kSprites]);
            sprites.push_back(sprite);
        }
        return true;
    }

    void batch() {
        ModelBatcher* batcher = flow->getBatcher();
        batcher->startBatch();
        for (size_t i = 0; i < kSprites; ++i) {
            sprites[i]->handle(nodes[i], batcher, scene.get());
        }
        batcher->terminateBatch();
    }

    void markWorldUpdated(bool on) {
        for (size_t i = 0; i < kSprites; ++i) {
            nodeDirty[i] = on ? WORLD_UPDATED : 0;
        }
    }

    void destroy() {
        flow.reset();
        forward = nullptr;
        camera = nullptr;
        scene.reset();
        for (auto it = refs.rbegin(); it != refs.rend(); ++it) (*it)->release();
        refs.clear();
        pool.reset();
        for (se::Object* obj : objects) {
            obj->unroot();
            obj->decRef();
        }
        objects.clear();
    }

private:
    template <typename T>
    T* keep(T* ref) {
        refs.push_back(ref);
        return ref;
    }
    se::Object* make(size_t length) {
        se::Object* obj = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, length);
        // Rooted like the arrays a script keeps: the collector must not take them meanwhile.
        obj->root();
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

SpriteScene* __scene = nullptr;

void BM_BatchSprites(benchmark::State& state) {
    __scene->markWorldUpdated(false);
    __scene->batch();  // positions made once; clean from here on
    for (auto _ : state) {
        __scene->batch();
    }
}
BENCHMARK(BM_BatchSprites)->Apply(pellum2d::bench::shortRun);

// The copy's speed depends on where its 1.8 MB happen to lie in physical memory: in about one
// buffer set of three it runs a quarter slower, for as long as the process lives. The floor is
// the copy at its best in every process: of a few sets, made side by side, it keeps the one
// that copies fastest.
struct CopyBuffers {
    std::vector<uint8_t> vertexSource = std::vector<uint8_t>(kProducedVertexBytes, 1);
    std::vector<uint8_t> vertexTarget = std::vector<uint8_t>(kProducedVertexBytes, 0);
    std::vector<uint8_t> indexSource = std::vector<uint8_t>(kProducedIndexBytes, 2);
    std::vector<uint8_t> indexTarget = std::vector<uint8_t>(kProducedIndexBytes, 0);

    void copy() {
        std::memcpy(vertexTarget.data(), vertexSource.data(), kProducedVertexBytes);
        std::memcpy(indexTarget.data(), indexSource.data(), kProducedIndexBytes);
        benchmark::DoNotOptimize(vertexTarget.data());
        benchmark::DoNotOptimize(indexTarget.data());
        benchmark::ClobberMemory();
    }
};

CopyBuffers& fastestCopyBuffers() {
    constexpr size_t kSets = 8;
    constexpr int kPasses = 5;
    constexpr int kCopies = 20;
    // All sets stay alive, so that each keeps pages of its own.
    static std::vector<CopyBuffers> sets(kSets);
    static CopyBuffers* fastest = [] {
        std::vector<double> best(kSets, 1e30);
        // Passes over all sets in turn: a passing load can make a set look slower, never faster.
        for (int pass = 0; pass < kPasses; ++pass) {
            for (size_t k = 0; k < kSets; ++k) {
                const auto start = std::chrono::steady_clock::now();
                for (int c = 0; c < kCopies; ++c) sets[k].copy();
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                best[k] = std::min(best[k], took.count());
            }
        }
        return &sets[static_cast<size_t>(std::min_element(best.begin(), best.end()) - best.begin())];
    }();
    return *fastest;
}

void BM_MemcpyProduced(benchmark::State& state) {
    CopyBuffers& buffers = fastestCopyBuffers();
    for (auto _ : state) {
        buffers.copy();
    }
}
BENCHMARK(BM_MemcpyProduced)->Apply(pellum2d::bench::shortRun);

// The least any batcher of these sprites does: copy each sprite's 80 vertex bytes from its own array and rebase its six
// indices, with the source addresses already at hand and no checks at all.
void BM_GatherFloor(benchmark::State& state) {
    static std::vector<uint8_t> vertexTarget(kProducedVertexBytes);
    static std::vector<uint16_t> indexTarget(kSprites * 6);
    const std::vector<const uint8_t*>& vertices = __scene->vertexSources;
    const std::vector<const uint16_t*>& indices = __scene->indexSources;
    for (auto _ : state) {
        for (size_t i = 0; i < kSprites; ++i) {
            std::memcpy(&vertexTarget[i * 4 * kVertexBytes], vertices[i], 4 * kVertexBytes);
            const auto base = static_cast<uint16_t>(i * 4);
            for (size_t k = 0; k < 6; ++k) indexTarget[i * 6 + k] = static_cast<uint16_t>(indices[i][k] + base);
        }
        benchmark::DoNotOptimize(vertexTarget.data());
        benchmark::DoNotOptimize(indexTarget.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GatherFloor)->Apply(pellum2d::bench::shortRun);

// Handing the produced bytes to GL, as the batch's end does: one vertex and one index buffer update.
void BM_UploadFloor(benchmark::State& state) {
    static std::vector<uint8_t> vertexBytes(kProducedVertexBytes, 1), indexBytes(kProducedIndexBytes, 0);
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    pellum2d::pmBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kProducedVertexBytes), nullptr, GL_DYNAMIC_DRAW);
    pellum2d::pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kProducedIndexBytes), nullptr, GL_DYNAMIC_DRAW);
    for (auto _ : state) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kProducedVertexBytes), vertexBytes.data());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kProducedIndexBytes), indexBytes.data());
    }
    // Through the engine's binding cache, which must stay true for the batches that follow.
    pellum2d::pmDeleteBuffers(2, buffers);
}
BENCHMARK(BM_UploadFloor)->Apply(pellum2d::bench::shortRun);

// Every node's world matrix changed this frame: every quad is transformed again.
void BM_BatchDirtySprites(benchmark::State& state) {
    __scene->markWorldUpdated(true);
    for (auto _ : state) {
        __scene->batch();
    }
    __scene->markWorldUpdated(false);
}
BENCHMARK(BM_BatchDirtySprites)->Apply(pellum2d::bench::shortRun);

// The batch must be what a frame of these sprites draws: one model per run covering every index,
// one draw call each when the forward renderer draws the scene.
bool checkBatch(SpriteScene& s) {
    s.batch();
    const auto& models = s.scene->getModels();
    const size_t modelCount = models.size();
    size_t indices = 0;
    for (const Model* model : models) {
        indices += static_cast<size_t>(model->getInputAssembler().getCount());
    }
    DeviceGraphics* device = DeviceGraphics::getInstance();
    device->resetDrawCalls();
    s.forward->renderCamera(s.camera, s.scene.get());
    const size_t draws = static_cast<size_t>(device->getDrawCalls());
    printf("models: %zu, draw calls: %zu, indices: %zu\n", modelCount, draws, indices);
    if (modelCount != kRuns || draws != kRuns || indices != kSprites * 6) {
        fprintf(stderr, "bench_batch: expected %zu models and draw calls covering %zu indices\n", kRuns, kSprites * 6);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_batch");
    if (!context) return 1;
    se::ScriptEngine* engine = pellum2d::bench::startedEngine("bench_batch");
    if (!engine) return 1;
    SpriteScene scene;
    if (!scene.build(DeviceGraphics::getInstance()) || !checkBatch(scene)) {
        return 1;
    }
    __scene = &scene;
    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    BenchRatio ratio("bench_batch", "BM_BatchSprites", "BM_MemcpyProduced");
    // Batching walks every sprite's arrays and slows far more than a memcpy when others share
    // the caches: each round keeps the fastest of a few short runs.
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // Its time also follows where a process's sprites happen to lie in memory, and beside a
    // busy neighbour a process can meet a stretch that slows its memcpy more than its batching:
    // the rounds are pooled from nine processes over about two minutes.
    ratio.setRounds(45);
    ratio.setProcesses(9);
    ratio.run();
    const bool stillRight = checkBatch(scene);
    scene.destroy();
    engine->cleanup();
    DeviceGraphics::destroy();
    if (!stillRight) {
        return 1;
    }

    const double clean = ratio.ratio("BM_BatchSprites", "BM_MemcpyProduced", Clock::Cpu);
    const double dirty = ratio.ratio("BM_BatchDirtySprites", "BM_MemcpyProduced", Clock::Cpu);
    const double memcpyNs = ratio.median("BM_MemcpyProduced", Clock::Cpu);
    if (clean > 0 && dirty > 0 && memcpyNs > 0) {
        const double cleanPerSprite = clean * memcpyNs / kSprites;
        BenchRatio::printFigure("ns per sprite, clean world vertices", cleanPerSprite);
        BenchRatio::printFigure("ns per sprite, dirty world matrices", dirty * memcpyNs / kSprites);
        BenchRatio::printFigure("clean sprites batched in 16.7 ms on one core (goal: more than 200,000)",
                                16.7e6 / cleanPerSprite);
    }
    ratio.printRatio("dirty world matrices / memcpy", "BM_BatchDirtySprites", "BM_MemcpyProduced", Clock::Cpu);
    ratio.printRatio("floor: gather from the sprites' own arrays / memcpy", "BM_GatherFloor", "BM_MemcpyProduced",
                     Clock::Cpu);
    ratio.printRatio("floor: GL upload of the produced bytes / memcpy", "BM_UploadFloor", "BM_MemcpyProduced",
                     Clock::Cpu);
    return ratio.finish();
}
