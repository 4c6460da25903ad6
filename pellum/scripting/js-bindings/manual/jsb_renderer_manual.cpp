// Hand-written `renderer` bindings: members of the effect classes, the stage names (`Config`
// and the namespace functions), and the members of views, cameras and lights that fill script
// objects or read a script node's proxy.
#include "manual/jsb_renderer_manual.h"

#include <cstdint>
#include <string>
#include <vector>

#include "auto/jsb_renderer_auto.h"
#include "base/PMLog.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_conversions_renderer.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/renderer/PMForwardRenderer.h"
#include "renderer/renderer/PMRenderer.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"

using pellum2d::renderer::Camera;
using pellum2d::renderer::Config;
using pellum2d::renderer::Effect;
using pellum2d::renderer::EffectBase;
using pellum2d::renderer::Light;
using pellum2d::renderer::NodeProxy;
using pellum2d::renderer::Pass;
using pellum2d::renderer::Technique;
using pellum2d::renderer::View;

// Lets scripts call renderer objects whose arguments or results need hand-written conversion. A
// binding checks its receiver and arguments, converts them to native values, calls the native
// member and leaves any result in `s.rval()`; a failed check reports an error and returns false.
// Several conversions can run script, and script can free natives, so those bodies test again that
// the receiver and the converted pointers are still live just before using them.
// `jsb_register_renderer_manual` then hangs the bindings on the generated prototypes and the
// `renderer` namespace, so the generated classes have to be registered first.
static bool js_renderer_Effect_self(se::State& s)
{
    auto* cobj = static_cast<Effect*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_Effect_self : Invalid Native Object");
    // The script sees the effect's address as a plain number, which tells live effects apart but
    // keeps nothing alive. The step through `uintptr_t` is needed because a pointer does not
    // convert to a floating-point type directly. A double holds whole numbers exactly up to 2^53.
    s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(cobj)));
    return true;
}
// Produces `js_renderer_Effect_selfRegistry`, the name that registration passes to
// `defineFunction`; a body without this line cannot be registered that way.
SE_BIND_FUNC(js_renderer_Effect_self)

static bool js_renderer_Effect_init(se::State& s)
{
    auto* cobj = static_cast<Effect*>(s.nativeThisObject());
    const auto& args = s.args();
    pellum2d::Vector<Technique*> techniques;
    // The order of the tests matters: the receiver first, then that there is an argument at all,
    // and only then is `args[0]` read. A call without arguments stops at the second test and no
    // conversion starts. Arguments after the first are ignored.
    bool ok = cobj != nullptr && !args.empty() && seval_to_EffectAsset(args[0], &techniques);
    SE_PRECONDITION2(ok, false, "js_renderer_Effect_init : Error processing arguments");
    // Reading the asset runs script (getters) that may have freed the effect, or a texture of a
    // property read before.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_renderer_Effect_init : Invalid Native Object");
    // Has to come after the conversion has finished, since a check made earlier says nothing about
    // script that runs later. Only the precondition stands between it and `init`.
    ok = seval_held_natives_live();
    SE_PRECONDITION2(ok, false, "js_renderer_Effect_init : Error processing arguments");
    cobj->init(techniques);
    return true;
}
SE_BIND_FUNC(js_renderer_Effect_init)

static bool js_renderer_EffectBase_setProperty(se::State& s)
{
    const auto& args = s.args();
    size_t argc = args.size();
    // The exact count makes the indexes 0 to 3 below valid. In order they are the property name,
    // its value, the pass index and the `directly` flag.
    if (argc != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 4);
        return false;
    }
    auto* cobj = static_cast<EffectBase*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_EffectBase_setProperty : Invalid Native Object");
    std::string name;
    SE_PRECONDITION2(seval_to_std_string(args[0], &name), false, "js_renderer_EffectBase_setProperty : Name Error");
    // The -1 is only a starting value and not a default for scripts: a call that omits the index
    // has already failed the count check, and an index that does not convert ends the call on the
    // next line.
    int32_t passIdx = -1;
    SE_PRECONDITION2(seval_to_int32(args[2], &passIdx), false, "js_renderer_EffectBase_setProperty : passIdx Error");
    bool directly = false;
    SE_PRECONDITION2(seval_to_boolean(args[3], &directly), false,
                     "js_renderer_EffectBase_setProperty : directly Error");
    // The value, `args[1]`, is handed over unconverted together with its name and the receiver, so
    // this body neither reads it nor calls a member of `cobj` itself. One false result therefore
    // covers whatever went wrong in there. It comes last so that a bad name, index or flag is
    // refused before the value is touched.
    SE_PRECONDITION2(seval_to_Effect_setProperty(name, args[1], cobj, passIdx, directly), false,
                     "js_renderer_EffectBase_setProperty : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_renderer_EffectBase_setProperty)

namespace {

// Writes v into the script object as its numeric x, y and z.
bool writeVec3(se::Object* out, const pellum2d::Vec3& v)
{
    return out->setProperty("x", se::Value(v.x)) && out->setProperty("y", se::Value(v.y)) &&
           out->setProperty("z", se::Value(v.z));
}

// Guards the `toObject()` calls in the macros below: a number, a string, null or undefined given
// as the output argument is refused before native work starts.
bool isObjectArg(const se::Value& v)
{
    return v.isObject();
}

} // namespace

// The start every body below shares: the argument count, and for members the native `this`.
#define PM_EXACT_ARGC(count)                                                                     \
    const auto& args = s.args();                                                             \
    if (args.size() != (count)) {                                                            \
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), (count)); \
        return false;                                                                        \
    }

// Declares `cobj` in the body that uses it, so it can appear once per scope, and the code after it
// relies on that name. `#fn` turns the binding's name into text: for `js_renderer_Light_setNode`
// the message reads "js_renderer_Light_setNode : Invalid Native Object".
#define PM_NATIVE_THIS(Native, fn)                                                             \
    auto* cobj = static_cast<Native*>(s.nativeThisObject());                                 \
    SE_PRECONDITION2(cobj, false, #fn " : Invalid Native Object");

// View::getForward and View::getPosition into a script object the caller reuses. Bodies are
// made by macro so that error reports name the binding function itself.
#define PM_VIEW_VECTOR_BINDING(fn, getter)                                                   \
    static bool fn(se::State& s)                                                             \
    {                                                                                        \
        PM_NATIVE_THIS(View, fn)                                                             \
        PM_EXACT_ARGC(1)                                                                     \
        SE_PRECONDITION2(isObjectArg(args[0]), false, #fn " : Error processing arguments");  \
        pellum2d::Vec3 v;                                                                    \
        cobj->getter(v);                                                                     \
        se::Object* out = args[0].toObject();                                                \
        SE_PRECONDITION2(writeVec3(out, v), false, #fn " : Error processing arguments");     \
        s.rval().setObject(out);                                                             \
        return true;                                                                         \
    }                                                                                        \
    SE_BIND_FUNC(fn)

// Each use expands to a complete function and its registration wrapper, with the second argument
// as the name of the `View` member to call. The object passed in is also the result. If the native
// vector is (0, 0, -1), the script's object ends up with x = 0, y = 0 and z = -1, and its other
// properties stay as they were.
PM_VIEW_VECTOR_BINDING(js_renderer_View_getForward, getForward)
PM_VIEW_VECTOR_BINDING(js_renderer_View_getPosition, getPosition)

// Stage names.
#define PM_ADD_STAGE_BINDING(fn)                                                              \
    static bool fn(se::State& s)                                                             \
    {                                                                                        \
        PM_EXACT_ARGC(1)                                                                     \
        std::string name;                                                                    \
        SE_PRECONDITION2(seval_to_std_string(args[0], &name), false, "Convert arg0 failed!"); \
        Config::addStage(name);                                                              \
        return true;                                                                         \
    }                                                                                        \
    SE_BIND_FUNC(fn)

PM_ADD_STAGE_BINDING(js_renderer_addStage)
PM_ADD_STAGE_BINDING(js_renderer_Config_addStage)

static bool js_renderer_getStageIDs(se::State& s)
{
    // The names arrive as one list. `stageIDs(["a", "b"])` has a count of 1 and goes on;
    // `stageIDs("a", "b")` has a count of 2 and is refused.
    PM_EXACT_ARGC(1)
    std::vector<std::string> names;
    SE_PRECONDITION2(seval_to_std_vector_string(args[0], &names), false, "Convert arg0 failed!");
    // One number answers for the whole list. It is converted as unsigned, so a result with its top
    // bit set stays positive in script: 0x80000000 arrives as 2147483648.
    uint32_to_seval(Config::getStageIDs(names), &s.rval());
    return true;
}
SE_BIND_FUNC(js_renderer_getStageIDs)

static bool js_renderer_getStageID(se::State& s)
{
    PM_EXACT_ARGC(1)
    std::string name;
    SE_PRECONDITION2(seval_to_std_string(args[0], &name), false, "Convert arg0 failed!");
    // Signed, unlike the result of `stageIDs`: a native result of -1 reaches the script as -1 and
    // not as 4294967295.
    int32_to_seval(Config::getStageID(name), &s.rval());
    return true;
}
SE_BIND_FUNC(js_renderer_getStageID)

// setNode of cameras and lights: the script node's `_proxy` (null or undefined detaches).
// Anything but an object has no proxy to read.
#define PM_SET_NODE_BINDING(fn, Native)                                                        \
    static bool fn(se::State& s)                                                             \
    {                                                                                        \
        PM_NATIVE_THIS(Native, fn)                                                           \
        PM_EXACT_ARGC(1)                                                                     \
        se::Value proxyVal;                                                                  \
        const bool found = args[0].isObject() && args[0].toObject()->getProperty("_proxy", &proxyVal); \
        SE_PRECONDITION2(found, false, #fn " : Cannot find node proxy form Node");           \
        NodeProxy* proxy = nullptr;                                                          \
        SE_PRECONDITION2(seval_to_held_native_ptr(proxyVal, &proxy), false, #fn " : Invalid Node Proxy"); \
        /* Reading "_proxy" may have run script that freed the receiver. */                  \
        SE_PRECONDITION2(s.nativeThisStillLive(), false, #fn " : Invalid Native Object");  \
        SE_PRECONDITION2(seval_held_natives_live(), false, #fn " : Invalid Node Proxy");     \
        cobj->setNode(proxy);                                                                \
        return true;                                                                         \
    }                                                                                        \
    SE_BIND_FUNC(fn)

PM_SET_NODE_BINDING(js_renderer_Camera_setNode, Camera)
PM_SET_NODE_BINDING(js_renderer_Light_setNode, Light)

static bool js_renderer_Camera_getNode(se::State& s)
{
    auto* cobj = static_cast<Camera*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_Camera_getNode : Invalid Native Object");
    NodeProxy* node = cobj->getNode();
    // A camera without a node has no script node either.
    if (node == nullptr) {
        s.rval().setNull();
        return true;
    }
    se::Value proxyVal;
    // The `isObject()` test is needed besides the conversion's own result, because `toObject()` is
    // called on this value next.
    SE_PRECONDITION2(native_ptr_to_seval<NodeProxy>(node, &proxyVal) && proxyVal.isObject(), false,
                     "js_renderer_Camera_getNode : Error processing arguments");
    se::Value owner;
    // The way back from what `setNode` does: that reads `_proxy` from the script node, this reads
    // `_owner` from the proxy's script object. A proxy whose `_owner` is missing or is not an
    // object gives null, the same answer as a camera without a node, and not an error.
    if (proxyVal.toObject()->getProperty("_owner", &owner) && owner.isObject()) {
        s.rval().setObject(owner.toObject());
    } else {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNC(js_renderer_Camera_getNode)

// screenToWorld and worldToScreen into the script object given first, which is also the result;
// a failure leaves that object as it was.
#define PM_CAMERA_CONVERT_BINDING(fn, convert)                                                 \
    static bool fn(se::State& s)                                                             \
    {                                                                                        \
        PM_NATIVE_THIS(Camera, fn)                                                           \
        PM_EXACT_ARGC(4)                                                                     \
        SE_PRECONDITION2(isObjectArg(args[0]), false, #fn " : Error processing arguments");  \
        pellum2d::Vec3 in;                                                                   \
        SE_PRECONDITION2(seval_to_Vec3(args[1], &in), false, "Convert arg1 failed!");        \
        int32_t width = 0;                                                                   \
        SE_PRECONDITION2(seval_to_int32(args[2], &width), false, "Convert arg2 failed!");    \
        int32_t height = 0;                                                                  \
        SE_PRECONDITION2(seval_to_int32(args[3], &height), false, "Convert arg3 failed!");   \
        /* Reading the vector may have run script that freed the camera. */                  \
        SE_PRECONDITION2(s.nativeThisStillLive(), false, #fn " : Invalid Native Object");  \
        pellum2d::Vec3 out;                                                                  \
        cobj->convert(out, in, width, height);                                               \
        se::Object* target = args[0].toObject();                                             \
        SE_PRECONDITION2(writeVec3(target, out), false, #fn " : Error processing arguments"); \
        s.rval().setObject(target);                                                          \
        return true;                                                                         \
    }                                                                                        \
    SE_BIND_FUNC(fn)

PM_CAMERA_CONVERT_BINDING(js_renderer_Camera_screenToWorld, screenToWorld)
PM_CAMERA_CONVERT_BINDING(js_renderer_Camera_worldToScreen, worldToScreen)

static bool js_renderer_Light_extractView(se::State& s)
{
    auto* cobj = static_cast<Light*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_renderer_Light_extractView : Invalid Native Object");
    PM_EXACT_ARGC(2)
    // Null or undefined name no view to fill.
    View* view = nullptr;
    // The explicit null test matters because `extractView` is given `*view`, and a null pointer
    // must not be dereferenced.
    SE_PRECONDITION2(seval_to_native_ptr(args[0], &view) && view != nullptr, false, "Convert arg0 failed!");
    std::vector<std::string> stages;
    SE_PRECONDITION2(seval_to_std_vector_string(args[1], &stages), false, "Convert arg1 failed!");
    // The names' conversion may have run script that freed the light or the view.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_renderer_Light_extractView : Invalid Native Object");
    // Testing `view` for null again would not do, since a pointer keeps its value after the native
    // behind it is gone. The script value is asked instead whether it still stands for that same
    // pointer. This has to follow the conversion of the names.
    SE_PRECONDITION2(seval_still_native_ptr(args[0], view), false, "Convert arg0 failed!");
    cobj->extractView(*view, stages);
    return true;
}
SE_BIND_FUNC(js_renderer_Light_extractView)

// The wrappers EffectBase.getPasses hands out: no members and no script constructor; each holds
// one reference on its pass, given back when it is collected.
static bool js_renderer_Pass_finalize(se::State& s)
{
    // Gives back a reference and does not delete: the pass may have other holders, and it must
    // outlive this wrapper for them. Exactly one release belongs here, matching the one reference
    // each wrapper holds.
    static_cast<Pass*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_renderer_Pass_finalize)

static bool registerPassWrapper()
{
    // Installed on an object of its own: scripts reach the class only through its wrappers.
    se::HandleObject owner(se::Object::createPlainObject());
    // A failed owner object and a failed class both end as a null `cls`, so the single test below
    // serves for both.
    auto* cls = owner.isEmpty() ? nullptr : se::Class::create("Pass", owner.get(), nullptr, nullptr);
    if (cls == nullptr) {
        return false;
    }
    cls->defineFinalizeFunction(js_renderer_Pass_finalizeRegistry);
    cls->install();
    // Files the class under the native type `Pass`, so that code holding a `Pass` pointer can find
    // the script class for its wrapper.
    JSBClassType::registerClass<Pass>(cls);
    return true;
}

// The render flow's constructor: the flow draws through the scene and the forward renderer every
// frame but does not own them, so its script object keeps their script objects alive as long
// as it lives.
bool js_renderer_RenderFlow_constructor(se::State& s)
{
    const auto& args = s.args();
    // Each step below starts with `ok &&`, so the first failure skips the rest. With two arguments
    // `ok` is false at once, no argument is read and one error is reported. More than three are
    // allowed; the extra ones only reach `_ctor`.
    bool ok = args.size() >= 3;
    pellum2d::renderer::DeviceGraphics* device = nullptr;
    ok = ok && seval_to_native_ptr(args[0], &device);
    pellum2d::renderer::Scene* scene = nullptr;
    ok = ok && seval_to_native_ptr(args[1], &scene);
    pellum2d::renderer::ForwardRenderer* forward = nullptr;
    ok = ok && seval_to_native_ptr(args[2], &forward);
    SE_PRECONDITION2(ok, false, "js_renderer_RenderFlow_constructor : Error processing arguments");
    // With `std::nothrow` a failed allocation comes back as null instead of throwing, which is
    // what makes the test below meaningful.
    auto* cobj = new (std::nothrow) pellum2d::renderer::RenderFlow(device, scene, forward);
    if (cobj == nullptr) {
        return false;
    }
    se::Object* self = s.thisObject();
    // Ties the native flow to its script object, so that later calls on that object find it as
    // their receiver.
    self->setPrivateData(cobj);
    // Only what a script constructor made is deleted by the finalizer.
    se::NonRefNativePtrCreatedByCtorMap::emplace(cobj);
    // Covers the device as well as the scene and the renderer. An argument that is not an object
    // has nothing to attach and is skipped.
    for (size_t i = 0; i < 3; ++i) {
        if (args[i].isObject()) {
            self->attachObject(args[i].toObject());
        }
    }
    se::Value ctorVal;
    // `_ctor` is an optional constructor written in script. It gets the same arguments, with the
    // new object as `this`, and runs last so that it finds the native flow already in place. Its
    // result is not used.
    if (self->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(args, self);
    }
    return true;
}

// Works in stages: the namespace, a check of the generated prototypes, the classes `Config` and
// `Pass`, then the functions. Each return of false lies before the functions, so a failed
// registration adds none to the prototypes or the namespace, though `Config` may already be
// installed by then.
bool jsb_register_renderer_manual(se::Object* global)
{
    se::Value nsVal;
    // An existing `renderer` object is extended, because replacing it would hide what is already
    // in it. A new one is made only when the property is missing or holds something other than an
    // object.
    if (!global->getProperty("renderer", &nsVal) || !nsVal.isObject()) {
        se::HandleObject jsobj(se::Object::createPlainObject());
        if (jsobj.isEmpty()) {
            return false;
        }
        // `jsobj` lets go of the object at the end of this block. `nsVal` lives until the function
        // returns and keeps it usable for the steps below.
        nsVal.setObject(jsobj);
        global->setProperty("renderer", nsVal);
    }

    // Borrowed from `nsVal`, so it must not be used beyond that value's lifetime.
    se::Object* ns = nsVal.toObject();

    // These globals are null until the generated registration has run. All five are tested before
    // the first class is created, so a wrong registration order shows up as one logged message and
    // not as a null prototype used further down.
    se::Object* effectProto = __jsb_pellum2d_renderer_Effect_proto;
    se::Object* effectBaseProto = __jsb_pellum2d_renderer_EffectBase_proto;
    se::Object* lightProto = __jsb_pellum2d_renderer_Light_proto;
    se::Object* viewProto = __jsb_pellum2d_renderer_View_proto;
    se::Object* cameraProto = __jsb_pellum2d_renderer_Camera_proto;
    if (effectProto == nullptr || effectBaseProto == nullptr || lightProto == nullptr || viewProto == nullptr ||
        cameraProto == nullptr) {
        pellum2d::log("jsb_register_renderer_manual: the generated renderer classes are not registered");
        return false;
    }

    auto* configClass = se::Class::create("Config", ns, nullptr, nullptr);
    if (configClass == nullptr) {
        pellum2d::log("jsb_register_renderer_manual: the script class Config could not be created");
        return false;
    }
    // Reached from script as `renderer.Config.addStage`. It ends in the same native call as
    // `renderer.addStage`, so a stage may be added through either.
    configClass->defineStaticFunction("addStage", js_renderer_Config_addStageRegistry);
    configClass->install();
    JSBClassType::registerClass<Config>(configClass);
    // Drops an exception left pending by the steps so far, so that it does not surface in the ones
    // that follow.
    se::ScriptEngine::getInstance()->clearException();

    if (!registerPassWrapper()) {
        pellum2d::log("jsb_register_renderer_manual: the wrapper class of passes could not be created");
        return false;
    }
    se::ScriptEngine::getInstance()->clearException();

    // Functions set on a prototype are found through the prototype chain, so they also work on
    // objects created before this point.
    effectProto->defineFunction("self", js_renderer_Effect_selfRegistry);
    lightProto->defineFunction("extractView", js_renderer_Light_extractViewRegistry);
    lightProto->defineFunction("setNode", js_renderer_Light_setNodeRegistry);
    viewProto->defineFunction("getForward", js_renderer_View_getForwardRegistry);
    viewProto->defineFunction("getPosition", js_renderer_View_getPositionRegistry);
    ns->defineFunction("addStage", js_renderer_addStageRegistry);
    // The script names are shorter than the native ones: `stageIDs` runs
    // `js_renderer_getStageIDs`, and `stageID` below runs `js_renderer_getStageID`.
    ns->defineFunction("stageIDs", js_renderer_getStageIDsRegistry);
    ns->defineFunction("stageID", js_renderer_getStageIDRegistry);
    cameraProto->defineFunction("setNode", js_renderer_Camera_setNodeRegistry);
    cameraProto->defineFunction("getNode", js_renderer_Camera_getNodeRegistry);
    cameraProto->defineFunction("screenToWorld", js_renderer_Camera_screenToWorldRegistry);
    cameraProto->defineFunction("worldToScreen", js_renderer_Camera_worldToScreenRegistry);
    effectProto->defineFunction("init", js_renderer_Effect_initRegistry);
    effectBaseProto->defineFunction("setProperty", js_renderer_EffectBase_setPropertyRegistry);

    se::ScriptEngine::getInstance()->clearException();
    return true;
}
