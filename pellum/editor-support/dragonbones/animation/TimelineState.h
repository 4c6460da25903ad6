// Playheads over the timelines of an animation: tweening, and the bone, slot, constraint,
// action and z-order timelines.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"

#include <cstdint>
#include <vector>

namespace dragonBones {

class AnimationData;
class AnimationState;
class Armature;
class Bone;
class BonePose;
class Constraint;
class DragonBonesData;
class Slot;
class TimelineData;
class ActionTimelineState;

enum class TweenState { None = 0, Once = 1, Always = 2 };

class TimelineState : public BaseObject {
    // Reads the action timeline's playhead once for a whole pass over the bone timelines.
    friend class BoneTimelineState;

public:
    int playState = -1;
    unsigned currentPlayTimes = static_cast<unsigned>(-1);
    float currentTime = -1.0f;

    virtual void init(Armature* armature, AnimationState* animationState, TimelineData* timelineData);
    virtual void fadeOut() {}
    virtual void update(float passedTime);

protected:
    void _onClear() override;
    virtual void _onArriveAtFrame() = 0;
    virtual void _onUpdateFrame() = 0;
    // Moves the playhead; false when it did not move. Inline: every bone timeline runs it
    // each frame, and most only copy the action timeline's playhead.
    bool _setCurrentTime(float passedTime)
    {
        if (!_followsActionTimeline) return _setCurrentTimeFromClock(passedTime);
        const int prevState = playState;
        const unsigned prevPlayTimes = currentPlayTimes;
        const float prevTime = currentTime;
        playState = _actionTimeline->playState;
        currentPlayTimes = _actionTimeline->currentPlayTimes;
        currentTime = _actionTimeline->currentTime;
        if (currentPlayTimes == prevPlayTimes && currentTime == prevTime) return false;
        if ((prevState < 0 && playState != prevState) || (playState <= 0 && currentPlayTimes != prevPlayTimes)) {
            _frameIndex = -1;
        }
        return true;
    }
    // Index of the key frame active at a time, from the timeline's frame index table.
    unsigned _frameIndexAt(float time) const;
    // The frame of the animation a time falls on, as the frame index tables count them.
    static unsigned _animationFrameAt(float time, unsigned frameRate, const AnimationData* animationData);
    // The key frame a timeline with a frame index table shows at an animation frame.
    unsigned _keyFrameAt(unsigned frame) const
    {
        // The count is 0 whenever there is no table.
        if (frame >= _frameIndexCount) return 0;
        const unsigned keyFrame = _frameIndexTable[frame];
        return keyFrame < _frameCount ? keyFrame : 0u;
    }
    // The frame-array offset of key frame `index`.
    unsigned _keyFrameOffset(unsigned index) const;
    // Reads of the shared value arrays; an index outside its array reads 0.
    int _frame(unsigned index) const;
    int _frameInt(unsigned index) const;
    float _frameFloat(unsigned index) const;
    unsigned _timeline(unsigned index) const;
    int _int(unsigned index) const;

    // A bone timeline takes three cache lines. What the pass over the bone timelines reads each
    // frame lies in the first, beside the playhead, and in the last, with the tween, the bone and
    // its pose; the middle one holds what only arriving at a key frame or a timeline's own clock
    // reads, so the pass neither fetches nor waits on it. The action timeline, the frame index
    // table and `_followsActionTimeline` are fixed once the timeline is initialised.
    TweenState _tweenState = TweenState::None;
    unsigned _frameCount = 0;
    int _frameIndex = -1;
    unsigned _frameIndexCount = 0;
    TimelineState* _actionTimeline = nullptr;
    const unsigned* _frameIndexTable = nullptr;

    unsigned _frameRate = 0;
    unsigned _frameValueOffset = 0;
    unsigned _frameOffset = 0;
    float _frameRateR = 0.0f;
    float _position = 0.0f;
    float _duration = 0.0f;
    float _timeScale = 1.0f;
    float _timeOffset = 0.0f;
    DragonBonesData* _dragonBonesData = nullptr;
    AnimationData* _animationData = nullptr;
    TimelineData* _timelineData = nullptr;
    Armature* _armature = nullptr;
    AnimationState* _animationState = nullptr;
    // Whether the timeline follows the action timeline's playhead unchanged.
    bool _followsActionTimeline = false;

    bool _setCurrentTimeFromClock(float passedTime);
};

class TweenTimelineState : public TimelineState {
protected:
    void _onClear() override;
    void _onArriveAtFrame() override;
    // Linear tweens, the usual case, inline; eased and curved ones in _updateEasedProgress.
    void _onUpdateFrame() override
    {
        if (_tweenState == TweenState::Always && _tweenType == TweenType::Line) {
            _tweenProgress = (currentTime - _framePosition) * _frameDurationR;
            return;
        }
        _updateEasedProgress();
    }
    void _updateEasedProgress();
    static float _getEasingValue(TweenType tweenType, float progress, float easing);
    static float _getEasingCurveValue(float progress, const std::int16_t* samples, unsigned count, unsigned offset);

    TweenType _tweenType = TweenType::None;
    unsigned _curveCount = 0;
    float _framePosition = 0.0f;
    float _frameDurationR = 0.0f;
    float _tweenProgress = 0.0f;
    float _tweenEasing = 0.0f;
};

class BoneTimelineState : public TweenTimelineState {
private:
    // The concrete class, so that the per-frame pass calls its tween without a virtual call.
    // First, where the tween fields leave four bytes before the pointers.
    const TimelineType _timelineType;

public:
    Bone* bone = nullptr;
    BonePose* bonePose = nullptr;

    void blend(int state);
    // One frame of an animation state over its bone timelines (a bone's timelines are kept
    // together): each timeline still playing updates, and the last timeline of each bone blends
    // the bone's pose when the bone's blend state leaves it weight.
    static void updateAndBlend(BoneTimelineState* const* timelines, std::size_t count, AnimationState* animationState,
                               float time);

protected:
    explicit BoneTimelineState(TimelineType timelineType) : _timelineType(timelineType) {}
    void _onClear() override;
    // Start of the values of the active key frame and of the next one.
    bool _valueOffsets(unsigned valueCount, unsigned& current, unsigned& next) const;

private:
    void _updateFrame();
    // `update` of a timeline that follows the action timeline, with the action timeline's
    // playhead and the frame it falls on read once for all of them.
    void _follow(int state, unsigned playTimes, float time, unsigned frame);
    void _blendPose(int state);
};

class SlotTimelineState : public TweenTimelineState {
public:
    Slot* slot = nullptr;

protected:
    void _onClear() override;
};

class ConstraintTimelineState : public TweenTimelineState {
public:
    Constraint* constraint = nullptr;

protected:
    void _onClear() override;
};

class BoneAllTimelineState : public BoneTimelineState {
    DRAGONBONES_TYPE_INDEX(BoneAllTimelineState)
    friend class BoneTimelineState;

public:
    BoneAllTimelineState() : BoneTimelineState(TimelineType::BoneAll) { _onClear(); }
    ~BoneAllTimelineState() override { _onClear(); }
    void fadeOut() override;

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;

private:
    void _tween();
};

class BoneTranslateTimelineState : public BoneTimelineState {
    DRAGONBONES_TYPE_INDEX(BoneTranslateTimelineState)
    friend class BoneTimelineState;

public:
    BoneTranslateTimelineState() : BoneTimelineState(TimelineType::BoneTranslate) { _onClear(); }
    ~BoneTranslateTimelineState() override { _onClear(); }

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;
};

class BoneRotateTimelineState : public BoneTimelineState {
    DRAGONBONES_TYPE_INDEX(BoneRotateTimelineState)
    friend class BoneTimelineState;

public:
    BoneRotateTimelineState() : BoneTimelineState(TimelineType::BoneRotate) { _onClear(); }
    ~BoneRotateTimelineState() override { _onClear(); }
    void fadeOut() override;

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;
};

class BoneScaleTimelineState : public BoneTimelineState {
    DRAGONBONES_TYPE_INDEX(BoneScaleTimelineState)
    friend class BoneTimelineState;

public:
    BoneScaleTimelineState() : BoneTimelineState(TimelineType::BoneScale) { _onClear(); }
    ~BoneScaleTimelineState() override { _onClear(); }

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;
};

class SlotDislayTimelineState : public SlotTimelineState {
    DRAGONBONES_TYPE_INDEX(SlotDislayTimelineState)
public:
    SlotDislayTimelineState() { _onClear(); }
    ~SlotDislayTimelineState() override { _onClear(); }

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override {}
};

class SlotColorTimelineState : public SlotTimelineState {
    DRAGONBONES_TYPE_INDEX(SlotColorTimelineState)
public:
    SlotColorTimelineState() { _onClear(); }
    ~SlotColorTimelineState() override { _onClear(); }
    void fadeOut() override;
    void update(float passedTime) override;

protected:
    void _onClear() override;
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;

private:
    bool _dirty = false;
    int _current[8] = {};
    int _delta[8] = {};
    float _result[8] = {};
};

class DeformTimelineState : public SlotTimelineState {
    DRAGONBONES_TYPE_INDEX(DeformTimelineState)
public:
    int vertexOffset = 0;

    DeformTimelineState() { _onClear(); }
    ~DeformTimelineState() override { _onClear(); }
    void init(Armature* armature, AnimationState* animationState, TimelineData* timelineData) override;
    void fadeOut() override;
    void update(float passedTime) override;

protected:
    void _onClear() override;
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;

private:
    bool _dirty = false;
    unsigned _frameFloatOffset = 0;
    unsigned _deformCount = 0;
    unsigned _valueCount = 0;
    unsigned _valueOffset = 0;
    std::vector<float> _current;
    std::vector<float> _delta;
    std::vector<float> _result;
};

class IKConstraintTimelineState : public ConstraintTimelineState {
    DRAGONBONES_TYPE_INDEX(IKConstraintTimelineState)
public:
    IKConstraintTimelineState() { _onClear(); }
    ~IKConstraintTimelineState() override { _onClear(); }

protected:
    void _onClear() override;
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override;

private:
    float _current = 0.0f;
    float _delta = 0.0f;
};

class ActionTimelineState : public TimelineState {
    DRAGONBONES_TYPE_INDEX(ActionTimelineState)
public:
    ActionTimelineState() { _onClear(); }
    ~ActionTimelineState() override { _onClear(); }
    void update(float passedTime) override;
    void setCurrentTime(float value);

protected:
    void _onArriveAtFrame() override {}
    void _onUpdateFrame() override {}

private:
    void _onCrossFrame(unsigned frameIndex);
};

class ZOrderTimelineState : public TimelineState {
    DRAGONBONES_TYPE_INDEX(ZOrderTimelineState)
public:
    ZOrderTimelineState() { _onClear(); }
    ~ZOrderTimelineState() override { _onClear(); }

protected:
    void _onArriveAtFrame() override;
    void _onUpdateFrame() override {}
};

} // namespace dragonBones
