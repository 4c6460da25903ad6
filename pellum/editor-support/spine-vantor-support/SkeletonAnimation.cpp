// The animated skeleton: its animation state, playback and listeners.
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"

#include "base/PMLog.h"
#include "spine/spine.h"

namespace spine {

// Plays animations on the inherited skeleton through a Spine AnimationState and passes its events
// to listeners. initialize or setAnimationStateData creates the state; update then advances it,
// applies it to the skeleton and recomputes the world transforms. Events travel from the state's
// callbacks to the animation's own listeners and to those stored on a track entry. A listener may
// call back into this class, even to destroy it, so calls that can raise events run inside a
// StateScope, which counts nesting and puts off destroy() until the outermost call ends. Code
// after such a call must check _destroyPending, _state and _skeleton again.
float SkeletonAnimation::GlobalTimeScale = 1.0f;

namespace {

// Tracks beyond this are refused: the state keeps a slot for every index up to the highest.
constexpr int kMaxTrackIndex = 65535;

// The listeners of one track entry, kept as its renderer object until its dispose event.
struct TrackEntryListeners {
    // An unset listener stays empty, and call() skips it.
    StartListener startListener;
    InterruptListener interruptListener;
    EndListener endListener;
    DisposeListener disposeListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

void disposeTrackEntryListeners(void* listeners)
{
    // The cast must name the type that getListeners allocated: deleting through void* would not
    // run the listeners' destructors.
    delete static_cast<TrackEntryListeners*>(listeners);
}

SkeletonAnimation* animationOf(AnimationState* state)
{
    // Holds because both places that create a state set its renderer object to the owning
    // animation.
    return static_cast<SkeletonAnimation*>(state->getRendererObject());
}

void animationCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event)
{
    if (SkeletonAnimation* animation = animationOf(state)) animation->onAnimationStateEvent(entry, type, event);
}

void trackEntryCallback(AnimationState* state, EventType type, TrackEntry* entry, Event* event)
{
    // Runs before the record is dropped below, since onTrackEntryEvent reads the listeners from
    // it.
    if (SkeletonAnimation* animation = animationOf(state)) animation->onTrackEntryEvent(entry, type, event);
    // The record goes with the entry (its dispose function deletes it).
    if (type == EventType_Dispose) entry->setRendererObject(nullptr);
}

TrackEntryListeners* getListeners(TrackEntry* entry)
{
    // The record and the callback are installed together on first use, so an entry without
    // listeners of its own costs nothing. The entry's renderer object is reserved for this record,
    // as it is cast back without a check.
    if (!entry->getRendererObject()) {
        entry->setRendererObject(new TrackEntryListeners(), disposeTrackEntryListeners);
        entry->setListener(trackEntryCallback);
    }
    return static_cast<TrackEntryListeners*>(entry->getRendererObject());
}

// Each listener runs on a copy: it may replace or clear itself while it runs.
template <typename Listener, typename... Args>
void call(const Listener& listener, Args... args)
{
    if (!listener) return;
    Listener copy = listener;
    copy(args...);
}

template <typename EventListenerT, typename TrackListener>
void dispatch(EventType type, TrackEntry* entry, Event* event, const TrackListener& start,
              const TrackListener& interrupt, const TrackListener& end, const TrackListener& dispose,
              const TrackListener& complete, const EventListenerT& eventListener)
{
    // Serves the animation's listeners and those of one track alike; event is passed on for
    // EventType_Event only.
    switch (type) {
    case EventType_Start: call(start, entry); break;
    case EventType_Interrupt: call(interrupt, entry); break;
    case EventType_End: call(end, entry); break;
    case EventType_Dispose: call(dispose, entry); break;
    case EventType_Complete: call(complete, entry); break;
    case EventType_Event: call(eventListener, entry, event); break;
    }
}

bool validTrack(int trackIndex)
{
    // Has to run before the index is cast to size_t, where -1 would become a huge number. 0 and
    // 65535 pass, 65536 is logged and refused.
    if (trackIndex >= 0 && trackIndex <= kMaxTrackIndex) return true;
    pellum2d::log("Spine: track index %d is out of range (0 to %d)", trackIndex, kMaxTrackIndex);
    return false;
}

} // namespace

// --- creation ----------------------------------------------------------------------------------

SkeletonAnimation* SkeletonAnimation::create()
{
    // Nothing is loaded yet, so playback calls return null or do nothing until a skeleton is
    // initialised.
    auto* animation = new SkeletonAnimation();
    animation->autorelease();
    return animation;
}

namespace {

// A new animation loaded by one of the renderer's file initialisers, autoreleased.
template <typename Atlas_, void (SkeletonRenderer::*init)(const std::string&, Atlas_, float)>
SkeletonAnimation* createWith(const std::string& file, Atlas_ atlas, float scale)
{
    auto* animation = new SkeletonAnimation();
    (animation->*init)(file, atlas, scale);
    // The initialiser returns nothing, so the caller gets an object even when loading failed;
    // without a skeleton it simply does not play.
    animation->autorelease();
    return animation;
}

} // namespace

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile, Atlas* atlas, float scale)
{
    // The explicit Atlas* selects which overload of initWithJsonFile the member pointer refers to;
    // the version below selects the one taking a file name.
    return createWith<Atlas*, &SkeletonRenderer::initWithJsonFile>(skeletonJsonFile, atlas, scale);
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonJsonFile,
                                                         const std::string& atlasFile, float scale)
{
    return createWith<const std::string&, &SkeletonRenderer::initWithJsonFile>(skeletonJsonFile, atlasFile, scale);
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile, Atlas* atlas,
                                                           float scale)
{
    return createWith<Atlas*, &SkeletonRenderer::initWithBinaryFile>(skeletonBinaryFile, atlas, scale);
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonBinaryFile,
                                                           const std::string& atlasFile, float scale)
{
    return createWith<const std::string&, &SkeletonRenderer::initWithBinaryFile>(skeletonBinaryFile, atlasFile, scale);
}

SkeletonAnimation::SkeletonAnimation() = default;

SkeletonAnimation::~SkeletonAnimation()
{
    // A count left above zero would make destroy() postpone its work, and after the destructor
    // nobody could finish it.
    _stateBusy = 0;
    SkeletonAnimation::destroy();
}

// --- state scope -------------------------------------------------------------------------------

SkeletonAnimation::StateScope::StateScope(SkeletonAnimation* animation)
    : _animation(animation), _held(animation->getReferenceCount() > 0)
{
    // Not while the animation is being deleted (a dispose listener of its last tracks).
    if (_held) _animation->retain();
    // A counter, because scopes nest: a listener that calls setAnimation during update takes it
    // from 1 to 2, and a postponed destroy() waits until it is back at 0.
    ++_animation->_stateBusy;
}

SkeletonAnimation::StateScope::~StateScope()
{
    if (--_animation->_stateBusy == 0 && _animation->_destroyPending) {
        // Cleared first, so that the scope of a further call made during destroy() does not start
        // it again.
        _animation->_destroyPending = false;
        _animation->destroy();
    }
    // Must come last: this may drop the final reference and delete the animation whose members
    // were used above.
    if (_held) _animation->release();
}

bool SkeletonAnimation::canReplaceSkeleton()
{
    // Loading replaces the state, which would delete it while its own update or apply is still on
    // the call stack.
    if (!isStateBusy()) return true;
    pellum2d::log("Spine: a skeleton can't be loaded while its animation state reports events");
    return false;
}

// --- life cycle --------------------------------------------------------------------------------

void SkeletonAnimation::initialize()
{
    if (!canReplaceSkeleton()) return;
    SkeletonRenderer::initialize();
    // After a reload this removes the state that belonged to the former skeleton; on a first load
    // there is none and it returns at once.
    disposeState();
    if (_destroyPending) {
        // A listener of the old tracks destroyed the animation.
        destroy();
        return;
    }
    // No skeleton data, no state: playback then does nothing.
    if (!_skeleton) return;
    // Set after disposeState, which resets it. It makes the next disposeState delete the state
    // data created on the following line.
    _ownsAnimationStateData = true;
    _state = new AnimationState(new AnimationStateData(_skeleton->getData()));
    // The callbacks find their way back to this object through this pointer; without it
    // animationCallback drops the events.
    _state->setRendererObject(this);
    _state->setListener(animationCallback);
}

void SkeletonAnimation::setAnimationStateData(AnimationStateData* stateData)
{
    if (!stateData) {
        pellum2d::log("Spine: setAnimationStateData needs state data; the animation state is kept");
        return;
    }
    if (!canReplaceSkeleton()) return;
    disposeState();
    if (_destroyPending) {
        destroy();
        return;
    }
    // The data stays the caller's: disposeState won't delete it, so it has to outlive the state
    // built on it.
    _ownsAnimationStateData = false;
    _state = new AnimationState(stateData);
    _state->setRendererObject(this);
    _state->setListener(animationCallback);
}

void SkeletonAnimation::disposeState()
{
    if (!_state) return;
    // The last events may call back (a listener that destroys the animation waits: the caller
    // sees _destroyPending afterwards); the state is deleted once.
    ++_stateBusy;
    // Reports the end and disposal of the remaining entries, and so can run listeners while _state
    // is still set.
    _state->clearTracks();
    // A bare counter, not a StateScope: the end of a scope would run a pending destroy() right
    // here, which would enter disposeState again and delete the state twice.
    --_stateBusy;
    // The data is reached through the state, so it has to go before the state does.
    if (_ownsAnimationStateData) delete _state->getData();
    _ownsAnimationStateData = false;
    delete _state;
    _state = nullptr;
}

void SkeletonAnimation::releaseSkeleton()
{
    // The state goes first, because its track entries point at animations that belong to the
    // skeleton's data.
    disposeState();
    SkeletonRenderer::releaseSkeleton();
}

void SkeletonAnimation::destroy()
{
    // Emptied before the state is disposed of, so its last events no longer reach these listeners.
    // Listeners set on a single track entry still get them.
    _startListener = nullptr;
    _interruptListener = nullptr;
    _endListener = nullptr;
    _disposeListener = nullptr;
    _completeListener = nullptr;
    _eventListener = nullptr;
    if (isStateBusy()) {
        // Called from a listener: the state is still running. The rest happens once it is done.
        stopSchedule();
        // For a listener that calls destroy() during update, update returns at its next check, and
        // its StateScope then calls destroy() a second time with the count at 0.
        _destroyPending = true;
        return;
    }
    disposeState();
    // A listener run by disposeState may have asked for destruction again; this call already
    // carries it out.
    _destroyPending = false;
    SkeletonRenderer::destroy();
}

// --- per-frame update --------------------------------------------------------------------------

void SkeletonAnimation::update(float deltaTime)
{
    if (!_skeleton || _paused) return;
    StateScope scope(this);
    // The three factors multiply: 0.1 s at a _timeScale of 0.5 and a GlobalTimeScale of 0.5
    // advances the animation by 0.025 s.
    const float delta = deltaTime * _timeScale * GlobalTimeScale;
    // A skeleton owned elsewhere does not have its time advanced here, though apply below still
    // poses it.
    if (_ownsSkeleton) _skeleton->update(delta);
    if (!_state) return;
    _state->update(delta);
    // Advancing the state can run listeners, which may have destroyed the animation or taken away
    // the state or skeleton.
    if (_destroyPending || !_state || !_skeleton) return;
    _state->apply(*_skeleton);
    if (_destroyPending || !_skeleton) return;
    // apply writes the bones' local values only. Without this step the world transforms used for
    // drawing would still show the previous pose.
    _skeleton->updateWorldTransform();
}

// --- playback ----------------------------------------------------------------------------------

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop)
{
    if (!_skeleton || !_state || !validTrack(trackIndex)) return nullptr;
    Animation* animation = _skeleton->getData()->findAnimation(name.c_str());
    if (!animation) {
        pellum2d::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    StateScope scope(this);
    // Replacing the current entry reports events, hence the scope above and the checks below.
    TrackEntry* entry = _state->setAnimation(static_cast<size_t>(trackIndex), animation, loop);
    if (_destroyPending || !_state || !_skeleton) return nullptr;
    // Poses the skeleton at once instead of at the next update. World transforms are not
    // recomputed here.
    _state->apply(*_skeleton);
    // With destruction pending, the scope's end clears the tracks right after this result is
    // formed, and the caller would receive a pointer to a dead entry.
    return _destroyPending ? nullptr : entry;
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay)
{
    if (!_skeleton || !_state || !validTrack(trackIndex)) return nullptr;
    Animation* animation = _skeleton->getData()->findAnimation(name.c_str());
    if (!animation) {
        pellum2d::log("Spine: Animation not found: %s", name.c_str());
        return nullptr;
    }
    StateScope scope(this);
    // Unlike setAnimation, this does not apply the state, so the pose changes at a later update at
    // the earliest.
    TrackEntry* entry = _state->addAnimation(static_cast<size_t>(trackIndex), animation, loop, delay);
    return _destroyPending ? nullptr : entry;
}

TrackEntry* SkeletonAnimation::setEmptyAnimation(int trackIndex, float mixDuration)
{
    // An empty animation needs no lookup by name, so the skeleton is not checked here.
    if (!_state || !validTrack(trackIndex)) return nullptr;
    StateScope scope(this);
    // An empty animation has no timelines: mixing to it over mixDuration fades out what the track
    // was playing.
    TrackEntry* entry = _state->setEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration);
    return _destroyPending ? nullptr : entry;
}

void SkeletonAnimation::setEmptyAnimations(float mixDuration)
{
    if (!_state) return;
    StateScope scope(this);
    // Takes no track index, since it covers the tracks the state already has.
    _state->setEmptyAnimations(mixDuration);
}

TrackEntry* SkeletonAnimation::addEmptyAnimation(int trackIndex, float mixDuration, float delay)
{
    if (!_state || !validTrack(trackIndex)) return nullptr;
    StateScope scope(this);
    TrackEntry* entry = _state->addEmptyAnimation(static_cast<size_t>(trackIndex), mixDuration, delay);
    return _destroyPending ? nullptr : entry;
}

Animation* SkeletonAnimation::findAnimation(const std::string& name) const
{
    // The animation belongs to the skeleton's data, so the pointer is good only as long as that
    // data. Null means no skeleton or no such name.
    return _skeleton ? _skeleton->getData()->findAnimation(name.c_str()) : nullptr;
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex)
{
    // A negative index is refused before the cast. The upper limit is not checked, because a
    // lookup adds no slots to the state.
    if (!_state || trackIndex < 0) return nullptr;
    return _state->getCurrent(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::clearTracks()
{
    if (!_state) return;
    StateScope scope(this);
    // Entries report their end and disposal from here, so a listener may call destroy(); the scope
    // carries it out afterwards.
    _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int trackIndex)
{
    if (!_state || trackIndex < 0) return;
    StateScope scope(this);
    _state->clearTrack(static_cast<size_t>(trackIndex));
}

void SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration)
{
    // Mix times live in the state data, so with data passed to setAnimationStateData they also
    // affect other states built on it.
    if (_state) _state->getData()->setMix(fromAnimation.c_str(), toAnimation.c_str(), duration);
}

// --- listeners ---------------------------------------------------------------------------------

void SkeletonAnimation::setStartListener(const StartListener& listener) { _startListener = listener; }
// An empty listener turns its event off; destroy() empties all six.
void SkeletonAnimation::setInterruptListener(const InterruptListener& listener) { _interruptListener = listener; }
void SkeletonAnimation::setEndListener(const EndListener& listener) { _endListener = listener; }
void SkeletonAnimation::setDisposeListener(const DisposeListener& listener) { _disposeListener = listener; }
void SkeletonAnimation::setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
void SkeletonAnimation::setEventListener(const EventListener& listener) { _eventListener = listener; }

void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const StartListener& listener)
{
    // A null entry is ignored, so the result of a refused setAnimation can be passed straight in.
    // The same holds for the setters below.
    if (entry) getListeners(entry)->startListener = listener;
}

void SkeletonAnimation::setTrackInterruptListener(TrackEntry* entry, const InterruptListener& listener)
{
    if (entry) getListeners(entry)->interruptListener = listener;
}

void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const EndListener& listener)
{
    if (entry) getListeners(entry)->endListener = listener;
}

void SkeletonAnimation::setTrackDisposeListener(TrackEntry* entry, const DisposeListener& listener)
{
    // Disposal is the entry's last event: its listener record is dropped right after, and the
    // entry must not be used any more.
    if (entry) getListeners(entry)->disposeListener = listener;
}

void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener)
{
    if (entry) getListeners(entry)->completeListener = listener;
}

void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const EventListener& listener)
{
    if (entry) getListeners(entry)->eventListener = listener;
}

void SkeletonAnimation::onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event)
{
    // Covers entries on every track, whether or not they have listeners of their own.
    dispatch(type, entry, event, _startListener, _interruptListener, _endListener, _disposeListener,
             _completeListener, _eventListener);
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event)
{
    auto* listeners = static_cast<TrackEntryListeners*>(entry->getRendererObject());
    // The record is null once the dispose event has been handled.
    if (!listeners) return;
    dispatch(type, entry, event, listeners->startListener, listeners->interruptListener, listeners->endListener,
             listeners->disposeListener, listeners->completeListener, listeners->eventListener);
}

} // namespace spine
