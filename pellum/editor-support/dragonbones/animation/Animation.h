// The animation controller of an armature, and the configuration of one play request.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

// Declares the controller that owns an armature's animation states, and the request object that
// describes how a state is to start. A request is filled in, resolved by playConfig and copied
// into a new state; negative defaults in it mark values that playConfig takes from the animation.
// Both classes are pooled objects whose constructor and destructor also run _onClear, so the
// member initialisers must hold valid values before the constructor body reads them.
class AnimationData;
class AnimationState;
class Armature;

class AnimationConfig : public BaseObject {
    DRAGONBONES_TYPE_INDEX(AnimationConfig)
public:
    bool pauseFadeOut = true;
    AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::All;
    TweenType fadeOutTweenType = TweenType::Line;
    // Negative: use the resolved fadeInTime.
    float fadeOutTime = -1.0f;
    bool actionEnabled = true;
    bool additiveBlending = false;
    bool displayControl = true;
    // True holds the new state's playhead until its fade-in is complete.
    bool pauseFadeIn = true;
    // Also drives bones, slots and constraints without a timeline back to the setup pose during
    // the fade-in.
    bool resetToPose = true;
    TweenType fadeInTweenType = TweenType::Line;
    // Negative: use the count stored in the animation.
    int playTimes = -1;
    // Higher layers come first in the state list. Must not be negative, since states store it
    // unsigned.
    int layer = 0;
    float position = 0.0f;
    // Negative or zero plays the whole animation; a positive value plays only the section of that
    // length from position on.
    float duration = -1.0f;
    // At or below -100: use the inverse of the animation's scale.
    float timeScale = -100.0f;
    float weight = 1.0f;
    float fadeInTime = -1.0f;
    // Zero or more fades the state out over that time once it has completed; negative leaves it in
    // place.
    float autoFadeOutTime = -1.0f;
    // Name given to the state; when empty, the animation's name is used.
    std::string name;
    std::string animation;
    std::string group;
    // Names of the bones the state may move; empty means all of them.
    std::vector<std::string> boneMask;

    AnimationConfig() { _onClear(); }
    ~AnimationConfig() override { _onClear(); }

    void clear() { _onClear(); }
    int getFadeOutMode() const { return static_cast<int>(fadeOutMode); }
    void setFadeOutMode(int value) { fadeOutMode = static_cast<AnimationFadeOutMode>(value); }

protected:
    void _onClear() override;
};

class Animation : public BaseObject {
    DRAGONBONES_TYPE_INDEX(Animation)
public:
    float timeScale = 1.0f;

    Animation() { _onClear(); }
    ~Animation() override { _onClear(); }

    void init(Armature* armature);
    void advanceTime(float passedTime);
    void reset();
    void stop(const std::string& animationName);
    AnimationState* playConfig(AnimationConfig* animationConfig);
    AnimationState* play(const std::string& animationName = "", int playTimes = -1);
    AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.0f, int playTimes = -1,
                           int layer = 0, const std::string& group = "",
                           AnimationFadeOutMode fadeOutMode = AnimationFadeOutMode::SameLayerAndGroup);
    AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.0f, int playTimes = -1);
    AnimationState* gotoAndPlayByFrame(const std::string& animationName, unsigned frame = 0, int playTimes = -1);
    AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.0f, int playTimes = -1);
    AnimationState* gotoAndStopByTime(const std::string& animationName, float time = 0.0f);
    AnimationState* gotoAndStopByFrame(const std::string& animationName, unsigned frame = 0);
    AnimationState* gotoAndStopByProgress(const std::string& animationName, float progress = 0.0f);
    AnimationState* getState(const std::string& animationName) const;
    bool hasAnimation(const std::string& animationName) const;
    bool isPlaying() const;
    bool isCompleted() const;
    const std::string& getLastAnimationName() const;
    AnimationState* getLastAnimationState() const { return _lastAnimationState; }
    const std::vector<std::string>& getAnimationNames() const { return _animationNames; }
    const std::map<std::string, AnimationData*>& getAnimations() const { return _animations; }
    void setAnimations(const std::map<std::string, AnimationData*>& value);
    AnimationConfig* getAnimationConfig();
    const std::vector<AnimationState*>& getStates() const { return _animationStates; }
    Armature* getArmature() const { return _armature; }

    // Own time scale times that of the parent armature's animation, public because child
    // animations read it.
    float _inheritTimeScale = 1.0f;

protected:
    void _onClear() override;

private:
    void _fadeOut(AnimationConfig* animationConfig);
    bool _resetConfigForPlay(const std::string& animationName, int playTimes);

    // Set when the set of states changes; cleared once the cache tables are bound for a lone
    // state.
    bool _animationDirty = false;
    std::vector<std::string> _animationNames;
    // Owned, sorted from the highest layer to the lowest.
    std::vector<AnimationState*> _animationStates;
    // The data is not owned and must outlive the states made from it.
    std::map<std::string, AnimationData*> _animations;
    Armature* _armature = nullptr;
    AnimationConfig* _animationConfig = nullptr;
    // Points into _animationStates or is null; reset whenever its state leaves the list.
    AnimationState* _lastAnimationState = nullptr;
};

} // namespace dragonBones
