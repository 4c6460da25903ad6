// Track playback, cross-fading with per-timeline modes, and the listener event queue.
#include "spine/AnimationState.h"

#include <cfloat>
#include <climits>
#include <cstdint>

#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/Event.h"
#include "spine/MathUtil.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/Timelines.h"

namespace spine {

// Plays one current entry per track, with a chain of older entries still mixing out and a list of
// entries waiting to follow. A frame calls update, which moves times on, switches to queued
// entries and drops finished mixes, and then apply, which poses the skeleton from the lowest track
// up and from the oldest mixing entry to the current one. Changes queue events instead of calling
// listeners; drain delivers them once the tracks are consistent and returns disposed entries to
// the pool. Starts and ends also flag the timeline modes for recomputing in the next apply.
void dummyOnAnimationEventFunc(AnimationState*, EventType, TrackEntry*, Event*) {}

// --- AnimationStateData ------------------------------------------------------------------------

bool AnimationStateData::AnimationPair::operator==(const AnimationPair& other) const
{
    // Pairs with a null are compared by pointer, because the name comparison below dereferences
    // all four. Otherwise equal names are enough, even for different animation objects.
    if (!_from || !_to || !other._from || !other._to) return _from == other._from && _to == other._to;
    return _from->getName() == other._from->getName() && _to->getName() == other._to->getName();
}

AnimationStateData::AnimationStateData(SkeletonData* skeletonData) : _skeletonData(skeletonData) {}

void AnimationStateData::setMix(const String& fromName, const String& toName, float duration)
{
    Animation* from = _skeletonData->findAnimation(fromName);
    Animation* to = _skeletonData->findAnimation(toName);
    // A pair naming an unknown animation could never match; storing it would only hold a null.
    if (!from || !to) return;
    setMix(from, to, duration);
}

void AnimationStateData::setMix(Animation* from, Animation* to, float duration)
{
    _animationToMixTime.put(AnimationPair(from, to), duration);
}

// The pair is ordered: a mix set for one direction does not serve the way back, which falls to the
// default.
float AnimationStateData::getMix(Animation* from, Animation* to)
{
    AnimationPair key(from, to);
    if (_animationToMixTime.hasKey(key)) return _animationToMixTime[key];
    return _defaultMix;
}

// --- PropertyIdSet -----------------------------------------------------------------------------

void PropertyIdSet::clear()
{
    _count = 0;
    // Raising the round makes all older marks stale without touching the table. Before the counter
    // can overflow, the marks are zeroed and counting restarts at 1, since 0 has to keep meaning a
    // free slot.
    if (++_round == INT_MAX) {
        for (size_t i = 0; i < _marks.size(); ++i) _marks[i] = 0;
        _round = 1;
    }
}

// The slot holding `id` in this round, or the free slot where it would go. The table is never
// more than half full, so the probe ends.
size_t PropertyIdSet::find(int id) const
{
    // The multiplication spreads nearby ids and the shift folds the high bits into the low ones,
    // the only ones the mask keeps. The mask works only while the table size is a power of two.
    uint32_t hash = static_cast<uint32_t>(id) * 2654435761u;
    size_t mask = _ids.size() - 1;
    for (size_t i = (hash ^ (hash >> 16)) & mask;; i = (i + 1) & mask) {
        if (_marks[i] != _round || _ids[i] == id) return i;
    }
}

bool PropertyIdSet::add(int id)
{
    // Must come before find, which cannot probe an empty table. With 16 slots the ninth id
    // triggers growth, as 9 * 2 exceeds 16.
    if ((_count + 1) * 2 > _ids.size()) grow();
    size_t i = find(id);
    if (_marks[i] == _round) return false;
    _marks[i] = _round;
    _ids[i] = id;
    ++_count;
    return true;
}

void PropertyIdSet::grow()
{
    // Saves this round's ids before the tables are cleared; stale ones are dropped.
    Vector<int> kept;
    for (size_t i = 0; i < _ids.size(); ++i)
        if (_marks[i] == _round) kept.add(_ids[i]);
    // Starting at 16 and doubling keeps the size a power of two for the mask in find.
    size_t size = _ids.size() < 16 ? 16 : _ids.size() * 2;
    _ids.clear();
    _marks.clear();
    _ids.setSize(size, 0);
    _marks.setSize(size, 0);
    _count = 0;
    // Adding again rebuilds the count and cannot grow the table a second time, since it is now at
    // most a quarter full.
    for (size_t i = 0; i < kept.size(); ++i) add(kept[i]);
}

// --- TrackEntry --------------------------------------------------------------------------------

TrackEntry::TrackEntry() = default;
TrackEntry::~TrackEntry() = default;

float TrackEntry::getAnimationTime()
{
    if (_loop) {
        float duration = _animationEnd - _animationStart;
        // Avoids a modulo by zero. Otherwise, for a range of 1 to 3 and a track time of 5, the
        // loop gives 5 mod 2 + 1 = 2.
        if (duration == 0) return _animationStart;
        return MathUtil::fmod(_trackTime, duration) + _animationStart;
    }
    // Without looping the time stops at the end of the range, so the last pose is held.
    return MathUtil::min(_trackTime + _animationStart, _animationEnd);
}

// Drops links, per-timeline data and the listener before the entry goes back to the pool. Times
// and settings stay as they are, because newTrackEntry overwrites them.
void TrackEntry::reset()
{
    _animation = nullptr;
    _next = nullptr;
    _mixingFrom = nullptr;
    _mixingTo = nullptr;
    setRendererObject(nullptr);
    _timelineMode.clear();
    _timelineHoldMix.clear();
    _timelinesRotation.clear();
    // A do-nothing function instead of null lets drain call the listener without a test.
    _listener = dummyOnAnimationEventFunc;
}

// --- EventQueue --------------------------------------------------------------------------------

void EventQueue::start(TrackEntry* entry)
{
    _eventQueueEntries.add(EventQueueEntry(EventType_Start, entry));
    // Set when the event is queued, not when it is delivered, so the next apply recomputes the
    // timeline modes even while draining is held back.
    _state._animationsChanged = true;
}

void EventQueue::interrupt(TrackEntry* entry) { _eventQueueEntries.add(EventQueueEntry(EventType_Interrupt, entry)); }

void EventQueue::end(TrackEntry* entry)
{
    _eventQueueEntries.add(EventQueueEntry(EventType_End, entry));
    _state._animationsChanged = true;
}

void EventQueue::dispose(TrackEntry* entry) { _eventQueueEntries.add(EventQueueEntry(EventType_Dispose, entry)); }

void EventQueue::complete(TrackEntry* entry) { _eventQueueEntries.add(EventQueueEntry(EventType_Complete, entry)); }

void EventQueue::event(TrackEntry* entry, Event* event)
{
    _eventQueueEntries.add(EventQueueEntry(EventType_Event, entry, event));
}

void EventQueue::drain()
{
    // A listener that changes tracks ends up here again; the nested call returns and the outer
    // loop delivers what was added.
    if (_drainDisabled) return;
    _drainDisabled = true;
    AnimationState& state = _state;
    // Listeners may queue more; they are delivered in this same pass.
    for (size_t i = 0; i < _eventQueueEntries.size(); ++i) {
        // Taken by value, because a listener may queue more events and make the vector move its
        // storage.
        EventQueueEntry queued = _eventQueueEntries[i];
        TrackEntry* entry = queued._entry;
        switch (queued._type) {
        case EventType_Start:
        case EventType_Interrupt:
        case EventType_Complete:
            entry->_listener(&state, queued._type, entry, nullptr);
            state._listener(&state, queued._type, entry, nullptr);
            break;
        case EventType_End:
            entry->_listener(&state, EventType_End, entry, nullptr);
            state._listener(&state, EventType_End, entry, nullptr);
            // An ended entry is disposed at once.
            [[fallthrough]];
        case EventType_Dispose:
            entry->_listener(&state, EventType_Dispose, entry, nullptr);
            state._listener(&state, EventType_Dispose, entry, nullptr);
            // Both listeners have run by now. Once freed, the entry can be handed out again for
            // another animation, so nobody may keep the pointer after the dispose event.
            entry->reset();
            _trackEntryPool.free(entry);
            break;
        case EventType_Event:
            entry->_listener(&state, EventType_Event, entry, queued._event);
            state._listener(&state, EventType_Event, entry, queued._event);
            break;
        }
    }
    _eventQueueEntries.clear();
    _drainDisabled = false;
}

// --- AnimationState ----------------------------------------------------------------------------

AnimationState::AnimationState(AnimationStateData* data) : _data(data)
{
    // The queue shares the pool that newTrackEntry draws from, so disposed entries are reused.
    _queue = new (__FILE__, __LINE__) EventQueue(*this, _trackEntryPool);
}

AnimationState::~AnimationState()
{
    // Entries are deleted directly and nothing is queued, so listeners hear no end or dispose for
    // them. Each link is read before its entry is deleted.
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) continue;
        // Older entries of the mix chain, then queued ones, then the current one.
        TrackEntry* from = current->_mixingFrom;
        while (from) {
            TrackEntry* older = from->_mixingFrom;
            delete from;
            from = older;
        }
        TrackEntry* next = current->_next;
        while (next) {
            TrackEntry* later = next->_next;
            delete next;
            next = later;
        }
        delete current;
    }
    delete _queue;
}

Animation* AnimationState::getEmptyAnimation()
{
    // One instance serves all states. It has no timelines and no duration, so mixing to it fades
    // out the previous animation and poses nothing itself.
    static Vector<Timeline*> noTimelines;
    static Animation empty(String("<empty>"), noTimelines, 0);
    return &empty;
}

TrackEntry* AnimationState::getCurrent(size_t trackIndex)
{
    return trackIndex < _tracks.size() ? _tracks[trackIndex] : nullptr;
}

// Fills the gap with null tracks when the index is new; null therefore means the track has no
// current entry.
TrackEntry* AnimationState::expandToIndex(size_t index)
{
    if (index < _tracks.size()) return _tracks[index];
    while (index >= _tracks.size()) _tracks.add(nullptr);
    return nullptr;
}

TrackEntry* AnimationState::newTrackEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last)
{
    TrackEntry* entry = _trackEntryPool.obtain();
    entry->_trackIndex = static_cast<int>(trackIndex);
    entry->_animation = animation;
    entry->_loop = loop;
    entry->_holdPrevious = false;
    entry->_eventThreshold = 0;
    entry->_attachmentThreshold = 0;
    entry->_drawOrderThreshold = 0;
    entry->_animationStart = 0;
    entry->_animationEnd = animation->getDuration();
    // The -1 values mark an entry that was never applied; setAnimation checks for this to drop
    // such an entry instead of mixing from it.
    entry->_animationLast = -1;
    entry->_nextAnimationLast = -1;
    entry->_delay = 0;
    entry->_trackTime = 0;
    entry->_trackLast = -1;
    entry->_nextTrackLast = -1;
    // By default an entry does not end by itself; setEmptyAnimation lowers this to clear the track
    // after the fade.
    entry->_trackEnd = FLT_MAX;
    entry->_timeScale = 1;
    entry->_alpha = 1;
    entry->_interruptAlpha = 1;
    entry->_mixTime = 0;
    // With no entry before it there is nothing to mix from, so the change is immediate.
    entry->_mixDuration = last ? _data->getMix(last->_animation, animation) : 0;
    // A pooled entry would otherwise blend as its previous use was told to (an additive
    // animation stays additive) and start from that use's mixed-out alpha.
    entry->_mixBlend = MixBlend_Replace;
    entry->_totalAlpha = 0;
    return entry;
}

void AnimationState::disposeNext(TrackEntry* entry)
{
    TrackEntry* next = entry->_next;
    while (next) {
        // Only queues the event, so the entry is still intact when its next link is read on the
        // following line.
        _queue->dispose(next);
        next = next->_next;
    }
    entry->_next = nullptr;
}

// Makes the entry current and hangs the old one, with its own mixing chain, behind it to fade out.
// It does not drain, so callers must do that when the tracks are settled.
void AnimationState::setCurrent(size_t index, TrackEntry* current, bool interrupt)
{
    TrackEntry* from = expandToIndex(index);
    _tracks[index] = current;
    if (from) {
        if (interrupt) _queue->interrupt(from);
        current->_mixingFrom = from;
        from->_mixingTo = current;
        current->_mixTime = 0;
        // When the old entry was itself only partly mixed in, its strength carries over: 0.1 of a
        // 0.4 mix scales the new entry's interrupt alpha by 0.25, and the old entry then fades
        // from there without a jump.
        if (from->_mixingFrom && from->_mixDuration > 0)
            current->_interruptAlpha *= MathUtil::min(1.0f, from->_mixTime / from->_mixDuration);
        // The old entry starts its rotation totals afresh when it is next applied, now as the one
        // mixing out.
        from->_timelinesRotation.clear();
    }
    _queue->start(current);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, const String& animationName, bool loop)
{
    Animation* animation = _data->getSkeletonData()->findAnimation(animationName);
    // An unknown name returns null and leaves the track alone.
    return animation ? setAnimation(trackIndex, animation, loop) : nullptr;
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop)
{
    if (!animation) return nullptr;
    bool interrupt = true;
    TrackEntry* current = expandToIndex(trackIndex);
    if (current) {
        if (current->_nextTrackLast == -1) {
            // Never applied: drop it and mix from what it was mixing from.
            _tracks[trackIndex] = current->_mixingFrom;
            _queue->interrupt(current);
            _queue->end(current);
            disposeNext(current);
            current = current->_mixingFrom;
            // The dropped entry's interrupt is queued above, and the entry below it already had
            // its own when it was replaced.
            interrupt = false;
        } else {
            disposeNext(current);
        }
    }
    // By now current is the entry really mixed from, so the mix duration is looked up for the
    // right pair.
    TrackEntry* entry = newTrackEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    // Unless draining is held back, the start event goes out here, before the caller gets the
    // entry; a listener set on the result misses it.
    _queue->drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay)
{
    Animation* animation = _data->getSkeletonData()->findAnimation(animationName);
    return animation ? addAnimation(trackIndex, animation, loop, delay) : nullptr;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay)
{
    if (!animation) return nullptr;
    TrackEntry* last = expandToIndex(trackIndex);
    if (last) {
        while (last->_next) last = last->_next;
    }
    TrackEntry* entry = newTrackEntry(trackIndex, animation, loop, last);
    if (!last) {
        // On an empty track the entry becomes current and its start event goes out at once; a
        // positive delay then holds back its playback.
        setCurrent(trackIndex, entry, true);
        _queue->drain();
    } else {
        last->_next = entry;
        // Zero or less means relative to the end of the previous entry, less the mix. For a
        // looping entry of duration 2 at track time 5 with a mix of 0.5, the delay is 2 * 3 - 0.5
        // = 5.5, so the mix finishes as the third loop ends.
        if (delay <= 0) {
            float duration = last->_animationEnd - last->_animationStart;
            if (duration != 0) {
                if (last->_loop)
                    delay += duration * (1 + static_cast<int>(last->_trackTime / duration));
                else
                    delay += MathUtil::max(duration, last->_trackTime);
                delay -= _data->getMix(last->_animation, animation);
            } else {
                // With no duration there is no end to count from, so the entry follows at the
                // current track time and the delay passed in is ignored.
                delay = last->_trackTime;
            }
        }
    }
    entry->_delay = delay;
    return entry;
}

TrackEntry* AnimationState::setEmptyAnimation(size_t trackIndex, float mixDuration)
{
    TrackEntry* entry = setAnimation(trackIndex, getEmptyAnimation(), false);
    entry->_mixDuration = mixDuration;
    // Once the fade has run its length, update finds the track past its end and clears it.
    entry->_trackEnd = mixDuration;
    return entry;
}

TrackEntry* AnimationState::addEmptyAnimation(size_t trackIndex, float mixDuration, float delay)
{
    if (delay <= 0) delay -= mixDuration;
    TrackEntry* entry = addAnimation(trackIndex, getEmptyAnimation(), false, delay);
    entry->_mixDuration = mixDuration;
    entry->_trackEnd = mixDuration;
    return entry;
}

void AnimationState::setEmptyAnimations(float mixDuration)
{
    // The old value is restored because the call may come from a listener, where draining is
    // already off. The final drain then does nothing and the outer pass delivers the events.
    bool oldDrainDisabled = _queue->_drainDisabled;
    _queue->_drainDisabled = true;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        if (_tracks[i]) setEmptyAnimation(i, mixDuration);
    }
    _queue->_drainDisabled = oldDrainDisabled;
    _queue->drain();
}

void AnimationState::clearTrack(size_t trackIndex)
{
    if (trackIndex >= _tracks.size()) return;
    TrackEntry* current = _tracks[trackIndex];
    if (!current) return;
    // Ends the current entry, disposes of the queued ones and ends the whole mixing chain. The
    // entries stay readable during the walk because they are only reset in the drain at the end.
    _queue->end(current);
    disposeNext(current);
    TrackEntry* entry = current;
    while (true) {
        TrackEntry* from = entry->_mixingFrom;
        if (!from) break;
        _queue->end(from);
        entry->_mixingFrom = nullptr;
        entry->_mixingTo = nullptr;
        entry = from;
    }
    entry->_mixingTo = nullptr;
    _tracks[current->_trackIndex] = nullptr;
    _queue->drain();
}

void AnimationState::clearTracks()
{
    bool oldDrainDisabled = _queue->_drainDisabled;
    _queue->_drainDisabled = true;
    for (size_t i = 0; i < _tracks.size(); ++i) clearTrack(i);
    // The tracks are emptied before the drain, so listeners find none of the old entries on them.
    _tracks.clear();
    _queue->_drainDisabled = oldDrainDisabled;
    _queue->drain();
}

// Moves each track on by the scaled time. The order matters: delays run down first, then a due
// queued entry takes over, then finished mixes are dropped, and events go out last.
void AnimationState::update(float delta)
{
    delta *= _timeScale;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) continue;
        // What the last apply recorded becomes the start of the next time window, so events
        // between two applies are found once.
        current->_animationLast = current->_nextAnimationLast;
        current->_trackLast = current->_nextTrackLast;
        float currentDelta = delta * current->_timeScale;
        if (current->_delay > 0) {
            current->_delay -= currentDelta;
            if (current->_delay > 0) continue;
            // The time left after the delay still counts: a delay of 0.1 with a delta of 0.25
            // moves the entry on by 0.15.
            currentDelta = -current->_delay;
            current->_delay = 0;
        }
        TrackEntry* next = current->_next;
        if (next) {
            // Compares the last applied time, not the current one, so the switch waits until a
            // frame past the delay has been shown.
            float nextTime = current->_trackLast - next->_delay;
            if (nextTime >= 0) {
                next->_delay = 0;
                // The overshoot is converted from the old entry's time scale to the new one's.
                // With both scales 1, an overshoot of 0.1 and a delta of 0.1 start the new entry
                // at 0.2. A zero scale would divide by zero, so it adds nothing.
                next->_trackTime +=
                    current->_timeScale == 0 ? 0 : (nextTime / current->_timeScale + delta) * next->_timeScale;
                current->_trackTime += currentDelta;
                setCurrent(i, next, true);
                // The continue below skips updateMixingFrom, so the mix times along the chain are
                // moved on here.
                while (next->_mixingFrom) {
                    next->_mixTime += delta;
                    next = next->_mixingFrom;
                }
                continue;
            }
        } else if (current->_trackLast >= current->_trackEnd && !current->_mixingFrom) {
            _tracks[i] = nullptr;
            _queue->end(current);
            continue;
        }
        if (current->_mixingFrom && updateMixingFrom(current, delta)) {
            // Read again, because updateMixingFrom may have unlinked and ended the first entry;
            // ending it twice would dispose of it twice.
            TrackEntry* from = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            if (from) from->_mixingTo = nullptr;
            while (from) {
                _queue->end(from);
                from = from->_mixingFrom;
            }
        }
        current->_trackTime += currentDelta;
    }
    _queue->drain();
}

// Works from the oldest entry forward. True tells update that the rest of the chain can be ended;
// false means that some mix is still running.
bool AnimationState::updateMixingFrom(TrackEntry* to, float delta)
{
    TrackEntry* from = to->_mixingFrom;
    if (!from) return true;
    bool finished = updateMixingFrom(from, delta);
    from->_animationLast = from->_nextAnimationLast;
    from->_trackLast = from->_nextTrackLast;
    if (to->_mixTime > 0 && to->_mixTime >= to->_mixDuration) {
        // A finished entry is unlinked only after an apply in which it contributed nothing, or
        // when there was no mix duration. This gives its timelines a last apply at zero strength.
        if (from->_totalAlpha == 0 || to->_mixDuration == 0) {
            // Closes the gap: the older entry now mixes straight into this one, which also takes
            // over the interrupt alpha that scaled it.
            to->_mixingFrom = from->_mixingFrom;
            if (from->_mixingFrom) from->_mixingFrom->_mixingTo = to;
            to->_interruptAlpha = from->_interruptAlpha;
            _queue->end(from);
        }
        return finished;
    }
    from->_trackTime += delta * from->_timeScale;
    to->_mixTime += delta;
    return false;
}

// Poses the skeleton and returns whether any track had an entry past its delay. The times reached
// go into the next fields, which update later moves on, so each apply should follow an update.
bool AnimationState::apply(Skeleton& skeleton)
{
    // The per-timeline modes read below are built here, so this has to run before any track is
    // applied.
    if (_animationsChanged) animationsChanged();
    bool applied = false;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current || current->_delay > 0) continue;
        applied = true;
        // The bottom track has nothing below it to add to or replace, so its own blend setting is
        // not used.
        MixBlend blend = i == 0 ? MixBlend_First : current->_mixBlend;
        // The entry's alpha is scaled by how far its mix has come. The entries mixing out are
        // applied first, so this one is laid over them.
        float mix = current->_alpha;
        if (current->_mixingFrom)
            mix *= applyMixingFrom(current, skeleton, blend);
        else if (current->_trackTime >= current->_trackEnd && !current->_next)
            mix = 0;

        float animationLast = current->_animationLast, animationTime = current->getAnimationTime();
        Vector<Timeline*>& timelines = current->_animation->getTimelines();
        size_t timelineCount = timelines.size();
        // At full strength on the bottom track, or when adding, neither modes nor rotation totals
        // are needed.
        if ((i == 0 && mix == 1) || blend == MixBlend_Add) {
            for (size_t ii = 0; ii < timelineCount; ++ii)
                timelines[ii]->apply(skeleton, animationLast, animationTime, &_events, mix, blend, MixDirection_In);
        } else {
            // An empty vector marks the first mixed frame. Each timeline has two floats in it, the
            // rotation total and the last difference.
            bool firstFrame = current->_timelinesRotation.size() == 0;
            if (firstFrame) current->_timelinesRotation.setSize(timelineCount << 1, 0);
            Vector<float>& timelinesRotation = current->_timelinesRotation;
            for (size_t ii = 0; ii < timelineCount; ++ii) {
                Timeline* timeline = timelines[ii];
                // NotLast is a flag above the mode bits, so the mask removes it. A property
                // already posed by an earlier entry blends over that pose; otherwise it starts
                // from the setup pose.
                MixBlend timelineBlend =
                    (current->_timelineMode[ii] & (NotLast - 1)) == Subsequent ? blend : MixBlend_Setup;
                if (timeline->getRTTI().isExactly(RotateTimeline::rtti))
                    applyRotateTimeline(timeline, skeleton, animationTime, mix, timelineBlend, timelinesRotation,
                                        ii << 1, firstFrame);
                else
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, timelineBlend,
                                    MixDirection_In);
            }
        }
        queueEvents(current, animationTime);
        // The buffer is shared by all tracks, so it is emptied before the next one or its events
        // would be reported again.
        _events.clear();
        current->_nextAnimationLast = animationTime;
        current->_nextTrackLast = current->_trackTime;
    }
    _queue->drain();
    return applied;
}

// Applies the chain behind an entry, oldest first, and returns how far that entry has mixed in,
// from 0 to 1, for the caller to scale its own alpha.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend)
{
    TrackEntry* from = to->_mixingFrom;
    if (from->_mixingFrom) applyMixingFrom(from, skeleton, blend);

    float mix;
    if (to->_mixDuration == 0) {
        mix = 1;
        if (blend == MixBlend_First) blend = MixBlend_Setup;
    } else {
        mix = to->_mixTime / to->_mixDuration;
        if (mix > 1) mix = 1;
        if (blend != MixBlend_First) blend = from->_mixBlend;
    }

    // Events, attachments and draw order of the outgoing entry count only while the mix is below
    // their thresholds. The default of 0 turns them off from the start.
    Vector<Event*>* events = mix < from->_eventThreshold ? &_events : nullptr;
    bool attachments = mix < from->_attachmentThreshold, drawOrder = mix < from->_drawOrderThreshold;
    float animationLast = from->_animationLast, animationTime = from->getAnimationTime();
    Vector<Timeline*>& timelines = from->_animation->getTimelines();
    size_t timelineCount = timelines.size();
    // Held timelines keep the full strength while the others fade. With an alpha of 1, an
    // interrupt alpha of 0.5 and a mix of 0.25, they get 0.5 and 0.375.
    float alphaHold = from->_alpha * to->_interruptAlpha, alphaMix = alphaHold * (1 - mix);

    if (blend == MixBlend_Add) {
        for (size_t i = 0; i < timelineCount; ++i)
            timelines[i]->apply(skeleton, animationLast, animationTime, events, alphaMix, blend, MixDirection_Out);
    } else {
        bool firstFrame = from->_timelinesRotation.size() == 0;
        if (firstFrame) from->_timelinesRotation.setSize(timelineCount << 1, 0);
        Vector<float>& timelinesRotation = from->_timelinesRotation;
        // Summed up again on each apply; updateMixingFrom waits for it to reach 0 before unlinking
        // the entry.
        from->_totalAlpha = 0;
        for (size_t i = 0; i < timelineCount; ++i) {
            Timeline* timeline = timelines[i];
            MixDirection direction = MixDirection_Out;
            MixBlend timelineBlend;
            float alpha;
            int mode = from->_timelineMode[i];
            bool isAttachment = timeline->getRTTI().isExactly(AttachmentTimeline::rtti);
            bool isDrawOrder = timeline->getRTTI().isExactly(DrawOrderTimeline::rtti);
            switch (mode & (NotLast - 1)) {
            case Subsequent:
                timelineBlend = blend;
                if (!attachments && isAttachment) {
                    // Past the threshold, an attachment that a later entry also sets can be left
                    // alone. The last entry for the slot must still run, to bring back the setup
                    // attachment.
                    if ((mode & NotLast) == NotLast) continue;
                    timelineBlend = MixBlend_Setup;
                }
                if (!drawOrder && isDrawOrder) continue;
                alpha = alphaMix;
                break;
            case First:
                timelineBlend = MixBlend_Setup;
                alpha = alphaMix;
                break;
            case Hold:
                // The next entry keys this property too, so it is held at full strength; fading it
                // would let the pose dip towards setup in the middle of the mix.
                timelineBlend = MixBlend_Setup;
                alpha = alphaHold;
                break;
            default: {
                timelineBlend = MixBlend_Setup;
                TrackEntry* holdMix = from->_timelineHoldMix[i];
                // The hold fades with the stored entry's own mix: 0.1 of 0.4 leaves 0.75 of the
                // strength. computeHold picks this mode only for a duration above zero, which
                // keeps the division valid.
                alpha = alphaHold * MathUtil::max(0.0f, 1 - holdMix->_mixTime / holdMix->_mixDuration);
                break;
            }
            }
            from->_totalAlpha += alpha;
            if (timeline->getRTTI().isExactly(RotateTimeline::rtti)) {
                applyRotateTimeline(timeline, skeleton, animationTime, alpha, timelineBlend, timelinesRotation, i << 1,
                                    firstFrame);
            } else {
                if (timelineBlend == MixBlend_Setup) {
                    if (isAttachment) {
                        if (attachments || (mode & NotLast) == NotLast) direction = MixDirection_In;
                    } else if (isDrawOrder) {
                        if (drawOrder) direction = MixDirection_In;
                    }
                }
                timeline->apply(skeleton, animationLast, animationTime, events, alpha, timelineBlend, direction);
            }
        }
    }

    // With no mix duration the outgoing entry reports neither events nor completion, but the
    // shared buffer is still emptied.
    if (to->_mixDuration > 0) queueEvents(from, animationTime);
    _events.clear();
    from->_nextAnimationLast = animationTime;
    from->_nextTrackLast = from->_trackTime;
    return mix;
}

// Mixes a rotation while remembering which way it turns. The short way between two angles flips as
// their difference passes 180 degrees, and without a running total the bone would jump to the
// other side.
void AnimationState::applyRotateTimeline(Timeline* timeline, Skeleton& skeleton, float time, float alpha,
                                         MixBlend blend, Vector<float>& timelinesRotation, size_t i, bool firstFrame)
{
    if (firstFrame) timelinesRotation[i] = 0;
    // At full strength the result is the keyed angle whichever way it is reached, so no total is
    // needed.
    if (alpha == 1) {
        timeline->apply(skeleton, 0, time, nullptr, 1, blend, MixDirection_In);
        return;
    }
    auto* rotate = static_cast<RotateTimeline*>(timeline);
    Vector<float>& frames = rotate->getFrames();
    // Scripts may have set any bone index.
    int boneIndex = rotate->getBoneIndex();
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= skeleton.getBones().size()) return;
    Bone* bone = skeleton.getBones()[boneIndex];
    if (!bone->isActive()) return;
    float setup = bone->getData().getRotation();
    float r1, r2;
    // Before the first frame only the setup and first blends act: one sets the setup rotation, the
    // other moves towards it.
    if (time < frames[0]) {
        if (blend == MixBlend_Setup) {
            bone->setRotation(setup);
            return;
        }
        if (blend != MixBlend_First) return;
        r1 = bone->getRotation();
        r2 = setup;
    } else {
        r1 = blend == MixBlend_Setup ? setup : bone->getRotation();
        // Negated like the test in CurveTimeline::sample, so a frame time that is not a number
        // never reaches the search.
        if (!(time < frames[frames.size() - RotateTimeline::ENTRIES])) {
            r2 = setup + frames[frames.size() - 1];
        } else {
            int frame = Animation::binarySearch(frames, time, RotateTimeline::ENTRIES);
            float prev = frames[frame - 1];
            float frameTime = frames[frame];
            // Frames are a time and an angle, so halving the float index gives the frame number:
            // index 4 is frame 2, reached through curve 1.
            float percent = rotate->getCurvePercent(static_cast<size_t>((frame >> 1) - 1),
                                                    1 - (time - frameTime) / (frames[frame - 2] - frameTime));
            // Wrapping the difference takes the short way round: from 170 to -170 is a turn of 20,
            // not -340.
            r2 = prev + MathUtil::wrapDegrees(frames[frame + 1] - prev) * percent;
            r2 = MathUtil::wrapDegrees(setup + r2);
        }
    }

    float total, diff = MathUtil::wrapDegrees(r2 - r1);
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            // On the first frame there is no history, so the short way is taken.
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        bool current = diff > 0, dir = lastTotal >= 0;
        // Crossed 0 rather than 180: keep following the short way.
        if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
            if (MathUtil::abs(lastTotal) > 180) lastTotal += 360 * MathUtil::sign(lastTotal);
            // Both angles only swapped sides near 0, so the direction really changed: a last
            // difference of 5 and a new one of -5 give a total of -5.
            dir = current;
        }
        // Keeps the whole turns made so far and adds a turn if the direction flipped at 180. With
        // a last total and difference of 170 and a new difference of -175, the total becomes -175
        // + 360 = 185, so the turn continues.
        total = diff + lastTotal - MathUtil::fmod(lastTotal, 360);
        if (dir != current) total += 360 * MathUtil::sign(lastTotal);
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    // The alpha scales the total, not the short difference: a total of 185 at one half turns the
    // bone by 92.5 rather than -87.5.
    bone->setRotation(MathUtil::wrapDegrees(r1 + total * alpha));
}

// Queues the collected events in playing order, with the completion between those before the loop
// point and those after it. For a duration of 2 and a track time going from 1.8 to 2.1, an event
// at 1.9 comes first, then complete, then one at 0.05.
void AnimationState::queueEvents(TrackEntry* entry, float animationTime)
{
    float animationStart = entry->_animationStart, animationEnd = entry->_animationEnd;
    float duration = animationEnd - animationStart;
    float trackLastWrapped = MathUtil::fmod(entry->_trackLast, duration);

    size_t i = 0, n = _events.size();
    for (; i < n; ++i) {
        Event* event = _events[i];
        if (event->getTime() < trackLastWrapped) break;
        if (event->getTime() > animationEnd) continue;
        _queue->event(entry, event);
    }

    // A loop completes when the wrapped time has fallen back; otherwise only the apply that first
    // reaches the end counts, so complete is not repeated while the last pose is held.
    bool complete;
    if (entry->_loop)
        complete = duration == 0 || trackLastWrapped > MathUtil::fmod(entry->_trackTime, duration);
    else
        complete = animationTime >= animationEnd && entry->_animationLast < animationEnd;
    if (complete) _queue->complete(entry);

    for (; i < n; ++i) {
        Event* event = _events[i];
        // Skips events keyed before the part of the animation that this entry plays.
        if (event->getTime() < animationStart) continue;
        _queue->event(entry, event);
    }
}

// Rebuilds the timeline modes in two passes. The first follows the order of applying, so the first
// entry to key a property is the one that starts from setup. The second goes backwards to find
// attachments that a later entry also sets.
void AnimationState::animationsChanged()
{
    _animationsChanged = false;
    _propertyIDs.clear();
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* entry = _tracks[i];
        if (!entry) continue;
        while (entry->_mixingFrom) entry = entry->_mixingFrom;
        do {
            if (!entry->_mixingTo || entry->_mixBlend != MixBlend_Add) computeHold(entry);
            entry = entry->_mixingTo;
        } while (entry);
    }
    // The second pass stores slot indexes in the same set, which must not meet the property ids of
    // the first.
    _propertyIDs.clear();
    for (size_t i = _tracks.size(); i > 0; --i) {
        TrackEntry* entry = _tracks[i - 1];
        while (entry) {
            computeNotLast(entry);
            entry = entry->_mixingFrom;
        }
    }
}

void AnimationState::computeHold(TrackEntry* entry)
{
    TrackEntry* to = entry->_mixingTo;
    Vector<Timeline*>& timelines = entry->_animation->getTimelines();
    size_t timelinesCount = timelines.size();
    entry->_timelineMode.setSize(timelinesCount, 0);
    entry->_timelineHoldMix.setSize(timelinesCount, nullptr);

    if (to && to->_holdPrevious) {
        for (size_t i = 0; i < timelinesCount; ++i) {
            // The ids are still recorded, so that later entries blend over the held pose instead
            // of starting from setup.
            _propertyIDs.add(timelines[i]->getPropertyId());
            entry->_timelineMode[i] = Hold;
        }
        return;
    }
    for (size_t i = 0; i < timelinesCount; ++i) {
        Timeline* timeline = timelines[i];
        int id = timeline->getPropertyId();
        // A failed add means that an entry applied earlier already keys this property.
        if (!_propertyIDs.add(id)) {
            entry->_timelineMode[i] = Subsequent;
            continue;
        }
        const RTTI& rtti = timeline->getRTTI();
        if (!to || rtti.isExactly(AttachmentTimeline::rtti) || rtti.isExactly(DrawOrderTimeline::rtti) ||
            rtti.isExactly(EventTimeline::rtti) || !to->_animation->hasTimeline(id)) {
            // The next entry does not take this property over, or it is of a kind that switches
            // rather than blends, so there is nothing to hold and it simply mixes out to setup.
            entry->_timelineMode[i] = First;
            continue;
        }
        entry->_timelineMode[i] = Hold;
        // Looks further along the chain. If every later entry keys the property, the plain hold
        // stays; the first one that does not decides whether the hold has to fade.
        for (TrackEntry* next = to->_mixingTo; next; next = next->_mixingTo) {
            if (next->_animation->hasTimeline(id)) continue;
            if (entry->_mixDuration > 0) {
                entry->_timelineMode[i] = HoldMix;
                entry->_timelineHoldMix[i] = entry;
            }
            break;
        }
    }
}

void AnimationState::computeNotLast(TrackEntry* entry)
{
    Vector<Timeline*>& timelines = entry->_animation->getTimelines();
    for (size_t i = 0; i < timelines.size(); ++i) {
        if (!timelines[i]->getRTTI().isExactly(AttachmentTimeline::rtti)) continue;
        auto* timeline = static_cast<AttachmentTimeline*>(timelines[i]);
        // Walked from the last applied entry back, a slot already in the set is set again later,
        // so this timeline is not the last word on it.
        if (!_propertyIDs.add(static_cast<int>(timeline->getSlotIndex()))) entry->_timelineMode[i] |= NotLast;
    }
}

} // namespace spine
