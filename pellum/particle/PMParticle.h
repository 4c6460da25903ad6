// One live 2D particle and the process-wide stack that recycles particle records, so that
// emitters that run for a long time stop allocating once they have reached their usual count.
#pragma once

#include <cstddef>
#include <vector>

#include "math/PMColor.h"
#include "math/Vec3.h"

namespace pellum2d {

struct Particle {
    Vec3 position;           // offset from origin
    Vec3 origin;             // emitter origin at birth
    Color4F color = Color4F::BLACK;       // channels on the 0..255 scale
    Color4F colorDelta = Color4F::BLACK;  // per second
    float size = 0.0f;
    float sizeDelta = 0.0f;
    float rotation = 0.0f;   // degrees
    float rotationDelta = 0.0f;
    float lifeLeft = 0.0f;   // seconds
    // Gravity mode.
    Vec3 velocity;
    float radialAccel = 0.0f;
    float tangentialAccel = 0.0f;
    // Radius mode.
    float orbitAngle = 0.0f; // radians
    float orbitSpeed = 0.0f; // radians per second
    float radius = 0.0f;
    float radiusDelta = 0.0f;
    bool pooled = false;
};

class ParticlePool {
public:
    ParticlePool() = default;
    // Deletes the records lying in the pool (not those in use).
    ~ParticlePool();
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // The record put most recently, or a new cleared one when the pool is empty.
    Particle* get();
    // Takes the record back, cleared; the pool keeps it for the next get().
    void put(Particle* particle);
    size_t size() const { return _free.size(); }

private:
    std::vector<Particle*> _free;
};

} // namespace pellum2d
