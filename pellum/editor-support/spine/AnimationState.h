// Plays animations on numbered tracks, cross-fades between them and reports what happened to
// listeners through a queue drained at safe points, so listeners may change the state.
#pragma once

#include <functional>

#include "spine/Animation.h"
#include "spine/HasRendererObject.h"
#include "spine/HashMap.h"
#include "spine/Pool.h"
#include "spine/Vector.h"

namespace spine {

class AnimationState;
class Event;
class Skeleton;
class SkeletonData;
class TrackEntry;

// Of the queue's methods, only event() takes an Event, so a listener should look at its Event
// argument for EventType_Event alone.
enum EventType {
    EventType_Start = 0,
    EventType_Interrupt,
    EventType_End,
    EventType_Complete,
    EventType_Dispose,
    EventType_Event
};

typedef std::function<void(AnimationState*, EventType, TrackEntry*, Event*)> AnimationStateListener;

// Both _listener fields start with this function, so neither begins as an empty std::function,
// which throws when it is called.
void dummyOnAnimationEventFunc(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

// Mix durations are looked up by the two animations' names.
class AnimationStateData : public SpineObject {
public:
    explicit AnimationStateData(SkeletonData* skeletonData);

    SkeletonData* getSkeletonData() { return _skeletonData; }
    float getDefaultMix() { return _defaultMix; }
    void setDefaultMix(float v) { _defaultMix = v; }
    void setMix(const String& fromName, const String& toName, float duration);
    void setMix(Animation* from, Animation* to, float duration);
    float getMix(Animation* from, Animation* to);

    // Key type of the mix table. It holds bare pointers and does not copy the animations, so both
    // must stay alive while the pair is in use.
    class AnimationPair : public SpineObject {
    public:
        AnimationPair(Animation* from = nullptr, Animation* to = nullptr) : _from(from), _to(to) {}
        bool operator==(const AnimationPair& other) const;
        Animation* _from;
        Animation* _to;
    };

private:
    SkeletonData* _skeletonData;
    float _defaultMix = 0;
    HashMap<AnimationPair, float> _animationToMixTime;
};

// One playback of an animation on a track. Its private links and timing are written directly by
// AnimationState and EventQueue, which are friends. Entries belong to the state's pool, so a
// pointer that a caller keeps after disposal may later stand for another playback.
class TrackEntry : public SpineObject, public HasRendererObject {
    friend class AnimationState;
    friend class EventQueue;

public:
    TrackEntry();
    ~TrackEntry() override;

    int getTrackIndex() { return _trackIndex; }
    Animation* getAnimation() { return _animation; }
    bool getLoop() { return _loop; }
    void setLoop(bool v) { _loop = v; }
    bool getHoldPrevious() { return _holdPrevious; }
    void setHoldPrevious(bool v) { _holdPrevious = v; }
    float getDelay() { return _delay; }
    void setDelay(float v) { _delay = v; }
    float getTrackTime() { return _trackTime; }
    void setTrackTime(float v) { _trackTime = v; }
    float getTrackEnd() { return _trackEnd; }
    void setTrackEnd(float v) { _trackEnd = v; }
    float getAnimationStart() { return _animationStart; }
    void setAnimationStart(float v) { _animationStart = v; }
    float getAnimationEnd() { return _animationEnd; }
    void setAnimationEnd(float v) { _animationEnd = v; }
    float getAnimationLast() { return _animationLast; }
    // Both fields move together, so a later step that carries _nextAnimationLast into
    // _animationLast does not bring the old position back.
    void setAnimationLast(float v)
    {
        _animationLast = v;
        _nextAnimationLast = v;
    }
    float getAnimationTime();
    float getTimeScale() { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }
    float getAlpha() { return _alpha; }
    void setAlpha(float v) { _alpha = v; }
    float getEventThreshold() { return _eventThreshold; }
    void setEventThreshold(float v) { _eventThreshold = v; }
    float getAttachmentThreshold() { return _attachmentThreshold; }
    void setAttachmentThreshold(float v) { _attachmentThreshold = v; }
    float getDrawOrderThreshold() { return _drawOrderThreshold; }
    void setDrawOrderThreshold(float v) { _drawOrderThreshold = v; }
    TrackEntry* getNext() { return _next; }
    // Compares unlooped track time with one length of the animation. With start 1 and end 3 it
    // turns true at track time 2. _loop plays no part, so a looping entry also answers true after
    // its first pass.
    bool isComplete() { return _trackTime >= _animationEnd - _animationStart; }
    float getMixTime() { return _mixTime; }
    void setMixTime(float v) { _mixTime = v; }
    float getMixDuration() { return _mixDuration; }
    void setMixDuration(float v) { _mixDuration = v; }
    TrackEntry* getMixingFrom() { return _mixingFrom; }
    TrackEntry* getMixingTo() { return _mixingTo; }
    MixBlend getMixBlend() { return _mixBlend; }
    void setMixBlend(MixBlend v) { _mixBlend = v; }
    // Empties the vector rather than zeroing it, so it must get its size back before anything
    // indexes into it.
    void resetRotationDirections() { _timelinesRotation.clear(); }
    // Replaces the previous listener; an entry holds one, not a list.
    void setListener(AnimationStateListener listener) { _listener = listener; }

private:
    void reset();

    Animation* _animation = nullptr;
    TrackEntry* _next = nullptr;
    // _mixingFrom and _mixingTo are the two directions of one chain. If B fades in over A, B's
    // _mixingFrom is A and A's _mixingTo is B, so a change to one side needs the matching change
    // on the other.
    TrackEntry* _mixingFrom = nullptr;
    TrackEntry* _mixingTo = nullptr;
    int _trackIndex = 0;
    bool _loop = false;
    bool _holdPrevious = false;
    float _eventThreshold = 0, _attachmentThreshold = 0, _drawOrderThreshold = 0;
    float _animationStart = 0, _animationEnd = 0, _animationLast = 0, _nextAnimationLast = 0;
    float _delay = 0, _trackTime = 0, _trackLast = 0, _nextTrackLast = 0, _trackEnd = 0, _timeScale = 1;
    // A bare entry has _alpha 0 and _animationEnd 0, and isComplete() already holds for it (0 >= 0
    // - 0). The real values must be filled in before it plays.
    float _alpha = 0, _mixTime = 0, _mixDuration = 0, _interruptAlpha = 0, _totalAlpha = 0;
    MixBlend _mixBlend = MixBlend_Replace;
    Vector<int> _timelineMode;
    Vector<TrackEntry*> _timelineHoldMix;
    Vector<float> _timelinesRotation;
    AnimationStateListener _listener = dummyOnAnimationEventFunc;
};

// Holds bare pointers, so the track entry and the event must both outlive the wait until the queue
// is drained.
class EventQueueEntry : public SpineObject {
public:
    EventQueueEntry(EventType type = EventType_Start, TrackEntry* entry = nullptr, Event* event = nullptr)
        : _type(type), _entry(entry), _event(event)
    {
    }
    EventType _type;
    TrackEntry* _entry;
    Event* _event;
};

class EventQueue : public SpineObject {
    friend class AnimationState;

public:
    // Only binds references, so it may be given a state whose constructor is still running. State
    // and pool must both outlive the queue's use.
    EventQueue(AnimationState& state, Pool<TrackEntry>& pool) : _state(state), _trackEntryPool(pool) {}

    void start(TrackEntry* entry);
    void interrupt(TrackEntry* entry);
    void end(TrackEntry* entry);
    void dispose(TrackEntry* entry);
    void complete(TrackEntry* entry);
    void event(TrackEntry* entry, Event* event);
    // Listeners called from here can queue more entries, which may make the vector grow and move
    // its storage. Reach elements by index or copy them; a reference held across a listener call
    // can dangle.
    void drain();

private:
    Vector<EventQueueEntry> _eventQueueEntries;
    AnimationState& _state;
    Pool<TrackEntry>& _trackEntryPool;
    bool _drainDisabled = false;
};

// The property identifiers met while timeline modes are worked out: a flat open-addressed
// table that clearing keeps, so that working the modes out again after every setAnimation
// allocates nothing once the table has the size of the largest animation played.
class PropertyIdSet : public SpineObject {
public:
    // Forgets every identifier and keeps the table.
    void clear();
    // True when the identifier was not in the set yet.
    bool add(int id);

private:
    // Gives a slot index. Probing for an absent identifier stops at a slot not marked with the
    // present round, so the table must never be completely full.
    size_t find(int id) const;
    // A slot's position depends on the table size, so identifiers of the present round have to be
    // placed afresh, not copied across slot by slot.
    void grow();

    // A slot holds an identifier of the present round when its mark equals _round.
    Vector<int> _ids;
    // Runs parallel to _ids. An identifier added in round 1 leaves mark 1; once _round is 2 that
    // slot counts as free, although _ids still holds the old number.
    Vector<int> _marks;
    // Starts at 1 so that zero-filled marks read as free slots.
    int _round = 1;
    size_t _count = 0;
};

// Owns the tracks, the entry pool and the event queue. In each frame update() moves time forward
// first, then apply() poses a skeleton from the result.
class AnimationState : public SpineObject, public HasRendererObject {
    friend class EventQueue;

public:
    explicit AnimationState(AnimationStateData* data);
    ~AnimationState() override;

    void update(float delta);
    bool apply(Skeleton& skeleton);

    // Null when the skeleton data has no animation of that name.
    TrackEntry* setAnimation(size_t trackIndex, const String& animationName, bool loop);
    TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
    TrackEntry* addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay);
    TrackEntry* addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay);
    TrackEntry* setEmptyAnimation(size_t trackIndex, float mixDuration);
    TrackEntry* addEmptyAnimation(size_t trackIndex, float mixDuration, float delay);
    void setEmptyAnimations(float mixDuration);
    void clearTrack(size_t trackIndex);
    void clearTracks();

    TrackEntry* getCurrent(size_t trackIndex);
    AnimationStateData* getData() { return _data; }
    // Hands out the live vector, not a copy. The position in it is the track index.
    Vector<TrackEntry*>& getTracks() { return _tracks; }
    float getTimeScale() { return _timeScale; }
    void setTimeScale(float v) { _timeScale = v; }
    void setListener(AnimationStateListener listener) { _listener = listener; }
    // The flag is a plain bool, not a counter, so one enableQueue() undoes any number of
    // disableQueue() calls. Enabling does not itself drain what has piled up.
    void disableQueue() { _queue->_drainDisabled = true; }
    void enableQueue() { _queue->_drainDisabled = false; }

    static Animation* getEmptyAnimation();

private:
    // The first four values fit in two bits and NotLast is a bit of its own, so it can be combined
    // with any of them: First | NotLast is 5, 5 & 3 gives First back and 5 & NotLast is non-zero.
    static const int Subsequent = 0, First = 1, Hold = 2, HoldMix = 3, NotLast = 4;

    TrackEntry* newTrackEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last);
    // Track numbers may leave gaps: index 5 needs at least six slots, even if only track 0 was
    // used before.
    TrackEntry* expandToIndex(size_t index);
    void setCurrent(size_t index, TrackEntry* current, bool interrupt);
    void disposeNext(TrackEntry* entry);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend currentBlend);
    // timelinesRotation is passed by non-const reference because the rotation stored in one frame
    // is needed in the next; firstFrame says that there is nothing stored yet.
    void applyRotateTimeline(Timeline* timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend,
                             Vector<float>& timelinesRotation, size_t i, bool firstFrame);
    void queueEvents(TrackEntry* entry, float animationTime);
    void animationsChanged();
    void computeHold(TrackEntry* entry);
    void computeNotLast(TrackEntry* entry);

    AnimationStateData* _data;
    // The queue holds a reference to this pool, so the queue must no longer be used once the pool
    // is destroyed.
    Pool<TrackEntry> _trackEntryPool;
    Vector<TrackEntry*> _tracks;
    Vector<Event*> _events;
    EventQueue* _queue;
    // Shared by all entries while modes are worked out, so the order of visits matters. If tracks
    // 0 and 1 both key one property, add() is true for whichever is visited first and false for
    // the other.
    PropertyIdSet _propertyIDs;
    bool _animationsChanged = false;
    AnimationStateListener _listener = dummyOnAnimationEventFunc;
    float _timeScale = 1;
};

} // namespace spine
