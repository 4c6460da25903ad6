// Stand-ins for the register callbacks of subsystems that are not built yet: each creates the
// namespace object its module installs into and succeeds. Replace them one by one.
#include "jsb_module_placeholders.h"

#include "jsb_global.h"
#include "jswrapper/SeApi.h"

namespace {

// The module's namespace object on the global object, created as a plain object when absent.
// The global object keeps it; the value used to store it does not root it.
bool ensureNamespace(se::Object* global, const char* name) {
    se::Value existing;
    if (global->getProperty(name, &existing) && existing.isObject()) {
        return true;
    }
    se::HandleObject ns(se::Object::createPlainObject());
    return !ns.isEmpty() && global->setProperty(name, se::Value(ns, false));
}

} // namespace

bool register_all_pellum2dx_dragonbones(se::Object* global) { return ensureNamespace(global, "dragonBones"); }
bool register_all_dragonbones_manual(se::Object* global) { return ensureNamespace(global, "dragonBones"); }
