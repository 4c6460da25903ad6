// Starting, fading, ordering and advancing the animation states of an armature.
#include "Animation.h"

#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "AnimationState.h"
#include "TimelineState.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// Turns play requests into animation states and advances those states for one armature. The play,
// fadeIn and goto methods fill one shared config and pass it to playConfig, which resolves its
// open values, fades out the states it replaces and inserts a new state by layer. advanceTime then
// scales the passed time, drops states whose fade-out has ended and advances the rest, using
// cached frames only while a single state is left. init must run first, since without an armature
// and a config no request can start.
void AnimationConfig::_onClear()
{
    pauseFadeOut = true;
    fadeOutMode = AnimationFadeOutMode::All;
    fadeOutTweenType = TweenType::Line;
    fadeOutTime = -1.0f;
    actionEnabled = true;
    additiveBlending = false;
    displayControl = true;
    pauseFadeIn = true;
    resetToPose = true;
    fadeInTweenType = TweenType::Line;
    playTimes = -1;
    layer = 0;
    position = 0.0f;
    duration = -1.0f;
    timeScale = -100.0f;
    weight = 1.0f;
    fadeInTime = -1.0f;
    autoFadeOutTime = -1.0f;
    name.clear();
    animation.clear();
    group.clear();
    boneMask.clear();
}

void Animation::_onClear()
{
    // States and config are owned here and go back to the pool, while the armature and the
    // animation data are only forgotten.
    for (auto* state : _animationStates) state->returnToPool();
    if (_animationConfig != nullptr) _animationConfig->returnToPool();
    timeScale = 1.0f;
    _animationDirty = false;
    _inheritTimeScale = 1.0f;
    _animationNames.clear();
    _animationStates.clear();
    _animations.clear();
    _armature = nullptr;
    _animationConfig = nullptr;
    _lastAnimationState = nullptr;
}

// Runs before the new state joins the list, so the request never fades out its own state. States
// already fading are asked too; AnimationState::fadeOut then accepts only a request that ends
// sooner.
void Animation::_fadeOut(AnimationConfig* config)
{
    const auto mode = config->fadeOutMode;
    // With Single, playConfig has already looked for a running state of the same animation.
    // Finding none, it starts a new one beside the others and fades nothing.
    if (mode == AnimationFadeOutMode::None || mode == AnimationFadeOutMode::Single) return;
    for (auto* state : _animationStates) {
        bool selected = false;
        switch (mode) {
        case AnimationFadeOutMode::SameLayer: selected = state->layer == static_cast<unsigned>(config->layer); break;
        case AnimationFadeOutMode::SameGroup: selected = state->group == config->group; break;
        case AnimationFadeOutMode::SameLayerAndGroup:
            selected = state->layer == static_cast<unsigned>(config->layer) && state->group == config->group;
            break;
        case AnimationFadeOutMode::All: selected = true; break;
        default: break;
        }
        if (selected) state->fadeOut(config->fadeOutTime, config->pauseFadeOut);
    }
}

void Animation::init(Armature* armature)
{
    // Only the first call counts until _onClear, so the config borrowed below is not replaced
    // while still owned.
    if (_armature != nullptr) return;
    _armature = armature;
    _animationConfig = BaseObject::borrowObject<AnimationConfig>();
}

// The number of states picks the path: one state may use cached frames, several are blended
// without them, and none just invalidates the armature's cached frame.
void Animation::advanceTime(float passedTime)
{
    if (_armature == nullptr) return;
    auto* parentSlot = _armature->getParent();
    // The sign of the step is dropped here; running backwards comes from a negative time scale.
    if (passedTime < 0.0f) passedTime = -passedTime;
    if (_armature->inheritAnimation && parentSlot != nullptr && parentSlot->getArmature() != nullptr &&
        parentSlot->getArmature()->getAnimation() != nullptr) {
        // Scales multiply down the chain of nested armatures: a parent's 0.5 and an own timeScale
        // of 2 give 1. The parent's stored value is used, so it is as recent as the parent's last
        // advance.
        _inheritTimeScale = parentSlot->getArmature()->getAnimation()->_inheritTimeScale * timeScale;
    } else {
        _inheritTimeScale = timeScale;
    }
    if (_inheritTimeScale != 1.0f) passedTime *= _inheritTimeScale;

    const auto count = _animationStates.size();
    if (count == 1) {
        auto* state = _animationStates[0];
        // Both above zero means the fade-out has ended: fading out, and the fade complete. The
        // state was left in the list by the pass that finished the fade and is removed on this
        // one.
        if (state->_fadeState > 0 && state->_subFadeState > 0) {
            // Events raised by the state carry a pointer to it and are buffered as well, so the
            // state is handed to the same DragonBones instance when there is one, and pooled
            // directly only without it.
            if (_armature->_dragonBones != nullptr) _armature->_dragonBones->bufferObject(state);
            else state->returnToPool();
            _animationStates.clear();
            _lastAnimationState = nullptr;
            return;
        }
        auto* animationData = state->_animationData;
        const float cacheFrameRate = animationData->cacheFrameRate;
        // The cache tables belong to one animation, so bones and slots are pointed at them again
        // after the set of states has changed. The flag stays set while the animation has no cache
        // rate.
        if (_animationDirty && cacheFrameRate > 0.0f) {
            _animationDirty = false;
            for (auto* bone : _armature->getBones()) {
                bone->_cachedFrameIndices = animationData->getBoneCachedFrameIndices(bone->getName());
            }
            const auto* defaultSkin = _armature->getArmatureData()->defaultSkin;
            for (auto* slot : _armature->getSlots()) {
                const auto* rawDisplayDatas = slot->getRawDisplayDatas();
                // A slot uses the cache only if its first display comes from the armature's
                // default skin; the others get null and are worked out without it.
                if (rawDisplayDatas != nullptr && !rawDisplayDatas->empty() && (*rawDisplayDatas)[0] != nullptr &&
                    (*rawDisplayDatas)[0]->parent == defaultSkin) {
                    slot->_cachedFrameIndices = animationData->getSlotCachedFrameIndices(slot->getName());
                } else {
                    slot->_cachedFrameIndices = nullptr;
                }
            }
        }
        state->advanceTime(passedTime, cacheFrameRate);
    } else if (count > 1) {
        // Each state starts with a chain of reads (the state, its action timeline, its list of
        // bone timelines): the states are fetched now, and the objects the next one points to
        // while the one before it advances.
        for (const auto* state : _animationStates) prefetchObject<sizeof(AnimationState)>(state);
        // The list is compacted in place: with A, B and C where B has ended, C moves to index 1
        // and the list is cut to two. Writes land only below i, so the state prefetched at i + 1
        // has not moved yet.
        std::size_t removed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count) _animationStates[i + 1]->_prefetchTimelines();
            auto* state = _animationStates[i];
            if (state->_fadeState > 0 && state->_subFadeState > 0) {
                if (_armature->_dragonBones != nullptr) _armature->_dragonBones->bufferObject(state);
                else state->returnToPool();
                ++removed;
                // If a single state remains, the next pass takes the cached path and must first
                // bind that state's tables.
                _animationDirty = true;
                if (_lastAnimationState == state) _lastAnimationState = nullptr;
            } else {
                if (removed > 0) _animationStates[i - removed] = state;
                // A cache rate of zero turns caching off for the state, because the result of
                // several blended states belongs to no single animation's cache.
                state->advanceTime(passedTime, 0.0f);
            }
            if (i == count - 1 && removed > 0) {
                _animationStates.resize(count - removed);
                if (_lastAnimationState == nullptr && !_animationStates.empty()) {
                    // The back of the list is the lowest layer and, within it, the state added
                    // last.
                    _lastAnimationState = _animationStates.back();
                }
            }
        }
        // No cached frame describes a blended pose. The invalid index also keeps a later single
        // state from believing that its frame is already in place.
        _armature->_cacheFrameIndex = -1;
    } else {
        _armature->_cacheFrameIndex = -1;
    }
}

// Unlike _onClear, this keeps the armature, the animation data and the config, so a new request
// can follow at once.
void Animation::reset()
{
    for (auto* state : _animationStates) state->returnToPool();
    _animationDirty = false;
    if (_animationConfig != nullptr) _animationConfig->clear();
    _animationStates.clear();
    _lastAnimationState = nullptr;
}

// An empty name stops every state; a name stops just the one getState finds, even when more states
// share it.
void Animation::stop(const std::string& animationName)
{
    if (!animationName.empty()) {
        auto* state = getState(animationName);
        if (state != nullptr) state->stop();
        return;
    }
    for (auto* state : _animationStates) state->stop();
}

// Resolves the open values by writing them into config itself, so a config used for a second
// request carries the first one's results unless it is cleared. Returns null for a name that is
// not in the map or has no data.
AnimationState* Animation::playConfig(AnimationConfig* config)
{
    if (_armature == nullptr || config == nullptr) return nullptr;
    const auto it = _animations.find(config->animation);
    if (it == _animations.end() || it->second == nullptr) return nullptr;
    auto* animationData = it->second;

    if (config->fadeOutMode == AnimationFadeOutMode::Single) {
        for (auto* state : _animationStates) {
            // The existing state is returned as it is: the position, times and weight in config
            // are not applied to it.
            if (state->_animationData == animationData) return state;
        }
    }

    // The first state has nothing to blend from and starts at full strength; later ones use the
    // fade time of their animation.
    if (config->fadeInTime < 0.0f) config->fadeInTime = _animationStates.empty() ? 0.0f : animationData->fadeInTime;
    // Must follow the line above, so that an open fade-out time copies the resolved fade-in time
    // and both sides of a crossfade take equally long.
    if (config->fadeOutTime < 0.0f) config->fadeOutTime = config->fadeInTime;
    // Values down to -100 mean "not set", which leaves ordinary negative scales free for reverse
    // play. An animation with a scale of 2 then runs at 0.5.
    if (config->timeScale <= -100.0f) config->timeScale = 1.0f / animationData->scale;

    if (animationData->frameCount > 1) {
        const float duration = animationData->duration;
        if (config->position < 0.0f) {
            // Counted back from the end: -0.25 of a one-second animation starts at 0.75.
            config->position = duration + std::fmod(config->position, duration);
            // fmod gives zero for whole multiples, so -2.0 in a one-second animation would land
            // exactly on the end and is pulled just before it.
            if (config->position >= duration) config->position = duration - 0.000001f;
        } else if (config->position == duration) {
            config->position -= 0.000001f;
        } else if (config->position > duration) {
            // Positions beyond the end wrap: 2.25 in a one-second animation starts at 0.25.
            config->position = std::fmod(config->position, duration);
        }
        if (config->duration > 0.0f && config->position + config->duration > duration) {
            // A section may not run past the end: position 0.75 with duration 0.5 in a one-second
            // animation is cut to 0.25.
            config->duration = duration - config->position;
        }
        if (config->playTimes < 0) config->playTimes = static_cast<int>(animationData->playTimes);
    } else {
        // With at most one frame there is nothing to run through, so it plays once from zero.
        config->playTimes = 1;
        config->position = 0.0f;
        if (config->duration > 0.0f) config->duration = 0.0f;
    }
    // AnimationState::init takes a negative duration as the whole animation, while zero would make
    // a section without length.
    if (config->duration == 0.0f) config->duration = -1.0f;

    // Has to come before the new state is added to the list, or modes such as All would fade it
    // out as well.
    _fadeOut(config);

    auto* state = BaseObject::borrowObject<AnimationState>();
    if (state == nullptr) return nullptr;
    state->init(_armature, animationData, config);
    // Together with the invalid cache index this makes the next advance rebind the cache tables
    // and pose the armature anew, even on the same frame number.
    _animationDirty = true;
    _armature->_cacheFrameIndex = -1;

    // The list runs from the highest layer to the lowest, with a new state behind older ones of
    // its layer. Layer 1 added to layers 2, 1, 0 gives 2, 1, new 1, 0.
    if (!_animationStates.empty()) {
        bool added = false;
        for (std::size_t i = 0, l = _animationStates.size(); i < l; ++i) {
            if (state->layer > _animationStates[i]->layer) {
                added = true;
                _animationStates.insert(_animationStates.begin() + i, state);
                break;
            }
            if (i != l - 1 && state->layer > _animationStates[i + 1]->layer) {
                added = true;
                _animationStates.insert(_animationStates.begin() + i + 1, state);
                break;
            }
        }
        if (!added) _animationStates.push_back(state);
    } else {
        _animationStates.push_back(state);
    }

    // Child armatures that inherit animation follow by name, but one that already has a state of
    // that name is left alone, so its playback is not restarted.
    for (auto* slot : _armature->getSlots()) {
        auto* child = slot->getChildArmature();
        if (child == nullptr || !child->inheritAnimation) continue;
        auto* childAnimation = child->getAnimation();
        if (childAnimation != nullptr && childAnimation->hasAnimation(config->animation) &&
            childAnimation->getState(config->animation) == nullptr) {
            childAnimation->fadeIn(config->animation);
        }
    }

    // Without a fade the pose is wanted at once, so the armature is advanced by zero time instead
    // of waiting for the next tick.
    if (config->fadeInTime <= 0.0f) _armature->advanceTime(0.0f);
    _lastAnimationState = state;
    return state;
}

// The shared config set for an immediate start from the pose: no fade-in, the given play times.
bool Animation::_resetConfigForPlay(const std::string& animationName, int playTimes)
{
    // The config exists from init to _onClear, exactly as long as the armature pointer, so callers
    // that pass this check may use _armature.
    if (_animationConfig == nullptr) return false;
    _animationConfig->clear();
    _animationConfig->resetToPose = true;
    _animationConfig->playTimes = playTimes;
    _animationConfig->fadeInTime = 0.0f;
    _animationConfig->animation = animationName;
    return true;
}

// An empty name resumes the last state if it is paused but not completed, replays it otherwise, or
// starts the default animation when there is no last state. The result is the last state, so after
// a name that is not found it is the earlier one or null.
AnimationState* Animation::play(const std::string& animationName, int playTimes)
{
    if (!_resetConfigForPlay(animationName, playTimes)) return nullptr;

    if (!animationName.empty()) {
        playConfig(_animationConfig);
    } else if (_lastAnimationState == nullptr) {
        auto* defaultAnimation = _armature->getArmatureData()->defaultAnimation;
        if (defaultAnimation != nullptr) {
            _animationConfig->animation = defaultAnimation->name;
            playConfig(_animationConfig);
        }
    } else if (!_lastAnimationState->isPlaying() && !_lastAnimationState->isCompleted()) {
        _lastAnimationState->play();
    } else {
        _animationConfig->animation = _lastAnimationState->name;
        playConfig(_animationConfig);
    }
    return _lastAnimationState;
}

// Leaves resetToPose at its default of true, and a negative fadeInTime to playConfig, which then
// picks the animation's own.
AnimationState* Animation::fadeIn(const std::string& animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string& group, AnimationFadeOutMode fadeOutMode)
{
    if (_animationConfig == nullptr) return nullptr;
    _animationConfig->clear();
    _animationConfig->fadeOutMode = fadeOutMode;
    _animationConfig->playTimes = playTimes;
    _animationConfig->layer = layer;
    _animationConfig->fadeInTime = fadeInTime;
    _animationConfig->animation = animationName;
    _animationConfig->group = group;
    return playConfig(_animationConfig);
}

// The time is passed on unchecked; playConfig counts negative values from the end and wraps values
// past it.
AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes)
{
    if (!_resetConfigForPlay(animationName, playTimes)) return nullptr;
    _animationConfig->position = time;
    return playConfig(_animationConfig);
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, unsigned frame, int playTimes)
{
    if (!_resetConfigForPlay(animationName, playTimes)) return nullptr;
    const auto it = _animations.find(animationName);
    if (it != _animations.end() && it->second != nullptr && it->second->frameCount > 0) {
        // Frames map linearly to time: frame 15 of 30 in a two-second animation is 1.0. An unknown
        // name or zero frames skips this and avoids a division by zero.
        _animationConfig->position = it->second->duration * frame / it->second->frameCount;
    }
    return playConfig(_animationConfig);
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes)
{
    if (!_resetConfigForPlay(animationName, playTimes)) return nullptr;
    const auto it = _animations.find(animationName);
    if (it != _animations.end() && it->second != nullptr) {
        // Negative progress becomes 0, so it does not count from the end as a negative time does.
        // Progress 1 lands on the duration, which playConfig pulls just before the end.
        _animationConfig->position = it->second->duration * (progress > 0.0f ? progress : 0.0f);
    }
    return playConfig(_animationConfig);
}

// The start has no fade-in, so playConfig advances the armature by zero time at the requested
// position before the state is stopped.
AnimationState* Animation::gotoAndStopByTime(const std::string& animationName, float time)
{
    auto* state = gotoAndPlayByTime(animationName, time, 1);
    if (state != nullptr) state->stop();
    return state;
}

AnimationState* Animation::gotoAndStopByFrame(const std::string& animationName, unsigned frame)
{
    auto* state = gotoAndPlayByFrame(animationName, frame, 1);
    if (state != nullptr) state->stop();
    return state;
}

AnimationState* Animation::gotoAndStopByProgress(const std::string& animationName, float progress)
{
    auto* state = gotoAndPlayByProgress(animationName, progress, 1);
    if (state != nullptr) state->stop();
    return state;
}

// Searches from the back, so on one layer the newest state wins over an older one of the same name
// that is still fading out.
AnimationState* Animation::getState(const std::string& animationName) const
{
    for (auto it = _animationStates.rbegin(); it != _animationStates.rend(); ++it) {
        if ((*it)->name == animationName) return *it;
    }
    return nullptr;
}

bool Animation::hasAnimation(const std::string& animationName) const
{
    return _animations.count(animationName) != 0;
}

bool Animation::isPlaying() const
{
    for (auto* state : _animationStates) {
        if (state->isPlaying()) return true;
    }
    return false;
}

// True only when every state has completed; an empty list counts as not completed.
bool Animation::isCompleted() const
{
    for (auto* state : _animationStates) {
        if (!state->isCompleted()) return false;
    }
    return !_animationStates.empty();
}

// The reference points into the state, so copy the name if it is needed after the state is
// removed.
const std::string& Animation::getLastAnimationName() const
{
    static const std::string empty;
    return _lastAnimationState != nullptr ? _lastAnimationState->name : empty;
}

// States already running keep the data pointers they started with, so the replaced data must
// outlive them. An equal map changes nothing; otherwise the names are rebuilt in the map's sorted
// order.
void Animation::setAnimations(const std::map<std::string, AnimationData*>& value)
{
    if (_animations == value) return;
    _animationNames.clear();
    _animations = value;
    for (const auto& pair : _animations) _animationNames.push_back(pair.first);
}

// Hands out the shared config, cleared. Fill it and pass it to playConfig before calling play,
// fadeIn or a goto method, since each of these clears it again. Null before init.
AnimationConfig* Animation::getAnimationConfig()
{
    if (_animationConfig != nullptr) _animationConfig->clear();
    return _animationConfig;
}

} // namespace dragonBones
