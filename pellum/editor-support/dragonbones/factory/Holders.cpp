// Finding what holds a runtime object, and the data and atlases waiting for their last user.
#include "Holders.h"

#include "../animation/Animation.h"
#include "../animation/AnimationState.h"
#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../event/EventObject.h"
#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "../model/UserData.h"
#include "BaseFactory.h"

#include "base/PMLog.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace dragonBones {

namespace {

using Parts = std::unordered_set<const void*>;

// An object already disposed of, whose return to its pool is put off because a live armature still
// read it. The pointer is bare, so the entry has to go before or when the object is returned.
struct Waiting {
    BaseObject* object;
    std::string name;
};

// The list is built on the first call, so it does not depend on the order in which statics are set
// up. Only disposeShared adds to it, and only forget takes entries out.
std::vector<Waiting>& waiting()
{
    static std::vector<Waiting> list;
    return list;
}

// Number of Holders::Batch objects open at the moment; above zero, recheck only notes that it was
// asked.
int s_batch = 0;
// Set when recheck was asked inside a batch, so that closing the outermost one runs it.
bool s_recheckDue = false;

// Compares type indexes, so only the exact class matches. Where a subclass must be accepted too,
// as with atlases and regions, the code below uses dynamic_cast instead.
template <typename T>
bool isA(const BaseObject* object)
{
    return object->getClassTypeIndex() == T::getTypeIndex();
}

// Null is kept out of the set here and refused again in has, so an unset pointer in a slot or
// display never counts as a use.
void insert(Parts& parts, const void* part)
{
    if (part != nullptr) parts.insert(part);
}

bool has(const Parts& parts, const void* part) { return part != nullptr && parts.count(part) != 0; }

// Skins themselves are not put in the set, only the displays in their lists. Null armatures, skins
// and displays are tolerated.
void addParts(Parts& parts, const ArmatureData* armature)
{
    if (armature == nullptr) return;
    insert(parts, armature);
    for (const auto& animation : armature->animations) insert(parts, animation.second);
    for (const auto& skin : armature->skins) {
        if (skin.second == nullptr) continue;
        for (const auto& list : skin.second->displays) {
            for (const DisplayData* display : list.second) insert(parts, display);
        }
    }
}

// What armatures point to of one piece of data: the data, its armature data, their animations
// and the display data of their skins.
Parts partsOf(const DragonBonesData* data)
{
    Parts parts;
    insert(parts, data);
    for (const auto& armature : data->armatures) addParts(parts, armature.second);
    return parts;
}

// An atlas and its regions.
Parts partsOf(const TextureAtlasData* atlas)
{
    Parts parts;
    insert(parts, atlas);
    for (const auto& texture : atlas->textures) insert(parts, texture.second);
    return parts;
}

// Picks the fitting part list by runtime type; anything else is its own single part. The set
// compares bare addresses, so a pointer inserted as BaseObject matches one taken from the derived
// type only while both share the same address.
Parts partsOf(const BaseObject* object)
{
    if (isA<DragonBonesData>(object)) return partsOf(static_cast<const DragonBonesData*>(object));
    if (const auto* atlas = dynamic_cast<const TextureAtlasData*>(object)) return partsOf(atlas);
    Parts parts;
    if (isA<ArmatureData>(object)) addParts(parts, static_cast<const ArmatureData*>(object));
    else insert(parts, object);
    return parts;
}

// Only image and mesh displays lead to a region; for other kinds the answer is null, and showsAny
// then goes by the display's own address.
const TextureData* textureOf(const DisplayData* display)
{
    if (display == nullptr) return nullptr;
    if (isA<ImageDisplayData>(display)) return static_cast<const ImageDisplayData*>(display)->texture;
    if (isA<MeshDisplayData>(display)) return static_cast<const MeshDisplayData*>(display)->texture;
    return nullptr;
}

// A display counts in three ways: it is a part itself, its region is one, or the region's atlas is
// one. The last still matches when the atlas no longer lists that region.
bool showsAny(const DisplayData* display, const Parts& parts)
{
    if (display == nullptr) return false;
    const TextureData* texture = textureOf(display);
    return has(parts, display) || has(parts, texture) || (texture != nullptr && has(parts, texture->parent));
}

// Whether a slot reads one of the parts: the display data it may show and the region it shows.
bool slotUses(const Slot* slot, const Parts& parts)
{
    // The region shown now is asked of the slot directly, as it need not be the one its display
    // data names.
    const TextureData* texture = slot->getTextureData();
    if (has(parts, texture) || (texture != nullptr && has(parts, texture->parent))) return true;
    if (showsAny(slot->getDisplayData(), parts)) return true;
    for (const DisplayData* display : slot->getDisplayDatas()) {
        if (showsAny(display, parts)) return true;
    }
    // The raw list is optional and is checked on its own, since it may name displays that the
    // current list no longer has.
    if (const auto* raw = slot->getRawDisplayDatas()) {
        for (const DisplayData* display : *raw) {
            if (showsAny(display, parts)) return true;
        }
    }
    return false;
}

// Whether a live armature reads one of the parts: its data, its animations (replaced ones
// too) and playing states, and what its slots show.
bool armatureUses(const Armature* armature, const Parts& parts)
{
    // An armature without data counts as using nothing. ArmatureClearing relies on this: once
    // clearing has dropped the data, the armature no longer holds waiting objects back.
    const ArmatureData* data = armature->getArmatureData();
    if (data == nullptr) return false;
    if (has(parts, data) || has(parts, data->parent)) return true;
    if (const Animation* animation = armature->getAnimation()) {
        for (const auto& entry : animation->getAnimations()) {
            if (has(parts, entry.second)) return true;
        }
        // States are checked besides the animation map, because one may still play an animation
        // that the map no longer lists.
        for (const AnimationState* state : animation->getStates()) {
            if (state != nullptr && has(parts, state->getAnimationData())) return true;
        }
    }
    for (const Slot* slot : armature->getSlots()) {
        if (slotUses(slot, parts)) return true;
    }
    return false;
}

// Live armatures that read one of the parts; disposed ones whose return is buffered count.
bool anyArmatureUses(const Parts& parts)
{
    // The walk has no early exit, so after the first hit the flag merely skips the costly check
    // for the remaining objects.
    bool used = false;
    BaseObject::_forEachInUse([&](BaseObject* object) {
        if (!used && isA<Armature>(object)) used = armatureUses(static_cast<const Armature*>(object), parts);
    });
    return used;
}

// Asks every live factory, not just the one disposing, because the same data or atlas may be
// stored in several.
bool storedInFactory(const BaseObject* object)
{
    for (const BaseFactory* factory : BaseFactory::getLiveFactories()) {
        if (factory->_stores(object)) return true;
    }
    return false;
}

template <typename Map>
bool mapHolds(const Map& map, const void* object)
{
    return std::any_of(map.begin(), map.end(), [object](const typename Map::value_type& entry) {
        return static_cast<const void*>(entry.second) == object;
    });
}

// Returns wording for the first holder found, or null if the object is free. The cheap lookups
// come first; the walk over all live armatures is the last resort.
const char* holderOfData(const BaseObject* object, const char* user)
{
    if (storedInFactory(object)) return "a factory";
    if (Holders::isWaiting(object)) return "the runtime until the last armature using it goes";
    return anyArmatureUses(partsOf(object)) ? user : nullptr;
}

// Whether clearing the candidate returns the object to its pool.
bool owns(const BaseObject* candidate, const BaseObject* object)
{
    // Each branch mirrors one owning type. Skins have no branch, so a display data in a skin is
    // reported as having no owner.
    if (isA<DragonBonesData>(candidate)) {
        const auto* data = static_cast<const DragonBonesData*>(candidate);
        return data->userData == object || mapHolds(data->armatures, object);
    }
    if (isA<ArmatureData>(candidate)) {
        const auto* armature = static_cast<const ArmatureData*>(candidate);
        return armature->userData == object || mapHolds(armature->bones, object) || mapHolds(armature->slots, object) ||
               mapHolds(armature->skins, object) || mapHolds(armature->animations, object) ||
               mapHolds(armature->constraints, object);
    }
    if (isA<BoneData>(candidate)) return static_cast<const BoneData*>(candidate)->userData == object;
    if (isA<SlotData>(candidate)) return static_cast<const SlotData*>(candidate)->userData == object;
    if (isA<ActionData>(candidate)) return static_cast<const ActionData*>(candidate)->data == object;
    if (isA<BoundingBoxDisplayData>(candidate)) {
        return static_cast<const BoundingBoxDisplayData*>(candidate)->boundingBox == object;
    }
    const auto* atlas = dynamic_cast<const TextureAtlasData*>(candidate);
    return atlas != nullptr && mapHolds(atlas->textures, object);
}

// Loaded data has one owner for each of its parts.
bool isDataPart(const BaseObject* object)
{
    return isA<ArmatureData>(object) || isA<BoneData>(object) || isA<SlotData>(object) || isA<SkinData>(object) ||
           isA<AnimationData>(object) || isA<UserData>(object) || dynamic_cast<const TextureData*>(object) != nullptr ||
           dynamic_cast<const BoundingBoxData*>(object) != nullptr;
}

// User data is told apart first because data, armatures, bones, slots and actions can all own it.
// After the other owner types are ruled out, what remains is a region in its atlas.
const char* holderOfDataPart(const BaseObject* part)
{
    if (const BaseObject* owner = Holders::ownerOf(part)) {
        if (isA<UserData>(part)) return "the data it belongs to";
        if (isA<DragonBonesData>(owner)) return "its DragonBones data";
        if (isA<ArmatureData>(owner)) return "its armature data";
        if (isA<BoundingBoxDisplayData>(owner)) return "its bounding-box display";
        return "its texture atlas";
    }
    // Once their holders let them go, live armatures may still read regions and armature data.
    if (dynamic_cast<const TextureData*>(part) != nullptr) {
        return anyArmatureUses(partsOf(part)) ? "a slot showing it" : nullptr;
    }
    if (isA<ArmatureData>(part)) return anyArmatureUses(partsOf(part)) ? "a live armature built from it" : nullptr;
    return nullptr;
}

// The order decides which holder is named when several apply: an armature shown by a slot is
// reported as the slot's, even if it also has a proxy or a clock.
const char* holderOfArmature(const Armature* armature)
{
    if (armature->_holderSlot != nullptr) return "the slot that shows it";
    if (armature->getProxy() != nullptr) return "its armature display (an armature goes with dispose())";
    if (armature->getClock() != nullptr) return "a world clock";
    return nullptr;
}

// Returns data or an atlas now, or once no armature uses it; a factory that stores it keeps it.
void disposeShared(BaseObject* object, const char* kind, const char* use, const std::string& name)
{
    // Makes a repeated dispose harmless: an object already pooled is not returned twice, and one
    // already waiting gets no second entry.
    if (object == nullptr || object->isInPool() || Holders::isWaiting(object)) return;
    // A caller that wants the object returned must take it out of the factory's map first, or the
    // call ends here with only a log line.
    if (storedInFactory(object)) {
        pellum2d::log("DragonBones: %s \"%s\" is not returned to its pool: a factory still stores it", kind, name.c_str());
        return;
    }
    if (anyArmatureUses(partsOf(object))) {
        waiting().push_back({object, name});
        pellum2d::log("DragonBones: %s \"%s\" goes back to its pool when the last armature %s it goes", kind,
                      name.c_str(), use);
        return;
    }
    object->returnToPool();
}

} // namespace

// Null means that nothing holds the object, which is also the answer for a null or pooled one.
// Shared data and its parts are sorted out first; what is left is tied to an armature, except
// events and internal objects.
const char* Holders::of(const BaseObject* object)
{
    if (object == nullptr || object->isInPool()) return nullptr;
    if (isA<DragonBonesData>(object)) return holderOfData(object, "a live armature built from it");
    if (dynamic_cast<const TextureAtlasData*>(object) != nullptr) {
        return holderOfData(object, "a live armature showing it");
    }
    if (isDataPart(object)) return holderOfDataPart(object);
    if (isA<Armature>(object)) return holderOfArmature(static_cast<const Armature*>(object));
    const Armature* armature = nullptr;
    const char* holder = "its armature";
    if (const auto* part = dynamic_cast<const TransformObject*>(object)) {
        armature = part->getArmature();
    } else if (isA<Animation>(object)) {
        armature = static_cast<const Animation*>(object)->getArmature();
    } else if (isA<AnimationState>(object)) {
        armature = static_cast<const AnimationState*>(object)->getArmature();
        holder = "the animation playing it";
    } else if (isA<EventObject>(object)) {
        return "the runtime, which returns an event after its dispatch";
    } else {
        // Objects scripts never see on their own: what made them returns them.
        return "its owner";
    }
    return armature != nullptr ? holder : nullptr;
}

// Scans all objects in use and keeps the first that owns this one, so each call costs a full walk.
// Null means no owner was found.
const BaseObject* Holders::ownerOf(const BaseObject* object)
{
    if (object == nullptr || object->isInPool()) return nullptr;
    const BaseObject* owner = nullptr;
    BaseObject::_forEachInUse([&](BaseObject* candidate) {
        if (owner == nullptr && owns(candidate, object)) owner = candidate;
    });
    return owner;
}

// True if the value is the receiver's owner, belongs to the receiver, or shares its owner. For
// armature data A in data D, that covers D, a skin of A and another armature data of D. A value
// without an owner passes only as the receiver's owner, so two ownerless objects give false.
bool Holders::lastsAsLongAs(const BaseObject* value, const BaseObject* receiver)
{
    if (value == nullptr || receiver == nullptr) return false;
    const BaseObject* owner = ownerOf(receiver);
    if (owner != nullptr && value == owner) return true;
    const BaseObject* valueOwner = ownerOf(value);
    return valueOwner != nullptr && (valueOwner == receiver || valueOwner == owner);
}

// The word "using" completes the log line about the last armature; atlases pass "showing".
void Holders::dispose(DragonBonesData* data, const std::string& name) { disposeShared(data, "data", "using", name); }

void Holders::dispose(TextureAtlasData* atlas, const std::string& name)
{
    disposeShared(atlas, "texture atlas", "showing", name);
}

bool Holders::isWaiting(const BaseObject* object)
{
    const auto& list = waiting();
    return std::any_of(list.begin(), list.end(), [object](const Waiting& entry) { return entry.object == object; });
}

void Holders::forget(const BaseObject* object)
{
    auto& list = waiting();
    const auto same = [object](const Waiting& entry) { return entry.object == object; };
    list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
}

// Must run while the atlas still lists its regions, since they are read from there. Displays
// anywhere may point to them, so all objects in use are searched and matching pointers set to
// null; otherwise they would go on naming regions that are gone.
void Holders::atlasCleared(const TextureAtlasData* atlas)
{
    forget(atlas);
    if (atlas->textures.empty()) return;
    const Parts regions = partsOf(atlas);
    BaseObject::_forEachInUse([&regions](BaseObject* object) {
        if (isA<ImageDisplayData>(object)) {
            auto* image = static_cast<ImageDisplayData*>(object);
            if (has(regions, image->texture)) image->texture = nullptr;
        } else if (isA<MeshDisplayData>(object)) {
            auto* mesh = static_cast<MeshDisplayData*>(object);
            if (has(regions, mesh->texture)) mesh->texture = nullptr;
        }
    });
}

// Returns each waiting object that no armature uses any more. Inside a batch it is put off, so
// that many changes cost one pass.
void Holders::recheck()
{
    if (s_batch > 0) {
        s_recheckDue = true;
        return;
    }
    s_recheckDue = false;
    // Returns below change the list.
    const std::vector<Waiting> entries = waiting();
    for (const Waiting& entry : entries) {
        // Returning an earlier entry may have taken this one off the live list; the copied entry
        // is then stale and its object must not be touched.
        if (!isWaiting(entry.object)) continue;
        // Stored again since it was disposed of: the factory has it back, so the wait ends without
        // a return.
        if (storedInFactory(entry.object)) {
            forget(entry.object);
            continue;
        }
        if (anyArmatureUses(partsOf(entry.object))) continue;
        // The entry goes first, so that code run by the return does not find the object still
        // waiting and return it again.
        forget(entry.object);
        entry.object->returnToPool();
    }
}

// Has to be made before the armature is cleared, while its data and slots can still be read. One
// hit is enough, because recheck looks at the whole list anyway.
Holders::ArmatureClearing::ArmatureClearing(const Armature* armature)
{
    for (const Waiting& entry : waiting()) {
        if (armatureUses(armature, partsOf(entry.object))) {
            _usedWaiting = true;
            return;
        }
    }
}

// Must run after the clearing, when the armature no longer reads the objects. If it used none of
// them, the pass is skipped.
Holders::ArmatureClearing::~ArmatureClearing()
{
    if (_usedWaiting) recheck();
}

Holders::Batch::Batch() { ++s_batch; }

// Only the outermost batch acts. With two nested and a recheck asked inside, the inner end brings
// the count from 2 to 1 and does nothing; the outer brings it to 0 and runs one pass.
Holders::Batch::~Batch()
{
    if (--s_batch == 0 && s_recheckDue) recheck();
}

} // namespace dragonBones
