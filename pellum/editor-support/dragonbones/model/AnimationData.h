// Animations and their timelines; their numbers live in the file's shared value arrays.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ArmatureData;
class BoneData;
class ConstraintData;
class SlotData;

class TimelineData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(TimelineData)
public:
    TimelineType type = TimelineType::BoneAll;
    unsigned offset = 0;
    int frameIndicesOffset = -1;

    TimelineData() { _onClear(); }
    ~TimelineData() override { _onClear(); }

protected:
    void _onClear() override
    {
        type = TimelineType::BoneAll;
        offset = 0;
        frameIndicesOffset = -1;
    }
};

class AnimationData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(AnimationData)
public:
    unsigned frameIntOffset = 0, frameFloatOffset = 0, frameOffset = 0;
    unsigned frameCount = 0;
    unsigned playTimes = 0;
    float duration = 0.0f;
    float scale = 1.0f;
    float fadeInTime = 0.0f;
    float cacheFrameRate = 0.0f;
    std::string name;
    std::vector<bool> cachedFrames;
    std::map<std::string, std::vector<TimelineData*>> boneTimelines;
    std::map<std::string, std::vector<TimelineData*>> slotTimelines;
    std::map<std::string, std::vector<TimelineData*>> constraintTimelines;
    std::map<std::string, std::vector<int>> boneCachedFrameIndices;
    std::map<std::string, std::vector<int>> slotCachedFrameIndices;
    TimelineData* actionTimeline = nullptr;
    TimelineData* zOrderTimeline = nullptr;
    ArmatureData* parent = nullptr;

    AnimationData() { _onClear(); }
    ~AnimationData() override { _onClear(); }

    void cacheFrames(unsigned frameRate);
    // Caches at the rate when the cache takes at most `budget` entries (its cached frames, and
    // one index per frame for each bone and slot of the armature); returns the entries it took,
    // 0 when it was cached already or is refused with a log line.
    std::size_t _cacheFrames(unsigned frameRate, std::size_t budget);
    // Entries the cache takes while cached, else 0.
    std::size_t _cachedFrameEntries() const;
    void addBoneTimeline(const BoneData* bone, TimelineData* value);
    void addSlotTimeline(const SlotData* slot, TimelineData* value);
    void addConstraintTimeline(const ConstraintData* constraint, TimelineData* value);

    std::vector<TimelineData*>* getBoneTimelines(const std::string& boneName) { return _find(boneTimelines, boneName); }
    std::vector<TimelineData*>* getSlotTimelines(const std::string& slotName) { return _find(slotTimelines, slotName); }
    std::vector<TimelineData*>* getConstraintTimelines(const std::string& name) { return _find(constraintTimelines, name); }
    std::vector<int>* getBoneCachedFrameIndices(const std::string& boneName) { return _find(boneCachedFrameIndices, boneName); }
    std::vector<int>* getSlotCachedFrameIndices(const std::string& slotName) { return _find(slotCachedFrameIndices, slotName); }

    TimelineData* getActionTimeline() const { return actionTimeline; }
    void setActionTimeline(TimelineData* value) { actionTimeline = value; }
    TimelineData* getZOrderTimeline() const { return zOrderTimeline; }
    void setZOrderTimeline(TimelineData* value) { zOrderTimeline = value; }
    ArmatureData* getParent() const { return parent; }
    void setParent(ArmatureData* value) { parent = value; }

protected:
    void _onClear() override;

private:
    template <typename V>
    static V* _find(std::map<std::string, V>& map, const std::string& key)
    {
        const auto it = map.find(key);
        return it != map.end() ? &it->second : nullptr;
    }
};

} // namespace dragonBones
