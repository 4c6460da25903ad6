// DragonBones drawing: the 100 armatures of bench_dragonbones (30 bones playing two blended
// layers), each bone carrying an image slot, advanced by the engine factory and drawn by their
// armature displays into the middleware buffers every frame (the middleware manager's update
// and render, upload included), against a floor: the runtime's own advance of the same scene
// with slots that do nothing, plus a memcpy of the vertex and index bytes the displays produce.
#include "BenchRatio.h"
#include "BenchSetup.h"
#include "DragonBonesBenchData.h"
#include "DragonBonesTestSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeProxy.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

using pellum2d::middleware::MiddlewareManager;
using pellum2d::renderer::NodeArrays;

constexpr int kArmatures = 100;
constexpr int kBones = 30;
constexpr float kFrame = 1.0f / 60.0f;
// One quad per bone, with 4 vertices of 20 bytes: 100 * 30 * 4 * 20 = 240,000 bytes. checkFrame
// demands exactly this amount from the displays, and FloorScene copies the same amount.
constexpr std::size_t kVertexBytes = kArmatures * kBones * 4 * 20;
// Six 16-bit indices per quad: 100 * 30 * 6 * 2 = 36,000 bytes. The 12,000 vertices of a frame
// stay within the reach of 16-bit indices.
constexpr std::size_t kIndexBytes = kArmatures * kBones * 6 * 2;

// bench_dragonbones's data, with one image slot on every bone.
std::string makeData() { return pellum2d::bench::dragonBonesChainData(kBones, true); }

// The width and height here match the 16 x 16 texture made in EngineScene::build. Both scenes
// parse this atlas, so both have the same slot data.
const char* const kAtlas =
    R"({"name":"bench","imagePath":"bench.png","width":16,"height":16,"SubTexture":[{"name":"img","x":0,"y":0,"width":8,"height":8}]})";

// Both layers play as in bench_dragonbones.
void play(dragonBones::Armature* armature)
{
    armature->getAnimation()->play("anim0");
    // A fade time of 0 brings the second layer in at once, so there is no fade-in phase among the
    // measured frames. The returned state is used directly, so the data must contain "anim1".
    armature->getAnimation()->fadeIn("anim1", 0.0f, 0, 1)->weight = 0.5f;
}

// The engine's scene: the factory, 100 displays on 100 nodes with custom assemblers.
struct EngineScene {
    std::unique_ptr<pellum2d::renderer::NodeMemPool> pool;
    // Holds one reference to each typed array handed to the pool; destroy() gives them back after
    // the pool is gone.
    std::vector<se::Object*> arrays;
    // Objects whose creating reference this scene owns: the middleware texture, the effect, the
    // node proxies and the assemblers.
    std::vector<pellum2d::Ref*> refs;
    // Each display here was retained once by build() and is released once by destroy().
    std::vector<dragonBones::PMArmatureDisplay*> displays;

    se::Object* array(std::size_t bytes)
    {
        se::Object* obj = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, bytes);
        arrays.push_back(obj);
        return obj;
    }
    // The pointer refers to the array's own storage, so it is usable only while the array lives,
    // and writes through it are what the node pool reads.
    static std::uint8_t* bytesOf(se::Object* obj)
    {
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        return data;
    }

    // Fills the node memory first, then makes the texture and effect, then parses the data, and
    // builds the displays last, since they need all of these. Returns false if the pool refuses
    // the arrays or a display cannot be built.
    bool build()
    {
        // This runs from main rather than from a script call, so no handle scope is open yet for
        // the local handles made on the way.
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        pool.reset(new pellum2d::renderer::NodeMemPool());
        se::Object* header = array(8);
        // Two 16-bit words per node, hence 4 bytes each.
        se::Object* slots = array(kArmatures * 4);
        se::Object* node[NodeArrays::COUNT];
        for (std::size_t k = 0; k < NodeArrays::COUNT; ++k) node[k] = array(kArmatures * NodeArrays::STRIDE[k]);
        reinterpret_cast<std::uint16_t*>(bytesOf(header))[1] = 1;
        auto* slotWords = reinterpret_cast<std::uint16_t*>(bytesOf(slots));
        auto* world = reinterpret_cast<float*>(bytesOf(node[NodeArrays::WORLD_MATRIX]));
        std::uint8_t* opacity = bytesOf(node[NodeArrays::OPACITY]);
        for (int i = 0; i < kArmatures; ++i) {
            slotWords[i * 2 + 1] = 1;
            opacity[i] = 255;
            // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so every
            // node gets an identity world matrix.
            for (int k = 0; k < 16; k += 5) world[i * 16 + k] = 1;
        }
        // The arrays are passed by position in the order of the NodeArrays indices, so a change to
        // that list has to be followed here.
        if (!pool->updateCommonData(0, header, slots) ||
            !pool->updateNodeData(0, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7], node[8],
                                  node[9], node[10])) {
            return false;
        }

        auto* gl = new pellum2d::renderer::Texture2D();
        pellum2d::renderer::Texture::Options options;
        options.width = options.height = 16;
        options.glFormat = GL_RGBA;
        options.mipFilter = pellum2d::renderer::Texture::NONE;
        gl->init(pellum2d::renderer::DeviceGraphics::getInstance(), options);
        auto* texture = new pellum2d::middleware::Texture2D();
        texture->setNativeTexture(gl);
        // Gives up the creating reference; from here the texture depends on the one held by the
        // middleware texture.
        gl->release();
        texture->setPixelsWide(16);
        texture->setPixelsHigh(16);
        refs.push_back(texture);
        auto* effect = new pellum2d::renderer::EffectVariant();
        refs.push_back(effect);

        dragonBones::PMFactory* factory = dragonBones::PMFactory::getFactory();
        const std::string data = makeData();
        // Skeleton and atlas are both registered under "bench", the name that buildArmatureDisplay
        // looks up below.
        factory->parseDragonBonesData(data.c_str(), data.size(), "bench", 1.0f);
        factory->parseTextureAtlasData(kAtlas, texture, "bench");
        for (int i = 0; i < kArmatures; ++i) {
            // Unit 0 and index i select the node's entries in the arrays given to the pool above,
            // so the pool must have them before a proxy is made.
            auto* proxy = new pellum2d::renderer::NodeProxy(0, static_cast<std::size_t>(i), "", "");
            refs.push_back(proxy);
            auto* assembler = new pellum2d::renderer::CustomAssembler();
            proxy->setAssembler(assembler);
            refs.push_back(assembler);
            dragonBones::PMArmatureDisplay* display = factory->buildArmatureDisplay("chain", "bench");
            if (display == nullptr) return false;
            // step() clears the autorelease pool every frame, so the scene needs a reference of
            // its own to keep the display past the first one.
            display->retain();
            display->bindNodeProxy(proxy);
            display->setEffect(effect);
            play(display->getArmature());
            displays.push_back(display);
        }
        return true;
    }

    // One whole frame: update() advances the armatures and render() lets the displays write their
    // vertices and indices. No application loop runs here to empty the autorelease pool, so it is
    // cleared by hand; otherwise temporary objects would pile up over the run.
    void step()
    {
        MiddlewareManager* manager = MiddlewareManager::getInstance();
        manager->update(kFrame);
        manager->render(kFrame);
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void destroy()
    {
        for (auto* display : displays) {
            display->dispose();
            display->release();
        }
        displays.clear();
        // In DragonBones, dispose() queues an armature and a later advance takes it back. One more
        // frame does this while the nodes, assemblers and effect are still alive.
        step();
        for (auto* ref : refs) ref->release();
        refs.clear();
        dragonBones::PMFactory::destroyFactory();
        MiddlewareManager::destroyInstance();
        // The pool goes before the arrays, as it works on their memory.
        pool.reset();
        for (se::Object* obj : arrays) obj->decRef();
        arrays.clear();
    }
};

// The runtime alone: the same scene built with the runtime tests' factory, whose slots do
// nothing, and a memcpy of the bytes the engine's displays produce.
struct FloorScene {
    dbtest::TestFactory factory;
    std::vector<dragonBones::Armature*> armatures;
    // All four buffers are written on construction, so the copies in step() do not pay for the
    // first touch of their pages.
    std::vector<std::uint8_t> vertexSource = std::vector<std::uint8_t>(kVertexBytes, 1);
    std::vector<std::uint8_t> indexSource = std::vector<std::uint8_t>(kIndexBytes, 2);
    std::vector<std::uint8_t> vertexTarget = std::vector<std::uint8_t>(kVertexBytes);
    std::vector<std::uint8_t> indexTarget = std::vector<std::uint8_t>(kIndexBytes);

    FloorScene()
    {
        const std::string data = makeData();
        factory.parseDragonBonesData(data.c_str(), data.size(), "bench", 1.0f);
        // No texture is needed, as this factory's slots draw nothing.
        factory.parseTextureAtlasData(kAtlas, nullptr, "bench");
        for (int i = 0; i < kArmatures; ++i) {
            dragonBones::Armature* armature = factory.buildArmature("chain", "bench");
            play(armature);
            // step() moves only what is on the factory's clock, so each armature has to be added
            // to it.
            factory.getClock()->add(armature);
            armatures.push_back(armature);
        }
    }
    ~FloorScene()
    {
        // Runs before the members are destroyed, so the factory that made the armatures still
        // exists.
        for (auto* armature : armatures) armature->dispose();
    }
    void step()
    {
        factory.core.advanceTime(kFrame);
        std::memcpy(vertexTarget.data(), vertexSource.data(), kVertexBytes);
        std::memcpy(indexTarget.data(), indexSource.data(), kIndexBytes);
        // Nothing reads the targets, so without this the compiler could drop the copies.
        benchmark::ClobberMemory();
    }
};

// Benchmark functions receive only their state, so main passes its scene through this pointer. It
// has to be set before checkFrame() or a benchmark runs, and the scene destroyed only after the
// last of them.
EngineScene* g_engine = nullptr;

void BM_DragonBonesRender(benchmark::State& state)
{
    for (auto _ : state) g_engine->step();
}

void BM_RuntimeAndMemcpy(benchmark::State& state)
{
    // Built outside the timed loop, afresh for each run of the case, while the engine scene is
    // shared by all runs.
    FloorScene floor;
    for (auto _ : state) floor.step();
}

// The displays must have drawn every slot of every armature.
bool checkFrame()
{
    // The buffers still hold what this frame wrote when step() returns, so their positions can be
    // compared with the expected byte counts. Fewer bytes would mean that slots were skipped and
    // the ratio compared unequal work.
    g_engine->step();
    auto* buffer = MiddlewareManager::getInstance()->getMeshBuffer(5);
    if (buffer->getVB().getCurPos() != kVertexBytes || buffer->getIB().getCurPos() != kIndexBytes) {
        fprintf(stderr, "bench_dragonbones_render: the displays wrote %zu vertex and %zu index bytes, not %zu and %zu\n",
                buffer->getVB().getCurPos(), buffer->getIB().getCurPos(), kVertexBytes, kIndexBytes);
        return false;
    }
    return true;
}

} // namespace

BENCHMARK(BM_DragonBonesRender)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_RuntimeAndMemcpy)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Declared first, so the GL context is destroyed last, after every object made in it.
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_dragonbones_render");
    if (!context) return 1;
    se::ScriptEngine* engine = pellum2d::bench::startedEngine("bench_dragonbones_render");
    if (!engine) return 1;
    EngineScene scene;
    g_engine = &scene;
    if (!scene.build() || !checkFrame()) return 1;

    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    BenchRatio ratio("bench_dragonbones_render", "BM_DragonBonesRender", "BM_RuntimeAndMemcpy");
    ratio.run();
    // The result is kept rather than acted on at once, so that the teardown below runs even when
    // the last frame is wrong.
    const bool stillRight = checkFrame();
    // The scene goes first, because its script arrays need the running engine and its textures the
    // graphics device.
    scene.destroy();
    engine->cleanup();
    pellum2d::renderer::DeviceGraphics::destroy();
    if (!stillRight) return 1;
    const double framesUs = ratio.median("BM_DragonBonesRender", Clock::Cpu);
    // A case left out by the benchmark filter has no positive median, and the division is skipped.
    if (framesUs > 0) {
        // Scales the measured frame to a 60 Hz budget of 16,700 microseconds: a median of 4,175
        // would print 100 * 16,700 / 4,175 = 400 armatures.
        BenchRatio::printFigure("armatures advanced and drawn in 16.7 ms on one core", kArmatures * 16700.0 / framesUs);
    }
    return ratio.finish();
}
