// The parts of the Spine runtime's script classes that a table cannot say, and the `spine`
// module's registration:
// - results that are references to objects the runtime owns apart from the receiver (a bone's
//   setup data, a slot's bone): rooted wrappers of their addresses, not member wrappers, since
//   they outlive the receiver;
// - Attachment.reference/dereference: a script can give back only the references it added, so
//   that no skin entry or slot loses the attachment it holds;
// - at the engine's clean-up, the attachments that only scripts kept (copies no skin took, the
//   references scripts added) are given back to the runtime, which frees what nothing else holds;
// - setters and adders of objects that must belong with the receiver (its skeleton's or its
//   skeleton data's own: jsb_spine_runtime_checks.h), which refuse any other object as a bad
//   argument, since the receiver would keep a pointer into a skeleton or data freed apart.
#include "jsb_spine_runtime_manual.h"

#include <unordered_map>
#include <vector>

#include "auto/jsb_pellum2dx_spine_auto.animation/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.attachments/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.bones/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.color/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.constraints/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.events/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.skeleton/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.slots/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.timelines/jsb_pellum2dx_spine_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.vertex_effects/jsb_pellum2dx_spine_auto.h"
#include "jswrapper/MappingUtils.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_spine_conversions.h"
#include "manual/jsb_spine_runtime_checks.h"
#include "spine/spine.h"

namespace {

// The references scripts added to attachments, with the wrapper they were added through: an
// attachment that is freed detaches its wrapper, so an entry whose wrapper no longer carries
// the attachment is stale (its address may hold a new attachment).
struct ScriptReferences {
    se::Object* wrapper;
    int count;
};

std::unordered_map<spine::Attachment*, ScriptReferences>& scriptReferences()
{
    static std::unordered_map<spine::Attachment*, ScriptReferences> table;
    return table;
}

ScriptReferences& referencesOf(spine::Attachment* attachment, se::Object* wrapper)
{
    auto& table = scriptReferences();
    auto it = table.find(attachment);
    if (it != table.end() && it->second.wrapper != wrapper) {
        it->second.wrapper->decRef();
        table.erase(it);
        it = table.end();
    }
    if (it == table.end()) {
        wrapper->incRef();
        it = table.emplace(attachment, ScriptReferences{wrapper, 0}).first;
    }
    return it->second;
}

// Gives the runtime back what only scripts kept, while every wrapper still knows its object:
// the references scripts added, then the attachments that nothing counts (copies no skin took).
// Freeing one attachment may free others it held, so each is looked up again before use.
void releaseScriptHeldAttachments()
{
    auto& table = scriptReferences();
    std::vector<std::pair<spine::Attachment*, ScriptReferences>> held(table.begin(), table.end());
    table.clear();
    for (auto& [attachment, refs] : held) {
        const bool alive = refs.wrapper->getPrivateData() == attachment;
        refs.wrapper->decRef();
        for (int i = 0; alive && i < refs.count; ++i) {
            // The last release frees the attachment: nothing of it is read afterwards.
            const bool last = attachment->getRefCount() == 1;
            spine::Attachment::release(attachment);
            if (last) break;
        }
    }
    se::NativePtrToObjectMap::Map* map = se::NativePtrToObjectMap::instance();
    if (map == nullptr) return;
    std::vector<void*> unowned;
    for (auto& [native, wrapper] : *map) {
        if (pellum2d::jsbinternal::isObjectOfNativeType(wrapper, typeid(spine::Attachment).name()) &&
            static_cast<spine::Attachment*>(native)->getRefCount() <= 0) {
            unowned.push_back(native);
        }
    }
    for (void* native : unowned) {
        if (se::NativePtrToObjectMap::find(native) == se::NativePtrToObjectMap::end()) continue;
        auto* attachment = static_cast<spine::Attachment*>(native);
        if (attachment->getRefCount() < 0) continue;
        // One count taken and given back: freed now, or by the last slot or mesh holding it.
        attachment->reference();
        spine::Attachment::release(attachment);
    }
}

} // namespace

// Attachment.reference: one more count, which the script may give back later.
bool js_pellum2dx_spine_Attachment_reference(se::State& s)
{
    auto* cobj = static_cast<spine::Attachment*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_Attachment_reference : Invalid Native Object");
    size_t argc = s.args().size();
    if (argc == 0) {
        referencesOf(cobj, s.thisObject()).count++;
        cobj->reference();
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}

// Attachment.dereference: gives back a count the script added; without one it is refused, since
// the count would then no longer cover the skin entries that hold the attachment.
bool js_pellum2dx_spine_Attachment_dereference(se::State& s)
{
    auto* cobj = static_cast<spine::Attachment*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_Attachment_dereference : Invalid Native Object");
    size_t argc = s.args().size();
    if (argc == 0) {
        ScriptReferences& refs = referencesOf(cobj, s.thisObject());
        SE_PRECONDITION2(refs.count > 0, false, "js_pellum2dx_spine_Attachment_dereference : Error processing arguments");
        refs.count--;
        cobj->dereference();
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}

// A getter whose result is a reference to a runtime object that lives apart from the receiver.
#define SPINE_REFERENCE_RESULT(Class, method, Result)                                                         \
    bool js_pellum2dx_spine_##Class##_##method(se::State& s)                                                  \
    {                                                                                                         \
        auto* cobj = static_cast<spine::Class*>(s.nativeThisObject());                                        \
        SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_" #Class "_" #method " : Invalid Native Object");   \
        size_t argc = s.args().size();                                                                        \
        if (argc == 0) {                                                                                      \
            const Result& result = cobj->method();                                                            \
            bool ok = native_ptr_to_rooted_seval<Result>(&result, &s.rval());                                 \
            SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_" #Class "_" #method " : Error processing arguments"); \
            return true;                                                                                      \
        }                                                                                                     \
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);                     \
        return false;                                                                                         \
    }

SPINE_REFERENCE_RESULT(Bone, getData, spine::BoneData)
SPINE_REFERENCE_RESULT(Bone, getSkeleton, spine::Skeleton)
SPINE_REFERENCE_RESULT(Slot, getBone, spine::Bone)
SPINE_REFERENCE_RESULT(Slot, getSkeleton, spine::Skeleton)
SPINE_REFERENCE_RESULT(Slot, getData, spine::SlotData)
SPINE_REFERENCE_RESULT(SlotData, getBoneData, spine::BoneData)
SPINE_REFERENCE_RESULT(IkConstraint, getData, spine::IkConstraintData)
SPINE_REFERENCE_RESULT(PathConstraint, getData, spine::PathConstraintData)
SPINE_REFERENCE_RESULT(TransformConstraint, getData, spine::TransformConstraintData)
SPINE_REFERENCE_RESULT(Event, getData, spine::EventData)

#undef SPINE_REFERENCE_RESULT

// A setter or adder of one object that must belong with the receiver; null is refused unless
// the runtime takes it (`nullable`).
#define SPINE_OWN_OBJECT_SETTER(Class, method, Arg, nullable)                                                 \
    bool js_pellum2dx_spine_##Class##_##method(se::State& s)                                                  \
    {                                                                                                         \
        auto* cobj = static_cast<spine::Class*>(s.nativeThisObject());                                        \
        SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_" #Class "_" #method " : Invalid Native Object");   \
        const auto& args = s.args();                                                                          \
        size_t argc = args.size();                                                                            \
        if (argc == 1) {                                                                                      \
            spine::Arg* arg0 = nullptr;                                                                       \
            bool ok = seval_to_native_ptr(args[0], &arg0) &&                                                  \
                      (arg0 ? pellum2d::jsbinternal::belongsWith(cobj, arg0) : (nullable));                   \
            SE_PRECONDITION2(ok, false, "js_pellum2dx_spine_" #Class "_" #method " : Error processing arguments"); \
            cobj->method(arg0);                                                                               \
            return true;                                                                                      \
        }                                                                                                     \
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);                     \
        return false;                                                                                         \
    }

SPINE_OWN_OBJECT_SETTER(Skeleton, addChangeSkin, Skin, false)
SPINE_OWN_OBJECT_SETTER(SkeletonData, setDefaultSkin, Skin, true)
SPINE_OWN_OBJECT_SETTER(Skin, addSkin, Skin, false)
SPINE_OWN_OBJECT_SETTER(Skin, copySkin, Skin, false)
SPINE_OWN_OBJECT_SETTER(IkConstraint, setTarget, Bone, false)
SPINE_OWN_OBJECT_SETTER(TransformConstraint, setTarget, Bone, false)
SPINE_OWN_OBJECT_SETTER(PathConstraint, setTarget, Slot, false)
SPINE_OWN_OBJECT_SETTER(IkConstraintData, setTarget, BoneData, false)
SPINE_OWN_OBJECT_SETTER(PathConstraintData, setTarget, SlotData, false)

#undef SPINE_OWN_OBJECT_SETTER

// Skeleton.setSkin: a skin object (null: no skin) of the skeleton's own data; any other value is
// the name of one of that data's skins.
bool js_pellum2dx_spine_Skeleton_setSkin(se::State& s)
{
    auto* cobj = static_cast<spine::Skeleton*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_Skeleton_setSkin : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        spine::Skin* skin = nullptr;
        if (seval_to_native_ptr(args[0], &skin)) {
            SE_PRECONDITION2(!skin || pellum2d::jsbinternal::belongsWith(cobj, skin), false,
                             "js_pellum2dx_spine_Skeleton_setSkin : Error processing arguments");
            cobj->setSkin(skin);
            return true;
        }
        spine::String name;
        if (seval_to_spine_String(args[0], &name)) {
            cobj->setSkin(name);
            return true;
        }
    }
    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
    return false;
}

// AnimationStateData.setMix: two animations of the mix table's own skeleton data and a duration,
// or two animation names and a duration.
bool js_pellum2dx_spine_AnimationStateData_setMix(se::State& s)
{
    auto* cobj = static_cast<spine::AnimationStateData*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_spine_AnimationStateData_setMix : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 3) {
        spine::Animation* from = nullptr;
        spine::Animation* to = nullptr;
        float duration = 0;
        if (seval_to_native_ptr(args[0], &from) && seval_to_native_ptr(args[1], &to) &&
            seval_to_float(args[2], &duration)) {
            SE_PRECONDITION2(from && to && pellum2d::jsbinternal::belongsWith(cobj, from) &&
                                 pellum2d::jsbinternal::belongsWith(cobj, to),
                             false, "js_pellum2dx_spine_AnimationStateData_setMix : Error processing arguments");
            cobj->setMix(from, to, duration);
            return true;
        }
        spine::String fromName, toName;
        if (seval_to_spine_String(args[0], &fromName) && seval_to_spine_String(args[1], &toName) &&
            seval_to_float(args[2], &duration)) {
            cobj->setMix(fromName, toName, duration);
            return true;
        }
    }
    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
    return false;
}

bool register_all_pellum2dx_spine(se::Object* global)
{
    se::Value nsVal;
    if (!global->getProperty("spine", &nsVal) || !nsVal.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        global->setProperty("spine", se::Value(created, false));
        nsVal.setObject(created);
    }
    se::Object* ns = nsVal.toObject();

    static bool cleanupHookAdded = false;
    if (!cleanupHookAdded) {
        cleanupHookAdded = true;
        se::ScriptEngine::getInstance()->addBeforeCleanupHook(releaseScriptHeldAttachments);
    }

    js_register_pellum2dx_spine_Slot(ns);
    js_register_pellum2dx_spine_AttachUtilBase(ns);
    js_register_pellum2dx_spine_RealTimeAttachUtil(ns);
    js_register_pellum2dx_spine_ConstraintData(ns);
    js_register_pellum2dx_spine_Polygon(ns);
    js_register_pellum2dx_spine_SkeletonCacheAnimation(ns);
    js_register_pellum2dx_spine_Attachment(ns);
    js_register_pellum2dx_spine_VertexAttachment(ns);
    js_register_pellum2dx_spine_SkeletonDataMgr(ns);
    js_register_pellum2dx_spine_VertexEffect(ns);
    js_register_pellum2dx_spine_JitterVertexEffect(ns);
    js_register_pellum2dx_spine_SkeletonCacheMgr(ns);
    js_register_pellum2dx_spine_Timeline(ns);
    js_register_pellum2dx_spine_CurveTimeline(ns);
    js_register_pellum2dx_spine_IkConstraintTimeline(ns);
    js_register_pellum2dx_spine_SkeletonRenderer(ns);
    js_register_pellum2dx_spine_Animation(ns);
    js_register_pellum2dx_spine_MeshAttachment(ns);
    js_register_pellum2dx_spine_TranslateTimeline(ns);
    js_register_pellum2dx_spine_ShearTimeline(ns);
    js_register_pellum2dx_spine_AttachmentTimeline(ns);
    js_register_pellum2dx_spine_PathConstraintMixTimeline(ns);
    js_register_pellum2dx_spine_PathConstraintPositionTimeline(ns);
    js_register_pellum2dx_spine_PathConstraintSpacingTimeline(ns);
    js_register_pellum2dx_spine_SkeletonAnimation(ns);
    js_register_pellum2dx_spine_IkConstraintData(ns);
    js_register_pellum2dx_spine_SwirlVertexEffect(ns);
    js_register_pellum2dx_spine_AnimationStateData(ns);
    js_register_pellum2dx_spine_PointAttachment(ns);
    js_register_pellum2dx_spine_AnimationState(ns);
    js_register_pellum2dx_spine_TrackEntry(ns);
    js_register_pellum2dx_spine_BoneData(ns);
    js_register_pellum2dx_spine_ScaleTimeline(ns);
    js_register_pellum2dx_spine_SkeletonData(ns);
    js_register_pellum2dx_spine_PathAttachment(ns);
    js_register_pellum2dx_spine_TransformConstraint(ns);
    js_register_pellum2dx_spine_BoundingBoxAttachment(ns);
    js_register_pellum2dx_spine_ClippingAttachment(ns);
    js_register_pellum2dx_spine_DeformTimeline(ns);
    js_register_pellum2dx_spine_SkeletonBounds(ns);
    js_register_pellum2dx_spine_TransformConstraintData(ns);
    js_register_pellum2dx_spine_ColorTimeline(ns);
    js_register_pellum2dx_spine_PathConstraint(ns);
    js_register_pellum2dx_spine_TransformConstraintTimeline(ns);
    js_register_pellum2dx_spine_Bone(ns);
    js_register_pellum2dx_spine_EventTimeline(ns);
    js_register_pellum2dx_spine_Skeleton(ns);
    js_register_pellum2dx_spine_TwoColorTimeline(ns);
    js_register_pellum2dx_spine_Color(ns);
    js_register_pellum2dx_spine_DrawOrderTimeline(ns);
    js_register_pellum2dx_spine_RegionAttachment(ns);
    js_register_pellum2dx_spine_IkConstraint(ns);
    js_register_pellum2dx_spine_RotateTimeline(ns);
    js_register_pellum2dx_spine_SlotData(ns);
    js_register_pellum2dx_spine_CacheModeAttachUtil(ns);
    js_register_pellum2dx_spine_Skin(ns);
    js_register_pellum2dx_spine_VertexEffectDelegate(ns);
    js_register_pellum2dx_spine_EventData(ns);
    js_register_pellum2dx_spine_Event(ns);
    js_register_pellum2dx_spine_PathConstraintData(ns);
    return true;
}
