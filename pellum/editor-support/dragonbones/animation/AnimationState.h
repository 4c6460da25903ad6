// One animation playing on an armature: playhead, plays, fades, weight, layer, bone mask and
// the timeline states that apply the animation data.
#pragma once

#include "../core/BaseObject.h"
#include "../geom/Geometry.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class ActionTimelineState;
class AnimationConfig;
class AnimationData;
class Armature;
class BoneTimelineState;
class ConstraintTimelineState;
class SlotTimelineState;
class TimelineState;
class ZOrderTimelineState;

class BonePose : public BaseObject {
    DRAGONBONES_TYPE_INDEX(BonePose)
public:
    Transform current;
    Transform delta;
    Transform result;

    BonePose() { _onClear(); }
    ~BonePose() override { _onClear(); }

protected:
    void _onClear() override
    {
        current.identity();
        delta.identity();
        result.identity();
    }
};

class AnimationState : public BaseObject {
    DRAGONBONES_TYPE_INDEX(AnimationState)
public:
    bool actionEnabled = false;
    bool additiveBlending = false;
    bool displayControl = false;
    bool resetToPose = false;
    unsigned playTimes = 1;
    unsigned layer = 0;
    float timeScale = 1.0f;
    float weight = 1.0f;
    float autoFadeOutTime = 0.0f;
    float fadeTotalTime = 0.0f;
    std::string name;
    std::string group;

    int _playheadState = 0;
    int _fadeState = -1;
    int _subFadeState = -1;
    float _position = 0.0f;
    float _duration = 0.0f;
    float _fadeProgress = 0.0f;
    float _weightResult = 0.0f;
    AnimationData* _animationData = nullptr;
    ActionTimelineState* _actionTimeline = nullptr;

    AnimationState() { _onClear(); }
    ~AnimationState() override { _onClear(); }

    void init(Armature* armature, AnimationData* animationData, AnimationConfig* animationConfig);
    void advanceTime(float passedTime, float cacheFrameRate);
    // Fetches what advanceTime reads first through the state: the action timeline and the list
    // of bone timelines. Only a hint: it changes nothing.
    void _prefetchTimelines() const;
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    void play() { _playheadState = 3; }
    void stop() { _playheadState &= 1; }
    bool isPlaying() const;
    bool isCompleted() const;
    bool isFadeIn() const { return _fadeState < 0; }
    bool isFadeOut() const { return _fadeState > 0; }
    bool isFadeComplete() const { return _fadeState == 0; }
    unsigned getCurrentPlayTimes() const;
    float getCurrentTime() const;
    void setCurrentTime(float value);
    float getTotalTime() const { return _duration; }
    const std::string& getName() const { return name; }
    const AnimationData* getAnimationData() const { return _animationData; }
    // The armature whose animation plays this state, null once it is cleared.
    Armature* getArmature() const { return _armature; }
    bool containsBoneMask(const std::string& boneName) const;
    void addBoneMask(const std::string& boneName, bool recursive = true);
    void removeBoneMask(const std::string& boneName, bool recursive = true);
    void removeAllBoneMask();

    // Raises an event of the given type from this state when the armature's display listens.
    void _raiseEvent(const char* type);

protected:
    void _onClear() override;

private:
    void _updateTimelines();
    void _updateBoneAndSlotTimelines();
    void _advanceFadeTime(float passedTime);

    int _timelineDirty = 2;
    float _fadeTime = 0.0f;
    float _time = 0.0f;
    std::vector<std::string> _boneMask;
    std::vector<BoneTimelineState*> _boneTimelines;
    std::vector<SlotTimelineState*> _slotTimelines;
    std::vector<ConstraintTimelineState*> _constraintTimelines;
    std::vector<std::pair<TimelineState*, int>> _poseTimelines;
    std::map<std::string, BonePose*> _bonePoses;
    Armature* _armature = nullptr;
    ZOrderTimelineState* _zOrderTimeline = nullptr;
};

} // namespace dragonBones
