// Hand-written `renderer` bindings of the effect classes.
#include "manual/jsb_renderer_manual.h"

#include <cstdint>
#include <string>

#include "auto/jsb_renderer_auto.h"
#include "base/PMLog.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_conversions_renderer.h"
#include "renderer/renderer/PMRenderer.h"

using pellum2d::renderer::Effect;
using pellum2d::renderer::EffectBase;
using pellum2d::renderer::Technique;

static bool js_renderer_Effect_self(se::State& s)
{
    auto* cobj = static_cast<Effect*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_Effect_self : Invalid Native Object");
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(cobj)));
    return true;
}
SE_BIND_FUNC(js_renderer_Effect_self)

static bool js_renderer_Effect_init(se::State& s)
{
    auto* cobj = static_cast<Effect*>(s.nativeThisObject());
    const auto& args = s.args();
    pellum2d::Vector<Technique*> techniques;
    const bool ok = cobj != nullptr && !args.empty() && seval_to_EffectAsset(args[0], &techniques);
    SE_PRECONDITION2(ok, false, "js_renderer_Effect_init : Error processing arguments");
    cobj->init(techniques);
    return true;
}
SE_BIND_FUNC(js_renderer_Effect_init)

static bool js_renderer_EffectBase_setProperty(se::State& s)
{
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 4);
        return false;
    }
    auto* cobj = static_cast<EffectBase*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_EffectBase_setProperty : Invalid Native Object");
    std::string name;
    SE_PRECONDITION2(seval_to_std_string(args[0], &name), false, "js_renderer_EffectBase_setProperty : Name Error");
    int32_t passIdx = -1;
    SE_PRECONDITION2(seval_to_int32(args[2], &passIdx), false, "js_renderer_EffectBase_setProperty : passIdx Error");
    bool directly = false;
    SE_PRECONDITION2(seval_to_boolean(args[3], &directly), false,
                     "js_renderer_EffectBase_setProperty : directly Error");
    SE_PRECONDITION2(seval_to_Effect_setProperty(name, args[1], cobj, passIdx, directly), false,
                     "js_renderer_EffectBase_setProperty : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_renderer_EffectBase_setProperty)

bool jsb_register_renderer_manual(se::Object* global)
{
    se::Value nsVal;
    if (!global->getProperty("renderer", &nsVal) || !nsVal.isObject()) {
        se::HandleObject jsobj(se::Object::createPlainObject());
        if (jsobj.isEmpty()) {
            return false;
        }
        nsVal.setObject(jsobj);
        global->setProperty("renderer", nsVal);
    }

    se::Object* effectProto = __jsb_pellum2d_renderer_Effect_proto;
    se::Object* effectBaseProto = __jsb_pellum2d_renderer_EffectBase_proto;
    if (effectProto == nullptr || effectBaseProto == nullptr) {
        pellum2d::log("jsb_register_renderer_manual: the generated renderer classes are not registered");
        return false;
    }
    effectProto->defineFunction("self", js_renderer_Effect_selfRegistry);
    effectProto->defineFunction("init", js_renderer_Effect_initRegistry);
    effectBaseProto->defineFunction("setProperty", js_renderer_EffectBase_setPropertyRegistry);

    se::ScriptEngine::getInstance()->clearException();
    return true;
}
