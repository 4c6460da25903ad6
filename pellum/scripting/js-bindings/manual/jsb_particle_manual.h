// Hand-written member of the particle emitter class: ParticleSimulator.ctor, which gives its
// object a new emitter with the default settings, also when the object already has one.
#pragma once

namespace se {
class Object;
}

bool register_all_particle_manual(se::Object* global);
