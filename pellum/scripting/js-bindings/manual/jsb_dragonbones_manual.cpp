// The hand-written `dragonBones` additions and the runtime's recycle and cleanup hooks.
#include "manual/jsb_dragonbones_manual.h"

#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "auto/jsb_pellum2dx_dragonbones_auto.h"
#include "base/PMLog.h"
#include "auto/jsb_pellum2dx_editor_support_auto.h"
#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"
#include "editor-support/dragonbones-vantor-support/AttachUtil.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones/DragonBonesHeaders.h"
#include "editor-support/dragonbones/factory/Holders.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "jswrapper/MappingUtils.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_precondition.h"
#include "manual/jsb_wrapper_lifetime.h"

namespace {

using namespace dragonBones;
using pellum2d::middleware::Texture2D;

// The textures scripts gave armatures with setReplacedTexture: the armature keeps only their
// address, so the binding holds them until the armature goes back to its pool.
std::unordered_map<const BaseObject*, Texture2D*>& replacedTextures()
{
    // Built on the first call, so it does not depend on the order in which other statics are set
    // up. Each entry stands for exactly one retain made by setReplacedTexture, and null is not
    // stored, so whoever removes an entry must release its texture once.
    static std::unordered_map<const BaseObject*, Texture2D*> textures;
    return textures;
}

// Takes a BaseObject because the recycle hook calls it for objects of whatever class; one without
// an entry returns at once. The pointer serves only as a key and is not dereferenced here.
void releaseReplacedTexture(const BaseObject* armature)
{
    auto& textures = replacedTextures();
    const auto found = textures.find(armature);
    if (found == textures.end()) return;
    Texture2D* texture = found->second;
    // The texture pointer was copied out first because erasing invalidates the iterator. Erasing
    // before the release means that anything run by the texture's destruction already finds the
    // entry gone and cannot release it a second time.
    textures.erase(found);
    texture->release();
}

// The armature display of an armature the engine factory built, or null: another proxy (or none)
// is no engine display, and must not be wrapped as one.
PMArmatureDisplay* engineDisplayOf(const Armature* armature)
{
    // Slot_getDisplay passes a slot's child armature straight in, and a slot that has none gives
    // null here.
    if (armature == nullptr) return nullptr;
    auto* display = dynamic_cast<PMArmatureDisplay*>(armature->getProxy());
    // Both tests are needed: the cast proves the class of the proxy, and the comparison proves
    // that it is also what the armature shows. The comparison uses the address after the cast,
    // since the address of an interface base can differ from that of the whole object.
    return display != nullptr && static_cast<void*>(display) == armature->getDisplay() ? display : nullptr;
}

// A plain script object of name -> rooted wrapper; entries with an empty name are left out.
template <typename T>
bool mapToSeval(const std::map<std::string, T*>& map, se::Value* ret)
{
    // The handle keeps the new object alive while the loop creates wrappers, as each of those is a
    // script allocation that may start a collection.
    se::HandleObject object(se::Object::createPlainObject());
    for (const auto& entry : map) {
        // For example, a map with the keys "", "idle" and "run" gives an object with just the
        // properties idle and run. An empty map gives an empty object, not undefined.
        if (entry.first.empty()) continue;
        se::Value value;
        if (!native_ptr_to_rooted_seval<T>(entry.second, &value)) {
            // One failed entry fails the whole conversion: the half-filled object is dropped, so
            // script does not see a partial map.
            ret->setUndefined();
            return false;
        }
        object->setProperty(entry.first.c_str(), value);
    }
    ret->setObject(object);
    return true;
}

// A new script array of rooted wrappers, in the list's order.
template <typename T>
bool listToSeval(const std::vector<T*>& list, se::Value* ret)
{
    // The array is created at its full length and then filled by index, so script index i matches
    // native index i. Three bones give a length of 3, and an empty list gives an empty array.
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        se::Value value;
        if (!native_ptr_to_rooted_seval<T>(list[i], &value)) {
            ret->setUndefined();
            return false;
        }
        array->setArrayElement(static_cast<uint32_t>(i), value);
    }
    ret->setObject(array);
    return true;
}

} // namespace

// The matrix is a field inside the slot and not a runtime object of its own, so the slot is passed
// as owner along with the field's address. The wrapper is usable just as long as the slot is:
// onRecycleOrDestroy detaches the wrappers of members together with the slot's.
static bool js_pellum2dx_dragonbones_Slot_get_globalTransformMatrix(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_get_globalTransformMatrix : Invalid Native Object");
    bool ok = pellum2d::jsbinternal::member_to_rooted_seval<Matrix>(cobj, &cobj->globalTransformMatrix, &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Slot_get_globalTransformMatrix : Error processing arguments");
    return true;
}
// The macro turns the function above into the entry point with the suffix Registry, which is the
// name register_all_dragonbones_manual hands to the prototype. A getter needs both the macro and a
// line there to be visible to script.
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_Slot_get_globalTransformMatrix)

static bool js_pellum2dx_dragonbones_Animation_get_animations(se::State& s)
{
    auto* cobj = static_cast<Animation*>(s.nativeThisObject());
    // A wrapper that has lost its native object reads as no value and raises no error here, unlike
    // the slot's matrix getter, which fails.
    if (cobj == nullptr) return true;
    // Each read builds a new object. It is a snapshot: properties that script adds or deletes on
    // it do not reach the runtime's map, and two reads do not compare equal.
    bool ok = mapToSeval(cobj->getAnimations(), &s.rval());
    SE_PRECONDITION2(ok, false, "Convert dragonBones::AnimationData to se::Value failed!");
    return true;
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_Animation_get_animations)

static bool js_pellum2dx_dragonbones_Armature_getDisplay(se::State& s)
{
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Armature_getDisplay : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 0) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 0);
        return false;
    }
    // An armature whose proxy is not the engine's own display takes the same path with a null
    // pointer, so script is not given a wrapper of the wrong class.
    return native_ptr_to_seval<PMArmatureDisplay>(engineDisplayOf(cobj), &s.rval());
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getDisplay)

// getSlots and getBones: a new array of the rooted wrappers of the armature's list.
template <typename List>
static bool armatureList(se::State& s, const char* binding, const char* failure, List list)
{
    // The binding's name is a parameter because two script functions share this body, and the
    // error text has to name the one that was called.
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(binding, cobj, "%s : Invalid Native Object", binding);
    JSB_PRECONDITION_IN(binding, listToSeval(list(cobj), &s.rval()), "%s", failure);
    return true;
}

static bool js_pellum2dx_dragonbones_Armature_getSlots(se::State& s)
{
    // The lambda spells out a reference as its return type. With a deduced type it would return
    // the vector by value and copy the list on each call before the script array is even built.
    return armatureList(s, "js_pellum2dx_dragonbones_Armature_getSlots", "Convert getSlots to se::Value failed!",
                        [](Armature* armature) -> const std::vector<Slot*>& { return armature->getSlots(); });
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getSlots)

static bool js_pellum2dx_dragonbones_Armature_getBones(se::State& s)
{
    return armatureList(s, "js_pellum2dx_dragonbones_Armature_getBones", "Convert getBones to se::Value failed!",
                        [](Armature* armature) -> const std::vector<Bone*>& { return armature->getBones(); });
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getBones)

// getBoneByDisplay and getSlotByDisplay: the part of the armature that shows a display.
template <typename T, typename Find>
static bool partByDisplay(se::State& s, const char* binding, Find find)
{
    // The find callable chooses the lookup and T the class of the wrapper. T has to be given by
    // the caller, as it is used to wrap the result.
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(binding, cobj, "%s : Invalid Native Object", binding);
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    // The argument is read as an armature display, so these lookups find parts that show a child
    // armature's display and cannot be asked about an image or a mesh.
    PMArmatureDisplay* display = nullptr;
    bool ok = seval_to_native_ptr(args[0], &display);
    JSB_PRECONDITION_IN(binding, ok, "%s : Error processing arguments", binding);
    // The void pointer is made from the PMArmatureDisplay pointer itself, the same form
    // engineDisplayOf compares with getDisplay. Made from one of its base interfaces it could hold
    // another address and match nothing.
    ok = native_ptr_to_rooted_seval<T>(find(cobj, static_cast<void*>(display)), &s.rval());
    JSB_PRECONDITION_IN(binding, ok, "%s : Error processing arguments", binding);
    return true;
}

static bool js_pellum2dx_dragonbones_Armature_getBoneByDisplay(se::State& s)
{
    return partByDisplay<Bone>(s, "js_pellum2dx_dragonbones_Armature_getBoneByDisplay",
                               [](Armature* armature, void* display) { return armature->getBoneByDisplay(display); });
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getBoneByDisplay)

static bool js_pellum2dx_dragonbones_Armature_getSlotByDisplay(se::State& s)
{
    return partByDisplay<Slot>(s, "js_pellum2dx_dragonbones_Armature_getSlotByDisplay",
                               [](Armature* armature, void* display) { return armature->getSlotByDisplay(display); });
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getSlotByDisplay)

static bool js_pellum2dx_dragonbones_Armature_setReplacedTexture(se::State& s)
{
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Armature_setReplacedTexture : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    Texture2D* texture = nullptr;
    bool ok = seval_to_native_ptr(args[0], &texture);
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Armature_setReplacedTexture : Error processing arguments");
    // Held here while the armature keeps its address.
    if (texture != nullptr) texture->retain();
    // The new texture is retained before the old one is released. If script sets the same texture
    // again while the binding has the last reference, the count goes from 1 to 2 and back to 1; in
    // the other order it would reach 0 and the texture would be freed just before being stored.
    releaseReplacedTexture(cobj);
    // A null texture only removes the old entry, which keeps the rule that an entry always has a
    // texture to release.
    if (texture != nullptr) replacedTextures()[cobj] = texture;
    cobj->setReplacedTexture(texture);
    return true;
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_setReplacedTexture)

static bool js_pellum2dx_dragonbones_Armature_getReplacedTexture(se::State& s)
{
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Armature_getReplacedTexture : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 0) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 0);
        return false;
    }
    const auto found = replacedTextures().find(cobj);
    // The armature's own pointer is trusted only when it equals the one held here. A texture set
    // by native code has no entry, or differs from the entry, and is reported as null because
    // nothing here keeps it alive.
    Texture2D* texture = found != replacedTextures().end() && cobj->getReplacedTexture() == found->second ? found->second : nullptr;
    bool ok = native_ptr_to_seval<Texture2D>(texture, __jsb_pellum2d_middleware_Texture2D_class, &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Armature_getReplacedTexture : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Armature_getReplacedTexture)

static bool js_pellum2dx_dragonbones_ArmatureData_get_animations(se::State& s)
{
    auto* cobj = static_cast<ArmatureData*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    // The result is keyed by animation name, so script reads an animation as data.animations.walk.
    // As with Animation's getter, it is a new object on each read.
    bool ok = mapToSeval(cobj->animations, &s.rval());
    SE_PRECONDITION2(ok, false, "Convert dragonBones::AnimationData to se::Value failed!");
    return true;
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_ArmatureData_get_animations)

static bool js_pellum2dx_dragonbones_ArmatureData_get_bones(se::State& s)
{
    auto* cobj = static_cast<ArmatureData*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    // A failed conversion is passed on as the plain false result, with undefined already set by
    // mapToSeval, and without a message from this getter.
    return mapToSeval(cobj->bones, &s.rval());
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_ArmatureData_get_bones)

static bool js_pellum2dx_dragonbones_ArmatureData_get_skins(se::State& s)
{
    auto* cobj = static_cast<ArmatureData*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    return mapToSeval(cobj->skins, &s.rval());
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_ArmatureData_get_skins)

static bool js_pellum2dx_dragonbones_ArmatureData_get_slots(se::State& s)
{
    auto* cobj = static_cast<ArmatureData*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    return mapToSeval(cobj->slots, &s.rval());
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_ArmatureData_get_slots)

static bool js_pellum2dx_dragonbones_DragonBonesData_get_armatureNames(se::State& s)
{
    auto* cobj = static_cast<DragonBonesData*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    // The names are converted to script strings, so the result stays valid after the data has gone
    // back to its pool, unlike the wrappers the other getters return.
    bool ok = std_vector_string_to_seval(cobj->armatureNames, &s.rval());
    SE_PRECONDITION2(ok, false, "Convert ArmatureNames to se::Value failed!");
    return true;
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_DragonBonesData_get_armatureNames)

static bool js_pellum2dx_dragonbones_Slot_get_displayIndex(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_get_displayIndex : Invalid Native Object");
    bool ok = int32_to_seval(cobj->getDisplayIndex(), &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Slot_get_displayIndex to se::Value failed!");
    return true;
}
SE_BIND_PROP_GET(js_pellum2dx_dragonbones_Slot_get_displayIndex)

static bool js_pellum2dx_dragonbones_Slot_set_displayIndex(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_set_displayIndex : Invalid Native Object");
    int32_t index = 0;
    // A property write brings its value as the single argument, so there is no count to check. The
    // conversion comes before the native call, and a value that does not convert leaves the slot
    // showing what it showed.
    bool ok = seval_to_int32(s.args()[0], &index);
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Slot_set_displayIndex : Error processing new value");
    cobj->setDisplayIndex(index);
    return true;
}
SE_BIND_PROP_SET(js_pellum2dx_dragonbones_Slot_set_displayIndex)

static bool js_pellum2dx_dragonbones_Slot_getDisplay(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_getDisplay : Invalid Native Object");
    // An image or mesh shows the slot itself, which is no armature display: only a child
    // armature's display is one.
    bool ok = native_ptr_to_seval<PMArmatureDisplay>(engineDisplayOf(cobj->getChildArmature()), &s.rval());
    SE_PRECONDITION2(ok, false, "Convert dragonBones::DBPMSprite to se::Value failed!");
    return true;
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Slot_getDisplay)

static bool js_pellum2dx_dragonbones_Slot_setDisplay(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_setDisplay : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 2);
        return false;
    }
    PMArmatureDisplay* display = nullptr;
    bool ok = seval_to_native_ptr(args[0], &display);
    SE_PRECONDITION2(ok, false, "Convert se::Value to dragonBones::DBPMSprite failed!");
    int32_t type = 0;
    ok = seval_to_int32(args[1], &type);
    SE_PRECONDITION2(ok, false, "Convert se::Value to dragonBones::DisplayType failed!");
    // A void pointer carries no class, so it has to agree with the type passed beside it: an
    // Armature pointer for DisplayType::Armature, the display's own pointer otherwise.
    void* shown = display;
    if (static_cast<DisplayType>(type) == DisplayType::Armature) {
        // The runtime takes an armature display as the armature it shows; one that would hold
        // itself is refused.
        Armature* armature = display != nullptr ? display->getArmature() : nullptr;
        // The check runs before setDisplay, so a refused armature raises a script error and the
        // slot stays as it was. A null display reaches the check as a null armature.
        SE_PRECONDITION2(PMSlot::canShowChildArmature(cobj, armature), false,
                         "Convert se::Value to dragonBones::DBPMSprite failed!");
        shown = armature;
    }
    cobj->setDisplay(shown, static_cast<DisplayType>(type));
    return true;
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_Slot_setDisplay)

static bool js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData(se::State& s)
{
    auto* cobj = static_cast<BaseFactory*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData : Invalid Native Object");
    const auto& args = s.args();
    const std::size_t argc = args.size();
    // The atlas text and the texture are required; the name defaults to an empty string and the
    // scale to 1. The message names the largest count, so five arguments report "5, was expecting
    // 4".
    if (argc < 2 || argc > 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 4);
        return false;
    }
    std::string json;
    Texture2D* texture = nullptr;
    std::string name;
    float scale = 1.0f;
    // The results are gathered with &= and not &&, so each conversion runs whatever the earlier
    // ones gave, and ok is judged once at the end. The name is converted after the texture pointer
    // was taken, which is why that pointer has to be looked up again below.
    bool ok = seval_to_std_string(args[0], &json);
    ok &= seval_to_native_ptr(args[1], &texture);
    if (argc > 2) ok &= seval_to_std_string(args[2], &name);
    if (argc > 3) ok &= seval_to_float(args[3], &scale);
    // The strings' conversions may have run script that freed the factory or the texture.
    SE_PRECONDITION2(s.nativeThisStillLive(), false,
                     "js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData : Invalid Native Object");
    ok = ok && seval_still_native_ptr(args[1], texture);
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData : Error processing arguments");
    // The text goes in as a C string and so ends at its first zero byte. That suits a text atlas;
    // skeleton data, which may be binary, is passed with its length in parseDragonBonesData.
    TextureAtlasData* result = cobj->parseTextureAtlasData(json.c_str(), texture, name, scale);
    ok = native_ptr_to_rooted_seval<TextureAtlasData>(result, &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasData)


// Members whose shape the generated bindings cannot give: the data of a text that may be binary,
// records a setter replaces and must free, clocks and armatures that must not hold themselves,
// interface pointers handed out as the object they belong to, and listeners that are never kept.

bool js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData(se::State& s)
{
    // From here on the bindings have external linkage and neither an SE_BIND macro nor a line in
    // register_all_dragonbones_manual. Their names and signature must therefore stay as they are
    // for the code that binds them.
    auto* cobj = static_cast<BaseFactory*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData : Invalid Native Object");
    const auto& args = s.args();
    const std::size_t argc = args.size();
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 3);
        return false;
    }
    std::string raw;
    std::string name;
    float scale = 1.0f;
    // A std::string can hold zero bytes, so binary data survives up to the call below, where
    // data() and size() are passed together.
    bool ok = seval_to_std_string(args[0], &raw);
    if (argc > 1) ok &= seval_to_std_string(args[1], &name);
    if (argc > 2) ok &= seval_to_float(args[2], &scale);
    // The strings' conversions may have run script that freed the factory.
    SE_PRECONDITION2(s.nativeThisStillLive(), false,
                     "js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData : Invalid Native Object");
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData : Error processing arguments");
    // With its length: binary data is read within it, from a copy the data keeps.
    DragonBonesData* result = cobj->parseDragonBonesData(raw.data(), raw.size(), name, scale);
    ok = native_ptr_to_rooted_seval<DragonBonesData>(result, &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_BaseFactory_parseDragonBonesData : Error processing arguments");
    return true;
}

// setFrame of a texture data and setColor of a slot data: no script class shows a rectangle or a
// colour transform, so only null (none) converts; the record the data owned goes with it.
template <typename T, typename Clear>
static bool clearOwnedRecord(se::State& s, const char* binding, Clear clear)
{
    // The cast from the untyped native pointer goes by T alone, so T has to be the class on whose
    // prototype the binding is placed.
    auto* cobj = static_cast<T*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(binding, cobj, "%s : Invalid Native Object", binding);
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    // The test comes before clear, so a call with a real value raises an error and leaves the old
    // record in place, neither freed nor replaced.
    JSB_PRECONDITION_IN(binding, args[0].isNullOrUndefined(), "%s : Error processing arguments", binding);
    clear(cobj);
    return true;
}

// The record is freed first and the pointer then set to null, so the data is not left with a
// dangling frame. A second call is harmless, since deleting null does nothing.
bool js_pellum2dx_dragonbones_TextureData_setFrame(se::State& s)
{
    return clearOwnedRecord<TextureData>(s, "js_pellum2dx_dragonbones_TextureData_setFrame", [](TextureData* data) {
        delete data->frame;
        data->setFrame(nullptr);
    });
}

// Ownership is told by address: any colour other than DEFAULT_COLOR is taken to belong to this
// slot data. Code that shares another colour between slots would have it freed here.
bool js_pellum2dx_dragonbones_SlotData_setColor(se::State& s)
{
    return clearOwnedRecord<SlotData>(s, "js_pellum2dx_dragonbones_SlotData_setColor", [](SlotData* data) {
        // The shared default colour is nobody's to free.
        if (data->color != &SlotData::DEFAULT_COLOR) delete data->color;
        data->setColor(nullptr);
    });
}

namespace {

// The animatable part of a clock or an armature script object, or null (with ok false for any
// other object).
bool sevalToAnimatable(const se::Value& value, IAnimatable** out)
{
    *out = nullptr;
    // The clock is tried first and the armature second. Each result is assigned from its own typed
    // pointer, so the compiler adjusts it to the IAnimatable part; going through a void pointer
    // would lose that adjustment.
    WorldClock* clock = nullptr;
    if (seval_to_native_ptr(value, &clock)) {
        *out = clock;
        return true;
    }
    Armature* armature = nullptr;
    if (seval_to_native_ptr(value, &armature)) {
        *out = armature;
        return true;
    }
    return false;
}

} // namespace

bool js_pellum2dx_dragonbones_WorldClock_contains(se::State& s)
{
    auto* cobj = static_cast<WorldClock*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_WorldClock_contains : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    IAnimatable* animatable = nullptr;
    bool ok = sevalToAnimatable(args[0], &animatable);
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_WorldClock_contains : Error processing arguments");
    // The clock compares interface pointers, so the armature or clock has to arrive as its
    // IAnimatable part, which is what sevalToAnimatable delivers.
    return boolean_to_seval(cobj->contains(animatable), &s.rval());
}

bool js_pellum2dx_dragonbones_WorldClock_setClock(se::State& s)
{
    auto* cobj = static_cast<WorldClock*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_WorldClock_setClock : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    WorldClock* clock = nullptr;
    bool ok = seval_to_native_ptr(args[0], &clock);
    // A clock inside itself would advance itself without end.
    ok = ok && (clock == nullptr || (clock != cobj && !cobj->contains(clock)));
    // For example, if clock A contains clock B, then A.setClock(B) ends here with an error and A
    // keeps its present parent. A null clock passes the test and is handed on to setClock.
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_WorldClock_setClock : Error processing arguments");
    cobj->setClock(clock);
    return true;
}

bool js_pellum2dx_dragonbones_Slot_setChildArmature(se::State& s)
{
    auto* cobj = static_cast<Slot*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Slot_setChildArmature : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    Armature* armature = nullptr;
    // The same test guards setDisplay, so an armature refused by one route is refused by the
    // other. It runs only after the conversion has succeeded, when the pointer has been set.
    bool ok = seval_to_native_ptr(args[0], &armature) && PMSlot::canShowChildArmature(cobj, armature);
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Slot_setChildArmature : Error processing arguments");
    cobj->setChildArmature(armature);
    return true;
}

bool js_pellum2dx_dragonbones_Armature_getAnimatable(se::State& s)
{
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_pellum2dx_dragonbones_Armature_getAnimatable : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 0) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 0);
        return false;
    }
    // The armature is its own animatable: its own script object, by its own address.
    bool ok = native_ptr_to_seval<Armature>(cobj, &s.rval());
    SE_PRECONDITION2(ok, false, "js_pellum2dx_dragonbones_Armature_getAnimatable : Error processing arguments");
    return true;
}

// getProxy and getEventDispatcher: the engine display behind the interface, by its own address.
static bool proxyOf(se::State& s, const char* binding)
{
    auto* cobj = static_cast<Armature*>(s.nativeThisObject());
    if (cobj == nullptr) {
        // The location is reported by hand with the binding's name, so the error points to
        // getProxy or getEventDispatcher and not to this shared helper.
        jsb_report_location(__FILE__, __LINE__, binding);
        SE_LOGE("%s : Invalid Native Object", binding);
        return false;
    }
    const auto& args = s.args();
    if (args.size() != 0) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 0);
        return false;
    }
    // The same lookup serves Armature.getDisplay, so the three script functions agree on which
    // display an armature has, and on null when it is not the engine's.
    return native_ptr_to_seval<PMArmatureDisplay>(engineDisplayOf(cobj), &s.rval());
}

bool js_pellum2dx_dragonbones_Armature_getProxy(se::State& s)
{
    return proxyOf(s, "js_pellum2dx_dragonbones_Armature_getProxy");
}

bool js_pellum2dx_dragonbones_Armature_getEventDispatcher(se::State& s)
{
    return proxyOf(s, "js_pellum2dx_dragonbones_Armature_getEventDispatcher");
}

// addDBEventListener and removeDBEventListener of the real-time display: the display marks the
// type and calls its one event callback, never the listener, which is therefore not kept.
static bool markListener(se::State& s, const char* binding, bool add)
{
    auto* cobj = static_cast<PMArmatureDisplay*>(s.nativeThisObject());
    if (cobj == nullptr) {
        jsb_report_location(__FILE__, __LINE__, binding);
        SE_LOGE("%s : Invalid Native Object", binding);
        return false;
    }
    const auto& args = s.args();
    // Two arguments are required, as for any listener call, although the second one is not read.
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 2);
        return false;
    }
    std::string type;
    seval_to_std_string(args[0], &type);
    // The conversion may have run script that freed the display.
    JSB_PRECONDITION_IN(binding, s.nativeThisStillLive(), "%s : Invalid Native Object", binding);
    // The listener is passed as null in both directions, so the event type alone decides what is
    // marked or unmarked.
    if (add) cobj->addDBEventListener(type, nullptr);
    else cobj->removeDBEventListener(type, nullptr);
    return true;
}

bool js_pellum2dx_dragonbones_PMArmatureDisplay_addDBEventListener(se::State& s)
{
    return markListener(s, "js_pellum2dx_dragonbones_PMArmatureDisplay_addDBEventListener", true);
}

bool js_pellum2dx_dragonbones_PMArmatureDisplay_removeDBEventListener(se::State& s)
{
    return markListener(s, "js_pellum2dx_dragonbones_PMArmatureDisplay_removeDBEventListener", false);
}

namespace {

// The runtime recycled or deleted object: its script object (and those of its members) lose
// their native object, and nothing else keeps its address. A box a script made is the runtime's
// from then on: its wrapper's finalizer must not free it again, nor whatever takes its address.
void onRecycleOrDestroy(BaseObject* object, int)
{
    // Runs for each object the runtime gives up, whether it is kept in the pool or deleted. Both
    // cases get the same treatment, so the int is left unnamed. An address can be handed out
    // again, so each table keyed by it has to be cleared here.
    AttachUtilBase::forgetObject(object);
    releaseReplacedTexture(object);
    se::NonRefNativePtrCreatedByCtorMap::erase(object);
    pellum2d::jsbinternal::detachScriptObject(object);
}

// After the script engine's cleanup: every runtime object goes, the factory and the core object
// with them.
void emptyRuntime()
{
    // Asked once and kept, because the factory is destroyed further down. With no factory and no
    // objects the hook returns early and prints nothing.
    const bool factory = PMFactory::isInit();
    if (!factory && BaseObject::getAllObjects().empty()) return;
    DragonBones::checkInPool = false;
    // The timer has to go before destroyFactory, or the manager would be left with the address of
    // a deleted factory.
    if (factory) pellum2d::middleware::MiddlewareManager::getInstance()->removeTimer(PMFactory::getFactory());
    ArmatureCacheMgr::destroyInstance();
    // All textures are released in one pass and the map is emptied. The recycle callbacks that
    // follow then find no entries, so no texture is released twice.
    for (auto& entry : replacedTextures()) entry.second->release();
    replacedTextures().clear();
    // A copy, because destroying the factory and returning objects can change the live list while
    // the loop below walks it.
    const std::vector<BaseObject*> objects = BaseObject::getAllObjects();
    printf("Starting to cleanup dragonbones object, count: %d\n", static_cast<int>(objects.size()));
    {
        // Everything goes: data waiting for its last armature is returned in turn with the rest.
        const Holders::Batch batch;
        // The core objects first: they give back the events and objects they still queue.
        PMFactory::destroyRetired();
        PMFactory::destroyFactory();
        for (BaseObject* object : objects) {
            // Returning one object can return others it owns, such as an armature's slots. Those
            // come up later in the copy and are skipped here, so they are not returned twice.
            if (object != nullptr && !object->isInPool()) object->returnToPool();
        }
    }
    // Runs after the inner block, once the batch has closed and what it held back has been
    // returned; the pool can then be emptied in one go.
    BaseObject::clearPool(0);
    DragonBones::checkInPool = true;
    // A reference this time, so that it shows what is left after the clean-up and the clear()
    // below empties the runtime's own list. Leftover objects are reported and forgotten, not
    // deleted.
    auto& remaining = BaseObject::getAllObjects();
    printf("After cleanup, dragonbones object remained count: %d\n", static_cast<int>(remaining.size()));
    for (BaseObject* object : remaining) {
        // The typeid of the dereferenced pointer gives the object's actual class, spelled as the
        // compiler encodes it. Dereferencing null there would throw, hence the test.
        if (object != nullptr) printf("Leak dragonbones object: %s, %p\n", typeid(*object).name(), static_cast<void*>(object));
    }
    remaining.clear();
    fflush(stdout);
}

} // namespace

namespace dragonBones {

void returnToPoolFromScript(BaseObject* object)
{
    // An object already in its pool is skipped silently, so a script that returns it twice adds it
    // only once.
    if (object->isInPool()) return;
    // Holders::of names whatever still keeps the object. Returning it then would leave that holder
    // with a recycled object, so the call is refused with a log line and script gets no exception.
    if (const char* holder = Holders::of(object)) {
        pellum2d::log("DragonBones: returnToPool refused: the object is held by %s", holder);
        return;
    }
    object->returnToPool();
}

bool ownershipRefused(const char* what, const BaseObject* value, const BaseObject* current)
{
    // True means the caller must leave its field unchanged. The current value is let through
    // first: it is already held by this very owner, so setting it again would otherwise be
    // refused.
    if (value == nullptr || value == current) return false;
    const char* holder = Holders::of(value);
    if (holder == nullptr) return false;
    pellum2d::log("DragonBones: %s refused: the object is held by %s", what, holder);
    return true;
}

bool pointerRefused(const char* what, const BaseObject* receiver, const BaseObject* value)
{
    // For a pointer that is kept but not owned. Being held elsewhere is no obstacle here; what
    // counts is that the value lasts at least as long as the receiver, or the receiver would end
    // up pointing at a recycled object.
    if (value == nullptr || Holders::lastsAsLongAs(value, receiver)) return false;
    const char* holder = Holders::of(value);
    // The holder may be null here, as an object that nothing holds can also be refused, and a null
    // must not reach %s.
    pellum2d::log("DragonBones: %s refused: the object may go back to its pool before this one (it is held by %s)",
                  what, holder != nullptr ? holder : "nothing");
    return true;
}

} // namespace dragonBones

bool register_all_dragonbones_manual(se::Object* global)
{
    // The prototypes have to exist already, so the generated registration of these classes must
    // run before this function. A null setter makes the property read-only.
    __jsb_dragonBones_Slot_proto->defineProperty("globalTransformMatrix",
                                                 js_pellum2dx_dragonbones_Slot_get_globalTransformMatrixRegistry, nullptr);
    __jsb_dragonBones_Animation_proto->defineProperty("animations", js_pellum2dx_dragonbones_Animation_get_animationsRegistry, nullptr);
    __jsb_dragonBones_Armature_proto->defineFunction("getDisplay", js_pellum2dx_dragonbones_Armature_getDisplayRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("getSlots", js_pellum2dx_dragonbones_Armature_getSlotsRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("getBones", js_pellum2dx_dragonbones_Armature_getBonesRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("getBoneByDisplay", js_pellum2dx_dragonbones_Armature_getBoneByDisplayRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("getSlotByDisplay", js_pellum2dx_dragonbones_Armature_getSlotByDisplayRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("setReplacedTexture", js_pellum2dx_dragonbones_Armature_setReplacedTextureRegistry);
    __jsb_dragonBones_Armature_proto->defineFunction("getReplacedTexture", js_pellum2dx_dragonbones_Armature_getReplacedTextureRegistry);
    __jsb_dragonBones_ArmatureData_proto->defineProperty("animations", js_pellum2dx_dragonbones_ArmatureData_get_animationsRegistry, nullptr);
    __jsb_dragonBones_ArmatureData_proto->defineProperty("bones", js_pellum2dx_dragonbones_ArmatureData_get_bonesRegistry, nullptr);
    __jsb_dragonBones_ArmatureData_proto->defineProperty("skins", js_pellum2dx_dragonbones_ArmatureData_get_skinsRegistry, nullptr);
    __jsb_dragonBones_ArmatureData_proto->defineProperty("slots", js_pellum2dx_dragonbones_ArmatureData_get_slotsRegistry, nullptr);
    __jsb_dragonBones_DragonBonesData_proto->defineProperty("armatureNames",
                                                            js_pellum2dx_dragonbones_DragonBonesData_get_armatureNamesRegistry, nullptr);
    // The one property here with a setter: writing slot.displayIndex switches the display through
    // Slot::setDisplayIndex.
    __jsb_dragonBones_Slot_proto->defineProperty("displayIndex", js_pellum2dx_dragonbones_Slot_get_displayIndexRegistry,
                                                 js_pellum2dx_dragonbones_Slot_set_displayIndexRegistry);
    __jsb_dragonBones_Slot_proto->defineFunction("getDisplay", js_pellum2dx_dragonbones_Slot_getDisplayRegistry);
    __jsb_dragonBones_Slot_proto->defineFunction("setDisplay", js_pellum2dx_dragonbones_Slot_setDisplayRegistry);
    __jsb_dragonBones_BaseFactory_proto->defineFunction("parseTextureAtlasData",
                                                        js_pellum2dx_dragonbones_BaseFactory_parseTextureAtlasDataRegistry);

    // From this point recycled and deleted objects lose their script wrappers. An object recycled
    // before the callback is set would keep a wrapper pointing at it.
    BaseObject::setObjectRecycleOrDestroyCallback(onRecycleOrDestroy);
    // The hook runs after the engine's own cleanup, so emptyRuntime may destroy the native objects
    // without script still using them.
    se::ScriptEngine::getInstance()->addAfterCleanupHook(emptyRuntime);
    // Drops an exception left pending by the definitions above, so that it does not surface in the
    // next script that runs.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
