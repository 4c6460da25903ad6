// Skeleton construction, the update cache, skins and change skins, and attachment lookup.
#include "spine/Skeleton.h"

#include "spine/Attachments.h"
#include "spine/Bone.h"
#include "spine/ConstraintData.h"
#include "spine/ContainerUtil.h"
#include "spine/IkConstraint.h"
#include "spine/PathConstraint.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/TransformConstraint.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace spine {

// Builds a skeleton from its data and keeps the order in which its parts are updated. The
// constructor makes bones, then slots, then constraints, since each kind refers to the ones before
// it, and ends with updateCache(). That method sorts active bones and constraints into
// _updateCache, with the bones a constraint depends on before it and the bones it disturbs after
// it; updateWorldTransform() then runs the list as it stands. setSkin() rebuilds the order,
// because the skin decides which bones and constraints are active. Attachments are looked up by
// name in the change skins, the current skin and the default skin.
Skeleton::Skeleton(SkeletonData* skeletonData)
    : _data(skeletonData), _skin(nullptr), _color(1, 1, 1, 1), _time(0), _scaleX(1), _scaleY(1), _x(0), _y(0)
{
    // Indices in the data are checked: a parent must come before its child and a slot's bone
    // must exist. Data that breaks this is reported; the bone is made a root and the slot is
    // left out rather than reading past the lists.
    _bones.reserve(_data->getBones().size());
    for (size_t i = 0; i < _data->getBones().size(); ++i) {
        BoneData* data = _data->getBones()[i];
        Bone* bone;
        if (data->getParent() == nullptr) {
            bone = new (__FILE__, __LINE__) Bone(*data, *this, nullptr);
        } else {
            // _bones holds the bones made so far, so an index beyond it means a parent that comes
            // later: bone 3 with parent index 5 finds three entries and becomes a root.
            int parentIndex = data->getParent()->getIndex();
            if (parentIndex < 0 || static_cast<size_t>(parentIndex) >= _bones.size()) {
                printf("Bone %s: parent index %d out of range\n", data->getName().buffer(), parentIndex);
                bone = new (__FILE__, __LINE__) Bone(*data, *this, nullptr);
            } else {
                Bone* parent = _bones[parentIndex];
                bone = new (__FILE__, __LINE__) Bone(*data, *this, parent);
                parent->getChildren().add(bone);
            }
        }
        _bones.add(bone);
    }

    _slots.reserve(_data->getSlots().size());
    _drawOrder.reserve(_data->getSlots().size());
    for (size_t i = 0; i < _data->getSlots().size(); ++i) {
        SlotData* data = _data->getSlots()[i];
        int boneIndex = data->getBoneData().getIndex();
        if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= _bones.size()) {
            printf("Slot %s: bone index %d out of range\n", data->getName().buffer(), boneIndex);
            continue;
        }
        Slot* slot = new (__FILE__, __LINE__) Slot(*data, *_bones[boneIndex]);
        _slots.add(slot);
        _drawOrder.add(slot);
    }

    _ikConstraints.reserve(_data->getIkConstraints().size());
    for (size_t i = 0; i < _data->getIkConstraints().size(); ++i)
        _ikConstraints.add(new (__FILE__, __LINE__) IkConstraint(*_data->getIkConstraints()[i], *this));

    _transformConstraints.reserve(_data->getTransformConstraints().size());
    for (size_t i = 0; i < _data->getTransformConstraints().size(); ++i)
        _transformConstraints.add(
            new (__FILE__, __LINE__) TransformConstraint(*_data->getTransformConstraints()[i], *this));

    _pathConstraints.reserve(_data->getPathConstraints().size());
    for (size_t i = 0; i < _data->getPathConstraints().size(); ++i)
        _pathConstraints.add(new (__FILE__, __LINE__) PathConstraint(*_data->getPathConstraints()[i], *this));

    _changeSkins.reserve(5);
    updateCache();
}

// _drawOrder repeats the pointers held in _slots, so it must not be cleaned up as well. The
// skeleton data and the skins are not freed here.
Skeleton::~Skeleton()
{
    ContainerUtil::cleanUpVectorOfPointers(_bones);
    ContainerUtil::cleanUpVectorOfPointers(_slots);
    ContainerUtil::cleanUpVectorOfPointers(_ikConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_transformConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_pathConstraints);
}

// A path constraint depends on the bones of every path attachment its target slot may show: in
// each change skin, the current skin, the default skin and every skin of the data, then the one
// the slot shows. That walk is the same for every constraint on the slot while one order is made
// (neither skins nor attachments change meanwhile), and sorting a bone a second time does
// nothing, as nothing in between marks it unsorted. So each slot's walk is made once, as the
// bones it sorts in the order first met, and each constraint sorts that list: the same order as
// walking every skin for every constraint, in time linear in the skins' entries.
struct Skeleton::PathDependencies {
    // Per target slot index, the data's skins with entries for it, in data order.
    std::unordered_map<size_t, std::vector<Skin*>> skinsBySlot;
    // skinsBySlot is filled at the first request and then serves the other slots of the same
    // updateCache() run.
    bool skinsFound = false;
    std::unordered_map<const Slot*, std::vector<Bone*>> bonesBySlot;
    // The list being filled. It points into bonesBySlot, whose elements stay in place when others
    // are inserted.
    std::vector<Bone*>* walk = nullptr;
    // The walk each bone was last listed by, by bone index.
    std::vector<size_t> listedBy;
    // Raised before each walk, so 0 in listedBy marks a bone that no walk has listed.
    size_t walkCount = 0;
};

// Rebuilds the update order from nothing. Constraints come first, by order value, each pulling in
// the bones it needs through sortBone(), and the remaining bones follow. It has to run again when
// the skin or a constraint's target changes, as updateWorldTransform() does not check the list.
void Skeleton::updateCache()
{
    _updateCache.clear();
    _updateCacheReset.clear();

    for (size_t i = 0, n = _bones.size(); i < n; ++i) {
        Bone* bone = _bones[i];
        // A bone that needs a skin starts out sorted, so that sortBone() passes over it, and
        // inactive, so that sortReset() does too. The loop over the skin's bones lifts both.
        bone->_sorted = bone->_data.isSkinRequired();
        bone->_active = !bone->_sorted;
        bone->_cached = false;
    }

    if (_skin) {
        // Each walk up stops where an earlier one passed, so the skin's bones cost one visit each.
        std::vector<bool> walked(_bones.size());
        Vector<BoneData*>& skinBones = _skin->getBones();
        for (size_t i = 0, n = skinBones.size(); i < n; i++) {
            int index = skinBones[i]->getIndex();
            if (index < 0 || static_cast<size_t>(index) >= _bones.size()) continue;
            // A bone depends on the transforms of its parents, so the bones above it are made
            // active too, even those that need a skin and are not listed by this one.
            for (Bone* bone = _bones[index]; bone; bone = bone->_parent) {
                int at = bone->_data.getIndex();
                bool known = at >= 0 && static_cast<size_t>(at) < walked.size() && _bones[at] == bone;
                if (known && walked[at]) break;
                if (known) walked[at] = true;
                bone->_sorted = false;
                bone->_active = true;
            }
        }
    }

    size_t ikCount = _ikConstraints.size();
    size_t transformCount = _transformConstraints.size();
    size_t pathCount = _pathConstraints.size();
    size_t constraintCount = ikCount + transformCount + pathCount;

    // At most one constraint per order value: IK before transform before path, list order within
    // a kind. Found through one table by order rather than a search per order value.
    struct Ordered {
        IkConstraint* ik = nullptr;
        TransformConstraint* transform = nullptr;
        PathConstraint* path = nullptr;
        bool taken() const { return ik || transform || path; }
    };
    // Order values from 0 to constraintCount - 1 have a place. With two IK constraints and one
    // path constraint, an order of 3 is passed over, and so is a second constraint with a value
    // already taken; neither enters the cache.
    std::vector<Ordered> byOrder(constraintCount);
    for (size_t i = 0; i < ikCount; ++i) {
        size_t order = _ikConstraints[i]->getData().getOrder();
        if (order < constraintCount && !byOrder[order].taken()) byOrder[order].ik = _ikConstraints[i];
    }
    for (size_t i = 0; i < transformCount; ++i) {
        size_t order = _transformConstraints[i]->getData().getOrder();
        if (order < constraintCount && !byOrder[order].taken()) byOrder[order].transform = _transformConstraints[i];
    }
    for (size_t i = 0; i < pathCount; ++i) {
        size_t order = _pathConstraints[i]->getData().getOrder();
        if (order < constraintCount && !byOrder[order].taken()) byOrder[order].path = _pathConstraints[i];
    }
    PathDependencies pathDependencies;
    for (const Ordered& entry : byOrder) {
        if (entry.ik)
            sortIkConstraint(entry.ik);
        else if (entry.transform)
            sortTransformConstraint(entry.transform);
        else if (entry.path)
            sortPathConstraint(entry.path, pathDependencies);
    }

    // Adds the bones that no constraint needed and those that sortReset() released after a
    // constraint.
    for (size_t b = 0, n = _bones.size(); b < n; ++b) sortBone(_bones[b]);
}

void Skeleton::printUpdateCache()
{
    for (size_t i = 0; i < _updateCache.size(); i++) {
        Updatable* updatable = _updateCache[i];
        if (updatable->getRTTI().isExactly(Bone::rtti)) {
            printf("bone %s\n", static_cast<Bone*>(updatable)->getData().getName().buffer());
        } else if (updatable->getRTTI().isExactly(TransformConstraint::rtti)) {
            printf("transform constraint %s\n",
                   static_cast<TransformConstraint*>(updatable)->getData().getName().buffer());
        } else if (updatable->getRTTI().isExactly(IkConstraint::rtti)) {
            printf("ik constraint %s\n", static_cast<IkConstraint*>(updatable)->getData().getName().buffer());
        } else if (updatable->getRTTI().isExactly(PathConstraint::rtti)) {
            printf("path constraint %s\n", static_cast<PathConstraint*>(updatable)->getData().getName().buffer());
        }
    }
}

// A bone on the reset list is used by a constraint without an update of its own before it. Its
// applied values are therefore copied from the local pose, or the constraint would start from what
// the previous run left there. The copy has to be complete before the first update() call.
void Skeleton::updateWorldTransform()
{
    for (size_t i = 0, n = _updateCacheReset.size(); i < n; ++i) {
        Bone* bone = _updateCacheReset[i];
        bone->_ax = bone->_x;
        bone->_ay = bone->_y;
        bone->_arotation = bone->_rotation;
        bone->_ascaleX = bone->_scaleX;
        bone->_ascaleY = bone->_scaleY;
        bone->_ashearX = bone->_shearX;
        bone->_ashearY = bone->_shearY;
        bone->_appliedValid = true;
    }
    for (size_t i = 0, n = _updateCache.size(); i < n; ++i) _updateCache[i]->update();
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

// Resets the settings of the constraints along with the bones, but neither the slots nor the draw
// order.
void Skeleton::setBonesToSetupPose()
{
    for (size_t i = 0, n = _bones.size(); i < n; ++i) _bones[i]->setToSetupPose();

    for (size_t i = 0, n = _ikConstraints.size(); i < n; ++i) {
        IkConstraint* constraint = _ikConstraints[i];
        IkConstraintData& data = constraint->getData();
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
        constraint->setMix(data.getMix());
        constraint->setSoftness(data.getSoftness());
    }

    for (size_t i = 0, n = _transformConstraints.size(); i < n; ++i) {
        TransformConstraint* constraint = _transformConstraints[i];
        TransformConstraintData& data = constraint->getData();
        constraint->setRotateMix(data.getRotateMix());
        constraint->setTranslateMix(data.getTranslateMix());
        constraint->setScaleMix(data.getScaleMix());
        constraint->setShearMix(data.getShearMix());
    }

    for (size_t i = 0, n = _pathConstraints.size(); i < n; ++i) {
        PathConstraint* constraint = _pathConstraints[i];
        PathConstraintData& data = constraint->getData();
        constraint->setPosition(data.getPosition());
        constraint->setSpacing(data.getSpacing());
        constraint->setRotateMix(data.getRotateMix());
        constraint->setTranslateMix(data.getTranslateMix());
    }
}

void Skeleton::setSlotsToSetupPose()
{
    _drawOrder.clear();
    for (size_t i = 0, n = _slots.size(); i < n; ++i) _drawOrder.add(_slots[i]);
    for (size_t i = 0, n = _slots.size(); i < n; ++i) _slots[i]->setToSetupPose();
}

Bone* Skeleton::findBone(const String& boneName) { return ContainerUtil::findWithDataName(_bones, boneName); }

int Skeleton::findBoneIndex(const String& boneName) { return ContainerUtil::findIndexWithDataName(_bones, boneName); }

Slot* Skeleton::findSlot(const String& slotName) { return ContainerUtil::findWithDataName(_slots, slotName); }

int Skeleton::findSlotIndex(const String& slotName) { return ContainerUtil::findIndexWithDataName(_slots, slotName); }

void Skeleton::setSkin(const String& skinName)
{
    Skin* foundSkin = _data->findSkin(skinName);
    // A null result is passed on and removes the current skin.
    setSkin(foundSkin);
}

// When one skin replaces another, attachAll() moves the slots over from the old one. With no skin
// before, each slot's setup attachment is looked up in the new skin, and a slot it has nothing for
// keeps what it shows. Removing the skin leaves the slots as they are. updateCache() reads _skin,
// so it runs after the assignment.
void Skeleton::setSkin(Skin* newSkin)
{
    if (_skin == newSkin) return;
    if (newSkin) {
        if (_skin) {
            Skeleton& thisRef = *this;
            newSkin->attachAll(thisRef, *_skin);
        } else {
            for (size_t i = 0, n = _slots.size(); i < n; ++i) {
                Slot* slot = _slots[i];
                const String& name = slot->getData().getAttachmentName();
                if (name.length() > 0) {
                    Attachment* attachment = newSkin->getAttachment(i, name);
                    if (attachment) slot->setAttachment(attachment);
                }
            }
        }
    }
    _skin = newSkin;
    updateCache();
}

// Looks up again, by the name of the attachment now shown, each slot the skin has an entry for.
// getAttachment() answers from whichever skin has priority at that moment, so the same routine
// serves adding and removing a skin. Empty slots stay empty, and a slot whose name is not found
// keeps its attachment.
void Skeleton::resolveChangeSkinEntries(Skin* skin)
{
    Skin::AttachmentMap::Entries entries = skin->getAttachments();
    while (entries.hasNext()) {
        Skin::AttachmentMap::Entry& entry = entries.next();
        if (entry._slotIndex >= _slots.size()) continue;
        Slot* slot = _slots[entry._slotIndex];
        Attachment* shown = slot->getAttachment();
        if (!shown) continue;
        Attachment* attachment = getAttachment(static_cast<int>(entry._slotIndex), shown->getName());
        if (attachment) slot->setAttachment(attachment);
    }
}

void Skeleton::addChangeSkin(Skin* skin)
{
    if (!skin) return;
    // Added before resolving, so that the lookup sees the new skin. At the end of the list it
    // yields to earlier change skins that have the same entry.
    _changeSkins.push_back(skin);
    resolveChangeSkinEntries(skin);
}

// Removes the first match, so a skin added twice needs two removals. A skin that was not added is
// ignored.
void Skeleton::removeChangeSkin(Skin* skin)
{
    for (auto it = _changeSkins.begin(); it != _changeSkins.end(); ++it) {
        if (*it == skin) {
            // Erased before resolving, so that the lookup falls through to the skins that remain.
            // The iterator is invalid from here on, hence the return below.
            _changeSkins.erase(it);
            resolveChangeSkinEntries(skin);
            return;
        }
    }
}

Attachment* Skeleton::getAttachment(const String& slotName, const String& attachmentName)
{
    return getAttachment(_data->findSlotIndex(slotName), attachmentName);
}

// The first match wins: change skins in the order they were added, then the current skin, then the
// default skin. A negative index gives null.
Attachment* Skeleton::getAttachment(int slotIndex, const String& attachmentName)
{
    if (slotIndex < 0) return nullptr;
    size_t index = static_cast<size_t>(slotIndex);
    for (Skin* skin : _changeSkins) {
        Attachment* attachment = skin->getAttachment(index, attachmentName);
        if (attachment) return attachment;
    }
    if (_skin) {
        Attachment* attachment = _skin->getAttachment(index, attachmentName);
        if (attachment) return attachment;
    }
    if (_data->getDefaultSkin()) return _data->getDefaultSkin()->getAttachment(index, attachmentName);
    return nullptr;
}

// An empty name clears the slot, and so does a name that getAttachment() does not find.
void Skeleton::setAttachment(const String& slotName, const String& attachmentName)
{
    for (size_t i = 0, n = _slots.size(); i < n; ++i) {
        Slot* slot = _slots[i];
        if (slot->getData().getName() == slotName) {
            Attachment* attachment = nullptr;
            if (attachmentName.length() > 0) attachment = getAttachment(static_cast<int>(i), attachmentName);
            slot->setAttachment(attachment);
            return;
        }
    }
    printf("Slot not found: %s", slotName.buffer());
}

IkConstraint* Skeleton::findIkConstraint(const String& constraintName)
{
    for (size_t i = 0, n = _ikConstraints.size(); i < n; ++i)
        if (_ikConstraints[i]->getData().getName() == constraintName) return _ikConstraints[i];
    return nullptr;
}

TransformConstraint* Skeleton::findTransformConstraint(const String& constraintName)
{
    for (size_t i = 0, n = _transformConstraints.size(); i < n; ++i)
        if (_transformConstraints[i]->getData().getName() == constraintName) return _transformConstraints[i];
    return nullptr;
}

PathConstraint* Skeleton::findPathConstraint(const String& constraintName)
{
    for (size_t i = 0, n = _pathConstraints.size(); i < n; ++i)
        if (_pathConstraints[i]->getData().getName() == constraintName) return _pathConstraints[i];
    return nullptr;
}

void Skeleton::update(float delta) { _time += delta; }

// The first bone is a root whatever its data says, because the constructor finds no earlier bone
// that could be its parent.
Bone* Skeleton::getRootBone() { return _bones.size() == 0 ? nullptr : _bones[0]; }

namespace {

// The target must be active and, if the constraint needs a skin, the current skin must list it.
// Change skins are not asked.
bool constraintActive(bool targetActive, ConstraintData& data, Skin* skin)
{
    return targetActive && (!data.isSkinRequired() || (skin && skin->getConstraints().contains(&data)));
}

} // namespace

// Puts the target and the first constrained bone ahead of the constraint and releases the bones
// below for another update after it. An inactive constraint does not enter the cache.
void Skeleton::sortIkConstraint(IkConstraint* constraint)
{
    Bone* target = constraint->getTarget();
    constraint->_active = target && constraintActive(target->isActive(), constraint->_data, _skin);
    if (!constraint->_active) return;
    Vector<Bone*>& constrained = constraint->getBones();
    if (constrained.size() == 0) return;

    sortBone(target);

    Bone* parent = constrained[0];
    sortBone(parent);

    if (constrained.size() > 1) {
        // The last bone is not sorted for its own sake, so unless it is in the cache already, its
        // applied values need the reset in updateWorldTransform().
        Bone* child = constrained[constrained.size() - 1];
        if (!child->_cached) _updateCacheReset.add(child);
    }

    _updateCache.add(constraint);

    // The release has to come first: the last bone can lie below the first and would be unmarked
    // with the others. Marked sorted afterwards, it is not queued again behind the constraint.
    sortReset(parent->getChildren());
    constrained[constrained.size() - 1]->_sorted = true;
}

// The bones that shape the path and the constrained bones are updated before the constraint, which
// reads the world transforms of both. The bones below the constrained ones are then released, so
// that they are updated from the moved parents.
void Skeleton::sortPathConstraint(PathConstraint* constraint, PathDependencies& dependencies)
{
    Slot* slot = constraint->getTarget();
    constraint->_active = slot && constraintActive(slot->getBone().isActive(), constraint->_data, _skin);
    if (!constraint->_active) return;

    for (Bone* bone : pathDependencies(*slot, dependencies)) sortBone(bone);

    Vector<Bone*>& constrained = constraint->getBones();
    size_t boneCount = constrained.size();
    for (size_t i = 0; i < boneCount; ++i) sortBone(constrained[i]);

    _updateCache.add(constraint);

    for (size_t i = 0; i < boneCount; i++) sortReset(constrained[i]->getChildren());
    // This needs a loop of its own, because releasing the children of one bone can unmark another.
    // If A and its child B are both constrained, the release for A clears B; were B left unsorted,
    // its own update would follow and overwrite the constraint's result.
    for (size_t i = 0; i < boneCount; i++) constrained[i]->_sorted = true;
}

void Skeleton::sortTransformConstraint(TransformConstraint* constraint)
{
    Bone* target = constraint->getTarget();
    constraint->_active = target && constraintActive(target->isActive(), constraint->_data, _skin);
    if (!constraint->_active) return;

    sortBone(target);

    Vector<Bone*>& constrained = constraint->getBones();
    size_t boneCount = constrained.size();
    // In local mode the constrained bones are not queued themselves: their parents are, and their
    // applied values are reset from the local pose unless they are in the cache already. Otherwise
    // the bones are updated before the constraint.
    if (constraint->_data.isLocal()) {
        for (size_t i = 0; i < boneCount; i++) {
            Bone* child = constrained[i];
            if (child->getParent()) sortBone(child->getParent());
            if (!child->_cached) _updateCacheReset.add(child);
        }
    } else {
        for (size_t i = 0; i < boneCount; ++i) sortBone(constrained[i]);
    }

    _updateCache.add(constraint);

    for (size_t i = 0; i < boneCount; ++i) sortReset(constrained[i]->getChildren());
    for (size_t i = 0; i < boneCount; ++i) constrained[i]->_sorted = true;
}

// Returns the bones to sort for a slot, collected at the first request and reused by other
// constraints on that slot. The reference lasts as long as dependencies does, since the map does
// not move its elements.
const std::vector<Bone*>& Skeleton::pathDependencies(Slot& slot, PathDependencies& dependencies)
{
    auto known = dependencies.bonesBySlot.find(&slot);
    if (known != dependencies.bonesBySlot.end()) return known->second;

    if (!dependencies.skinsFound) {
        dependencies.skinsFound = true;
        // Empty lists are entered for the slots that constraints target, so the pass over the
        // skins records those slots and ignores the rest.
        for (size_t i = 0, n = _pathConstraints.size(); i < n; ++i) {
            SlotData* target = _pathConstraints[i]->getData().getTarget();
            if (target) dependencies.skinsBySlot.emplace(static_cast<size_t>(target->getIndex()), std::vector<Skin*>());
        }
        Vector<Skin*>& skins = _data->getSkins();
        for (size_t i = 0, n = skins.size(); i < n; ++i) {
            for (size_t slotIndex = 0, slots = skins[i]->slotTableSize(); slotIndex < slots; ++slotIndex) {
                if (skins[i]->slotEntries(slotIndex)->size() == 0) continue;
                auto target = dependencies.skinsBySlot.find(slotIndex);
                if (target != dependencies.skinsBySlot.end()) target->second.push_back(skins[i]);
            }
        }
        dependencies.listedBy.assign(_bones.size(), 0);
    }

    std::vector<Bone*>& bones = dependencies.bonesBySlot[&slot];
    dependencies.walk = &bones;
    // A new number makes the stamps of earlier walks stale at once, so listedBy need not be
    // cleared for each slot.
    ++dependencies.walkCount;
    size_t slotIndex = static_cast<size_t>(slot.getData().getIndex());
    Bone& slotBone = slot.getBone();
    for (Skin* skin : _changeSkins) addPathDependencies(skin, slotIndex, slotBone, dependencies);
    if (_skin) addPathDependencies(_skin, slotIndex, slotBone, dependencies);
    if (_data->getDefaultSkin() && _data->getDefaultSkin() != _skin)
        addPathDependencies(_data->getDefaultSkin(), slotIndex, slotBone, dependencies);
    // The data's skins may include some walked above; the stamps keep the skeleton's bones from
    // being listed twice.
    auto skins = dependencies.skinsBySlot.find(slotIndex);
    if (skins != dependencies.skinsBySlot.end()) {
        for (Skin* skin : skins->second) addPathDependencies(skin, slotIndex, slotBone, dependencies);
    }
    // The slot may show an attachment that none of these skins holds, so it is asked for as well.
    addPathDependencies(slot.getAttachment(), slotBone, dependencies);
    return bones;
}

void Skeleton::addPathDependencies(Skin* skin, size_t slotIndex, Bone& slotBone, PathDependencies& dependencies)
{
    Vector<Skin::AttachmentMap::Entry>* entries = skin->slotEntries(slotIndex);
    if (!entries) return;
    for (size_t i = 0, n = entries->size(); i < n; ++i)
        addPathDependencies((*entries)[i]._attachment, slotBone, dependencies);
}

void Skeleton::addPathDependencies(Attachment* attachment, Bone& slotBone, PathDependencies& dependencies)
{
    if (!attachment || !attachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    auto list = [&](Bone* bone) {
        // Bones are listed once per walk; one outside the skeleton's list (never so for data
        // that was read) is listed every time.
        size_t index = static_cast<size_t>(bone->_data.getIndex());
        if (index < _bones.size() && _bones[index] == bone) {
            // During walk 2, a bone stamped 2 is listed already, while one stamped 1 was listed
            // for another slot and is listed again.
            if (dependencies.listedBy[index] == dependencies.walkCount) return;
            dependencies.listedBy[index] = dependencies.walkCount;
        }
        dependencies.walk->push_back(bone);
    };
    Vector<size_t>& pathBones = static_cast<PathAttachment*>(attachment)->getBones();
    // A path without bones of its own follows the slot's bone.
    if (pathBones.size() == 0) {
        list(&slotBone);
        return;
    }
    // The list is made of groups, a count followed by that many bone indices: 2, 4, 7, 1, 3 lists
    // bones 4 and 7, then 3. The check on n stops a count that reaches past the end. A bad index
    // ends the work on this attachment, and the bones listed before it stay.
    for (size_t i = 0, n = pathBones.size(); i < n;) {
        size_t nn = pathBones[i++];
        for (size_t end = i + nn; i < end && i < n; i++) {
            size_t boneIndex = pathBones[i];
            if (boneIndex >= _bones.size()) {
                printf("Path attachment %s: bone index %zu out of range\n", attachment->getName().buffer(), boneIndex);
                return;
            }
            list(_bones[boneIndex]);
        }
    }
}

// The climb can stop at a sorted bone because the bones above it need no further work. With the
// root sorted and B and its child C not, sorting C appends B, then C. A bone released by
// sortReset() is appended again, so it can stand in the cache more than once and is updated each
// time.
void Skeleton::sortBone(Bone* bone)
{
    // The bone and its unsorted ancestors up to the first sorted one, appended root first.
    _sortStack.clear();
    for (Bone* b = bone; b && !b->_sorted; b = b->_parent) _sortStack.add(b);
    for (size_t i = _sortStack.size(); i > 0; --i) {
        Bone* b = _sortStack[i - 1];
        b->_sorted = true;
        // Unlike _sorted, this is not cleared by sortReset(), so it tells whether the bone has
        // entered the cache at any point in this run.
        b->_cached = true;
        _updateCache.add(b);
    }
}

// An inactive bone is skipped together with what lies below it, and the search does not go below a
// bone that is already unsorted. The stack is shared with sortBone(); neither calls the other, so
// each can clear it at the start.
void Skeleton::sortReset(Vector<Bone*>& bones)
{
    // Every active bone reached through sorted active bones is marked not sorted.
    _sortStack.clear();
    for (size_t i = bones.size(); i > 0; --i) _sortStack.add(bones[i - 1]);
    while (_sortStack.size() > 0) {
        Bone* bone = _sortStack[_sortStack.size() - 1];
        _sortStack.removeAt(_sortStack.size() - 1);
        if (!bone->_active) continue;
        if (bone->_sorted) {
            Vector<Bone*>& children = bone->getChildren();
            for (size_t i = children.size(); i > 0; --i) _sortStack.add(children[i - 1]);
        }
        bone->_sorted = false;
    }
}

} // namespace spine
