// The particle record pool.
#include "particle/PMParticle.h"

namespace pellum2d {

ParticlePool::~ParticlePool()
{
    for (Particle* particle : _free) {
        delete particle;
    }
}

Particle* ParticlePool::get()
{
    if (_free.empty()) {
        return new Particle();
    }
    // Taking the record from the end leaves the others in place.
    Particle* particle = _free.back();
    _free.pop_back();
    particle->pooled = false;
    return particle;
}

void ParticlePool::put(Particle* particle)
{
    if (particle == nullptr) {
        return;
    }
    *particle = Particle();
    // Set after the assignment above, which resets every field and would otherwise wipe the flag.
    particle->pooled = true;
    _free.push_back(particle);
}

} // namespace pellum2d
