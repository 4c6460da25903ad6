// Cost per frame of one particle emitter with 10,000 live gravity-mode particles and emission
// off: the simulator's update and render inside the middleware manager's render pass (which
// also uploads the shared buffers) against a minimal loop over structure-of-arrays doing the
// same Euler step, writing the same vertex and index bytes into the same shared buffer and
// uploading it the same way. A further figure gives the emitter with emission on (about
// 10,000 live, a frame's worth born and dying every frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "BenchSetup.h"
#include "base/PMRandom.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Vec3.h"
#include "particle/PMParticleSimulator.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeProxy.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

using namespace pellum2d;

// Also bounded by the 16-bit indices: at four vertices a particle, 10,000 particles reach vertex
// 39,999, and 16,384 particles are the most that fit before the index casts in the minimal loop
// wrap round.
constexpr int kParticles = 10000;
constexpr float kStep = 0.016f;

// One scene node for the emitter, in script typed arrays like the game's.
struct Scene {
    // Holds one reference to each script array that build() makes. The destructor gives it back
    // only after the pool is gone, as the pool was handed these arrays.
    std::vector<se::Object*> arrays;
    std::unique_ptr<renderer::NodeMemPool> pool;
    renderer::NodeProxy* node = nullptr;
    renderer::CustomAssembler* assembler = nullptr;
    renderer::EffectVariant* effect = nullptr;

    // Returns false when the pool refuses the arrays or the node is not valid. The pointers start
    // null and the destructor tests them, so a scene that stopped halfway can still be destroyed.
    bool build()
    {
        pool.reset(new renderer::NodeMemPool());
        auto array = [this](size_t bytes) {
            se::Object* obj = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, nullptr, bytes);
            arrays.push_back(obj);
            return obj;
        };
        auto bytesOf = [](se::Object* obj) {
            uint8_t* data = nullptr;
            size_t length = 0;
            obj->getTypedArrayData(&data, &length);
            return data;
        };
        se::Object* header = array(8);
        se::Object* slots = array(4);
        se::Object* node[renderer::NodeArrays::COUNT];
        for (size_t i = 0; i < renderer::NodeArrays::COUNT; ++i) {
            // One stride of bytes per array: there is room for a single node, at unit 0, slot 0,
            // which is what the NodeProxy below is given.
            node[i] = array(renderer::NodeArrays::STRIDE[i]);
        }
        reinterpret_cast<uint16_t*>(bytesOf(header))[1] = 1;
        reinterpret_cast<uint16_t*>(bytesOf(slots))[1] = 1;
        // An identity transform: translation 0, rotation quaternion (0, 0, 0, 1), scale 1.
        const float transform[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        std::memcpy(bytesOf(node[renderer::NodeArrays::TRANSFORM]), transform, sizeof(transform));
        float* world = reinterpret_cast<float*>(bytesOf(node[renderer::NodeArrays::WORLD_MATRIX]));
        // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of the 4x4 matrix. Elements 12 and
        // 13 are its translation; the point (200, 300) is repeated in the emitParticle calls and
        // in the minimal loop's ox and oy, so the three must change together.
        for (int k = 0; k < 16; k += 5) world[k] = 1;
        world[12] = 200;
        world[13] = 300;
        if (!pool->updateCommonData(0, header, slots) ||
            !pool->updateNodeData(0, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7], node[8],
                                  node[9], node[10])) {
            return false;
        }
        this->node = new renderer::NodeProxy(0, 0, "emitter", "emitter");
        assembler = new renderer::CustomAssembler();
        this->node->setAssembler(assembler);
        effect = new renderer::EffectVariant();
        return this->node->isValid();
    }

    // Goes from the users to the storage: the effect, assembler and node first, then the pool,
    // then the script arrays. The decRef calls need a running script engine, so main destroys the
    // scene before it cleans the engine up.
    ~Scene()
    {
        if (effect) effect->release();
        if (assembler) assembler->release();
        if (node) node->release();
        pool.reset();
        for (se::Object* obj : arrays) obj->decRef();
    }
};

// Borrowed from main, which sets it before the benchmarks run and clears it before the scene is
// destroyed. makeEmitter() reads it without a null test.
Scene* g_scene = nullptr;

// Returns a simulator the caller must release. With a life of 1e6 seconds no particle dies during
// a run, so the count stays constant. The minimal loop repeats these numbers by hand: a change to
// speed, size, colour, gravity or acceleration here must be made there too, or the two sides stop
// doing the same work.
ParticleSimulator* makeEmitter()
{
    auto* sim = new ParticleSimulator();
    sim->life = 1e6f;
    sim->startSize = 8;
    sim->startSizeVar = 2;
    sim->endSize = 2;
    sim->speed = 80;
    sim->speedVar = 40;
    sim->angleVar = 180;
    sim->radialAccel = 5;
    sim->tangentialAccel = 5;
    sim->setGravity(0, -30, 0);
    sim->setPosVar(20, 20, 0);
    sim->setStartColor(255, 200, 100, 255);
    sim->setEndColor(255, 50, 0, 0);
    sim->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
    sim->bindNodeProxy(g_scene->node);
    sim->setEffect(g_scene->effect);
    return sim;
}

// One iteration is one frame. The manager is never passed the simulator, so onEnable and onDisable
// are what tie the two together, and both stay outside the timed loop. The item count is the
// nominal 10,000 per frame, which for the emitting case is only approximate.
void runManager(benchmark::State& state, ParticleSimulator* sim)
{
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    sim->onEnable();
    for (auto _ : state) {
        manager->update(kStep);
        manager->render(kStep);
    }
    sim->onDisable();
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_ParticleSimulator(benchmark::State& state)
{
    ParticleSimulator* sim = makeEmitter();
    for (int i = 0; i < kParticles; ++i) sim->emitParticle(Vec3(200, 300, 0));
    runManager(state, sim);
    // Checked after the timed loop, so it costs nothing in the figure. Fewer live particles would
    // mean less work per frame and a ratio that looks better than it is.
    if (sim->getParticleCount() != static_cast<size_t>(kParticles)) state.SkipWithError("particles were lost");
    sim->release();
}

// The steady count is rate times life: 10,000 per second for 1 second gives about 10,000 live,
// with 10,000 * 0.016 = 160 born in each frame and as many dying.
void BM_ParticleSimulatorEmitting(benchmark::State& state)
{
    ParticleSimulator* sim = makeEmitter();
    sim->life = 1.0f;
    sim->emissionRate = static_cast<float>(kParticles);
    sim->totalParticles = kParticles * 2;
    sim->reset();
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    sim->onEnable();
    // 80 frames of 0.016 s make 1.28 s, longer than the 1 s life, so deaths already balance births
    // when timing starts. The simulator is disabled afterwards because runManager enables it
    // itself.
    for (int i = 0; i < 80; ++i) manager->render(kStep); // reach the steady count
    sim->onDisable();
    runManager(state, sim);
    sim->release();
}

// The minimal loop: the same particles as plain arrays, the same Euler step and the same quads.
struct Soa {
    // Positions px, py are relative to the emitter, whose place is in ox, oy; the two are added
    // only when the quad is built.
    std::vector<float> px, py, vx, vy, ox, oy, radial, tangential, life;
    std::vector<float> r, g, b, a, dr, dg, db, da, size, dsize, rot, drot;
    void resize(size_t n)
    {
        // Each vector has to be in this list: one left out would stay empty and be indexed out of
        // bounds. The zeros matter too, since dr, rot and drot are never filled in later.
        for (auto* v : {&px, &py, &vx, &vy, &ox, &oy, &radial, &tangential, &life, &r, &g, &b, &a, &dr, &dg, &db, &da,
                        &size, &dsize, &rot, &drot}) {
            v->assign(n, 0.0f);
        }
    }
};

// Keeps a channel within one byte, so that the shifts that pack the colour cannot spill into the
// next channel: -3 becomes 0 and 300 becomes 255.
inline float clamp255(float v) { return std::min(std::max(v, 0.0f), 255.0f); }

void BM_MinimalLoop(benchmark::State& state)
{
    // Same starting particles as the simulator's (same emitter, same random draws).
    ParticleSimulator* sim = makeEmitter();
    Soa s;
    s.resize(kParticles);
    std::mt19937& engine = RandomHelper::getEngine();
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < kParticles; ++i) {
        // Each draw lies in -1 to 1 and scales the variance: an angle of up to half a turn either
        // way, and a speed of 80 + 40 * 0.5 = 100 for a draw of 0.5.
        const float angle = unit(engine) * 3.14159265f;
        const float speed = 80 + 40 * unit(engine);
        s.px[i] = 20 * unit(engine);
        s.py[i] = 20 * unit(engine);
        s.vx[i] = std::cos(angle) * speed;
        s.vy[i] = std::sin(angle) * speed;
        s.ox[i] = 200;
        s.oy[i] = 300;
        s.radial[i] = 5;
        s.tangential[i] = 5;
        s.life[i] = 1e6f;
        s.r[i] = 255;
        s.g[i] = 200;
        s.b[i] = 100;
        s.a[i] = 255;
        // Change per second is (end - start) / life: green goes from 200 to 50 over 1e6 s, so -150
        // / 1e6. Red starts and ends at 255, so its rate stays 0.
        s.dg[i] = -150e-6f;
        s.db[i] = -100e-6f;
        s.da[i] = -255e-6f;
        s.size[i] = 8 + 2 * unit(engine);
        s.dsize[i] = (2 - s.size[i]) * 1e-6f;
    }
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const float gx = 0, gy = -30;
    middleware::MeshBuffer* buffer = middleware::MiddlewareManager::getInstance()->getMeshBuffer(middleware::VF_XYUVC);
    for (auto _ : state) {
        buffer->reset();
        middleware::IOBuffer& vbuf = buffer->getVB();
        middleware::IOBuffer& ibuf = buffer->getIB();
        // A particle takes 80 bytes of vertices (4 of 20 bytes) and 12 of indices (6 of 2 bytes),
        // 800,000 and 120,000 bytes a frame. The write pointers are fetched after this check,
        // since a buffer that grows may move.
        vbuf.checkSpace(kParticles * 80, false);
        ibuf.checkSpace(kParticles * 12, false);
        uint8_t* vout = vbuf.getCurBuffer();
        uint8_t* iout = ibuf.getCurBuffer();
        const float dt = kStep;
        for (int i = 0; i < kParticles; ++i) {
            s.life[i] -= dt;
            float rx = 0, ry = 0;
            // A particle exactly on the emitter has no direction: dividing by a zero length would
            // give NaN, which would then stay in its velocity and position. With rx and ry left at
            // 0 only gravity acts on it.
            if (s.px[i] != 0 || s.py[i] != 0) {
                const float len = std::sqrt(s.px[i] * s.px[i] + s.py[i] * s.py[i]);
                rx = s.px[i] / len;
                ry = s.py[i] / len;
            }
            // The tangential direction is the radial one turned a quarter turn, (-ry, rx). For a
            // particle at (3, 4) the radial direction is (0.6, 0.8), so the acceleration is (3 -
            // 4, 4 + 3 - 30) = (-1, -23).
            s.vx[i] += (rx * s.radial[i] - ry * s.tangential[i] + gx) * dt;
            s.vy[i] += (ry * s.radial[i] + rx * s.tangential[i] + gy) * dt;
            // Uses the velocity just updated above; moving the position first would give other
            // paths.
            s.px[i] += s.vx[i] * dt;
            s.py[i] += s.vy[i] * dt;
            s.r[i] = clamp255(s.r[i] + s.dr[i] * dt);
            s.g[i] = clamp255(s.g[i] + s.dg[i] * dt);
            s.b[i] = clamp255(s.b[i] + s.db[i] * dt);
            s.a[i] = clamp255(s.a[i] + s.da[i] * dt);
            s.size[i] = std::max(0.0f, s.size[i] + s.dsize[i] * dt);
            s.rot[i] += s.drot[i] * dt;
            const double qx = static_cast<float>(s.px[i] + s.ox[i]);
            const double qy = static_cast<float>(s.py[i] + s.oy[i]);
            const double hw = s.size[i] * 0.5f;
            double cs = 1.0, sn = 0.0;
            // Skips the sine and cosine for an unrotated quad. The factor is -pi/180: degrees
            // become radians with the sign reversed. Here rot and drot stay 0, so this branch is
            // not taken.
            if (s.rot[i] != 0.0f) {
                const double theta = static_cast<double>(s.rot[i] * -0.017453292f);
                cs = std::cos(theta);
                sn = std::sin(theta);
            }
            // Red goes in the lowest byte and alpha in the highest, with fractions cut off: (255,
            // 200, 100, 255) packs to 0xFF64C8FF.
            const uint32_t color = static_cast<uint32_t>(static_cast<int>(s.r[i])) |
                                   static_cast<uint32_t>(static_cast<int>(s.g[i])) << 8 |
                                   static_cast<uint32_t>(static_cast<int>(s.b[i])) << 16 |
                                   static_cast<uint32_t>(static_cast<int>(s.a[i])) << 24;
            // Five 4-byte fields without padding make 20 bytes; the 80-byte spacing of the copies
            // below depends on it.
            struct V {
                float x, y, u, v;
                uint32_t c;
            };
            const V quad[4] = {
                {static_cast<float>(qx - hw * cs + hw * sn), static_cast<float>(qy - hw * sn - hw * cs), uv[0], uv[1], color},
                {static_cast<float>(qx + hw * cs + hw * sn), static_cast<float>(qy + hw * sn - hw * cs), uv[2], uv[3], color},
                {static_cast<float>(qx - hw * cs - hw * sn), static_cast<float>(qy - hw * sn + hw * cs), uv[4], uv[5], color},
                {static_cast<float>(qx + hw * cs - hw * sn), static_cast<float>(qy + hw * sn + hw * cs), uv[6], uv[7], color},
            };
            std::memcpy(vout + i * 80, quad, sizeof(quad));
            // Two triangles share the edge between corners 1 and 2: particle 1 starts at vertex 4
            // and gets 4, 5, 6 and 5, 7, 6.
            const uint16_t b = static_cast<uint16_t>(i * 4);
            const uint16_t idx[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                     static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                                     static_cast<uint16_t>(b + 2)};
            std::memcpy(iout + i * 12, idx, sizeof(idx));
        }
        // The bytes were written through raw pointers, so the buffers have to be told how far they
        // are filled before the uploads.
        vbuf.move(kParticles * 80);
        ibuf.move(kParticles * 12);
        buffer->uploadIB();
        buffer->uploadVB();
        benchmark::DoNotOptimize(vout);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    sim->release();
}

// The headline pair side by side, so that a round runs them one after the other.
BENCHMARK(BM_ParticleSimulator)->Apply(bench::shortRun);
BENCHMARK(BM_MinimalLoop)->Apply(bench::shortRun);
BENCHMARK(BM_ParticleSimulatorEmitting)->Apply(bench::shortRun);

} // namespace

// The graphics context comes first, then the engine, then the scene, whose arrays are made by the
// engine. Teardown runs the other way: the scene and the manager go before the engine is cleaned
// up, and finish() supplies the exit code last.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_particles");
    if (!context) return 1;
    se::ScriptEngine* engine = pellum2d::bench::startedEngine("bench_particles");
    if (!engine) return 1;
    // Kept on the heap so that it can be destroyed before engine->cleanup(); a plain local would
    // live until main returns.
    auto scene = std::make_unique<Scene>();
    if (!scene->build()) {
        fprintf(stderr, "bench_particles: the emitter's node could not be built\n");
        return 1;
    }
    g_scene = scene.get();
    bench::BenchRatio ratio("bench_particles", "BM_ParticleSimulator", "BM_MinimalLoop");
    ratio.setRunsPerRound(bench::kFastestOf);
    // A round takes well under a second: many rounds spread the pair's runs over a minute, so
    // that the ratio is not the figure of one passing moment of the machine's load.
    ratio.setRounds(35);
    ratio.run();
    ratio.printRatio("bench_particles emitting/minimal", "BM_ParticleSimulatorEmitting", "BM_MinimalLoop",
                     bench::Clock::Cpu);
    g_scene = nullptr;
    scene.reset();
    middleware::MiddlewareManager::destroyInstance();
    engine->cleanup();
    return ratio.finish();
}
