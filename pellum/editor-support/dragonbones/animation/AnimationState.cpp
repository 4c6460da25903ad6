// Fading, blending, bone masks and the building of the timelines of an animation state.
#include "AnimationState.h"

#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../core/DragonBones.h"
#include "../event/EventObject.h"
#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "Animation.h"
#include "TimelineState.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// Plays one animation on an armature: it fades in, runs its timelines and fades out. init copies
// the request and creates the action and z-order timelines; the first advanceTime builds those of
// bones, slots and constraints. Each advance moves the fade first, then the playhead, then
// evaluates the timelines with weight times fade progress. _fadeState is -1 while fading in, 0
// when fully in and 1 while fading out; _subFadeState is -1 before that fade starts, 0 during it
// and 1 when it has just ended.
void AnimationState::_onClear()
{
    // Last to first, poses in the order of their bones' timelines: pools hand out the most
    // recently returned object, so the next state built walks its timelines and poses in
    // memory order.
    // Each pose once: one returned twice could be deleted by the first return.
    std::vector<BonePose*> poses;
    // The poses are gathered before any timeline is returned, because their order is read from the
    // timelines.
    if (!_bonePoses.empty()) {
        poses.reserve(_bonePoses.size());
        for (auto* timeline : _boneTimelines) {
            auto* pose = timeline->bonePose;
            // Timelines of one bone are added in a row, so comparing with the last pose settles
            // most repeats without a search.
            if (pose == nullptr || (!poses.empty() && poses.back() == pose)) continue;
            if (std::find(poses.begin(), poses.end(), pose) == poses.end()) poses.push_back(pose);
        }
        // Poses whose timelines are gone (setup-pose timelines end with the fade-in) follow.
        if (poses.size() < _bonePoses.size()) {
            // Only poses found through timelines can come up again: the map has one pose per bone
            // name, so those appended below are distinct.
            const std::size_t withTimelines = poses.size();
            for (auto& pair : _bonePoses) {
                const auto end = poses.begin() + static_cast<std::ptrdiff_t>(withTimelines);
                if (pair.second != nullptr && std::find(poses.begin(), end, pair.second) == end) {
                    poses.push_back(pair.second);
                }
            }
        }
    }
    for (auto it = _boneTimelines.rbegin(); it != _boneTimelines.rend(); ++it) (*it)->returnToPool();
    for (auto it = _slotTimelines.rbegin(); it != _slotTimelines.rend(); ++it) (*it)->returnToPool();
    for (auto it = _constraintTimelines.rbegin(); it != _constraintTimelines.rend(); ++it) (*it)->returnToPool();
    for (auto it = poses.rbegin(); it != poses.rend(); ++it) (*it)->returnToPool();
    if (_actionTimeline != nullptr) _actionTimeline->returnToPool();
    if (_zOrderTimeline != nullptr) _zOrderTimeline->returnToPool();

    actionEnabled = false;
    additiveBlending = false;
    displayControl = false;
    resetToPose = false;
    playTimes = 1;
    layer = 0;
    timeScale = 1.0f;
    weight = 1.0f;
    autoFadeOutTime = 0.0f;
    fadeTotalTime = 0.0f;
    name.clear();
    group.clear();
    _playheadState = 0;
    _fadeState = -1;
    _subFadeState = -1;
    _position = 0.0f;
    _duration = 0.0f;
    _fadeProgress = 0.0f;
    _weightResult = 0.0f;
    _animationData = nullptr;
    _actionTimeline = nullptr;
    // 2 asks for constraint, bone and slot timelines; 1, set by the bone mask methods, for bones
    // and slots only.
    _timelineDirty = 2;
    _fadeTime = 0.0f;
    _time = 0.0f;
    _boneMask.clear();
    _boneTimelines.clear();
    _slotTimelines.clear();
    _constraintTimelines.clear();
    _poseTimelines.clear();
    _bonePoses.clear();
    _armature = nullptr;
    _zOrderTimeline = nullptr;
}

// Borrows an event only when the proxy listens for this type, and buffers it rather than calling
// the listener in the middle of an advance.
void AnimationState::_raiseEvent(const char* type)
{
    auto* proxy = _armature != nullptr ? _armature->getProxy() : nullptr;
    if (proxy == nullptr || !proxy->hasDBEventListener(type) || _armature->_dragonBones == nullptr) return;
    auto* eventObject = BaseObject::borrowObject<EventObject>();
    if (eventObject == nullptr) return;
    eventObject->type = type;
    eventObject->armature = _armature;
    eventObject->animationState = this;
    _armature->_dragonBones->bufferEvent(eventObject);
}

// Adds timelines for constraints that have none yet and keeps the rest, matching them by
// constraint name.
void AnimationState::_updateTimelines()
{
    std::map<std::string, std::vector<ConstraintTimelineState*>> existing;
    for (auto* timeline : _constraintTimelines) existing[timeline->constraint->getName()].push_back(timeline);

    for (auto* constraint : _armature->_constraints) {
        const auto& name = constraint->getName();
        const auto it = existing.find(name);
        if (it != existing.end()) {
            // Erases only the entry in the local map; the timelines themselves stay in the state.
            existing.erase(it);
            continue;
        }
        auto* timelineDatas = _animationData->getConstraintTimelines(name);
        if (timelineDatas != nullptr) {
            for (auto* timelineData : *timelineDatas) {
                if (timelineData->type != TimelineType::IKConstraint) continue;
                auto* timeline = BaseObject::borrowObject<IKConstraintTimelineState>();
                if (timeline == nullptr) continue;
                timeline->constraint = constraint;
                timeline->init(_armature, this, timelineData);
                _constraintTimelines.push_back(timeline);
            }
        } else if (resetToPose) {
            auto* timeline = BaseObject::borrowObject<IKConstraintTimelineState>();
            if (timeline == nullptr) continue;
            timeline->constraint = constraint;
            timeline->init(_armature, this, nullptr);
            _constraintTimelines.push_back(timeline);
            // The number tells which list holds the timeline when the fade-in ends: 0 bones, 1
            // slots, 2 constraints.
            _poseTimelines.emplace_back(timeline, 2);
        }
    }
}

// Sets bone and pose before the caller runs init on the timeline. Returns null when no object
// could be borrowed.
template <typename T>
static T* borrowBoneTimeline(Bone* bone, BonePose* pose)
{
    auto* timeline = BaseObject::borrowObject<T>();
    if (timeline != nullptr) {
        timeline->bone = bone;
        timeline->bonePose = pose;
    }
    return timeline;
}

// Brings the timelines in line with the current bone mask: those of bones and slots still allowed
// are kept with their progress, missing ones are created, and the rest are removed. It can
// therefore run again after a mask change without restarting what already plays.
void AnimationState::_updateBoneAndSlotTimelines()
{
    {
        // Bones that are still allowed are taken out of this map as they are met, so what is left
        // at the end belongs to bones the mask now excludes.
        std::map<std::string, std::vector<BoneTimelineState*>> existing;
        for (auto* timeline : _boneTimelines) existing[timeline->bone->getName()].push_back(timeline);

        for (auto* bone : _armature->getBones()) {
            const auto& boneName = bone->getName();
            if (!containsBoneMask(boneName)) continue;
            const auto it = existing.find(boneName);
            if (it != existing.end()) {
                existing.erase(it);
                continue;
            }
            // A reference into the map, so a pose borrowed on the next line is stored there. All
            // timelines of the bone share it, and it is found again if the bone leaves the mask
            // and returns.
            auto*& pose = _bonePoses[boneName];
            if (pose == nullptr) pose = BaseObject::borrowObject<BonePose>();
            auto* timelineDatas = _animationData->getBoneTimelines(boneName);
            if (timelineDatas != nullptr) {
                for (auto* timelineData : *timelineDatas) {
                    BoneTimelineState* timeline = nullptr;
                    switch (timelineData->type) {
                    case TimelineType::BoneAll: timeline = borrowBoneTimeline<BoneAllTimelineState>(bone, pose); break;
                    case TimelineType::BoneTranslate:
                        timeline = borrowBoneTimeline<BoneTranslateTimelineState>(bone, pose);
                        break;
                    case TimelineType::BoneRotate:
                        timeline = borrowBoneTimeline<BoneRotateTimelineState>(bone, pose);
                        break;
                    case TimelineType::BoneScale:
                        timeline = borrowBoneTimeline<BoneScaleTimelineState>(bone, pose);
                        break;
                    default: break;
                    }
                    // Types not handled above, or an empty borrow, add no timeline.
                    if (timeline == nullptr) continue;
                    timeline->init(_armature, this, timelineData);
                    _boneTimelines.push_back(timeline);
                }
            } else if (resetToPose) {
                // The animation has no data for this bone, so a timeline without data leads it
                // back to the setup pose. It is listed in _poseTimelines to be dropped after the
                // fade-in.
                auto* timeline = borrowBoneTimeline<BoneAllTimelineState>(bone, pose);
                if (timeline == nullptr) continue;
                timeline->init(_armature, this, nullptr);
                _boneTimelines.push_back(timeline);
                _poseTimelines.emplace_back(timeline, 0);
            }
        }
        for (auto& pair : existing) {
            for (auto* timeline : pair.second) {
                // The pointer must leave both lists before the timeline goes back to the pool, or
                // a later pass would use an object that may already serve another state. The
                // bone's pose stays in _bonePoses.
                _boneTimelines.erase(std::find(_boneTimelines.begin(), _boneTimelines.end(), timeline));
                _poseTimelines.erase(std::remove_if(_poseTimelines.begin(), _poseTimelines.end(),
                                                    [&](const std::pair<TimelineState*, int>& p) {
                                                        return p.first == timeline;
                                                    }),
                                     _poseTimelines.end());
                timeline->returnToPool();
            }
        }
    }
    {
        std::map<std::string, std::vector<SlotTimelineState*>> existing;
        for (auto* timeline : _slotTimelines) existing[timeline->slot->getName()].push_back(timeline);

        for (auto* slot : _armature->getSlots()) {
            const auto& slotName = slot->getName();
            // Slots have no mask of their own: they follow their parent bone, and a slot without a
            // parent is skipped.
            if (slot->getParent() == nullptr || !containsBoneMask(slot->getParent()->getName())) continue;
            const auto it = existing.find(slotName);
            if (it != existing.end()) {
                existing.erase(it);
                continue;
            }
            // Record which tracks the animation supplies, so that only the missing ones get a
            // setup-pose timeline below.
            bool displayIndexFlag = false, colorFlag = false;
            std::vector<int> ffdFlags;
            auto* timelineDatas = _animationData->getSlotTimelines(slotName);
            if (timelineDatas != nullptr) {
                for (auto* timelineData : *timelineDatas) {
                    SlotTimelineState* timeline = nullptr;
                    switch (timelineData->type) {
                    case TimelineType::SlotDisplay:
                        timeline = BaseObject::borrowObject<SlotDislayTimelineState>();
                        displayIndexFlag = true;
                        break;
                    case TimelineType::SlotColor:
                        timeline = BaseObject::borrowObject<SlotColorTimelineState>();
                        colorFlag = true;
                        break;
                    // Handled completely inside the case, as its offset is needed after init.
                    // timeline stays null, so the shared steps below are skipped.
                    case TimelineType::SlotFFD: {
                        auto* deform = BaseObject::borrowObject<DeformTimelineState>();
                        if (deform != nullptr) {
                            deform->slot = slot;
                            deform->init(_armature, this, timelineData);
                            ffdFlags.push_back(deform->vertexOffset);
                            _slotTimelines.push_back(deform);
                        }
                        break;
                    }
                    default: break;
                    }
                    if (timeline == nullptr) continue;
                    timeline->slot = slot;
                    timeline->init(_armature, this, timelineData);
                    _slotTimelines.push_back(timeline);
                }
            }
            // Checked per track, not per slot: a slot with a colour timeline but no display
            // timeline still gets a setup-pose timeline for its display.
            if (resetToPose) {
                if (!displayIndexFlag) {
                    auto* timeline = BaseObject::borrowObject<SlotDislayTimelineState>();
                    if (timeline != nullptr) {
                        timeline->slot = slot;
                        timeline->init(_armature, this, nullptr);
                        _slotTimelines.push_back(timeline);
                        _poseTimelines.emplace_back(timeline, 1);
                    }
                }
                if (!colorFlag) {
                    auto* timeline = BaseObject::borrowObject<SlotColorTimelineState>();
                    if (timeline != nullptr) {
                        timeline->slot = slot;
                        timeline->init(_armature, this, nullptr);
                        _slotTimelines.push_back(timeline);
                        _poseTimelines.emplace_back(timeline, 1);
                    }
                }
                const auto* rawDisplayDatas = slot->getRawDisplayDatas();
                if (rawDisplayDatas != nullptr) {
                    for (auto* displayData : *rawDisplayDatas) {
                        if (displayData == nullptr || displayData->type != DisplayType::Mesh) continue;
                        const int meshOffset =
                            static_cast<int>(static_cast<MeshDisplayData*>(displayData)->vertices.offset);
                        // Each mesh needs one deform timeline. If the animation deforms offset 120
                        // and the slot has meshes at 120 and 340, only 340 gets one here.
                        if (std::find(ffdFlags.begin(), ffdFlags.end(), meshOffset) != ffdFlags.end()) continue;
                        auto* timeline = BaseObject::borrowObject<DeformTimelineState>();
                        if (timeline == nullptr) continue;
                        // There is no timeline data to tell which mesh is meant, so the offset is
                        // set by hand before init.
                        timeline->vertexOffset = meshOffset;
                        timeline->slot = slot;
                        timeline->init(_armature, this, nullptr);
                        _slotTimelines.push_back(timeline);
                        _poseTimelines.emplace_back(timeline, 1);
                        // Keeps a second display with the same vertex offset from getting another
                        // timeline.
                        ffdFlags.push_back(meshOffset);
                    }
                }
            }
        }
        for (auto& pair : existing) {
            for (auto* timeline : pair.second) {
                // As with the bones, both lists drop the pointer first. advanceTime later erases
                // every entry of _poseTimelines from its list without checking that it is there,
                // so a stale entry would break it.
                _slotTimelines.erase(std::find(_slotTimelines.begin(), _slotTimelines.end(), timeline));
                _poseTimelines.erase(std::remove_if(_poseTimelines.begin(), _poseTimelines.end(),
                                                    [&](const std::pair<TimelineState*, int>& p) {
                                                        return p.first == timeline;
                                                    }),
                                     _poseTimelines.end());
                timeline->returnToPool();
            }
        }
    }
}

// Moves the fade on and raises its start and end events. With a total of 0.4 and 0.1 elapsed, the
// progress is 0.25 fading in and 0.75 fading out.
void AnimationState::_advanceFadeTime(float passedTime)
{
    const bool isFadeOut = _fadeState > 0;
    // The start event is raised once per fade, on the first advance after it was requested, not
    // inside init or fadeOut.
    if (_subFadeState < 0) {
        _subFadeState = 0;
        _raiseEvent(isFadeOut ? EventObject::FADE_OUT : EventObject::FADE_IN);
    }
    // A negative time scale on the animation gives negative steps, but a fade still has to move
    // forward.
    if (passedTime < 0.0f) passedTime = -passedTime;
    _fadeTime += passedTime;
    // A total of zero ends here on the first call, so the division below never sees it.
    if (_fadeTime >= fadeTotalTime) {
        _subFadeState = 1;
        _fadeProgress = isFadeOut ? 0.0f : 1.0f;
    } else if (_fadeTime > 0.0f) {
        _fadeProgress = isFadeOut ? (1.0f - _fadeTime / fadeTotalTime) : (_fadeTime / fadeTotalTime);
    } else {
        _fadeProgress = isFadeOut ? 1.0f : 0.0f;
    }
    if (_subFadeState > 0) {
        if (!isFadeOut) {
            // Releases a playhead held back by pauseFadeIn. advanceTime checks the playhead after
            // this call, so it moves within the same step.
            _playheadState |= 1;
            // _subFadeState stays at 1 so that advanceTime can drop the setup-pose timelines at
            // its end. After a fade-out both values stay above zero, which tells Animation to
            // remove the state.
            _fadeState = 0;
        }
        _raiseEvent(isFadeOut ? EventObject::FADE_OUT_COMPLETE : EventObject::FADE_IN_COMPLETE);
    }
}

// Works once per use: an initialised state ignores further calls until _onClear. The config should
// come through playConfig, which replaces the open values copied here.
void AnimationState::init(Armature* armature, AnimationData* animationData, AnimationConfig* config)
{
    if (_armature != nullptr) return;
    if (armature == nullptr || animationData == nullptr || config == nullptr) return;
    _armature = armature;
    _animationData = animationData;
    resetToPose = config->resetToPose;
    additiveBlending = config->additiveBlending;
    displayControl = config->displayControl;
    actionEnabled = config->actionEnabled;
    layer = static_cast<unsigned>(config->layer);
    playTimes = static_cast<unsigned>(config->playTimes);
    timeScale = config->timeScale;
    fadeTotalTime = config->fadeInTime;
    autoFadeOutTime = config->autoFadeOutTime;
    weight = config->weight;
    name = config->name.empty() ? config->animation : config->name;
    group = config->group;

    // Two bits: 2 means set to play, 1 means not held by a fade. The playhead moves only at 3, so
    // a start value of 2 waits for the fade-in.
    _playheadState = config->pauseFadeIn ? 2 : 3;
    // Without a section the state covers the whole animation and position only sets the starting
    // time. With one, position becomes the start of the section and the time counts from zero.
    if (config->duration < 0.0f) {
        _position = 0.0f;
        _duration = _animationData->duration;
        if (config->position != 0.0f) {
            // Reverse play uses negative times: position 0.75 in a one-second animation becomes
            // -0.25, the same point counted back from the end.
            _time = timeScale >= 0.0f ? config->position : config->position - _duration;
        } else {
            _time = 0.0f;
        }
    } else {
        _position = config->position;
        _duration = config->duration;
        _time = 0.0f;
    }
    // Reverse play from zero means from the end, so the time starts just below zero.
    if (timeScale < 0.0f && _time == 0.0f) _time = -0.000001f;
    // Close to full strength from the start; the first _advanceFadeTime call completes the fade,
    // sets 1 and raises both fade events.
    if (fadeTotalTime <= 0.0f) _fadeProgress = 0.999999f;

    _boneMask = config->boneMask;

    // Created here and not with the others, as it supplies the play state, play count and current
    // time that the getters report even before the first advance.
    _actionTimeline = BaseObject::borrowObject<ActionTimelineState>();
    if (_actionTimeline != nullptr) {
        _actionTimeline->init(_armature, this, _animationData->actionTimeline);
        _actionTimeline->currentTime = _time;
        if (_actionTimeline->currentTime < 0.0f) _actionTimeline->currentTime = _duration - _actionTimeline->currentTime;
    }
    if (_animationData->zOrderTimeline != nullptr) {
        _zOrderTimeline = BaseObject::borrowObject<ZOrderTimelineState>();
        if (_zOrderTimeline != nullptr) _zOrderTimeline->init(_armature, this, _animationData->zOrderTimeline);
    }
}

// Only hints to the processor and changes nothing. It reads this state's own fields, which is why
// Animation prefetches the states themselves first.
void AnimationState::_prefetchTimelines() const
{
    if (_actionTimeline != nullptr) prefetchObject<sizeof(ActionTimelineState)>(_actionTimeline);
    // The list's first line; the pass fetches ahead of itself after that.
    if (!_boneTimelines.empty()) __builtin_prefetch(_boneTimelines.data());
}

void AnimationState::advanceTime(float passedTime, float cacheFrameRate)
{
    if (_armature == nullptr || _actionTimeline == nullptr) return;
    // Skipped once the state is fully in and the end of its fade has been dealt with.
    if (_fadeState != 0 || _subFadeState != 0) _advanceFadeTime(passedTime);
    if (_playheadState == 3 && timeScale != 1.0f) passedTime *= timeScale;
    if (_playheadState == 3) _time += passedTime;

    // Done after the fade has moved and before any evaluation, so new timelines take part in this
    // very step.
    if (_timelineDirty != 0) {
        if (_timelineDirty == 2) _updateTimelines();
        _timelineDirty = 0;
        _updateBoneAndSlotTimelines();
    }
    // Time and fade have moved on, but no timeline is evaluated at zero weight, so the state
    // cannot complete meanwhile.
    if (weight == 0.0f) return;

    // Only a state at full fade may use the cache; a pose taken in the middle of a fade would
    // otherwise be stored as the frame's true pose.
    const bool isCacheEnabled = _fadeState == 0 && cacheFrameRate > 0.0f;
    bool isUpdateTimeline = true;
    bool isUpdateBoneTimeline = true;
    float time = _time;
    _weightResult = weight * _fadeProgress;

    // A play state above zero means completed, and a completed timeline is not evaluated again
    // until setCurrentTime resets it.
    if (_actionTimeline->playState <= 0) _actionTimeline->update(time);

    // The time is snapped to half a cache frame, so that nearby times share one result: at 24
    // frames per second the steps are 1/48 of a second.
    if (isCacheEnabled) {
        const float internval = cacheFrameRate * 2.0f;
        _actionTimeline->currentTime =
            static_cast<float>(clampToInt<unsigned>(_actionTimeline->currentTime * internval)) / internval;
    }
    if (_zOrderTimeline != nullptr && _zOrderTimeline->playState <= 0) _zOrderTimeline->update(time);

    if (isCacheEnabled) {
        // At 24 frames per second a snapped time of 0.5 is cache frame 12.
        const auto cacheFrameIndex = clampToInt<unsigned>(_actionTimeline->currentTime * cacheFrameRate);
        // The armature already shows this frame, so bones, slots and constraints can all be
        // skipped.
        if (_armature->_cacheFrameIndex == static_cast<int>(cacheFrameIndex)) {
            isUpdateTimeline = false;
            isUpdateBoneTimeline = false;
        } else {
            _armature->_cacheFrameIndex = static_cast<int>(cacheFrameIndex);
            auto& cachedFrames = _animationData->cachedFrames;
            if (cacheFrameIndex < cachedFrames.size()) {
                // A frame marked earlier has its bone poses stored, so the bone timelines are
                // skipped while slots and constraints still run. Otherwise the frame is marked now
                // and this pass works it out.
                if (cachedFrames[cacheFrameIndex]) isUpdateBoneTimeline = false;
                else cachedFrames[cacheFrameIndex] = true;
            }
        }
    }

    if (isUpdateTimeline) {
        if (isUpdateBoneTimeline) {
            // All bone timelines go through one call over the whole list, unlike the slots and
            // constraints below, which are updated one by one.
            BoneTimelineState::updateAndBlend(_boneTimelines.data(), _boneTimelines.size(), this, time);
        }
        // Turned off by fadeOut, so a state on its way out no longer competes for what the slots
        // show.
        if (displayControl) {
            for (auto* timeline : _slotTimelines) {
                const auto& controller = timeline->slot->displayController;
                // A slot can be reserved for one state by naming that state or its group as its
                // controller; an empty controller accepts every state.
                if ((controller.empty() || controller == name || controller == group) && timeline->playState <= 0) {
                    timeline->update(time);
                }
            }
        }
        for (auto* timeline : _constraintTimelines) {
            if (timeline->playState <= 0) timeline->update(time);
        }
    }

    if (_fadeState == 0) {
        // True once, in the step that completes the fade-in. The setup-pose timelines were updated
        // above at full progress for the last time and are now removed from the list their number
        // names.
        if (_subFadeState > 0) {
            _subFadeState = 0;
            for (auto& pair : _poseTimelines) {
                auto* timeline = pair.first;
                if (pair.second == 0) {
                    _boneTimelines.erase(std::find(_boneTimelines.begin(), _boneTimelines.end(),
                                                   static_cast<BoneTimelineState*>(timeline)));
                } else if (pair.second == 1) {
                    _slotTimelines.erase(std::find(_slotTimelines.begin(), _slotTimelines.end(),
                                                   static_cast<SlotTimelineState*>(timeline)));
                } else {
                    _constraintTimelines.erase(std::find(_constraintTimelines.begin(), _constraintTimelines.end(),
                                                         static_cast<ConstraintTimelineState*>(timeline)));
                }
                timeline->returnToPool();
            }
            _poseTimelines.clear();
        }
        // Starting the fade-out sets _fadeState to 1, so this branch is not entered again on later
        // steps.
        if (_actionTimeline->playState > 0 && autoFadeOutTime >= 0.0f) fadeOut(autoFadeOutTime);
    }
}

// Starts a fade-out from the current strength, or shortens one that is running. The state is not
// removed here; that happens in Animation::advanceTime after the fade has ended.
void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead)
{
    if (fadeOutTime < 0.0f) fadeOutTime = 0.0f;
    // Clears the bit that marks the playhead as free, so the pose stands still while it fades.
    if (pausePlayhead) _playheadState &= 2;
    if (_fadeState > 0) {
        // A running fade may only get shorter. With a total of 1.0 and 0.4 elapsed, a request for
        // 0.8 exceeds the remaining 0.6 and is ignored, while 0.3 is accepted.
        if (fadeOutTime > fadeTotalTime - _fadeTime) return;
    } else {
        _fadeState = 1;
        _subFadeState = -1;
        // The tiny value makes the total below zero, so the fade ends on the next advance.
        if (fadeOutTime <= 0.0f || _fadeProgress <= 0.0f) _fadeProgress = 0.000001f;
        for (auto* timeline : _boneTimelines) timeline->fadeOut();
        for (auto* timeline : _slotTimelines) timeline->fadeOut();
    }
    displayControl = false;
    // Stretches the total so that the fade goes on from the present progress without a jump. At
    // progress 0.5, a request for 0.2 gives a total of 0.4 with 0.2 already elapsed, leaving the
    // requested 0.2.
    fadeTotalTime = _fadeProgress > 0.000001f ? fadeOutTime / _fadeProgress : 0.0f;
    _fadeTime = fadeTotalTime * (1.0f - _fadeProgress);
}

// Looks only at the play bit, so a state whose playhead is held by a fade still counts as playing.
bool AnimationState::isPlaying() const
{
    return (_playheadState & 2) != 0 && _actionTimeline != nullptr && _actionTimeline->playState <= 0;
}

bool AnimationState::isCompleted() const
{
    return _actionTimeline != nullptr && _actionTimeline->playState > 0;
}

unsigned AnimationState::getCurrentPlayTimes() const
{
    return _actionTimeline != nullptr ? _actionTimeline->currentPlayTimes : 0;
}

float AnimationState::getCurrentTime() const
{
    return _actionTimeline != nullptr ? _actionTimeline->currentTime : 0.0f;
}

// Moves the playhead within the current loop and makes the finished timelines run again.
void AnimationState::setCurrentTime(float value)
{
    if (_actionTimeline == nullptr) return;
    // A completed action timeline has already counted its last loop, so one is taken off to stay
    // in that loop.
    const int currentPlayTimes =
        static_cast<int>(_actionTimeline->currentPlayTimes) - (_actionTimeline->playState > 0 ? 1 : 0);
    if (value < 0.0f || _duration < value) {
        // Wraps into the loop being played: with a duration of 2 and one loop done, 5 becomes 1 +
        // 2 = 3. With no loop done, -0.5 stays -0.5 and the next line lifts it to 1.5.
        value = std::fmod(value, _duration) + currentPlayTimes * _duration;
        if (value < 0.0f) value += _duration;
    }
    if (playTimes > 0 && currentPlayTimes == static_cast<int>(playTimes) - 1 && value == _duration) {
        // The exact end of the last loop is moved just before it, so that the jump lands inside
        // the loop and not on its end.
        value = _duration - 0.000001f;
    }
    if (_time == value) return;
    _time = value;
    _actionTimeline->setCurrentTime(_time);
    // Timelines that have completed are skipped by advanceTime, so their play state is reset for
    // the new time to take effect.
    if (_zOrderTimeline != nullptr) _zOrderTimeline->playState = -1;
    for (auto* timeline : _boneTimelines) timeline->playState = -1;
    for (auto* timeline : _slotTimelines) timeline->playState = -1;
}

// An empty mask lets every bone through, so a mask can never mean "no bones".
bool AnimationState::containsBoneMask(const std::string& boneName) const
{
    return _boneMask.empty() || std::find(_boneMask.begin(), _boneMask.end(), boneName) != _boneMask.end();
}

// The first name added to an empty mask narrows the state from all bones to that one. An unknown
// bone changes nothing.
void AnimationState::addBoneMask(const std::string& boneName, bool recursive)
{
    auto* currentBone = _armature != nullptr ? _armature->getBone(boneName) : nullptr;
    if (currentBone == nullptr) return;
    if (std::find(_boneMask.begin(), _boneMask.end(), boneName) == _boneMask.end()) _boneMask.push_back(boneName);
    if (recursive) {
        for (auto* bone : _armature->getBones()) {
            // Names already present are skipped, since removeBoneMask erases only one entry per
            // name.
            if (std::find(_boneMask.begin(), _boneMask.end(), bone->getName()) == _boneMask.end() &&
                currentBone->contains(bone)) {
                _boneMask.push_back(bone->getName());
            }
        }
    }
    // Timelines are not touched here; the next advanceTime adds and removes them to match the
    // mask.
    _timelineDirty = 1;
}

// Without recursive, an empty mask stays as it is, because there is no entry to erase.
void AnimationState::removeBoneMask(const std::string& boneName, bool recursive)
{
    const auto it = std::find(_boneMask.begin(), _boneMask.end(), boneName);
    if (it != _boneMask.end()) _boneMask.erase(it);
    if (recursive && _armature != nullptr) {
        auto* currentBone = _armature->getBone(boneName);
        if (currentBone != nullptr) {
            if (!_boneMask.empty()) {
                for (auto* bone : _armature->getBones()) {
                    // Searched anew for each bone, as an erase in an earlier round invalidates
                    // iterators into the mask.
                    const auto found = std::find(_boneMask.begin(), _boneMask.end(), bone->getName());
                    if (found != _boneMask.end() && currentBone->contains(bone)) _boneMask.erase(found);
                }
            } else {
                // An empty mask stands for all bones, so leaving out a branch means listing
                // everything outside it. With root, arm and hand, where arm contains hand,
                // removing arm leaves a mask of root alone.
                for (auto* bone : _armature->getBones()) {
                    if (bone != currentBone && !currentBone->contains(bone)) _boneMask.push_back(bone->getName());
                }
            }
        }
    }
    _timelineDirty = 1;
}

// Opens the state to every bone again; the next advance creates the timelines that the mask had
// kept out.
void AnimationState::removeAllBoneMask()
{
    _boneMask.clear();
    _timelineDirty = 1;
}

} // namespace dragonBones
