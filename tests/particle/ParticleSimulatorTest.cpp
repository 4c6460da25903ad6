// The particle simulator's emission, simulation and quads, stepped frame by frame into plain
// memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "AllocationCounter.h"
#include "base/PMRandom.h"
#include "ParticleTestAccess.h"

using pellum2d::Particle;
using pellum2d::ParticlePool;
using pellum2d::ParticleSimulator;
using pellum2d::Vec3;
using Access = pellum2d::ParticleSimulatorTestAccess;

namespace {

// These feed the rate table: as a rate or a time step they must leave the clock and the particle
// count at 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A long-lived, unvaried emitter: every particle lives 100 s.
ParticleSimulator* makeSimulator()
{
    // Starts with one reference, which the caller gives up through SimPtr or release(). Emission
    // is off until reset(), so a test that only calls emitParticle knows its exact particle count.
    auto* s = new ParticleSimulator();
    s->life = 100.0f;
    s->totalParticles = 1000;
    s->setStartColorVar(0, 0, 0, 0);
    s->setEndColorVar(0, 0, 0, 0);
    s->updateUVs({0, 0, 1, 0, 0, 1, 1, 1});
    return s;
}

// Simulators are reference counted, so the smart pointer ends with release() instead of delete.
struct Released {
    void operator()(ParticleSimulator* s) const { s->release(); }
};
using SimPtr = std::unique_ptr<ParticleSimulator, Released>;

TEST(ParticlePoolTest, RecordsComeBackClearedLastInFirstOut)
{
    ParticlePool pool;
    Particle* a = pool.get();
    EXPECT_FALSE(a->pooled);
    EXPECT_EQ(a->color.a, 1.0f);
    EXPECT_EQ(a->colorDelta.a, 1.0f);
    Particle* b = pool.get();
    a->lifeLeft = 3;
    a->position = Vec3(1, 2, 3);
    a->color = pellum2d::Color4F(9, 9, 9, 9);
    // The record stays allocated inside the pool, which is why a can still be read after this. It
    // is cleared here, not on the next get; alpha goes back to 1 while the other channels become
    // 0.
    pool.put(a);
    pool.put(b);
    EXPECT_TRUE(a->pooled);
    EXPECT_EQ(a->lifeLeft, 0.0f);
    EXPECT_EQ(a->position.x, 0.0f);
    EXPECT_EQ(a->color.r, 0.0f);
    EXPECT_EQ(a->color.a, 1.0f);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.get(), b);
    EXPECT_FALSE(b->pooled);
    EXPECT_EQ(pool.get(), a);
    // Both records were taken out again, so the pool no longer holds them and the test deletes
    // them.
    delete a;
    delete b;
}

struct RateCase {
    float rate;
    float dt;
    int frames;
    uint64_t total;
    size_t count;        // live particles after the frames
    float accumulator;   // seconds carried over
    float elapsed;
};

TEST(ParticleSimulatorTest, EmissionByRateCarriesTheRemainder)
{
    // A particle is born for each interval of 1 / rate that the accumulator has passed, and the
    // rest is kept. At rate 10 six frames give 0.096 s, short of 0.1; the seventh gives 0.112, one
    // particle and 0.012 left. Reaching the total ends emission early: 5 particles use 0.005 of
    // 0.016 s and leave 0.011.
    const RateCase cases[] = {
        {10, 0.016f, 6, 1000, 0, 0.096f, 0.096f},
        {10, 0.016f, 7, 1000, 1, 0.012f, 0.112f},  // first particle in the seventh frame
        {100, 0.5f, 1, 1000, 3, 0.0033f, 0.0333f}, // a 0.5 s frame is a 0.0333 s step
        {1000, 0.016f, 1, 5, 5, 0.011f, 0.016f},   // stops at totalParticles, keeps the rest
        {1000, 0.016f, 3, 5, 5, 0.011f, 0.048f},   // full: the accumulator does not grow
        {1000, 0.016f, 1, 0, 0, 0, 0.016f},
        {0, 0.016f, 5, 1000, 0, 0, 0},             // no rate: the clock stands still
        {-10, 0.016f, 5, 1000, 0, 0, 0},
        {kInf, 0.016f, 5, 1000, 0, 0, 0},
        {kNaN, 0.016f, 5, 1000, 0, 0, 0},
        {10, kNaN, 5, 1000, 0, 0, 0},              // a step that is not a number is no time
        {10, -1.0f, 5, 1000, 0, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " dt " << c.dt << " frames " << c.frames
                                        << " total " << c.total);
        SimPtr s(makeSimulator());
        s->emissionRate = c.rate;
        s->totalParticles = c.total;
        s->reset();
        Access::Target target(64);
        for (int i = 0; i < c.frames; ++i) {
            Access::frame(*s, c.dt, Vec3(), target);
        }
        EXPECT_EQ(s->getParticleCount(), c.count);
        // Both values are sums and differences of floats, so they are compared with a tolerance.
        EXPECT_NEAR(Access::accumulator(*s), c.accumulator, 1e-5);
        EXPECT_NEAR(Access::elapsed(*s), c.elapsed, 1e-5);
    }
}

TEST(ParticleSimulatorTest, OnlyResetStartsEmission)
{
    SimPtr s(makeSimulator());
    s->emissionRate = 1000;
    Access::Target target(64);
    Access::frame(*s, 0.016f, Vec3(), target);
    EXPECT_FALSE(s->active());
    EXPECT_EQ(s->getParticleCount(), 0u);
    s->reset();
    EXPECT_TRUE(s->active());
    Access::frame(*s, 0.016f, Vec3(), target);
    // 0.016 s holds 16 intervals of 0.001 s, but the last one does not count as passed, so about
    // one interval stays in the accumulator.
    EXPECT_EQ(s->getParticleCount(), 15u);
    s->stop();
    EXPECT_FALSE(s->active());
    Access::frame(*s, 0.016f, Vec3(), target);
    EXPECT_EQ(s->getParticleCount(), 15u);
    // That leftover is dropped once the emitter is stopped, so it cannot bring forward a birth
    // after a later reset.
    EXPECT_EQ(Access::accumulator(*s), 0.0f);
}

TEST(ParticleSimulatorTest, HugeTotalIsBoundedAndDrawnWithoutTruncatedIndices)
{
    SimPtr s(makeSimulator());
    // Taking 1e-30 s from a 0.016 s accumulator leaves the same float. The accumulator could never
    // run out, so the live limit has to end emission, well before the total of 2^40.
    s->emissionRate = 1e30f;
    s->totalParticles = (uint64_t(1) << 40);
    s->startSize = 2;
    s->reset();
    Access::Target target(ParticleSimulator::kMaxLiveParticles);
    Access::frame(*s, 0.016f, Vec3(), target);
    ASSERT_EQ(s->getParticleCount(), ParticleSimulator::kMaxLiveParticles);
    size_t drawn = 0;
    ASSERT_GT(target.draws, 1u);
    for (size_t d = 0; d < target.draws; ++d) {
        const Access::Draw draw = target.draw(d);
        const size_t quads = target.lastQuads[d];
        ASSERT_LE(quads, ParticleSimulator::kMaxQuadsPerDraw);
        // The highest index of a draw is base + quads * 4 - 1 and must fit in 16 bits, so the sum
        // may reach 65536 but not pass it.
        ASSERT_LE(draw.base + quads * 4, 65536u);
        for (size_t q = 0; q < quads; ++q) {
            // Entries 0 and 4 of the pattern 0, 1, 2, 1, 3, 2 are a quad's lowest and highest
            // vertices; an index cut to 16 bits would differ from the full sum here.
            ASSERT_EQ(draw.indices[q * 6], draw.base + q * 4);
            ASSERT_EQ(draw.indices[q * 6 + 4], draw.base + q * 4 + 3);
        }
        drawn += quads;
    }
    // Splitting into several draws must neither lose nor repeat a particle.
    EXPECT_EQ(drawn, ParticleSimulator::kMaxLiveParticles);
}

struct QuadCase {
    float aspect;
    float size;
    float spin;
    int positionType;
    // Expected corners 0 (bottom-left) and 3 (top-right).
    float x0, y0, x3, y3;
};

TEST(ParticleSimulatorTest, QuadExtentsFollowAspectRatioRotationAndPositionType)
{
    // Origin (100, 50); particles born at the source offset (1, 2) and not moving.
    const QuadCase cases[] = {
        {2, 10, 0, 0, 96, 49.5f, 106, 54.5f},   // 10 wide, 5 high
        {0.5f, 10, 0, 0, 98.5f, 47, 103.5f, 57}, // 5 wide, 10 high
        {1, 10, 0, 0, 96, 47, 106, 57},
        {2, 10, 0, 2, -4, -0.5f, 6, 4.5f},       // position type 2 leaves the origin out
        {2, 10, 0, 3, 96, 49.5f, 106, 54.5f},    // other types add it like 0
        {2, 10, 90, 0, 98.5f, 57, 103.5f, 47},   // spin 90: turned clockwise
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " spin " << c.spin << " type " << c.positionType);
        SimPtr s(makeSimulator());
        s->aspectRatio = c.aspect;
        s->startSize = c.size;
        s->endSize = -1;
        s->startSpin = c.spin;
        s->endSpin = c.spin;
        s->positionType = c.positionType;
        s->setSourcePos(1, 2, 0);
        // Start and end colours are equal, so the step before drawing does not change the packed
        // value checked below.
        s->setStartColor(10, 20, 30, 40);
        s->setEndColor(10, 20, 30, 40);
        s->updateUVs({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
        s->emitParticle(Vec3(100, 50, 7));
        Access::Target target(4);
        Access::frame(*s, 0.016f, Vec3(), target);
        ASSERT_EQ(target.draws, 1u);
        const Access::Draw draw = target.draw(0);
        ASSERT_EQ(draw.vertices.size(), 4u);
        EXPECT_NEAR(draw.vertices[0].x, c.x0, 1e-4);
        EXPECT_NEAR(draw.vertices[0].y, c.y0, 1e-4);
        EXPECT_NEAR(draw.vertices[3].x, c.x3, 1e-4);
        EXPECT_NEAR(draw.vertices[3].y, c.y3, 1e-4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(draw.vertices[i].u, 0.1f + 0.2f * i);
            EXPECT_FLOAT_EQ(draw.vertices[i].v, 0.2f + 0.2f * i);
            // Red is in the lowest byte and alpha in the highest: 10, 20, 30, 40 are 0x0A, 0x14,
            // 0x1E, 0x28.
            EXPECT_EQ(draw.vertices[i].color, 0x281E140Au);
        }
        EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    }
}

TEST(ParticleSimulatorTest, EmissionFillsTheParticleFromTheEmitter)
{
    SimPtr s(makeSimulator());
    s->life = 2;
    s->setSourcePos(3, 4, 5);
    s->setStartColor(10, 20, 30, 40);
    s->setEndColor(110, 20, 0, 255);
    s->startSize = 8;
    s->endSize = 4;
    s->startSpin = 10;
    s->endSpin = 30;
    s->angle = 90;
    s->speed = 10;
    s->rotationIsDir = true;
    s->emitParticle(Vec3(100, 50, 7));
    // The values are read before any frame, so they are those of birth. The z of both the source
    // offset (5) and the emitter position (7) is replaced by 0.
    const Particle& p = Access::particle(*s, 0);
    EXPECT_EQ(p.lifeLeft, 2.0f);
    EXPECT_EQ(p.position.x, 3.0f);
    EXPECT_EQ(p.position.y, 4.0f);
    EXPECT_EQ(p.position.z, 0.0f);
    EXPECT_EQ(p.origin.x, 100.0f);
    EXPECT_EQ(p.origin.y, 50.0f);
    EXPECT_EQ(p.origin.z, 0.0f);
    EXPECT_EQ(p.color.r, 10.0f);
    EXPECT_EQ(p.color.a, 40.0f);
    // Deltas are per second of life: (110 - 10) / 2 = 50 for red and (0 - 30) / 2 = -15 for blue,
    // and likewise for size and rotation.
    EXPECT_FLOAT_EQ(p.colorDelta.r, 50.0f);
    EXPECT_FLOAT_EQ(p.colorDelta.b, -15.0f);
    EXPECT_FLOAT_EQ(p.sizeDelta, -2.0f);
    EXPECT_FLOAT_EQ(p.rotationDelta, 10.0f);
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4);
    EXPECT_NEAR(p.velocity.y, 10.0f, 1e-4);
    // rotationIsDir overrides the start spin of 10. Positive rotation turns clockwise, so motion
    // straight up, at 90 degrees, gives -90.
    EXPECT_NEAR(p.rotation, -90.0f, 1e-3); // follows the direction of motion

    // endSize -1 keeps the birth size; endRadius -1 the birth radius; a life at or below
    // 0.001 s becomes 0.001 s.
    SimPtr r(makeSimulator());
    r->life = 0;
    r->startSize = 6;
    r->endSize = -1;
    r->emitterMode = 1;
    r->startRadius = 10;
    r->endRadius = -1;
    r->rotatePerS = 90;
    r->emitParticle(Vec3());
    const Particle& q = Access::particle(*r, 0);
    // The lower bound also keeps the per-second deltas, which divide by the life, finite.
    EXPECT_EQ(q.lifeLeft, 0.001f);
    EXPECT_EQ(q.sizeDelta, 0.0f);
    EXPECT_EQ(q.radius, 10.0f);
    EXPECT_EQ(q.radiusDelta, 0.0f);
    // rotatePerS is given in degrees and stored in radians per second.
    EXPECT_FLOAT_EQ(q.orbitSpeed, 90 * 0.017453292f);
}

TEST(ParticleSimulatorTest, EveryVariedValueTakesOneDrawOfTheSharedEngine)
{
    struct DrawCase {
        int mode;
        float endSize;
        float endRadius;
        int draws;
    };
    // life, position x and y, 4 + 4 colour channels, sizes, spins, angle, then the mode's own.
    const DrawCase cases[] = {{0, 0, 0, 19}, {0, -1, 0, 18}, {1, 0, 0, 19}, {1, -1, -1, 17}};
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " endSize " << c.endSize);
        SimPtr s(makeSimulator());
        s->emitterMode = c.mode;
        s->endSize = c.endSize;
        s->endRadius = c.endRadius;
        s->life = 2;
        s->lifeVar = 1;
        std::mt19937& engine = pellum2d::RandomHelper::getEngine();
        // Both engines start from the same seed. Comparing their whole states afterwards catches
        // one draw too many as well as one too few.
        engine.seed(7);
        std::mt19937 expected(7);
        s->emitParticle(Vec3());
        expected.discard(c.draws);
        EXPECT_EQ(engine, expected);
        // life 2 ± 1 with the first draw of the seeded engine.
        std::mt19937 first(7);
        // The draw is scaled by 2^32 to 0..1 and then spread to -1..1, which lifeVar 1 turns into
        // a life between 1 and 3.
        const float u = static_cast<float>(first() / 4294967296.0);
        EXPECT_FLOAT_EQ(Access::particle(*s, 0).lifeLeft, 2.0f + (2.0f * u - 1.0f));
    }
}

TEST(ParticleSimulatorTest, GravityAndRadiusModesMoveTheParticles)
{
    // Gravity: one 0.5 s frame is a 0.0333 s Euler step. A particle at the exact origin
    // feels no radial or tangential acceleration.
    SimPtr g(makeSimulator());
    g->setGravity(0, -100, 0);
    g->radialAccel = 50;
    g->tangentialAccel = 50;
    // Emitted before the source offset is set, so this particle sits at the origin, where no
    // direction can be derived from its position.
    g->emitParticle(Vec3());
    g->setSourcePos(3, 4, 0);
    g->emitParticle(Vec3());
    Access::Target target(4);
    Access::frame(*g, 0.5f, Vec3(), target);
    const Particle& still = Access::particle(*g, 0);
    EXPECT_FLOAT_EQ(still.velocity.y, -3.33f);
    // The velocity is updated first and the new value moves the particle: -100 * 0.0333 = -3.33,
    // then -3.33 * 0.0333.
    EXPECT_FLOAT_EQ(still.position.y, -3.33f * 0.0333f);
    EXPECT_FLOAT_EQ(still.lifeLeft, 100.0f - 0.0333f);
    EXPECT_EQ(still.velocity.x, 0.0f);
    const Particle& off = Access::particle(*g, 1);
    // r = (0.6, 0.8): radial (30, 40), tangential (-40, 30), gravity (0, -100).
    EXPECT_FLOAT_EQ(off.velocity.x, -10.0f * 0.0333f);
    EXPECT_FLOAT_EQ(off.velocity.y, -30.0f * 0.0333f);

    // Radius: the orbit turns by rotatePerS and the radius moves towards endRadius.
    SimPtr r(makeSimulator());
    r->life = 1;
    r->emitterMode = 1;
    r->startRadius = 10;
    r->endRadius = 20;
    r->rotatePerS = 90;
    r->emitParticle(Vec3());
    Access::frame(*r, 0.02f, Vec3(), target);
    const Particle& p = Access::particle(*r, 0);
    // Ten units of change over a life of 1 s give 0.2 in 0.02 s, and the position is computed from
    // the radius and angle after that step.
    EXPECT_FLOAT_EQ(p.radius, 10.2f);
    EXPECT_FLOAT_EQ(p.orbitAngle, 90 * 0.017453292f * 0.02f);
    EXPECT_FLOAT_EQ(p.position.x, -std::cos(p.orbitAngle) * 10.2f);
    EXPECT_FLOAT_EQ(p.position.y, -std::sin(p.orbitAngle) * 10.2f);
}

TEST(ParticleSimulatorTest, DeadParticlesLeaveBeforeTheyAreDrawn)
{
    SimPtr s(makeSimulator());
    s->life = 0; // 0.001 s
    s->emissionRate = 1000;
    s->reset();
    Access::Target target(64);
    Access::frame(*s, 0.016f, Vec3(), target);
    // The 15 particles born in this frame live 0.001 s and die in the same 0.016 s step. One draw
    // is still issued, with no quads.
    EXPECT_EQ(s->getParticleCount(), 0u);
    EXPECT_EQ(target.draws, 1u);
    EXPECT_EQ(target.lastQuads[0], 0u);

    // Swap with the last: particles 0 and 2 die, 1 and 3 stay and are drawn in order 3, 1.
    SimPtr m(makeSimulator());
    for (float size : {1.0f, 2.0f, 3.0f, 4.0f}) {
        // The sizes serve as names. Removing particle 0 moves size 4 into its slot, where it is
        // examined in turn; size 3 is then last and is simply dropped, leaving 4, 2.
        m->life = size == 1.0f || size == 3.0f ? 0.01f : 5.0f;
        m->startSize = size;
        m->endSize = -1;
        m->emitParticle(Vec3());
    }
    Access::frame(*m, 0.016f, Vec3(), target);
    ASSERT_EQ(m->getParticleCount(), 2u);
    EXPECT_EQ(Access::particle(*m, 0).size, 4.0f);
    EXPECT_EQ(Access::particle(*m, 1).size, 2.0f);
    EXPECT_EQ(target.lastQuads[0], 2u);
}

TEST(ParticleSimulatorTest, FinishedCallbackRunsOnceAfterStop)
{
    struct FinishCase {
        bool liveAtStop;
        int framesBeforeCall; // frames stepped after stop() before the callback has run
    };
    // With a particle alive the callback waits for its death: a life of 0.05 s falls to 0.034,
    // 0.018 and 0.002, and below zero in the fourth frame.
    const FinishCase cases[] = {{false, 1}, {true, 4}};
    for (const FinishCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "live at stop " << c.liveAtStop);
        SimPtr s(makeSimulator());
        int finished = 0;
        s->setFinishedCallback([&finished] { ++finished; });
        s->reset();
        // Emitted after reset(), which would discard it. stop() follows before any frame, so
        // emission by rate adds nothing.
        if (c.liveAtStop) {
            s->life = 0.05f;
            s->emitParticle(Vec3());
        }
        Access::Target target(4);
        s->stop();
        for (int frame = 1; frame <= 8; ++frame) {
            Access::frame(*s, 0.016f, Vec3(), target);
            EXPECT_EQ(finished, frame >= c.framesBeforeCall ? 1 : 0) << "frame " << frame;
        }
        EXPECT_TRUE(Access::finished(*s));
        s->reset();
        EXPECT_FALSE(Access::finished(*s));
    }

    // Never stopped: never finished, even with nothing alive.
    SimPtr idle(makeSimulator());
    int finished = 0;
    idle->setFinishedCallback([&finished] { ++finished; });
    Access::Target target(4);
    for (int i = 0; i < 5; ++i) Access::frame(*idle, 0.016f, Vec3(), target);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(Access::finished(*idle));
}

TEST(ParticleSimulatorTest, StopCallbackRunsEveryFrameAfterTheDurationUntilStopped)
{
    struct StopCase {
        float duration;
        float rate;
        int calls; // over 6 frames of 16 ms
    };
    // The clock passes 0.05 s in the fourth frame, at 0.064, so frames 4 to 6 make three calls. A
    // duration of -1 sets no end, and at rate 0 the clock does not move.
    const StopCase cases[] = {{0.05f, 1, 3}, {-1, 1, 0}, {0.05f, 0, 0}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << " rate " << c.rate);
        SimPtr s(makeSimulator());
        s->duration = c.duration;
        s->emissionRate = c.rate;
        int calls = 0;
        s->setStopCallback([&calls] { ++calls; });
        s->reset();
        Access::Target target(4);
        for (int i = 0; i < 6; ++i) Access::frame(*s, 0.016f, Vec3(), target);
        EXPECT_EQ(calls, c.calls);
    }
    // A stop callback that calls stop() runs once.
    SimPtr s(makeSimulator());
    s->duration = 0.01f;
    s->emissionRate = 1;
    int calls = 0;
    // The callback is stored in the simulator, so it captures a plain pointer that owns nothing.
    ParticleSimulator* raw = s.get();
    s->setStopCallback([&calls, raw] {
        ++calls;
        raw->stop();
    });
    s->reset();
    Access::Target target(4);
    for (int i = 0; i < 6; ++i) Access::frame(*s, 0.016f, Vec3(), target);
    EXPECT_EQ(calls, 1);
}

TEST(ParticleSimulatorTest, CallbacksMayDropTheirCallbackOrTheSimulator)
{
    // The finished callback clears itself and releases the last reference.
    auto* s = makeSimulator();
    int calls = 0;
    s->setFinishedCallback([&calls, s] {
        ++calls;
        // The captured s is read again on the next line, so the running callable has to outlive
        // the clearing of its own slot. After the frame only the local counter is read.
        s->setFinishedCallback(nullptr);
        s->release();
    });
    s->reset();
    s->stop();
    Access::Target target(4);
    Access::frame(*s, 0.016f, Vec3(), target);
    EXPECT_EQ(calls, 1);

    // The stop callback releases it in the middle of the frame step.
    auto* t = makeSimulator();
    t->duration = 0.001f;
    t->emissionRate = 1000;
    t->setStopCallback([t] { t->release(); });
    t->reset();
    // The first frame passes the 0.001 s duration and so runs the callback. There is nothing left
    // to inspect afterwards: the check is that the step completes, and t must not be used again.
    Access::frame(*t, 0.016f, Vec3(), target);
}

TEST(ParticleSimulatorTest, SteadyStateAllocatesNothing)
{
    SimPtr s(makeSimulator());
    s->life = 0.2f; // unvaried, so that the live count repeats and never reaches a new peak
    s->emissionRate = 400;
    s->startSize = 4;
    s->setGravity(0, -10, 0);
    s->reset();
    Access::Target target(512);
    // 4.8 s of warm-up against a life of 0.2 s, so the live count has settled near 400 * 0.2 = 80
    // and the storage has its final size.
    for (int i = 0; i < 300; ++i) Access::frame(*s, 0.016f, Vec3(), target);
    // Guards against an empty pass: an emitter that produced nothing would not allocate either.
    ASSERT_GT(s->getParticleCount(), 50u);
    particletest::startCountingAllocations();
    for (int i = 0; i < 300; ++i) Access::frame(*s, 0.016f, Vec3(), target);
    EXPECT_EQ(particletest::stopCountingAllocations(), 0u);
}

} // namespace
