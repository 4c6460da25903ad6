// Playheads, tweening and the bone, slot, constraint, action and z-order timelines.
#include "TimelineState.h"

#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../event/EventObject.h"
#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "AnimationState.h"

#include <cmath>

namespace dragonBones {

// Timeline base.

void TimelineState::_onClear()
{
    // The cleared play count is the largest unsigned value and the cleared time is -1, so the
    // first ordinary playhead differs from both. The first update is therefore not mistaken for an
    // unchanged one. A playState of -1 means the timeline has not started.
    playState = -1;
    currentPlayTimes = static_cast<unsigned>(-1);
    currentTime = -1.0f;
    _tweenState = TweenState::None;
    _frameRate = 0;
    _frameValueOffset = 0;
    _frameCount = 0;
    _frameOffset = 0;
    // -1 means no key frame has been reached. The next update then arrives at its key frame even
    // when that is key frame 0.
    _frameIndex = -1;
    _frameRateR = 0.0f;
    _position = 0.0f;
    _duration = 0.0f;
    _timeScale = 1.0f;
    _timeOffset = 0.0f;
    _dragonBonesData = nullptr;
    _animationData = nullptr;
    _timelineData = nullptr;
    _armature = nullptr;
    _animationState = nullptr;
    _actionTimeline = nullptr;
    _followsActionTimeline = false;
    _frameIndexCount = 0;
    _frameIndexTable = nullptr;
}

// An index past the end, or a missing array, reads as 0, so a truncated data file gives neutral
// values instead of a read outside the array. The four readers below keep the same rule for their
// own arrays.
int TimelineState::_frame(unsigned i) const
{
    return _dragonBonesData != nullptr && _dragonBonesData->frameArray != nullptr && i < _dragonBonesData->frameArrayLength
               ? _dragonBonesData->frameArray[i]
               : 0;
}

int TimelineState::_frameInt(unsigned i) const
{
    return _dragonBonesData != nullptr && _dragonBonesData->frameIntArray != nullptr &&
                   i < _dragonBonesData->frameIntArrayLength
               ? _dragonBonesData->frameIntArray[i]
               : 0;
}

float TimelineState::_frameFloat(unsigned i) const
{
    return _dragonBonesData != nullptr && _dragonBonesData->frameFloatArray != nullptr &&
                   i < _dragonBonesData->frameFloatArrayLength
               ? _dragonBonesData->frameFloatArray[i]
               : 0.0f;
}

unsigned TimelineState::_timeline(unsigned i) const
{
    return _dragonBonesData != nullptr && _dragonBonesData->timelineArray != nullptr &&
                   i < _dragonBonesData->timelineArrayLength
               ? _dragonBonesData->timelineArray[i]
               : 0u;
}

int TimelineState::_int(unsigned i) const
{
    return _dragonBonesData != nullptr && _dragonBonesData->intArray != nullptr && i < _dragonBonesData->intArrayLength
               ? _dragonBonesData->intArray[i]
               : 0;
}

// Converts a time to a whole animation frame in the range 0 to frameCount inclusive. At 24 frames
// per second, 0.52 seconds is position 12.48 and gives frame 12. Negative times give 0, and so
// does NaN, because both comparisons fail for it. A null animation counts as having no frames.
unsigned TimelineState::_animationFrameAt(float time, unsigned frameRate, const AnimationData* animationData)
{
    const unsigned frameCount = animationData != nullptr ? animationData->frameCount : 0;
    // Compared as a float first: a time past the end (or NaN) must not reach the conversion.
    const float position = time * static_cast<float>(frameRate);
    if (position >= static_cast<float>(frameCount)) return frameCount;
    if (position > 0.0f) return static_cast<unsigned>(position);
    return 0;
}

// Without an index table the answer is key frame 0, so a timeline whose indices are unusable stays
// on its first key.
unsigned TimelineState::_frameIndexAt(float time) const
{
    if (_frameIndexTable == nullptr) return 0;
    return _keyFrameAt(_animationFrameAt(time, _frameRate, _animationData));
}

// Gives the position in the frame array where a key frame's record starts: the animation's own
// base plus the offset the timeline stores for that key. Both data pointers are read unchecked, so
// call it only once the timeline has data. A _frameCount above 1 implies that, since init sets the
// count from the data.
unsigned TimelineState::_keyFrameOffset(unsigned index) const
{
    return _animationData->frameOffset + _timeline(_timelineData->offset + TimelineFrameOffset + index);
}

// Binds a cleared timeline to its armature, animation state and optional data. The state's action
// timeline must already be set at this point, because the other timelines keep a pointer to it and
// later take their playhead from it. Null data is allowed and leaves the timeline with no key
// frames and its cleared defaults.
void TimelineState::init(Armature* armature, AnimationState* animationState, TimelineData* timelineData)
{
    _armature = armature;
    _animationState = animationState;
    _timelineData = timelineData;
    _actionTimeline = animationState->_actionTimeline == this ? nullptr : animationState->_actionTimeline;
    if (this == animationState->_actionTimeline) _actionTimeline = nullptr;
    _animationData = animationState->_animationData;
    const auto* armatureData = armature->getArmatureData();
    // The fallback rate also keeps the division on the next line away from zero.
    _frameRate = armatureData->frameRate != 0 ? armatureData->frameRate : 24;
    _frameRateR = 1.0f / _frameRate;
    _position = animationState->_position;
    _duration = animationState->_duration;
    _dragonBonesData = armatureData->parent;
    if (_timelineData != nullptr && _dragonBonesData != nullptr) {
        const unsigned offset = _timelineData->offset;
        const unsigned scale = _timeline(offset + TimelineScale);
        // The scale is stored in percent and applied as its inverse: 200 gives 0.5, so the
        // timeline runs at half speed. A stored 100 gives exactly 1.0, which the comparisons with
        // 1.0f further on depend on.
        _timeScale = scale != 0 ? 100.0f / scale : 1.0f;
        // Stored in hundredths of the animation's duration: 25 becomes 0.25, which shifts a two
        // second animation by half a second.
        _timeOffset = _timeline(offset + TimelineOffset) * 0.01f;
        _frameCount = _timeline(offset + TimelineKeyFrameCount);
        _frameValueOffset = _timeline(offset + TimelineFrameValueOffset);
        const int indicesOffset = _timelineData->frameIndicesOffset;
        const auto& frameIndices = _dragonBonesData->frameIndices;
        // A negative or too large offset leaves the table null, and _frameIndexAt then settles on
        // key frame 0.
        if (indicesOffset >= 0 && static_cast<std::size_t>(indicesOffset) < frameIndices.size()) {
            _frameIndexTable = frameIndices.data() + indicesOffset;
            // Counts what is left of the shared index array from this offset on, which may include
            // entries of other timelines. It bounds reads and does not tell how many frames this
            // timeline has.
            _frameIndexCount = static_cast<unsigned>(frameIndices.size() - static_cast<std::size_t>(indicesOffset));
        }
    }
    // These conditions select the last branch of _setCurrentTimeFromClock, the one that copies the
    // action timeline's playhead. updateAndBlend relies on the flag to use _follow in place of a
    // full update. An own scale or offset needs an own clock, and a timeline with one key or none
    // takes the first branch.
    _followsActionTimeline = _actionTimeline != nullptr && _frameCount > 1 && _timeScale == 1.0f && _timeOffset == 0.0f;
}

// Moves the playhead and returns whether the play count or the time changed. There are three
// sources: the leader's time for a timeline with at most one key, an own clock for the action
// timeline and for scaled or shifted ones, and a plain copy of the leader's playhead for the rest.
// The action timeline must be updated first in a frame, or the others copy the previous time.
bool TimelineState::_setCurrentTimeFromClock(float passedTime)
{
    const int prevState = playState;
    const unsigned prevPlayTimes = currentPlayTimes;
    const float prevTime = currentTime;

    if (_actionTimeline != nullptr && _frameCount <= 1) {
        // A timeline with a single pose is finished as soon as the action timeline has started:
        // state 1 lets updateAndBlend skip its update from then on, while its last result is still
        // blended.
        playState = _actionTimeline->playState >= 0 ? 1 : -1;
        currentPlayTimes = 1;
        currentTime = _actionTimeline->currentTime;
    } else if (_actionTimeline == nullptr || _timeScale != 1.0f || _timeOffset != 0.0f) {
        const unsigned playTimes = _animationState->playTimes;
        const float totalTime = playTimes * _duration;
        passedTime *= _timeScale;
        if (_timeOffset != 0.0f) passedTime += _timeOffset * _animationData->duration;
        // A playTimes of 0 means endless and never enters this branch. Otherwise the end is
        // reached in either direction: three plays of 2 seconds end at 6 or at -6.
        if (playTimes > 0 && (passedTime >= totalTime || passedTime <= -totalTime)) {
            // The state becomes finished only while the playhead state is 3, the value play()
            // sets. A paused or stopped animation that is moved to its end is not marked as
            // finished here.
            if (playState <= 0 && _animationState->_playheadState == 3) playState = 1;
            currentPlayTimes = playTimes;
            // Running backward ends at 0. Running forward ends a hair past the duration, so
            // rounding does not leave the playhead one frame short: 1.000001 seconds at 24 frames
            // per second is just above 24, which _animationFrameAt clamps to the frame count of a
            // 24 frame animation.
            currentTime = passedTime < 0.0f ? 0.0f : _duration + 0.000001f;
        } else {
            // A finished timeline whose time is moved back inside its plays becomes active again.
            if (playState != 0 && _animationState->_playheadState == 3) playState = 0;
            // Endless play of an animation without length reaches this line, and it must not
            // divide by the duration.
            if (_duration <= 0.0f) {
                currentPlayTimes = 0;
                currentTime = 0.0f;
            } else if (passedTime < 0.0f) {
                // Negative time is counted back from the end: with a duration of 2, a time of -0.5
                // is play 0 at 1.5 seconds. An exact multiple of the duration lands on the
                // duration itself, not on 0.
                passedTime = -passedTime;
                currentPlayTimes = clampToInt<unsigned>(passedTime / _duration);
                currentTime = _duration - std::fmod(passedTime, _duration);
            } else {
                currentPlayTimes = clampToInt<unsigned>(passedTime / _duration);
                currentTime = std::fmod(passedTime, _duration);
            }
        }
        // Until here the time is relative to the played section. Adding the start position makes
        // it a time in the whole animation, which the frame lookup expects. The other two branches
        // copy a time that already includes it.
        currentTime += _position;
    } else {
        playState = _actionTimeline->playState;
        currentPlayTimes = _actionTimeline->currentPlayTimes;
        currentTime = _actionTimeline->currentTime;
    }

    // playState may have changed even when this returns false, since callers are told about the
    // play count and the time alone.
    if (currentPlayTimes == prevPlayTimes && currentTime == prevTime) return false;
    // Forgets the key frame on the first start and on each new play that is still running. The
    // same key can come up again in the next play, and it must be arrived at again because its
    // tween depends on the play count.
    if ((prevState < 0 && playState != prevState) || (playState <= 0 && currentPlayTimes != prevPlayTimes)) {
        _frameIndex = -1;
    }
    return true;
}

// Finds the key frame under the new playhead, loads it through _onArriveAtFrame when it differs
// from the current one, then lets _onUpdateFrame interpolate. An unchanged playhead ends the call
// early, so a paused timeline costs little.
void TimelineState::update(float passedTime)
{
    if (!_setCurrentTime(passedTime)) return;
    if (_frameCount > 1) {
        const auto frameIndex = static_cast<int>(_frameIndexAt(currentTime));
        if (_frameIndex != frameIndex) {
            _frameIndex = frameIndex;
            // Must be set before _onArriveAtFrame, which reads the key's record at this offset.
            _frameOffset = _keyFrameOffset(static_cast<unsigned>(_frameIndex));
            _onArriveAtFrame();
        }
    } else if (_frameIndex < 0) {
        // With one key or none there is nothing to look up, so the timeline arrives once and
        // stays. Without data the offset is left alone and the subclass supplies a default value.
        _frameIndex = 0;
        if (_timelineData != nullptr) _frameOffset = _keyFrameOffset(0);
        _onArriveAtFrame();
    }
    // A held key is in the Once state. The bone, color, deform and constraint handlers here turn
    // Once into None after applying it, so later updates on the same key skip this call.
    if (_tweenState != TweenState::None) _onUpdateFrame();
}

// Tweening.

void TweenTimelineState::_onClear()
{
    TimelineState::_onClear();
    _tweenType = TweenType::None;
    _curveCount = 0;
    _framePosition = 0.0f;
    _frameDurationR = 0.0f;
    _tweenProgress = 0.0f;
    _tweenEasing = 0.0f;
}

// Mixes linear progress with the full curve, easing being the share of the curve. For QuadIn at
// progress 0.5 the curve gives 0.25: easing 1 returns 0.25, easing 0.5 returns 0.375 and easing 0
// returns 0.5. Unlisted types stay linear.
float TweenTimelineState::_getEasingValue(TweenType tweenType, float progress, float easing)
{
    float value = progress;
    switch (tweenType) {
    case TweenType::QuadIn: value = progress * progress; break;
    case TweenType::QuadOut: value = 1.0f - (1.0f - progress) * (1.0f - progress); break;
    case TweenType::QuadInOut: value = 0.5f * (1.0f - std::cos(progress * Transform::PI)); break;
    default: break;
    }
    return (value - progress) * easing + progress;
}

float TweenTimelineState::_getEasingCurveValue(float progress, const std::int16_t* samples, unsigned count,
                                               unsigned offset)
{
    (void)samples;
    (void)count;
    (void)offset;
    return progress;
}

// Prepares the interpolation that starts at the key just reached: its kind, start time and inverse
// length. Subclasses call this before computing their deltas, because _tweenState decides whether
// a delta is needed at all.
void TweenTimelineState::_onArriveAtFrame()
{
    const unsigned playTimes = _animationState->playTimes;
    const bool lastFrame = _frameIndex == static_cast<int>(_frameCount) - 1;
    // The last key tweens toward the first one as long as another play follows. With playTimes 3
    // that holds in plays 0 and 1, while in play 2 the last key is held. Endless play wraps each
    // time.
    if (_frameCount > 1 && (!lastFrame || playTimes == 0 || currentPlayTimes < playTimes - 1)) {
        _tweenType = static_cast<TweenType>(_frame(_frameOffset + FrameTweenType));
        _tweenState = _tweenType == TweenType::None ? TweenState::Once : TweenState::Always;
        if (_tweenType == TweenType::Curve) {
            // The mask turns a count that was read as a negative 16 bit number back into its
            // unsigned value.
            _curveCount = static_cast<unsigned>(_frame(_frameOffset + FrameTweenEasingOrCurveSampleCount)) & 0xFFFF;
        } else if (_tweenType != TweenType::None && _tweenType != TweenType::Line) {
            // Easing is stored in hundredths, so 50 means half of the curve.
            _tweenEasing = _frame(_frameOffset + FrameTweenEasingOrCurveSampleCount) * 0.01f;
        }
        // A key's record begins with its frame number: frame 12 at 24 frames per second starts at
        // 0.5 seconds.
        _framePosition = _frame(_frameOffset) * _frameRateR;
        // The last key has no following record to measure against, so its length runs to the end
        // of the animation.
        if (lastFrame) {
            const float remaining = _animationData->duration - _framePosition;
            _frameDurationR = remaining > 0.0f ? 1.0f / remaining : 0.0f;
        } else {
            // With this key at frame 12, the next at frame 18 and 24 frames per second, the length
            // is 0.25 seconds and the stored inverse 4. Two keys on the same frame store 0, which
            // keeps the progress at 0 instead of dividing by zero.
            const unsigned nextFrameOffset = _keyFrameOffset(static_cast<unsigned>(_frameIndex) + 1);
            const float frameDuration = _frame(nextFrameOffset) * _frameRateR - _framePosition;
            _frameDurationR = frameDuration > 0.0f ? 1.0f / frameDuration : 0.0f;
        }
    } else {
        _tweenState = TweenState::Once;
    }
}

// Turns the playhead into the tween progress that subclasses multiply their deltas with.
// currentTime, _framePosition and _frameDurationR must belong to the same key, so it has to run
// after _onArriveAtFrame.
void TweenTimelineState::_updateEasedProgress()
{
    // Zero progress makes current plus delta times progress equal to the key's own value.
    if (_tweenState != TweenState::Always) {
        _tweenProgress = 0.0f;
        return;
    }
    const float progress = (currentTime - _framePosition) * _frameDurationR;
    if (_tweenType == TweenType::Curve) {
        // Both ends are answered directly, which also keeps the segment index below within the
        // curve.
        if (progress <= 0.0f) {
            _tweenProgress = 0.0f;
        } else if (progress >= 1.0f) {
            _tweenProgress = 1.0f;
        } else {
            // The stored samples are the inner points of a line of equal segments whose ends are
            // implied as 0 and 10000. With 3 samples there are 4 segments. Progress 0.4 gives 1.6,
            // so it lies 60 percent of the way from the first sample to the second. If those are
            // 2000 and 6000, the result is 4400, or 0.44.
            const unsigned segmentCount = _curveCount + 1;
            const auto valueIndex = static_cast<unsigned>(progress * segmentCount);
            const unsigned samples = _frameOffset + FrameCurveSamples;
            const float fromValue = valueIndex == 0 ? 0.0f : static_cast<float>(_frame(samples + valueIndex - 1));
            const float toValue = valueIndex >= _curveCount ? 10000.0f : static_cast<float>(_frame(samples + valueIndex));
            _tweenProgress = (fromValue + (toValue - fromValue) * (progress * segmentCount - valueIndex)) * 0.0001f;
        }
    } else if (_tweenType != TweenType::Line) {
        _tweenProgress = _getEasingValue(_tweenType, progress, _tweenEasing);
    } else {
        _tweenProgress = progress;
    }
}

// Bone timelines.

void BoneTimelineState::_onClear()
{
    TweenTimelineState::_onClear();
    // The bone and the pose are only let go here, not released.
    bone = nullptr;
    bonePose = nullptr;
}

// Finds where the values of the current key and of the one it tweens toward start in the float
// array. With 6 values per key and 3 keys, key 2 starts at base + 12 and its next is base, the
// first key again. False means there is no data, and callers then use a neutral pose. _frameIndex
// must not be negative.
bool BoneTimelineState::_valueOffsets(unsigned valueCount, unsigned& current, unsigned& next) const
{
    if (_timelineData == nullptr) return false;
    const unsigned base = _animationData->frameFloatOffset + _frameValueOffset;
    current = base + static_cast<unsigned>(_frameIndex) * valueCount;
    next = _frameIndex == static_cast<int>(_frameCount) - 1 ? base : current + valueCount;
    return true;
}

// Loads all six transform values of the key into the pose, together with their differences to the
// next key. Positions are scaled by the armature's scale, while rotation, skew and scale are taken
// as stored.
void BoneAllTimelineState::_onArriveAtFrame()
{
    // Sets _tweenState for the key, which the choice between real and zero deltas below depends
    // on.
    BoneTimelineState::_onArriveAtFrame();
    auto& current = bonePose->current;
    auto& delta = bonePose->delta;
    unsigned v = 0, n = 0;
    if (_valueOffsets(6, v, n)) {
        const float scale = _armature->getArmatureData()->scale;
        // Both key frames' values inside the array, the usual case: read without a check each.
        const float* values = _dragonBonesData != nullptr ? _dragonBonesData->frameFloatArray : nullptr;
        const unsigned length = values != nullptr ? _dragonBonesData->frameFloatArrayLength : 0;
        // The length is checked against 6 first because it is unsigned: with fewer than 6 floats,
        // length - 6 would wrap to a huge number and let both offsets through.
        if (length >= 6 && v <= length - 6 && n <= length - 6) {
            const float* c = values + v;
            current.x = c[0] * scale;
            current.y = c[1] * scale;
            current.rotation = c[2];
            current.skew = c[3];
            current.scaleX = c[4];
            current.scaleY = c[5];
            if (_tweenState == TweenState::Always) {
                const float* d = values + n;
                delta.x = d[0] * scale - current.x;
                delta.y = d[1] * scale - current.y;
                delta.rotation = d[2] - current.rotation;
                delta.skew = d[3] - current.skew;
                delta.scaleX = d[4] - current.scaleX;
                delta.scaleY = d[5] - current.scaleY;
            } else {
                delta.x = delta.y = delta.rotation = delta.skew = delta.scaleX = delta.scaleY = 0.0f;
            }
            return;
        }
        // Reached when one of the two keys lies partly outside the array. Each value is then
        // checked on its own and a missing one reads as 0.
        current.x = _frameFloat(v) * scale;
        current.y = _frameFloat(v + 1) * scale;
        current.rotation = _frameFloat(v + 2);
        current.skew = _frameFloat(v + 3);
        current.scaleX = _frameFloat(v + 4);
        current.scaleY = _frameFloat(v + 5);
        if (_tweenState == TweenState::Always) {
            delta.x = _frameFloat(n) * scale - current.x;
            delta.y = _frameFloat(n + 1) * scale - current.y;
            delta.rotation = _frameFloat(n + 2) - current.rotation;
            delta.skew = _frameFloat(n + 3) - current.skew;
            delta.scaleX = _frameFloat(n + 4) - current.scaleX;
            delta.scaleY = _frameFloat(n + 5) - current.scaleY;
        } else {
            delta.x = delta.y = delta.rotation = delta.skew = delta.scaleX = delta.scaleY = 0.0f;
        }
    } else {
        current.identity();
        delta.x = delta.y = delta.rotation = delta.skew = delta.scaleX = delta.scaleY = 0.0f;
    }
}

// Inline into the per-frame pass: most bone timelines of most animations are of this kind.
__attribute__((always_inline)) inline void BoneAllTimelineState::_tween()
{
    // Must come first, as it computes the _tweenProgress used below.
    BoneTimelineState::_onUpdateFrame();
    bone->_transformDirty = true;
    // A held key is computed once. The pose keeps its result, so later frames can blend it without
    // coming back here.
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    const auto& c = bonePose->current;
    const auto& d = bonePose->delta;
    auto& r = bonePose->result;
    r.x = c.x + d.x * _tweenProgress;
    r.y = c.y + d.y * _tweenProgress;
    r.rotation = c.rotation + d.rotation * _tweenProgress;
    r.skew = c.skew + d.skew * _tweenProgress;
    r.scaleX = c.scaleX + d.scaleX * _tweenProgress;
    r.scaleY = c.scaleY + d.scaleY * _tweenProgress;
}

void BoneAllTimelineState::_onUpdateFrame()
{
    _tween();
}

// Brings rotation and skew back within one turn. A bone that has spun several times would
// otherwise unwind all those turns while its weight shrinks during the fade.
void BoneAllTimelineState::fadeOut()
{
    auto& r = bonePose->result;
    r.rotation = Transform::normalizeRadian(r.rotation);
    r.skew = Transform::normalizeRadian(r.skew);
}

// Touches x and y alone. Rotation and scale in the same pose are left to the other timelines of
// the bone, and the pose is blended once after all of them.
void BoneTranslateTimelineState::_onArriveAtFrame()
{
    BoneTimelineState::_onArriveAtFrame();
    auto& current = bonePose->current;
    auto& delta = bonePose->delta;
    unsigned v = 0, n = 0;
    if (_valueOffsets(2, v, n)) {
        const float scale = _armature->getArmatureData()->scale;
        current.x = _frameFloat(v) * scale;
        current.y = _frameFloat(v + 1) * scale;
        if (_tweenState == TweenState::Always) {
            // The delta is taken from scaled values on both sides, so it needs no scaling when it
            // is applied.
            delta.x = _frameFloat(n) * scale - current.x;
            delta.y = _frameFloat(n + 1) * scale - current.y;
        } else {
            delta.x = delta.y = 0.0f;
        }
    } else {
        current.x = current.y = 0.0f;
        delta.x = delta.y = 0.0f;
    }
}

// Interpolates the position into the shared pose result and flags the bone's transform for a new
// computation.
void BoneTranslateTimelineState::_onUpdateFrame()
{
    BoneTimelineState::_onUpdateFrame();
    bone->_transformDirty = true;
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    auto& r = bonePose->result;
    r.x = bonePose->current.x + bonePose->delta.x * _tweenProgress;
    r.y = bonePose->current.y + bonePose->delta.y * _tweenProgress;
}

// Loads rotation and skew, two floats per key.
void BoneRotateTimelineState::_onArriveAtFrame()
{
    BoneTimelineState::_onArriveAtFrame();
    auto& current = bonePose->current;
    auto& delta = bonePose->delta;
    unsigned v = 0, n = 0;
    if (_valueOffsets(2, v, n)) {
        current.rotation = _frameFloat(v);
        current.skew = _frameFloat(v + 1);
        if (_tweenState == TweenState::Always) {
            delta.rotation = _frameFloat(n) - current.rotation;
            // On the way from the last key back to the first, the turn is shortened. From 6.1
            // radians to 0 the raw difference is -6.1, nearly a full turn backward, and it becomes
            // about 0.18 forward. Between other keys the difference is kept as stored, so data can
            // ask for a turn of more than half a circle.
            if (_frameIndex == static_cast<int>(_frameCount) - 1) {
                delta.rotation = Transform::normalizeRadian(delta.rotation);
            }
            delta.skew = _frameFloat(n + 1) - current.skew;
        } else {
            delta.rotation = delta.skew = 0.0f;
        }
    } else {
        current.rotation = current.skew = 0.0f;
        delta.rotation = delta.skew = 0.0f;
    }
}

void BoneRotateTimelineState::_onUpdateFrame()
{
    BoneTimelineState::_onUpdateFrame();
    bone->_transformDirty = true;
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    auto& r = bonePose->result;
    r.rotation = bonePose->current.rotation + bonePose->delta.rotation * _tweenProgress;
    r.skew = bonePose->current.skew + bonePose->delta.skew * _tweenProgress;
}

// Same reason as for the whole-transform timeline: extra full turns must not be played back while
// the state fades.
void BoneRotateTimelineState::fadeOut()
{
    auto& r = bonePose->result;
    r.rotation = Transform::normalizeRadian(r.rotation);
    r.skew = Transform::normalizeRadian(r.skew);
}

// Loads the scale, two floats per key. Without data the neutral value is 1, not 0, since 0 would
// collapse the bone.
void BoneScaleTimelineState::_onArriveAtFrame()
{
    BoneTimelineState::_onArriveAtFrame();
    auto& current = bonePose->current;
    auto& delta = bonePose->delta;
    unsigned v = 0, n = 0;
    if (_valueOffsets(2, v, n)) {
        current.scaleX = _frameFloat(v);
        current.scaleY = _frameFloat(v + 1);
        if (_tweenState == TweenState::Always) {
            delta.scaleX = _frameFloat(n) - current.scaleX;
            delta.scaleY = _frameFloat(n + 1) - current.scaleY;
        } else {
            delta.scaleX = delta.scaleY = 0.0f;
        }
    } else {
        current.scaleX = current.scaleY = 1.0f;
        delta.scaleX = delta.scaleY = 0.0f;
    }
}

void BoneScaleTimelineState::_onUpdateFrame()
{
    BoneTimelineState::_onUpdateFrame();
    bone->_transformDirty = true;
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    auto& r = bonePose->result;
    r.scaleX = bonePose->current.scaleX + bonePose->delta.scaleX * _tweenProgress;
    r.scaleY = bonePose->current.scaleY + bonePose->delta.scaleY * _tweenProgress;
}

// Writes the pose result into the bone's animation pose with the weight that BlendState granted.
// State 2 adds to what earlier states left there, other values replace it. Call it right after
// _blendState.update, whose blendWeight it reads.
inline void BoneTimelineState::_blendPose(int state)
{
    // Read into locals first: the pose written and the result read are both transforms, and
    // the compiler must otherwise assume each store may change the next value read.
    const float w = bone->_blendState.blendWeight;
    const Transform r = bonePose->result;
    auto& pose = bone->animationPose;
    if (state == 2) {
        Transform p = pose;
        p.x += r.x * w;
        p.y += r.y * w;
        p.rotation += r.rotation * w;
        p.skew += r.skew * w;
        // Scale is blended as its distance from 1, so a state with little weight leaves the size
        // nearly unchanged. A scale of 1.5 at weight 0.5 is assigned as 1.25, and adding the same
        // state again gives 1.5.
        p.scaleX += (r.scaleX - 1.0f) * w;
        p.scaleY += (r.scaleY - 1.0f) * w;
        pose = p;
    } else if (w != 1.0f) {
        Transform p;
        p.x = r.x * w;
        p.y = r.y * w;
        p.rotation = r.rotation * w;
        p.skew = r.skew * w;
        p.scaleX = (r.scaleX - 1.0f) * w + 1.0f;
        p.scaleY = (r.scaleY - 1.0f) * w + 1.0f;
        pose = p;
    } else {
        pose = r;
    }
}

// Applies the pose for a caller that has already asked the bone's blend state for the value passed
// in.
void BoneTimelineState::blend(int state)
{
    _blendPose(state);
    // During a fade the weight changes from frame to frame even if the pose does not, so the bone
    // must be recomputed although no timeline flagged it.
    if (_animationState->_fadeState != 0 || _animationState->_subFadeState != 0) bone->_transformDirty = true;
}

// Chooses the frame handler by _timelineType and calls it by its qualified name, without virtual
// dispatch. The type must match the real class of the object, because the casts are unchecked.
// Types not listed go through the virtual call.
inline void BoneTimelineState::_updateFrame()
{
    // Whole-transform timelines first: most bone timelines are of that kind.
    if (_timelineType == TimelineType::BoneAll) {
        static_cast<BoneAllTimelineState*>(this)->_tween();
        return;
    }
    switch (_timelineType) {
    case TimelineType::BoneTranslate:
        static_cast<BoneTranslateTimelineState*>(this)->BoneTranslateTimelineState::_onUpdateFrame();
        break;
    case TimelineType::BoneRotate:
        static_cast<BoneRotateTimelineState*>(this)->BoneRotateTimelineState::_onUpdateFrame();
        break;
    case TimelineType::BoneScale:
        static_cast<BoneScaleTimelineState*>(this)->BoneScaleTimelineState::_onUpdateFrame();
        break;
    default: _onUpdateFrame(); break;
    }
}

// Does the work of update() for a timeline that copies the action timeline, with the playhead and
// animation frame already computed by the caller. It is valid only when _followsActionTimeline is
// set. The rules for forgetting the key frame must stay the same as in _setCurrentTimeFromClock,
// or a timeline would behave differently depending on the path taken.
inline void BoneTimelineState::_follow(int state, unsigned playTimes, float time, unsigned frame)
{
    const int prevState = playState;
    const unsigned prevPlayTimes = currentPlayTimes;
    const float prevTime = currentTime;
    playState = state;
    currentPlayTimes = playTimes;
    currentTime = time;
    if (playTimes == prevPlayTimes) {
        if (time == prevTime) return;
        // The usual frame: the same play and state as before, only the time moved on.
        if (state != prevState && prevState < 0) _frameIndex = -1;
    } else if (prevState < 0 || state <= 0) {
        // A new play began, or the timeline had not started yet. Once the animation has finished
        // (state above 0), a started timeline keeps its key, so the change of play count alone
        // does not reload it.
        _frameIndex = -1;
    }
    // A timeline follows only with more than one key frame.
    const unsigned keyFrame = _keyFrameAt(frame);
    if (_frameIndex != static_cast<int>(keyFrame)) {
        _frameIndex = static_cast<int>(keyFrame);
        _frameOffset = _keyFrameOffset(keyFrame);
        _onArriveAtFrame();
    }
    if (_tweenState != TweenState::None) _updateFrame();
}

// How far ahead the per-frame pass fetches timelines, and poses.
constexpr std::size_t kTimelineAhead = 4;
constexpr std::size_t kPoseAhead = 4;

// Updates the bone timelines of one animation state and blends each bone once. Timelines of the
// same bone must stand next to each other in the list, and the action timeline must already hold
// this frame's playhead. Without an action timeline nothing is updated or blended.
void BoneTimelineState::updateAndBlend(BoneTimelineState* const* timelines, std::size_t count,
                                       AnimationState* animationState, float time)
{
    const TimelineState* action = animationState->_actionTimeline;
    if (count == 0 || action == nullptr) return;
    // What every follower of the action timeline would read for itself (they share its frame
    // rate and animation), and what stays the same through the pass.
    const int followState = action->playState;
    const unsigned followPlayTimes = action->currentPlayTimes;
    const float followTime = action->currentTime;
    // The time is converted to a frame once here, and each follower then needs just its own key
    // frame lookup.
    const unsigned followFrame = _animationFrameAt(followTime, action->_frameRate, action->_animationData);
    const float weight = animationState->_weightResult;
    const int layer = static_cast<int>(animationState->layer);
    const bool fading = animationState->_fadeState != 0 || animationState->_subFadeState != 0;

    for (std::size_t i = 0; i < count; ++i) {
        auto* timeline = timelines[i];
        // Timelines are fetched a few ahead.
        if (i + kTimelineAhead < count) {
            // Of a timeline, the line of the playhead and that of the tween and the bone.
            const auto* ahead = timelines[i + kTimelineAhead];
            __builtin_prefetch(&ahead->playState);
            __builtin_prefetch(&ahead->bonePose);
        }
        // Poses and bones are not fetched through the timelines ahead, which would first wait on
        // those timelines: pooled objects of one size are made one after another, and a state
        // makes its poses in the order of its timelines, so the memory a few poses past this one
        // holds the poses coming up.
        {
            // The address is computed as an integer because it may lie outside the pool's memory.
            // A prefetch of a bad address does not fault, so no check is needed.
            const auto pose = reinterpret_cast<std::uintptr_t>(timeline->bonePose) + kPoseAhead * sizeof(BonePose);
            __builtin_prefetch(reinterpret_cast<const void*>(pose));
            // A pose may cross a cache line boundary, so its last byte is fetched as well as its
            // first.
            __builtin_prefetch(reinterpret_cast<const void*>(pose + sizeof(BonePose) - 1));
        }
        // A finished timeline is not updated, but its bone is still blended below from the result
        // it left in the pose.
        if (timeline->playState <= 0) {
            // The second test makes sure the timeline follows this very action timeline, since the
            // values passed to _follow were read from it.
            if (timeline->_followsActionTimeline && timeline->_actionTimeline == action) {
                timeline->_follow(followState, followPlayTimes, followTime, followFrame);
            } else {
                timeline->update(time);
            }
        }
        auto* bone = timeline->bone;
        // Blends at the last timeline of a run with the same bone. A bone with separate translate,
        // rotate and scale timelines has its pose filled by all three first. Splitting such a run
        // would claim the bone's weight twice.
        if (i + 1 == count || timelines[i + 1]->bone != bone) {
            // Claims a share of the bone for this state. If a state on another layer took 0.6
            // before, this one at weight 1 gets the remaining 0.4. The answer is 0 when nothing is
            // left, and the pose is then ignored.
            const int blendState = bone->_blendState.update(weight, layer);
            if (blendState != 0) {
                timeline->_blendPose(blendState);
                if (fading) bone->_transformDirty = true;
            }
        }
    }
}

// Slot timelines.

void SlotTimelineState::_onClear()
{
    TweenTimelineState::_onClear();
    slot = nullptr;
}

void SlotDislayTimelineState::_onArriveAtFrame()
{
    // Before the start nothing is shown yet, so the slot keeps its display.
    if (playState < 0) return;
    // The entry after the key's frame number is the display index. Without data the slot returns
    // to the display set in its own data.
    const int displayIndex =
        _timelineData != nullptr ? _frame(_frameOffset + 1) : slot->getSlotData()->displayIndex;
    if (slot->getDisplayIndex() != displayIndex) slot->_setDisplayIndex(displayIndex, true);
}

// Sets the eight color values to zero. Their order is the same in all three arrays: multipliers
// for alpha, red, green and blue, then the offsets in the same order.
void SlotColorTimelineState::_onClear()
{
    SlotTimelineState::_onClear();
    _dirty = false;
    for (int i = 0; i < 8; ++i) {
        _current[i] = 0;
        _delta[i] = 0;
        _result[i] = 0.0f;
    }
}

// Loads the color of the key and the differences to the next one. A key does not hold the color
// itself but an index into the shared int array, where eight values follow one another.
void SlotColorTimelineState::_onArriveAtFrame()
{
    SlotTimelineState::_onArriveAtFrame();
    if (_timelineData != nullptr) {
        const unsigned base = _animationData->frameIntOffset + _frameValueOffset;
        int colorOffset = _frameInt(base + static_cast<unsigned>(_frameIndex));
        // Undoes the sign of a 16 bit index: -536 stands for 65000.
        if (colorOffset < 0) colorOffset += 65536;
        for (int i = 0; i < 8; ++i) _current[i] = _int(static_cast<unsigned>(colorOffset) + i);
        if (_tweenState == TweenState::Always) {
            // The last key tweens back to the first, as its tween state is Always only when
            // another play follows.
            const unsigned nextIndex = _frameIndex == static_cast<int>(_frameCount) - 1 ? 0u : _frameIndex + 1u;
            int nextOffset = _frameInt(base + nextIndex);
            if (nextOffset < 0) nextOffset += 65536;
            for (int i = 0; i < 8; ++i) _delta[i] = _int(static_cast<unsigned>(nextOffset) + i) - _current[i];
        } else {
            for (int i = 0; i < 8; ++i) _delta[i] = 0;
        }
    } else {
        const auto* color = slot->getSlotData()->color;
        const ColorTransform c = color != nullptr ? *color : ColorTransform();
        // The slot's default multipliers are brought to the percent form of the stored colors, 0.5
        // becoming 50, so _onUpdateFrame can treat both sources alike.
        _current[0] = static_cast<int>(c.alphaMultiplier * 100.0f);
        _current[1] = static_cast<int>(c.redMultiplier * 100.0f);
        _current[2] = static_cast<int>(c.greenMultiplier * 100.0f);
        _current[3] = static_cast<int>(c.blueMultiplier * 100.0f);
        _current[4] = c.alphaOffset;
        _current[5] = c.redOffset;
        _current[6] = c.greenOffset;
        _current[7] = c.blueOffset;
        for (int i = 0; i < 8; ++i) _delta[i] = 0;
    }
}

void SlotColorTimelineState::_onUpdateFrame()
{
    SlotTimelineState::_onUpdateFrame();
    // Marks a result that has not been written to the slot yet. update() clears it after writing.
    _dirty = true;
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    // The first four values are percentages and become factors, so 50 gives 0.5. The four offsets
    // after them are used as they are.
    for (int i = 0; i < 4; ++i) _result[i] = (_current[i] + _delta[i] * _tweenProgress) * 0.01f;
    for (int i = 4; i < 8; ++i) _result[i] = _current[i] + _delta[i] * _tweenProgress;
}

// Discards a result still waiting to be written and stops the running tween. The slot's color is
// left alone from then on, unless the timeline arrives at another key.
void SlotColorTimelineState::fadeOut()
{
    _tweenState = TweenState::None;
    _dirty = false;
}

// Runs the common update, then carries the color to the slot. While the state fades, the slot's
// color moves part of the way. Otherwise a new result is written in full.
void SlotColorTimelineState::update(float passedTime)
{
    SlotTimelineState::update(passedTime);
    if (_tweenState == TweenState::None && !_dirty) return;
    auto& c = slot->_colorTransform;
    // Offsets are compared after truncation because the slot stores them as integers. Comparing
    // the fractions would report a difference in nearly all tweened frames.
    const bool differs = c.alphaMultiplier != _result[0] || c.redMultiplier != _result[1] ||
                         c.greenMultiplier != _result[2] || c.blueMultiplier != _result[3] ||
                         c.alphaOffset != static_cast<int>(_result[4]) || c.redOffset != static_cast<int>(_result[5]) ||
                         c.greenOffset != static_cast<int>(_result[6]) || c.blueOffset != static_cast<int>(_result[7]);
    if (_animationState->_fadeState != 0 || _animationState->_subFadeState != 0) {
        if (differs) {
            // The squared progress makes the approach gentle at first: at a fade progress of 0.5
            // each update covers a quarter of the distance still left, and at 1 all of it.
            const double f = std::pow(static_cast<double>(_animationState->_fadeProgress), 2.0);
            c.alphaMultiplier += static_cast<float>((_result[0] - c.alphaMultiplier) * f);
            c.redMultiplier += static_cast<float>((_result[1] - c.redMultiplier) * f);
            c.greenMultiplier += static_cast<float>((_result[2] - c.greenMultiplier) * f);
            c.blueMultiplier += static_cast<float>((_result[3] - c.blueMultiplier) * f);
            c.alphaOffset += static_cast<int>((_result[4] - c.alphaOffset) * f);
            c.redOffset += static_cast<int>((_result[5] - c.redOffset) * f);
            c.greenOffset += static_cast<int>((_result[6] - c.greenOffset) * f);
            c.blueOffset += static_cast<int>((_result[7] - c.blueOffset) * f);
            slot->_colorDirty = true;
        }
    } else if (_dirty) {
        // The flag stays set during a fade, so the first update afterwards still writes the exact
        // color, even for a held key that is not computed again.
        _dirty = false;
        if (differs) {
            c.alphaMultiplier = _result[0];
            c.redMultiplier = _result[1];
            c.greenMultiplier = _result[2];
            c.blueMultiplier = _result[3];
            c.alphaOffset = static_cast<int>(_result[4]);
            c.redOffset = static_cast<int>(_result[5]);
            c.greenOffset = static_cast<int>(_result[6]);
            c.blueOffset = static_cast<int>(_result[7]);
            slot->_colorDirty = true;
        }
    }
}

void DeformTimelineState::_onClear()
{
    SlotTimelineState::_onClear();
    vertexOffset = 0;
    _dirty = false;
    _frameFloatOffset = 0;
    _deformCount = 0;
    _valueCount = 0;
    _valueOffset = 0;
    _current.clear();
    _delta.clear();
    _result.clear();
}

// Reads which part of the mesh is animated. Of _deformCount floats, _valueCount change from key to
// key, beginning at _valueOffset, and the rest are constants stored once. The slot must be set
// before this call, because the case without data takes its size from the slot's vertices.
void DeformTimelineState::init(Armature* armature, AnimationState* animationState, TimelineData* timelineData)
{
    SlotTimelineState::init(armature, animationState, timelineData);
    if (_timelineData != nullptr) {
        // Here the timeline's value count entry serves as an offset to a small record in the frame
        // int array, which describes the deform.
        const unsigned record =
            _animationData->frameIntOffset + _timeline(_timelineData->offset + TimelineFrameValueCount);
        vertexOffset = _frameInt(record + DeformVertexOffset);
        // The masks read the stored 16 bit fields as unsigned, so sizes above 32767 do not turn
        // negative.
        _deformCount = static_cast<unsigned>(_frameInt(record + DeformCount)) & 0xFFFF;
        _valueCount = static_cast<unsigned>(_frameInt(record + DeformValueCount)) & 0xFFFF;
        _valueOffset = static_cast<unsigned>(_frameInt(record + DeformValueOffset)) & 0xFFFF;
        _frameFloatOffset = _animationData->frameFloatOffset +
                            (static_cast<unsigned>(_frameInt(record + DeformFloatOffset)) & 0xFFFF);
    } else {
        const auto* deformVertices = slot->getDeformVertices();
        // Without data the timeline covers all current vertices and drives them back to zero.
        _deformCount = deformVertices != nullptr ? static_cast<unsigned>(deformVertices->vertices.size()) : 0;
        _valueCount = _deformCount;
        _valueOffset = 0;
        _frameFloatOffset = 0;
    }
    // Sizes the buffers and fills them with zeros, so the loops over _valueCount stay inside them
    // for the life of this binding.
    _current.assign(_valueCount, 0.0f);
    _delta.assign(_valueCount, 0.0f);
    _result.assign(_valueCount, 0.0f);
}

// Loads the animated floats of the key, scaled to the armature, with their differences to the next
// key. Just _valueCount floats are stored per key: with 4 of them, key 2 starts 8 floats after the
// base.
void DeformTimelineState::_onArriveAtFrame()
{
    SlotTimelineState::_onArriveAtFrame();
    if (_timelineData != nullptr) {
        const float scale = _armature->getArmatureData()->scale;
        const unsigned base = _animationData->frameFloatOffset + _frameValueOffset;
        const unsigned start = base + static_cast<unsigned>(_frameIndex) * _valueCount;
        for (unsigned i = 0; i < _valueCount; ++i) _current[i] = _frameFloat(start + i) * scale;
        if (_tweenState == TweenState::Always) {
            // After the last key the tween leads back to the values of the first.
            const unsigned next = _frameIndex == static_cast<int>(_frameCount) - 1 ? base : start + _valueCount;
            for (unsigned i = 0; i < _valueCount; ++i) _delta[i] = _frameFloat(next + i) * scale - _current[i];
        } else {
            for (unsigned i = 0; i < _valueCount; ++i) _delta[i] = 0.0f;
        }
    } else {
        // The deltas keep the zeros that init gave them.
        for (unsigned i = 0; i < _valueCount; ++i) _current[i] = 0.0f;
    }
}

void DeformTimelineState::_onUpdateFrame()
{
    SlotTimelineState::_onUpdateFrame();
    _dirty = true;
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    for (unsigned i = 0; i < _valueCount; ++i) _result[i] = _current[i] + _delta[i] * _tweenProgress;
}

// Drops a pending result and ends the tween, so the mesh keeps its present shape until another key
// is reached.
void DeformTimelineState::fadeOut()
{
    _tweenState = TweenState::None;
    _dirty = false;
}

// Applies the deform to the slot's current vertices. The slot may show another display by now, so
// the mesh is checked on each call before the playhead moves.
void DeformTimelineState::update(float passedTime)
{
    auto* deformVertices = slot->getDeformVertices();
    // The vertex offset identifies the mesh the deform belongs to. Writing to a mesh with another
    // offset would distort it with values meant for different vertices.
    if (deformVertices == nullptr || deformVertices->verticesData == nullptr ||
        static_cast<int>(deformVertices->verticesData->offset) != vertexOffset) {
        return;
    }
    // Offsets are unique only within one data set, so a mesh from another set may have the same
    // one by chance.
    if (_timelineData != nullptr && deformVertices->verticesData->data != _dragonBonesData) return;

    SlotTimelineState::update(passedTime);
    if (_tweenState == TweenState::None && !_dirty) return;

    auto& result = deformVertices->vertices;
    // Builds the target for float i from constants before, animated values, then constants after.
    // With _valueOffset 2 and _valueCount 4, i = 1 reads constant 1, i = 3 reads _result[1] and i
    // = 6 reads constant 2, because the constants are stored without a gap for the animated ones.
    const auto target = [&](unsigned i) -> float {
        if (i < _valueOffset) return _frameFloat(_frameFloatOffset + i);
        if (i < _valueOffset + _valueCount) return _result[i - _valueOffset];
        return _frameFloat(_frameFloatOffset + i - _valueCount);
    };
    if (_animationState->_fadeState != 0 || _animationState->_subFadeState != 0) {
        const double f = std::pow(static_cast<double>(_animationState->_fadeProgress), 2.0);
        if (_timelineData != nullptr) {
            // The loop stops at the shorter of the two lengths, since the vertex list may hold
            // fewer floats than the data describes.
            for (unsigned i = 0; i < _deformCount && i < result.size(); ++i) {
                result[i] += static_cast<float>((target(i) - result[i]) * f);
            }
        } else {
            // The slot's vertex list may have changed size since init, and here its present size
            // counts.
            _deformCount = static_cast<unsigned>(result.size());
            for (unsigned i = 0; i < _deformCount; ++i) result[i] += static_cast<float>((0.0f - result[i]) * f);
        }
        deformVertices->verticesDirty = true;
    } else if (_dirty) {
        // As with colors, the flag survives the fade, and the full shape is written once the fade
        // is over.
        _dirty = false;
        if (_timelineData != nullptr) {
            for (unsigned i = 0; i < _deformCount && i < result.size(); ++i) result[i] = target(i);
        } else {
            for (auto& value : result) value = 0.0f;
        }
        deformVertices->verticesDirty = true;
    }
}

// Constraint timelines.

void ConstraintTimelineState::_onClear()
{
    TweenTimelineState::_onClear();
    constraint = nullptr;
}

void IKConstraintTimelineState::_onClear()
{
    ConstraintTimelineState::_onClear();
    _current = 0.0f;
    _delta = 0.0f;
}

// A key holds two ints, the bend direction and the weight in percent, so key 3 starts 6 ints after
// the base. The direction cannot be interpolated and switches at the key, while the weight is
// tweened.
void IKConstraintTimelineState::_onArriveAtFrame()
{
    ConstraintTimelineState::_onArriveAtFrame();
    auto* ik = static_cast<IKConstraint*>(constraint);
    if (_timelineData != nullptr) {
        const unsigned base = _animationData->frameIntOffset + _frameValueOffset;
        const unsigned start = base + static_cast<unsigned>(_frameIndex) * 2;
        ik->_bendPositive = _frameInt(start) != 0;
        _current = _frameInt(start + 1) * 0.01f;
        if (_tweenState == TweenState::Always) {
            const unsigned next = _frameIndex == static_cast<int>(_frameCount) - 1 ? base : start + 2;
            _delta = _frameInt(next + 1) * 0.01f - _current;
        } else {
            _delta = 0.0f;
        }
    } else {
        // Without data the constraint goes back to the weight and direction of its own definition,
        // or to full weight if it has none.
        const auto* data = static_cast<const IKConstraintData*>(ik->_constraintData);
        _current = data != nullptr ? data->weight : 1.0f;
        _delta = 0.0f;
        ik->_bendPositive = data != nullptr && data->bendPositive;
    }
    ik->invalidUpdate();
}

void IKConstraintTimelineState::_onUpdateFrame()
{
    ConstraintTimelineState::_onUpdateFrame();
    if (_tweenState != TweenState::Always) _tweenState = TweenState::None;
    auto* ik = static_cast<IKConstraint*>(constraint);
    ik->_weight = _current + _delta * _tweenProgress;
    ik->invalidUpdate();
}

// Action and z-order timelines.

void ActionTimelineState::_onCrossFrame(unsigned frameIndex)
{
    // Queues the actions of one key frame. The record holds the frame number, the number of
    // actions, then that many indices into the armature's action list. The queued events carry the
    // key's own time, not the playhead, so several keys crossed in one step keep their different
    // times.
    if (!_animationState->actionEnabled || _timelineData == nullptr) return;
    const unsigned frameOffset = _keyFrameOffset(frameIndex);
    const int actionCount = _frame(frameOffset + 1);
    const auto& actions = _armature->getArmatureData()->actions;
    auto* proxy = _armature->getProxy();
    auto* dragonBones = _armature->_dragonBones;
    const float time = static_cast<float>(_frame(frameOffset)) / _frameRate;
    for (int i = 0; i < actionCount; ++i) {
        const int actionIndex = _frame(frameOffset + 2 + i);
        // An index outside the armature's list is skipped, and the remaining actions of the key
        // still run.
        if (actionIndex < 0 || static_cast<std::size_t>(actionIndex) >= actions.size()) continue;
        const auto* action = actions[actionIndex];
        // Play actions are instructions for the armature and go to its own buffer, whether or not
        // there is a listener.
        if (action->type == ActionType::Play) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            if (eventObject == nullptr) continue;
            eventObject->time = time;
            eventObject->animationState = _animationState;
            EventObject::actionDataToInstance(action, eventObject, _armature);
            _armature->_bufferAction(eventObject, true);
            continue;
        }
        const char* eventType = action->type == ActionType::Frame ? EventObject::FRAME_EVENT : EventObject::SOUND_EVENT;
        const bool listened = proxy != nullptr && proxy->hasDBEventListener(eventType);
        // Sound events are queued even when this armature's display does not listen for them.
        // Frame events are created only for a listener, which saves taking an object from the
        // pool.
        if ((action->type == ActionType::Sound || listened) && dragonBones != nullptr) {
            auto* eventObject = BaseObject::borrowObject<EventObject>();
            if (eventObject == nullptr) continue;
            eventObject->time = time;
            eventObject->animationState = _animationState;
            EventObject::actionDataToInstance(action, eventObject, _armature);
            dragonBones->bufferEvent(eventObject);
        }
    }
}

// Replaces the common update, because it must visit the keys passed since the last call and not
// just the one reached. Events are queued in the order they occurred: start, the crossed keys with
// the loop end among them, then completion.
void ActionTimelineState::update(float passedTime)
{
    // The old playhead is saved before _setCurrentTime overwrites it, since the walk over the keys
    // starts from it.
    const int prevState = playState;
    unsigned prevPlayTimes = currentPlayTimes;
    const float prevTime = currentTime;
    if (!_setCurrentTime(passedTime)) return;

    auto* proxy = _armature->getProxy();
    auto* dragonBones = _armature->_dragonBones;
    const auto listened = [&](const char* type) {
        return proxy != nullptr && dragonBones != nullptr && proxy->hasDBEventListener(type);
    };
    const auto makeEvent = [&](const char* type) {
        auto* eventObject = BaseObject::borrowObject<EventObject>();
        if (eventObject != nullptr) {
            eventObject->type = type;
            eventObject->armature = _armature;
            eventObject->animationState = _animationState;
        }
        return eventObject;
    };

    if (prevState < 0) {
        if (playState == prevState) return;
        if (_animationState->displayControl && _animationState->resetToPose) _armature->_sortZOrder(nullptr, 0);
        // The count before the start is a placeholder. Taking over the new one keeps the start
        // from being reported as a finished loop.
        prevPlayTimes = currentPlayTimes;
        if (listened(EventObject::START)) {
            if (auto* eventObject = makeEvent(EventObject::START)) dragonBones->bufferEvent(eventObject);
        }
    }

    const bool isReverse = _animationState->timeScale < 0.0f;
    EventObject* loopCompleteEvent = nullptr;
    EventObject* completeEvent = nullptr;
    // The events are created now but queued later, so that a loop end can take its place between
    // the actions of the last and the first key.
    if (currentPlayTimes != prevPlayTimes) {
        if (listened(EventObject::LOOP_COMPLETE)) loopCompleteEvent = makeEvent(EventObject::LOOP_COMPLETE);
        if (playState > 0 && listened(EventObject::COMPLETE)) completeEvent = makeEvent(EventObject::COMPLETE);
    }
    // Clearing the pointer makes further calls do nothing, so the event is queued at most once per
    // update.
    const auto queueLoopComplete = [&]() {
        if (loopCompleteEvent != nullptr) {
            dragonBones->bufferEvent(loopCompleteEvent);
            loopCompleteEvent = nullptr;
        }
    };
    const auto framePositionOf = [&](unsigned index) {
        return static_cast<float>(_frame(_keyFrameOffset(index))) * _frameRateR;
    };
    // Skips keys outside the played section. If the state plays from 1 to 3 seconds, a key at 0.5
    // is passed over during the wrap but its actions do not run.
    const auto visit = [&](unsigned index) {
        const float position = framePositionOf(index);
        if (_position <= position && position <= _position + _duration) _onCrossFrame(index);
    };

    if (_frameCount > 1 && _timelineData != nullptr) {
        const auto frameIndex = static_cast<int>(_frameIndexAt(currentTime));
        if (_frameIndex != frameIndex) {
            // -1 here means a start, a new play or a moved playhead. The walk then finds its
            // starting key from the previous time.
            int crossed = _frameIndex;
            _frameIndex = frameIndex;
            _frameOffset = _keyFrameOffset(static_cast<unsigned>(_frameIndex));
            const int last = static_cast<int>(_frameCount) - 1;
            if (isReverse) {
                if (crossed < 0) {
                    crossed = static_cast<int>(_frameIndexAt(prevTime));
                    // Same play and same key: nothing was crossed, and -1 keeps the loop below
                    // from running.
                    if (currentPlayTimes == prevPlayTimes && crossed == frameIndex) crossed = -1;
                }
                // Each key frame is visited at most once per turn round the timeline.
                for (int guard = 0; crossed >= 0 && guard <= last + 1; ++guard) {
                    // In reverse a key counts as crossed when the playhead leaves it. With keys 0
                    // to 3, going from 1 round to 3 visits 1 and 0, queues the loop end and stops
                    // at 3, whose actions wait until it is left.
                    visit(static_cast<unsigned>(crossed));
                    if (crossed == 0) queueLoopComplete();
                    crossed = crossed > 0 ? crossed - 1 : last;
                    if (crossed == frameIndex) break;
                }
            } else {
                if (crossed < 0) {
                    crossed = static_cast<int>(_frameIndexAt(prevTime));
                    // The playhead had not yet passed this key's own time, so the walk starts one
                    // key earlier in order to visit it. At a start the previous time is -1 and the
                    // key is 0: stepping back to the last key makes the loop visit key 0 first.
                    if (currentPlayTimes == prevPlayTimes && prevTime <= framePositionOf(static_cast<unsigned>(crossed))) {
                        crossed = crossed > 0 ? crossed - 1 : last;
                    } else if (crossed == frameIndex) {
                        // The key was already passed in the earlier update, and running its
                        // actions again would repeat them.
                        crossed = -1;
                    }
                }
                for (int guard = 0; crossed >= 0 && guard <= last + 1; ++guard) {
                    // Forward, a key counts as crossed when it is reached. With keys 0 to 3, going
                    // from 2 round to 1 visits 3, then 0, queues the loop end and visits 1.
                    crossed = crossed < last ? crossed + 1 : 0;
                    visit(static_cast<unsigned>(crossed));
                    if (crossed == 0) queueLoopComplete();
                    if (crossed == frameIndex) break;
                }
            }
        }
    } else if (_frameIndex < 0) {
        _frameIndex = 0;
        if (_timelineData != nullptr) {
            _frameOffset = _keyFrameOffset(0);
            const float position = framePositionOf(0);
            // A single key has nothing to walk over. In the same play it runs if the previous time
            // was not past it. In a new play it runs again, and when playing forward the loop end
            // is queued before it.
            if (currentPlayTimes == prevPlayTimes) {
                if (prevTime <= position) _onCrossFrame(0);
            } else if (_position <= position) {
                if (!isReverse) queueLoopComplete();
                _onCrossFrame(0);
            }
        }
    }

    // Covers a loop end that the walk did not queue, for instance when the animation has no action
    // keys. Completion follows it, so listeners hear of the last loop first.
    queueLoopComplete();
    if (completeEvent != nullptr) dragonBones->bufferEvent(completeEvent);
}

// Moves the playhead without queuing events for the keys in between. With the key forgotten, the
// next update starts its walk from the new time.
void ActionTimelineState::setCurrentTime(float value)
{
    _setCurrentTime(value);
    _frameIndex = -1;
}

void ZOrderTimelineState::_onArriveAtFrame()
{
    if (playState < 0) return;
    const int count = _frame(_frameOffset + 1);
    // An empty list means the key has no order of its own, and the armature is sorted with no
    // list, just as when a state that resets the pose starts.
    if (count <= 0) {
        _armature->_sortZOrder(nullptr, 0);
        return;
    }
    // The list must hold one entry per slot and lie inside the frame array.
    const auto slotCount = _armature->getArmatureData()->sortedSlots.size();
    if (static_cast<std::size_t>(count) != slotCount ||
        _frameOffset + 2 + static_cast<unsigned>(count) > _dragonBonesData->frameArrayLength) {
        return;
    }
    // The list is passed as the whole array and the position of its first entry, after the frame
    // number and the count, so nothing is copied here.
    _armature->_sortZOrder(_dragonBonesData->frameArray, _frameOffset + 2);
}

} // namespace dragonBones
