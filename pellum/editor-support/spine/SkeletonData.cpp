// Ownership of the setup data and the lookups by name.
#include "spine/SkeletonData.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "spine/Animation.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/ContainerUtil.h"
#include "spine/EventData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"

namespace spine {

namespace {

// Every skeleton data alive, so that a skin or a constraint can be traced to its data.
std::mutex liveMutex;
// Created on first use, so it is ready even for skeleton data constructed during static
// initialisation. Callers must hold liveMutex.
std::vector<SkeletonData*>& live()
{
    static std::vector<SkeletonData*> all;
    return all;
}

// Whether a list of constraints of one kind holds `constraint` (compared as the base class, so
// that a constraint of another kind is never taken for one of this kind).
template <typename T>
bool listed(Vector<T*>& list, ConstraintData* constraint)
{
    for (size_t i = 0; i < list.size(); i++)
        if (static_cast<ConstraintData*>(list[i]) == constraint) return true;
    return false;
}

} // namespace

SkeletonData::SkeletonData()
    : _defaultSkin(nullptr), _x(0), _y(0), _width(0), _height(0), _fps(0)
{
    // The members are already initialised here, so another thread that finds this entry sees empty
    // lists.
    std::lock_guard<std::mutex> lock(liveMutex);
    live().push_back(this);
}

// Compares addresses only. The lock covers the list of live data, not the skins inside each one,
// and it is released on return, so the caller must know that the result stays alive.
SkeletonData* SkeletonData::owning(Skin* skin)
{
    if (!skin) return nullptr;
    std::lock_guard<std::mutex> lock(liveMutex);
    for (SkeletonData* data : live()) {
        if (data->_defaultSkin == skin || data->_skins.contains(skin)) return data;
    }
    return nullptr;
}

SkeletonData* SkeletonData::owning(ConstraintData* constraint)
{
    if (!constraint) return nullptr;
    std::lock_guard<std::mutex> lock(liveMutex);
    for (SkeletonData* data : live()) {
        if (listed(data->_ikConstraints, constraint) || listed(data->_transformConstraints, constraint) ||
            listed(data->_pathConstraints, constraint))
            return data;
    }
    return nullptr;
}

bool SkeletonData::holds(BoneData* bone)
{
    // The stored index says where to look and the address comparison decides, so no search is
    // needed. A bone of other data with index 3 fails because entry 3 here is a different object;
    // null becomes -1 and fails the range check.
    int index = bone ? bone->getIndex() : -1;
    return index >= 0 && static_cast<size_t>(index) < _bones.size() && _bones[index] == bone;
}

bool SkeletonData::holds(SlotData* slot)
{
    int index = slot ? slot->getIndex() : -1;
    return index >= 0 && static_cast<size_t>(index) < _slots.size() && _slots[index] == slot;
}

SkeletonData::~SkeletonData()
{
    {
        // Leaves the live list before anything is deleted, so owning() cannot walk lists that are
        // being torn down. The block ends the lock early: the mutex is not recursive, and a
        // destructor that called owning() would otherwise deadlock.
        std::lock_guard<std::mutex> lock(liveMutex);
        auto& all = live();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    ContainerUtil::cleanUpVectorOfPointers(_bones);
    ContainerUtil::cleanUpVectorOfPointers(_slots);
    ContainerUtil::cleanUpVectorOfPointers(_skins);
    // Only dropped, not deleted: skins are freed through the skin list, so a default skin has to
    // be in that list too.
    _defaultSkin = nullptr;
    ContainerUtil::cleanUpVectorOfPointers(_events);
    ContainerUtil::cleanUpVectorOfPointers(_animations);
    ContainerUtil::cleanUpVectorOfPointers(_ikConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_transformConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_pathConstraints);
    // These are raw character buffers, so whoever fills the table must allocate them through
    // SpineExtension to match this free.
    for (size_t i = 0; i < _strings.size(); i++) SpineExtension::free(_strings[i], __FILE__, __LINE__);
}

// Each lookup by name searches a single list, so a bone and a slot may share a name without
// conflict.
BoneData* SkeletonData::findBone(const String& boneName) { return ContainerUtil::findWithName(_bones, boneName); }

int SkeletonData::findBoneIndex(const String& boneName) { return ContainerUtil::findIndexWithName(_bones, boneName); }

SlotData* SkeletonData::findSlot(const String& slotName) { return ContainerUtil::findWithName(_slots, slotName); }

int SkeletonData::findSlotIndex(const String& slotName) { return ContainerUtil::findIndexWithName(_slots, slotName); }

Skin* SkeletonData::findSkin(const String& skinName) { return ContainerUtil::findWithName(_skins, skinName); }

EventData* SkeletonData::findEvent(const String& eventDataName)
{
    return ContainerUtil::findWithName(_events, eventDataName);
}

Animation* SkeletonData::findAnimation(const String& animationName)
{
    return ContainerUtil::findWithName(_animations, animationName);
}

IkConstraintData* SkeletonData::findIkConstraint(const String& constraintName)
{
    return ContainerUtil::findWithName(_ikConstraints, constraintName);
}

TransformConstraintData* SkeletonData::findTransformConstraint(const String& constraintName)
{
    return ContainerUtil::findWithName(_transformConstraints, constraintName);
}

PathConstraintData* SkeletonData::findPathConstraint(const String& constraintName)
{
    return ContainerUtil::findWithName(_pathConstraints, constraintName);
}

// Gives a position in getPathConstraints(), where the other constraint lookups give the object.
int SkeletonData::findPathConstraintIndex(const String& pathConstraintName)
{
    return ContainerUtil::findIndexWithName(_pathConstraints, pathConstraintName);
}

} // namespace spine
