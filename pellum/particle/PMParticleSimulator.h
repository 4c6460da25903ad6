// ParticleSimulator: the native half of a script 2D particle emitter. The script fills the
// emitter fields, binds the node, material and texture-frame coordinates and drives the run
// (reset, stop); while enabled, the middleware manager calls render once per frame, which
// emits, ages, moves and draws the particles as textured, coloured quads into the manager's
// shared mesh buffer and points the node's custom assembler at what it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/PMRef.h"
#include "editor-support/middleware/IMiddleware.h"
#include "math/PMColor.h"
#include "math/Vec3.h"
#include "particle/PMParticle.h"

namespace pellum2d {

namespace renderer {
class AssemblerBase;
class EffectVariant;
class NodeProxy;
} // namespace renderer

class ParticleSimulator : public Ref, public middleware::IMiddleware {
public:
    using Callback = std::function<void()>;

    ParticleSimulator();
    ~ParticleSimulator() override;

    void onEnable();
    void onDisable();

    void reset();
    void stop();
    bool active() const { return _active; }
    size_t getParticleCount() const { return _particles.size(); }

    // Emits one particle now at emitter origin `origin`, whatever the run state and rate, unless
    // the emitter already keeps kMaxLiveParticles.
    void emitParticle(const Vec3& origin);

    // Does nothing: all the work is in render.
    void update(float dt) override;
    // The frame step: emission, simulation and drawing. Draws only inside the middleware
    // manager's render pass.
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    void setGravity(float x, float y, float z) { _gravity = Vec3(x, y, z); }
    void setSourcePos(float x, float y, float z) { _sourcePos = Vec3(x, y, z); }
    void setPosVar(float x, float y, float z) { _posVar = Vec3(x, y, z); }
    void setStartColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _startColor = Color4B(r, g, b, a); }
    void setStartColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _startColorVar = Color4B(r, g, b, a); }
    void setEndColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _endColor = Color4B(r, g, b, a); }
    void setEndColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _endColorVar = Color4B(r, g, b, a); }
    // Drawing needs exactly 8 values: u, v of the bottom-left, bottom-right, top-left and
    // top-right corners.
    void updateUVs(const std::vector<float>& uv) { _uv = uv; }
    // An empty callback turns the callback off.
    void setFinishedCallback(const Callback& callback);
    void setStopCallback(const Callback& callback);
    void bindNodeProxy(renderer::NodeProxy* node);
    void setEffect(renderer::EffectVariant* effect);

    // Emitter fields, read and written by the script as properties of the same names.
    // Lengths in node units, times in seconds, angles in degrees; the *Var fields are the
    // random variation around their base value.
    int32_t positionType = 0;
    float emissionRate = 0.0f;
    uint64_t totalParticles = 0;
    float duration = -1.0f;
    int32_t emitterMode = 0;
    float life = 0.0f;
    float lifeVar = 0.0f;
    float startSize = 0.0f;
    float startSizeVar = 0.0f;
    float endSize = 0.0f;
    float endSizeVar = 0.0f;
    float startSpin = 0.0f;
    float startSpinVar = 0.0f;
    float endSpin = 0.0f;
    float endSpinVar = 0.0f;
    float angle = 0.0f;
    float angleVar = 0.0f;
    float speed = 0.0f;
    float speedVar = 0.0f;
    float radialAccel = 0.0f;
    float radialAccelVar = 0.0f;
    float tangentialAccel = 0.0f;
    float tangentialAccelVar = 0.0f;
    bool rotationIsDir = false;
    float startRadius = 0.0f;
    float startRadiusVar = 0.0f;
    float endRadius = 0.0f;
    float endRadiusVar = 0.0f;
    float rotatePerS = 0.0f;
    float rotatePerSVar = 0.0f;
    float aspectRatio = 1.0f;

    // No emitter keeps more live particles than this, whatever totalParticles says, so that
    // one frame's emission stays bounded.
    static constexpr size_t kMaxLiveParticles = 1u << 17;
    // Quads one input assembler draws: their vertices must stay addressable by 16-bit indices.
    static constexpr size_t kMaxQuadsPerDraw = 65535 / 4;

private:
    friend class ParticleSimulatorTestAccess;
    using SharedCallback = std::shared_ptr<const Callback>;

    // Where one frame step's quads go: blocks of vertex and index memory, each drawn by one
    // input assembler.
    class QuadTarget {
    public:
        struct Block {
            uint8_t* vertices;  // room for the reserved quads' 20-byte vertices
            uint8_t* indices;   // room for their six 16-bit indices each
            uint32_t base;      // index of the first vertex
        };
        virtual ~QuadTarget() = default;
        // Room for up to `quads` quads.
        virtual Block reserve(size_t quads) = 0;
        // The block reserved last holds `quads` quads; it is draw number `draw` of the frame.
        virtual void commit(size_t draw, size_t quads) = 0;
    };
    class MeshTarget;

    // The emitter origin and angle for this frame, from the bound node by positionType, and
    // the matching model settings of its assembler. False without valid node data.
    bool locateEmitter(renderer::AssemblerBase* assembler, Vec3* origin);
    // The frame step once the node, material and buffers are in place: emission by rate,
    // simulation, drawing, the end of the run. dt is already clamped.
    void stepFrame(float dt, const Vec3& origin, QuadTarget& target);
    // Emission by rate for one frame step (also advances the emission clock and fires the
    // stop callback). False when a callback released the last reference to this simulator.
    bool emitByRate(float dt, const Vec3& origin);
    // Ages, moves and draws the particles from slot `first` on until `maxQuads` quads are
    // written or none is left; dead ones leave the list. Returns the next slot to handle.
    size_t stepParticles(size_t first, float dt, size_t maxQuads, const QuadTarget::Block& block, size_t* quads);
    // Enters the finished state when the run has drained. False as emitByRate.
    bool finishIfDrained();
    void clearParticles(bool toPool);
    // How many particles automatic emission may keep alive.
    size_t emissionLimit() const;
    // Calls a callback while holding a reference; false when that was the last one.
    bool invoke(const SharedCallback& callback);
    static float clampStep(float dt);

    Vec3 _gravity;
    Vec3 _sourcePos;
    Vec3 _posVar;
    Color4B _startColor = Color4B::BLACK;
    Color4B _startColorVar = Color4B::WHITE;
    Color4B _endColor = Color4B::BLACK;
    Color4B _endColorVar = Color4B::WHITE;
    std::vector<float> _uv;
    SharedCallback _finishedCallback;
    SharedCallback _stopCallback;
    renderer::NodeProxy* _nodeProxy = nullptr;
    renderer::EffectVariant* _effect = nullptr;

    std::vector<Particle*> _particles;
    bool _active = false;
    bool _stopped = false;
    bool _finished = false;
    bool _limitWarned = false;
    float _elapsed = 0.0f;
    float _emitAccumulator = 0.0f;
    float _emitterAngle = 0.0f;

    static ParticlePool _pool;
};

} // namespace pellum2d
