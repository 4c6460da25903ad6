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

// Every skeleton data alive, so that a skin can be traced to the data whose slots it indexes.
std::mutex liveMutex;
std::vector<SkeletonData*>& live()
{
    static std::vector<SkeletonData*> all;
    return all;
}

} // namespace

SkeletonData::SkeletonData()
    : _defaultSkin(nullptr), _x(0), _y(0), _width(0), _height(0), _fps(0)
{
    std::lock_guard<std::mutex> lock(liveMutex);
    live().push_back(this);
}

SkeletonData* SkeletonData::owning(Skin* skin)
{
    if (!skin) return nullptr;
    std::lock_guard<std::mutex> lock(liveMutex);
    for (SkeletonData* data : live()) {
        if (data->_defaultSkin == skin || data->_skins.contains(skin)) return data;
    }
    return nullptr;
}

SkeletonData::~SkeletonData()
{
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        auto& all = live();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    ContainerUtil::cleanUpVectorOfPointers(_bones);
    ContainerUtil::cleanUpVectorOfPointers(_slots);
    ContainerUtil::cleanUpVectorOfPointers(_skins);
    _defaultSkin = nullptr;
    ContainerUtil::cleanUpVectorOfPointers(_events);
    ContainerUtil::cleanUpVectorOfPointers(_animations);
    ContainerUtil::cleanUpVectorOfPointers(_ikConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_transformConstraints);
    ContainerUtil::cleanUpVectorOfPointers(_pathConstraints);
    for (size_t i = 0; i < _strings.size(); i++) SpineExtension::free(_strings[i], __FILE__, __LINE__);
}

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

int SkeletonData::findPathConstraintIndex(const String& pathConstraintName)
{
    return ContainerUtil::findIndexWithName(_pathConstraints, pathConstraintName);
}

} // namespace spine
