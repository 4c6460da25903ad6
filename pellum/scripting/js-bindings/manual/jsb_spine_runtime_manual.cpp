// The parts of the Spine runtime's script classes that a table cannot say, and the `spine`
// module's registration:
// - the counts behind Attachment.reference/dereference (the tables call them "via" these
//   functions): a script can give back only the references it added, so that no skin entry or
//   slot loses the attachment it holds;
// - at the engine's clean-up, the attachments that only scripts kept (copies no skin took, the
//   references scripts added) are given back to the runtime, which frees what nothing else holds.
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

namespace pellum2d {
namespace jsbinternal {

void referenceFromScript(spine::Attachment* attachment)
{
    auto found = se::NativePtrToObjectMap::find(attachment);
    if (found == se::NativePtrToObjectMap::end()) return;
    referencesOf(attachment, found->second).count++;
    attachment->reference();
}

bool dereferenceFromScript(spine::Attachment* attachment)
{
    auto found = se::NativePtrToObjectMap::find(attachment);
    if (found == se::NativePtrToObjectMap::end()) return false;
    ScriptReferences& refs = referencesOf(attachment, found->second);
    if (refs.count <= 0) return false;
    refs.count--;
    attachment->dereference();
    return true;
}

} // namespace jsbinternal
} // namespace pellum2d

bool register_all_pellum2dx_spine(se::Object* global)
{
    se::Value nsVal;
    if (!global->getProperty("spine", &nsVal) || !nsVal.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        global->setProperty("spine", se::Value(created, false));
        nsVal.setObject(created);
    }
    se::Object* ns = nsVal.toObject();

    // The engine forgets its cleanup hooks once they ran: every start adds this one again.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(releaseScriptHeldAttachments);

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
