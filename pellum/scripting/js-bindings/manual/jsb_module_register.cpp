// The module registry: engine hooks and the register callbacks of every script module.
#include "jsb_module_register.h"

#include <vector>

#include "auto/jsb_pellum2dx_extension_auto.h"
#include "auto/jsb_pellum2dx_network_auto.h"
#include "base/PMAutoreleasePool.h"
#include "jsb_engine.h"
#include "jsb_module_placeholders.h"
#include "jsb_pellum2dx_extension_manual.h"
#include "jsb_pellum2dx_manual.h"
#include "jsb_pellum2dx_network_manual.h"
#include "jsb_particle_manual.h"
#include "jsb_platform_bindings.h"
#include "jswrapper/SeApi.h"

namespace {

void clearCurrentPool() {
    pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
}

std::vector<se::ScriptEngine::RegisterCallback>& hostModules() {
    static std::vector<se::ScriptEngine::RegisterCallback> modules;
    return modules;
}

} // namespace

void jsb_add_host_module(se::ScriptEngine::RegisterCallback cb) { hostModules().push_back(cb); }

bool jsb_register_all_modules() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();

    // Classes look their native types up while they register.
    engine->addBeforeInitHook([]() { JSBClassType::init(); });

    // Collect twice around the pool clears: finalizers release natives into the pool, and
    // clearing it can drop the last holders of further script objects.
    engine->addBeforeCleanupHook([engine]() {
        engine->garbageCollect();
        clearCurrentPool();
        engine->garbageCollect();
        clearCurrentPool();
    });

    // Globals first so that every later module finds `jsb`; hand-written additions right after
    // the generated module whose prototypes they extend.
    engine->addRegisterCallback(jsb_register_global_variables);
    engine->addRegisterCallback(JSB_register_opengl);
    engine->addRegisterCallback(register_all_engine);
    engine->addRegisterCallback(register_all_pellum2dx_manual);
    engine->addRegisterCallback(register_platform_bindings);
    engine->addRegisterCallback(register_all_network);
    engine->addRegisterCallback(register_all_pellum2dx_network_manual);
    engine->addRegisterCallback(register_all_xmlhttprequest);
    engine->addRegisterCallback(register_all_extension);
    engine->addRegisterCallback(register_all_pellum2dx_extension_manual);
    engine->addRegisterCallback(register_all_gfx);
    engine->addRegisterCallback(jsb_register_gfx_manual);
    engine->addRegisterCallback(register_all_renderer);
    engine->addRegisterCallback(jsb_register_renderer_manual);
    engine->addRegisterCallback(register_javascript_objc_bridge);
    engine->addRegisterCallback(register_all_audioengine);
    engine->addRegisterCallback(register_all_websocket);
    engine->addRegisterCallback(register_all_socketio);
    engine->addRegisterCallback(register_all_pellum2dx_editor_support);
    engine->addRegisterCallback(register_all_pellum2dx_spine);
    engine->addRegisterCallback(register_all_spine_manual);
    engine->addRegisterCallback(register_all_pellum2dx_dragonbones);
    engine->addRegisterCallback(register_all_dragonbones_manual);
    engine->addRegisterCallback(register_all_pellum2dx_particle);
    engine->addRegisterCallback(register_all_particle_manual);
    engine->addRegisterCallback(register_all_video);
    engine->addRegisterCallback(register_all_webview);
    for (se::ScriptEngine::RegisterCallback cb : hostModules()) {
        engine->addRegisterCallback(cb);
    }

    engine->addAfterCleanupHook([]() {
        clearCurrentPool();
        JSBClassType::destroy();
    });
    return true;
}
