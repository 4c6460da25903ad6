// The particle simulator: emission, the frame step and the quads it draws.
#include "particle/PMParticleSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/PMLog.h"
#include "base/PMRandom.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMAssemblerBase.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {

// Shared by all simulators, so a record given back by one emitter can be handed out to another.
ParticlePool ParticleSimulator::_pool;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kMaxStep = 0.0333f;
constexpr size_t kVertexBytes = 20;

// Uniform in [-1, 1) from the shared engine.
inline float randomSigned()
{
    // Each call advances the shared engine, so adding, dropping or reordering draws changes the
    // values that every later draw receives.
    const uint32_t bits = RandomHelper::getEngine()();
    const float unit = static_cast<float>(bits / 4294967296.0);
    return 2.0f * unit - 1.0f;
}

// base ± variation, with a draw of its own.
inline float vary(float base, float variation) { return base + variation * randomSigned(); }

inline float clampChannel(float value) { return std::min(std::max(value, 0.0f), 255.0f); }

// The quads are copied into the vertex buffer byte for byte, so field order and sizes here must
// match the shared buffer's vertex format.
struct QuadVertex {
    float x;
    float y;
    float u;
    float v;
    uint32_t color;
};
static_assert(sizeof(QuadVertex) == kVertexBytes, "a particle vertex is five 32-bit words");

// Red lands in the lowest byte and alpha in the highest, with fractions cut off. Channels must
// already lie in 0..255, or they would spill into their neighbours. For example, r 255, g 128, b
// 0, a 255 gives 0xFF0080FF.
inline uint32_t packColor(const Color4F& c)
{
    return static_cast<uint32_t>(static_cast<int>(c.r)) | static_cast<uint32_t>(static_cast<int>(c.g)) << 8 |
           static_cast<uint32_t>(static_cast<int>(c.b)) << 16 | static_cast<uint32_t>(static_cast<int>(c.a)) << 24;
}

// Keeps one reference for the length of a frame step: a script callback may let go of it.
template <typename T>
class FrameHold {
public:
    // The object must not be null, as it is used at once. The pointer is kept here, so the release
    // reaches the same object even if the simulator's own field has changed meanwhile.
    explicit FrameHold(T* object) : _object(object) { _object->retain(); }
    ~FrameHold() { _object->release(); }
    FrameHold(const FrameHold&) = delete;
    FrameHold& operator=(const FrameHold&) = delete;

private:
    T* _object;
};

} // namespace

// The quads go into the manager's shared buffer of the 5-word vertex format; every block is one
// input assembler of the node's custom assembler, drawn with the simulator's effect.
class ParticleSimulator::MeshTarget final : public ParticleSimulator::QuadTarget {
public:
    MeshTarget(middleware::MeshBuffer* buffer, renderer::CustomAssembler* assembler, renderer::EffectVariant* effect)
        : _buffer(buffer), _assembler(assembler), _effect(effect)
    {
    }

    Block reserve(size_t quads) override
    {
        middleware::IOBuffer& vb = _buffer->getVB();
        middleware::IOBuffer& ib = _buffer->getIB();
        // A full vertex buffer moves both on to a fresh GPU pair, so the block's indices
        // always start low enough to stay within 16 bits.
        vb.checkSpace(quads * 4 * kVertexBytes, false);
        // Both space checks come before any position is read, because a check may switch buffers
        // and make earlier pointers and offsets stale.
        ib.checkSpace(quads * 6 * sizeof(uint16_t), false);
        _indexStart = ib.getCurPos();
        return Block{vb.getCurBuffer(), ib.getCurBuffer(), static_cast<uint32_t>((vb.getCurPos() / kVertexBytes) & 0xFFFF)};
    }

    void commit(size_t draw, size_t quads) override
    {
        // Advances by the quads really written, which may be fewer than were reserved when
        // particles died during the step. The unused tail is left for the next block.
        _buffer->getVB().move(quads * 4 * kVertexBytes);
        _buffer->getIB().move(quads * 6 * sizeof(uint16_t));
        // Draw 0 already received its effect in render(), so only further draws need one here.
        if (draw > 0) {
            _assembler->updateEffect(draw, _effect);
        }
        _assembler->updateIABuffer(draw, _buffer->getGLVB(), _buffer->getGLIB());
        // _indexStart is a byte offset while the range counts 16-bit indices, hence the division.
        // A block starting at byte 120 with 10 quads becomes start 60, count 60.
        _assembler->updateIARange(draw, static_cast<int32_t>(_indexStart / sizeof(uint16_t)),
                                  static_cast<int32_t>(quads * 6));
    }

private:
    middleware::MeshBuffer* _buffer;
    renderer::CustomAssembler* _assembler;
    renderer::EffectVariant* _effect;
    size_t _indexStart = 0;
};

ParticleSimulator::ParticleSimulator() = default;

ParticleSimulator::~ParticleSimulator()
{
    middleware::MiddlewareManager::getInstance()->removeTimer(this);
    if (_nodeProxy != nullptr) {
        _nodeProxy->release();
    }
    if (_effect != nullptr) {
        _effect->release();
    }
    // Deletes the records directly, so destruction does not touch the static pool.
    clearParticles(false);
}

void ParticleSimulator::onEnable() { middleware::MiddlewareManager::getInstance()->addTimer(this); }

void ParticleSimulator::onDisable() { middleware::MiddlewareManager::getInstance()->removeTimer(this); }

// Starts a new run from time zero. Particles still alive go back to the pool, and clearing
// _finished lets render() work again.
void ParticleSimulator::reset()
{
    _active = true;
    _stopped = false;
    _finished = false;
    _elapsed = 0.0f;
    _emitAccumulator = 0.0f;
    clearParticles(true);
}

// Ends emission only. Live particles go on moving until they expire, and finishIfDrained() then
// sees _stopped and reports the end.
void ParticleSimulator::stop()
{
    _active = false;
    _stopped = true;
    _elapsed = duration;
    _emitAccumulator = 0.0f;
}

void ParticleSimulator::clearParticles(bool toPool)
{
    for (Particle* particle : _particles) {
        if (toPool) {
            _pool.put(particle);
        } else {
            delete particle;
        }
    }
    _particles.clear();
}

void ParticleSimulator::setFinishedCallback(const Callback& callback)
{
    // An empty function is stored as a null pointer, so a plain pointer test before invoke() is
    // enough to know that it can be called.
    _finishedCallback = callback ? std::make_shared<const Callback>(callback) : nullptr;
}

void ParticleSimulator::setStopCallback(const Callback& callback)
{
    _stopCallback = callback ? std::make_shared<const Callback>(callback) : nullptr;
}

void ParticleSimulator::bindNodeProxy(renderer::NodeProxy* node) { renderer::holdRef(_nodeProxy, node); }

void ParticleSimulator::setEffect(renderer::EffectVariant* effect) { renderer::holdRef(_effect, effect); }

uint32_t ParticleSimulator::getRenderOrder() const
{
    return _nodeProxy != nullptr ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

// Particles are advanced in render(), in the same pass that writes their quads.
void ParticleSimulator::update(float dt) {}

void ParticleSimulator::emitParticle(const Vec3& origin)
{
    // Emission from script is bounded like emission by rate: no emitter keeps more than
    // kMaxLiveParticles.
    if (_particles.size() >= kMaxLiveParticles) {
        // The flag is shared with emitByRate(), so whichever of them meets the limit first writes
        // the only log line.
        if (!_limitWarned) {
            _limitWarned = true;
            log("ParticleSimulator: an emitter keeps at most %zu live particles; more are not emitted",
                kMaxLiveParticles);
        }
        return;
    }
    // Records arrive cleared, and the code below relies on it: position.z, origin.z and the fields
    // of the other emitter mode are not written here. From the push on, _particles owns the record
    // until it expires or is cleared.
    Particle* p = _pool.get();
    _particles.push_back(p);

    // A lifetime that is not a number counts as the shortest one.
    const float drawnLife = vary(life, lifeVar);
    // The comparison is false for NaN, which therefore takes the floor as well. The floor also
    // keeps the divisions by lifeLeft below away from zero.
    p->lifeLeft = drawnLife > 0.001f ? drawnLife : 0.001f;

    p->position.x = vary(_sourcePos.x, _posVar.x);
    p->position.y = vary(_sourcePos.y, _posVar.y);

    const uint8_t startBytes[4] = {_startColor.r, _startColor.g, _startColor.b, _startColor.a};
    const uint8_t startVarBytes[4] = {_startColorVar.r, _startColorVar.g, _startColorVar.b, _startColorVar.a};
    const uint8_t endBytes[4] = {_endColor.r, _endColor.g, _endColor.b, _endColor.a};
    const uint8_t endVarBytes[4] = {_endColorVar.r, _endColorVar.g, _endColorVar.b, _endColorVar.a};
    float birth[4];
    for (int i = 0; i < 4; ++i) {
        // Birth channels are whole numbers within 0..255, and the rates below are measured from
        // these rounded values.
        birth[i] = std::trunc(clampChannel(vary(startBytes[i], startVarBytes[i])));
    }
    float delta[4];
    for (int i = 0; i < 4; ++i) {
        // The rate brings the channel to its drawn end value just as the lifetime runs out. From
        // 200 to 100 over 2 seconds it is -50 per second.
        delta[i] = (clampChannel(vary(endBytes[i], endVarBytes[i])) - birth[i]) / p->lifeLeft;
    }
    p->color = Color4F(birth[0], birth[1], birth[2], birth[3]);
    p->colorDelta = Color4F(delta[0], delta[1], delta[2], delta[3]);

    p->size = std::max(0.0f, vary(startSize, startSizeVar));
    // An end size of exactly -1 means that the particle keeps its birth size, and no random number
    // is drawn for it.
    if (endSize == -1.0f) {
        p->sizeDelta = 0.0f;
    } else {
        p->sizeDelta = (std::max(0.0f, vary(endSize, endSizeVar)) - p->size) / p->lifeLeft;
    }

    p->rotation = vary(startSpin, startSpinVar);
    p->rotationDelta = (vary(endSpin, endSpinVar) - p->rotation) / p->lifeLeft;

    p->origin.x = origin.x;
    p->origin.y = origin.y;

    // _emitterAngle must already hold this frame's value from locateEmitter(), so that the
    // direction follows the node's rotation.
    const float direction = vary(angle + _emitterAngle, angleVar) * kDegreesToRadians;
    if (emitterMode != 0) {
        p->radius = vary(startRadius, startRadiusVar);
        // As with the end size, -1 keeps the radius drawn at birth.
        if (endRadius == -1.0f) {
            p->radiusDelta = 0.0f;
        } else {
            p->radiusDelta = (vary(endRadius, endRadiusVar) - p->radius) / p->lifeLeft;
        }
        p->orbitAngle = direction;
        p->orbitSpeed = vary(rotatePerS, rotatePerSVar) * kDegreesToRadians;
    } else {
        const float s = vary(speed, speedVar);
        p->velocity = Vec3(std::cos(direction) * s, std::sin(direction) * s, 0.0f);
        p->radialAccel = vary(radialAccel, radialAccelVar);
        p->tangentialAccel = vary(tangentialAccel, tangentialAccelVar);
        if (rotationIsDir) {
            // The minus sign cancels the one in stepParticles(), so the quad turns by the angle of
            // the velocity. A velocity of (0, 100) gives a rotation of -90, which is drawn as +90
            // degrees. rotationDelta was computed earlier and keeps turning the quad from here.
            p->rotation = std::atan2(p->velocity.y, p->velocity.x) * -kRadiansToDegrees;
        }
    }
}

size_t ParticleSimulator::emissionLimit() const
{
    return totalParticles < kMaxLiveParticles ? static_cast<size_t>(totalParticles) : kMaxLiveParticles;
}

// Runs a callback that may drop the last outside reference to this simulator. Returns false when
// the release here was the final one; the object is then gone, and callers must return without
// touching a member.
bool ParticleSimulator::invoke(const SharedCallback& callback)
{
    // The callback may replace itself or drop the script's hold on this simulator.
    const SharedCallback held = callback;
    // The extra reference keeps the object alive through the call. A count of 1 afterwards means
    // that only this reference is left, and it has to be read before release().
    retain();
    (*held)();
    const bool last = getReferenceCount() == 1;
    release();
    return !last;
}

bool ParticleSimulator::emitByRate(float dt, const Vec3& origin)
{
    // A rate that is not a positive number emits nothing (its interval would be negative,
    // zero or infinite).
    if (!_active || !(emissionRate > 0.0f) || !std::isfinite(emissionRate)) {
        return true;
    }
    const size_t limit = emissionLimit();
    // While the emitter is full, time is not added to the accumulator, so a long full spell does
    // not end in a burst.
    if (_particles.size() < limit) {
        _emitAccumulator += dt;
        const float interval = 1.0f / emissionRate;
        // Time left over carries into the next frame. At 50 particles per second the interval is
        // 0.02: a step of 0.0333 emits one and keeps 0.0133, and the next such step reaches 0.0466
        // and emits two.
        while (_emitAccumulator > interval) {
            emitParticle(origin);
            _emitAccumulator -= interval;
            if (_particles.size() >= limit) {
                break;
            }
        }
    }
    if (!_limitWarned && totalParticles > kMaxLiveParticles && _particles.size() >= kMaxLiveParticles) {
        _limitWarned = true;
        log("ParticleSimulator: totalParticles %llu is more than the %zu live particles an emitter keeps",
            static_cast<unsigned long long>(totalParticles), kMaxLiveParticles);
    }
    _elapsed += dt;
    // A duration of -1 runs without end. The callback comes after this frame's emission but before
    // its particles are stepped, so a stop() made there takes effect for the next emission.
    if (duration != -1.0f && duration < _elapsed && _stopCallback) {
        return invoke(_stopCallback);
    }
    return true;
}

// Ages and moves particles from index first on and writes one quad for each survivor, until
// maxQuads are written or the list ends. Returns the index to resume from, so that successive
// blocks step each particle once per frame.
size_t ParticleSimulator::stepParticles(size_t first, float dt, size_t maxQuads, const QuadTarget::Block& block,
                                        size_t* quads)
{
    uint8_t* vertices = block.vertices;
    uint8_t* indices = block.indices;
    const uint32_t base = block.base;
    const bool radiusMode = emitterMode != 0;
    const bool addOrigin = positionType != 2;
    const float k = aspectRatio;
    const float* uv = _uv.data();
    size_t drawn = 0;
    size_t i = first;
    while (i < _particles.size() && drawn < maxQuads) {
        Particle* p = _particles[i];
        p->lifeLeft -= dt;
        if (p->lifeLeft <= 0.0f) {
            // The last particle fills the gap, which avoids shifting the list but changes its
            // order. It has not been stepped yet, so i stays put and the loop handles it next.
            _particles[i] = _particles.back();
            _particles.pop_back();
            _pool.put(p);
            continue;
        }

        if (radiusMode) {
            p->orbitAngle += p->orbitSpeed * dt;
            p->radius += p->radiusDelta * dt;
            // The position is rebuilt from angle and radius on each step, so the one drawn at
            // birth has no effect in this mode. Angle 0 with radius 10 gives x = -10.
            p->position.x = -std::cos(p->orbitAngle) * p->radius;
            p->position.y = -std::sin(p->orbitAngle) * p->radius;
        } else {
            Vec3 r;
            // A particle exactly at its origin has no direction, and a zero vector cannot be
            // normalized.
            if (p->position.x != 0.0f || p->position.y != 0.0f) {
                r = p->position;
                r.normalize();
            }
            const float radial = p->radialAccel;
            const float tangential = p->tangentialAccel;
            // Radial acceleration acts along r, and tangential acceleration along r turned by 90
            // degrees. With r = (1, 0), radial 10 and tangential 5, the velocity gains (10, 5) per
            // second plus gravity. Velocity is updated first, so the position moves by the new
            // value.
            p->velocity.x += (r.x * radial - r.y * tangential + _gravity.x) * dt;
            p->velocity.y += (r.y * radial + r.x * tangential + _gravity.y) * dt;
            p->velocity.z += (r.z * radial + r.z * tangential + _gravity.z) * dt;
            p->position.x += p->velocity.x * dt;
            p->position.y += p->velocity.y * dt;
            p->position.z += p->velocity.z * dt;
        }

        Color4F& c = p->color;
        // Clamping after each step keeps rounding from pushing a channel out of the range that
        // packColor() needs.
        c.r = clampChannel(c.r + p->colorDelta.r * dt);
        c.g = clampChannel(c.g + p->colorDelta.g * dt);
        c.b = clampChannel(c.b + p->colorDelta.b * dt);
        c.a = clampChannel(c.a + p->colorDelta.a * dt);
        p->size = std::max(0.0f, p->size + p->sizeDelta * dt);
        p->rotation += p->rotationDelta * dt;

        double qx = p->position.x;
        double qy = p->position.y;
        // The origin was fixed at birth, so later movement of the emitter does not drag these
        // particles along. In the grouped type, the node's own matrix places them instead.
        if (addOrigin) {
            qx = static_cast<float>(p->position.x + p->origin.x);
            qy = static_cast<float>(p->position.y + p->origin.y);
        }
        float w;
        float h;
        // The longer side always equals the particle size. For size 40, a ratio of 2 gives 40 by
        // 20, and a ratio of 0.5 gives 20 by 40.
        if (k > 1.0f) {
            w = p->size;
            h = p->size / k;
        } else {
            w = p->size * k;
            h = p->size;
        }
        const double hw = w * 0.5f;
        const double hh = h * 0.5f;
        double cs = 1.0;
        double sn = 0.0;
        if (p->rotation != 0.0f) {
            const double theta = static_cast<double>(p->rotation * -kDegreesToRadians);
            cs = std::cos(theta);
            sn = std::sin(theta);
        }
        const uint32_t color = packColor(c);
        // Without rotation the corners run (-x, -y), (+x, -y), (-x, +y), (+x, +y). The uv pairs
        // must be in the same order.
        const QuadVertex quad[4] = {
            {static_cast<float>(qx - hw * cs + hh * sn), static_cast<float>(qy - hw * sn - hh * cs), uv[0], uv[1], color},
            {static_cast<float>(qx + hw * cs + hh * sn), static_cast<float>(qy + hw * sn - hh * cs), uv[2], uv[3], color},
            {static_cast<float>(qx - hw * cs - hh * sn), static_cast<float>(qy - hw * sn + hh * cs), uv[4], uv[5], color},
            {static_cast<float>(qx + hw * cs - hh * sn), static_cast<float>(qy + hw * sn + hh * cs), uv[6], uv[7], color},
        };
        std::memcpy(vertices + drawn * 4 * kVertexBytes, quad, sizeof(quad));
        // Counts written quads, not list positions, so the block has no gaps. With base 8, the
        // first quad gets the triangles 8, 9, 10 and 9, 11, 10, which share an edge and wind the
        // same way.
        const uint32_t b = base + static_cast<uint32_t>(drawn) * 4;
        const uint16_t quadIndices[6] = {static_cast<uint16_t>(b), static_cast<uint16_t>(b + 1),
                                         static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1),
                                         static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2)};
        std::memcpy(indices + drawn * sizeof(quadIndices), quadIndices, sizeof(quadIndices));
        ++drawn;
        ++i;
    }
    *quads = drawn;
    return i;
}

// Reports the end once emission was stopped and the last particle is gone. The flag is set before
// the callback runs, so a reset() made inside it is not overwritten afterwards.
bool ParticleSimulator::finishIfDrained()
{
    if (!_particles.empty() || _active || !_stopped) {
        return true;
    }
    _finished = true;
    if (_finishedCallback) {
        // May return false with the simulator destroyed, so nothing may follow this call that uses
        // a member.
        return invoke(_finishedCallback);
    }
    return true;
}

// Finds the birth point and angle for new particles and chooses the matrix that the quads are
// drawn with. Both must agree on one coordinate space. Returns false if the node has no world
// matrix, and the frame is then skipped.
bool ParticleSimulator::locateEmitter(renderer::AssemblerBase* assembler, Vec3* origin)
{
    const Mat4* world = _nodeProxy->getWorldMatrix();
    if (world == nullptr) {
        return false;
    }
    Quaternion rotation;
    Vec3 euler;
    switch (positionType) {
    case 0:
        // Free: particles stay where they were born in the world.
        *origin = Vec3(world->m[12], world->m[13], 0.0f);
        _nodeProxy->getWorldRotation(&rotation);
        rotation.toEuler(&euler);
        _emitterAngle = euler.z;
        // The vertices are already in world coordinates, so a model matrix would move them twice.
        assembler->setUseModel(false);
        break;
    case 1: {
        // Relative: particles move with the node's parent.
        _nodeProxy->getPosition(origin);
        _nodeProxy->getRotation(&rotation);
        rotation.toEuler(&euler);
        _emitterAngle = euler.z;
        assembler->setUseModel(true);
        const renderer::NodeProxy* parent = _nodeProxy->getParent();
        const Mat4* parentWorld = parent != nullptr ? parent->getWorldMatrix() : nullptr;
        // A node without a parent is placed in world space directly, which the identity matrix
        // expresses.
        assembler->setCustomWorldMatrix(parentWorld != nullptr ? *parentWorld : Mat4::IDENTITY);
        break;
    }
    default:
        // Grouped: particles move with the node itself.
        *origin = Vec3::ZERO;
        _emitterAngle = 0.0f;
        assembler->setUseModel(true);
        assembler->clearCustomWorldMatirx();
        break;
    }
    return true;
}

float ParticleSimulator::clampStep(float dt)
{
    // A step that is not a number, or negative, would age the particles wrongly for good.
    if (!(dt > 0.0f)) {
        return 0.0f;
    }
    // A long stall is cut to one short step, so a pause of half a second ages the particles by
    // only 0.0333 seconds.
    return std::min(dt, kMaxStep);
}

// Emission comes first, so newborn particles are stepped and drawn in the same frame. The
// survivors are then written in as many blocks as they need.
void ParticleSimulator::stepFrame(float dt, const Vec3& origin, QuadTarget& target)
{
    // False means that the stop callback let the simulator go, so even the particle list is off
    // limits here.
    if (!emitByRate(dt, origin)) {
        return;
    }
    // At least one draw, empty when nothing lives, so that the assembler never keeps the
    // range of an earlier frame.
    size_t slot = 0;
    size_t draw = 0;
    do {
        // Reserves for the particles still to be stepped, which is an upper bound, since some may
        // expire on the way. Deaths shrink the list, so the size is read anew for each block.
        const size_t wanted = std::min(_particles.size() - slot, kMaxQuadsPerDraw);
        const QuadTarget::Block block = target.reserve(wanted);
        size_t quads = 0;
        slot = stepParticles(slot, dt, wanted, block, &quads);
        target.commit(draw++, quads);
    } while (slot < _particles.size());
    finishIfDrained();
}

void ParticleSimulator::render(float dt)
{
    dt = clampStep(dt);
    // Once finished, the assembler can be left alone, because the finishing frame had no survivors
    // and committed an empty range. The uv list needs a pair for each of the four corners.
    if (_finished || _nodeProxy == nullptr || _effect == nullptr || _uv.size() != 8) {
        return;
    }
    auto* assembler = dynamic_cast<renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    assembler->updateEffect(0, _effect);
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    // Leaves after the reset above, so nothing is stepped and no time passes for the particles
    // outside the rendering phase.
    if (!manager->isRendering()) {
        return;
    }
    Vec3 origin;
    if (!locateEmitter(assembler, &origin)) {
        return;
    }
    // The callbacks of the step may unbind the node, its assembler or the effect.
    FrameHold<renderer::CustomAssembler> assemblerHold(assembler);
    FrameHold<renderer::EffectVariant> effectHold(_effect);
    MeshTarget target(manager->getMeshBuffer(middleware::VF_XYUVC), assembler, _effect);
    // The simulator may be destroyed inside this call. Only locals are used afterwards: the two
    // holds release through pointers of their own.
    stepFrame(dt, origin, target);
}

} // namespace pellum2d
