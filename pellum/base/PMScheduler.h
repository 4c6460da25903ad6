// The main-thread scheduler: keyed repeating or one-shot timers per target, run once per
// frame by `update`, and the one way for any thread to get work done on the main thread
// (`performFunctionInPellumThread`, drained by `update` after the timers).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMRef.h"

namespace pellum2d {

class Scheduler;
struct _hashSelectorEntry;

// Passed as `repeat`, makes a timer fire until it is unscheduled.
constexpr unsigned int PM_REPEAT_FOREVER = 0xFFFFFFFEu;

// A timer owned by the scheduler. It fires `repeat` + 1 times (or forever), first after
// `delay`, then every `interval` seconds; an interval of 0 fires once per update.
class Timer : public Ref {
public:
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    // Advances the timer by `dt` seconds and fires it as often as that time allows.
    void update(float dt);

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

protected:
    Timer();

    Scheduler* _scheduler;
    float _elapsed;
    bool _forever;
    bool _delayPending;
    uint32_t _fireCount;
    uint32_t _repeat;
    float _delay;
    float _interval;
};

// A timer that calls a function; identified within its target by a key.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback();

    bool initWithCallback(Scheduler* scheduler, const std::function<void(float)>& callback, void* target,
                          const std::string& key, float seconds, unsigned int repeat, float delay);

    const std::function<void(float)>& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }
    void* getTarget() const { return _target; }

    void trigger(float dt) override;
    void cancel() override;

private:
    void* _target;
    std::function<void(float)> _callback;
    std::string _key;
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Schedules `callback` for `target` under `key`. When the target already has a timer
    // with that key, only its interval changes. The target is an opaque address compared
    // by value; `paused` applies only when this call creates the target's entry. A null
    // target, an empty key or an empty callback is refused with a log line.
    void schedule(const std::function<void(float)>& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    // The same, repeating forever with no delay.
    void schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                  const std::string& key);

    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    // Main thread, once per frame: runs the timers, then the functions queued from any
    // thread (those queued meanwhile wait for the next frame).
    void update(float dt);

    // Any thread: queues `function` to run on the main thread during the next `update`.
    // An empty function is refused with a log line.
    void performFunctionInPellumThread(const std::function<void()>& function);
    // Any thread: drops every queued function without running it.
    void removeAllFunctionsToBePerformedInPellumThread();

private:
    friend class Timer;

    void removeHashElement(_hashSelectorEntry* entry);
    _hashSelectorEntry* findEntry(void* target) const;
    // True when `timer` is the one being updated and it was unscheduled meanwhile.
    bool isUpdatingTimerRemoved(const Timer* timer) const;

    // Entries in creation order, plus an index by target.
    std::list<_hashSelectorEntry*> _entryOrder;
    std::unordered_map<void*, std::list<_hashSelectorEntry*>::iterator> _entriesByTarget;
    _hashSelectorEntry* _updatingEntry;
    bool _updatingEntryEmptied;

    std::vector<std::function<void()>> _mainThreadQueue;
    std::mutex _queueMutex;
};

} // namespace pellum2d
