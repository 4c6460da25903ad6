// SkeletonAnimation: a skeleton renderer that plays animations. It owns an animation state,
// advances it every frame by the frame time scaled by its own and the process-wide time scale,
// applies it and recomputes the world transforms before the renderer draws; the state's events
// reach listeners for all track entries and listeners of single entries. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "editor-support/spine-vantor-support/SkeletonRenderer.h"
#include "spine/AnimationState.h"

namespace spine {

class Animation;
class AnimationState;
class AnimationStateData;
class Event;
class TrackEntry;

using StartListener = std::function<void(TrackEntry*)>;
using InterruptListener = std::function<void(TrackEntry*)>;
using EndListener = std::function<void(TrackEntry*)>;
using DisposeListener = std::function<void(TrackEntry*)>;
using CompleteListener = std::function<void(TrackEntry*)>;
using EventListener = std::function<void(TrackEntry*, Event*)>;

class SkeletonAnimation : public SkeletonRenderer {
public:
    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas, float scale = 1);
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonJsonFile, const std::string& atlasFile,
                                                 float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                   float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                   const std::string& atlasFile, float scale = 1);
    // Scales every SkeletonAnimation and SkeletonCacheAnimation.
    static void setGlobalTimeScale(float timeScale) { GlobalTimeScale = timeScale; }
    static float GlobalTimeScale;

    SkeletonAnimation();
    ~SkeletonAnimation() override;

    void update(float deltaTime) override;
    void destroy() override;
    void initialize() override;

    void setAnimationStateData(AnimationStateData* stateData);
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);

    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* setEmptyAnimation(int trackIndex, float mixDuration);
    void setEmptyAnimations(float mixDuration);
    TrackEntry* addEmptyAnimation(int trackIndex, float mixDuration, float delay = 0);
    Animation* findAnimation(const std::string& name) const;
    TrackEntry* getCurrent(int trackIndex = 0);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    AnimationState* getState() const { return _state; }

    void setStartListener(const StartListener& listener);
    void setInterruptListener(const InterruptListener& listener);
    void setEndListener(const EndListener& listener);
    void setDisposeListener(const DisposeListener& listener);
    void setCompleteListener(const CompleteListener& listener);
    void setEventListener(const EventListener& listener);

    // Listeners of one entry; a null entry keeps nothing.
    void setTrackStartListener(TrackEntry* entry, const StartListener& listener);
    void setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener);
    void setTrackEndListener(TrackEntry* entry, const EndListener& listener);
    void setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener);
    void setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener);
    void setTrackEventListener(TrackEntry* entry, const EventListener& listener);

    virtual void onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event);
    virtual void onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event);

protected:
    // The state goes before the skeleton data it points into.
    void releaseSkeleton() override;
    bool canReplaceSkeleton() override;

    // Keeps the animation and its state alive while the state runs and reports events: a
    // listener may destroy or release the animation, which then waits until the state is done.
    class StateScope {
    public:
        explicit StateScope(SkeletonAnimation* animation);
        ~StateScope();
        StateScope(const StateScope&) = delete;
        StateScope& operator=(const StateScope&) = delete;

    private:
        SkeletonAnimation* _animation;
        bool _held;
    };

    // Ends every track (their dispose events included) and deletes the state.
    void disposeState();
    bool isStateBusy() const { return _stateBusy > 0; }

    AnimationState* _state = nullptr;
    bool _ownsAnimationStateData = false;
    StartListener _startListener;
    InterruptListener _interruptListener;
    EndListener _endListener;
    DisposeListener _disposeListener;
    CompleteListener _completeListener;
    EventListener _eventListener;
    int _stateBusy = 0;
    bool _destroyPending = false;
};

} // namespace spine
