// ParticleSimulator.ctor: what `new` does, on the object it is called on. An object that already
// has an emitter gets a new one with the defaults; the old one is released (it lives on only
// while something else holds it, for example the middleware manager during a frame).
#include "jsb_particle_manual.h"

#include <new>

#include "auto/jsb_pellum2dx_particle_auto.h"
#include "jswrapper/SeApi.h"
#include "particle/PMParticleSimulator.h"

// The generated "ctor", which gives a plain object its first emitter.
void js_pellum2dx_particle_ParticleSimulator_ctorRegistry(const v8::FunctionCallbackInfo<v8::Value>& v8args);

namespace {

void js_particle_ParticleSimulator_ctorRegistry(const v8::FunctionCallbackInfo<v8::Value>& v8args)
{
    v8::Isolate* isolate = v8args.GetIsolate();
    v8::HandleScope scope(isolate);
    void* held = se::internal::getPrivate(isolate, v8args.This());
    if (held == nullptr) {
        js_pellum2dx_particle_ParticleSimulator_ctorRegistry(v8args);
        return;
    }
    auto found = se::NativePtrToObjectMap::find(held);
    if (found == se::NativePtrToObjectMap::end() ||
        found->second->_getClass() != __jsb_pellum2d_ParticleSimulator_class) {
        SE_REPORT_ERROR("js_pellum2dx_particle_ParticleSimulator_ctor : Invalid Native Object");
        return;
    }
    auto* fresh = new (std::nothrow) pellum2d::ParticleSimulator();
    if (fresh == nullptr) {
        SE_REPORT_ERROR("js_pellum2dx_particle_ParticleSimulator_ctor : out of memory");
        return;
    }
    se::Object* self = found->second;
    auto* old = static_cast<pellum2d::ParticleSimulator*>(held);
    self->clearPrivateData(true);
    self->setPrivateData(fresh);
    // The reference the object held on its emitter (its finalizer would have given it back).
    old->release();

    se::internal::CallArgs callArgs;
    se::ValueArray& args = callArgs.get();
    se::internal::jsToSeArgs(v8args, &args);
    se::Value ctorVal;
    if (self->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(args, self);
    }
}

} // namespace

bool register_all_particle_manual(se::Object* global)
{
    se::Object* proto = __jsb_pellum2d_ParticleSimulator_proto;
    if (proto == nullptr) {
        return true;
    }
    proto->defineFunction("ctor", js_particle_ParticleSimulator_ctorRegistry);
    return true;
}
