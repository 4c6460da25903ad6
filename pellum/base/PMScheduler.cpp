// The main-thread scheduler: per-target timers and the cross-thread function queue.
#include "base/PMScheduler.h"

#include <exception>
#include <utility>

#include "base/PMLog.h"
#include "base/pmArray.h"

namespace pellum2d {

namespace {
constexpr size_t kQueueReserve = 30;
constexpr int64_t kTimerArrayCapacity = 10;
} // namespace

// One per target that has at least one timer.
struct _hashSelectorEntry {
    pmArray* timers = nullptr;
    void* target = nullptr;
    int updateIndex = 0;
    Timer* updatingTimer = nullptr;
    // Set when the timer being updated was unscheduled by its own update; the scheduler
    // then holds one extra reference until that update returns.
    bool updatingTimerRemoved = false;
    bool paused = false;
};

// ---- Timer ----

Timer::Timer()
    : _scheduler(nullptr), _elapsed(-1.0f), _forever(false), _delayPending(false), _fireCount(0), _repeat(0),
      _delay(0.0f), _interval(0.0f)
{
}

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay)
{
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _delayPending = delay > 0.0f;
    _repeat = repeat;
    _forever = repeat == PM_REPEAT_FOREVER;
    _fireCount = 0;
}

void Timer::update(float dt)
{
    if (_elapsed == -1.0f) {
        // The first update after scheduling only arms the timer.
        _elapsed = 0.0f;
        _fireCount = 0;
        return;
    }

    _elapsed += dt;

    if (_delayPending) {
        if (_elapsed < _delay) return;
        trigger(_delay);
        _elapsed -= _delay;
        _fireCount += 1;
        _delayPending = false;
        if (!_forever && _fireCount > _repeat) {
            cancel();
            return;
        }
        // A timer unscheduled by its own callback must not fire again in this update.
        if (_scheduler != nullptr && _scheduler->isUpdatingTimerRemoved(this)) return;
    }

    // An interval of 0 fires once per update.
    const float interval = _interval > 0.0f ? _interval : _elapsed;
    while (_elapsed >= interval) {
        trigger(interval);
        _elapsed -= interval;
        _fireCount += 1;
        if (!_forever && _fireCount > _repeat) {
            cancel();
            return;
        }
        if (_elapsed <= 0.0f) return;
        if (_scheduler == nullptr) return;
        if (_scheduler->_updatingEntryEmptied) return;
        if (_scheduler->isUpdatingTimerRemoved(this)) return;
    }
}

// ---- TimerTargetCallback ----

TimerTargetCallback::TimerTargetCallback() : _target(nullptr) {}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const std::function<void(float)>& callback,
                                           void* target, const std::string& key, float seconds, unsigned int repeat,
                                           float delay)
{
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt)
{
    if (!_callback) return;
    // A throwing callback would otherwise unwind through the scheduler's bookkeeping.
    try {
        _callback(dt);
    } catch (const std::exception& e) {
        log("Scheduler: timer \"%s\" threw: %s", _key.c_str(), e.what());
    } catch (...) {
        log("Scheduler: timer \"%s\" threw an unknown exception", _key.c_str());
    }
}

void TimerTargetCallback::cancel()
{
    if (_scheduler != nullptr) _scheduler->unschedule(_key, _target);
}

// ---- Scheduler ----

Scheduler::Scheduler() : _updatingEntry(nullptr), _updatingEntryEmptied(false)
{
    _mainThreadQueue.reserve(kQueueReserve);
}

Scheduler::~Scheduler()
{
    unscheduleAll();
}

_hashSelectorEntry* Scheduler::findEntry(void* target) const
{
    auto it = _entriesByTarget.find(target);
    return it != _entriesByTarget.end() ? *it->second : nullptr;
}

bool Scheduler::isUpdatingTimerRemoved(const Timer* timer) const
{
    return _updatingEntry != nullptr && _updatingEntry->updatingTimer == timer && _updatingEntry->updatingTimerRemoved;
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval, bool paused,
                         const std::string& key)
{
    schedule(callback, target, interval, PM_REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(const std::function<void(float)>& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key)
{
    // A timer without target or key could never be unscheduled, not even by its own
    // cancel(), so a one-shot timer would fire forever; an empty callback does nothing.
    if (target == nullptr) {
        log("Scheduler::schedule: refusing timer \"%s\" without a target", key.c_str());
        return;
    }
    if (key.empty()) {
        log("Scheduler::schedule: refusing a timer without a key");
        return;
    }
    if (!callback) {
        log("Scheduler::schedule: refusing timer \"%s\" with an empty callback", key.c_str());
        return;
    }

    _hashSelectorEntry* entry = findEntry(target);
    if (entry == nullptr) {
        entry = new _hashSelectorEntry();
        entry->target = target;
        entry->paused = paused;
        _entryOrder.push_back(entry);
        _entriesByTarget.emplace(target, std::prev(_entryOrder.end()));
    }

    if (entry->timers == nullptr) {
        entry->timers = pmArrayNew(kTimerArrayCapacity);
        if (entry->timers == nullptr) {
            log("Scheduler::schedule: cannot allocate timers for \"%s\"", key.c_str());
            if (entry != _updatingEntry) removeHashElement(entry);
            return;
        }
    } else {
        for (int64_t i = 0; i < entry->timers->num; ++i) {
            auto* timer = dynamic_cast<TimerTargetCallback*>(entry->timers->arr[i]);
            if (timer != nullptr && timer->getKey() == key) {
                // Re-scheduling a key only changes its interval.
                timer->setInterval(interval);
                return;
            }
        }
    }

    auto* timer = new TimerTargetCallback();
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    pmArrayEnsureExtraCapacity(entry->timers, 1);
    pmArrayAppendObject(entry->timers, timer);
    timer->release();
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (target == nullptr || key.empty()) return;
    _hashSelectorEntry* entry = findEntry(target);
    if (entry == nullptr || entry->timers == nullptr) return;

    for (int64_t i = 0; i < entry->timers->num; ++i) {
        auto* timer = dynamic_cast<TimerTargetCallback*>(entry->timers->arr[i]);
        if (timer == nullptr || timer->getKey() != key) continue;

        if (timer == entry->updatingTimer && !entry->updatingTimerRemoved) {
            // Keep it alive until its own update returns.
            timer->retain();
            entry->updatingTimerRemoved = true;
        }
        pmArrayRemoveObjectAtIndex(entry->timers, i, true);

        // The running loop must not skip the timer that moved into the freed place.
        if (entry->updateIndex >= i) entry->updateIndex -= 1;

        if (entry->timers->num == 0) {
            if (_updatingEntry == entry) {
                _updatingEntryEmptied = true;
            } else {
                removeHashElement(entry);
            }
        }
        return;
    }
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (target == nullptr) return;
    _hashSelectorEntry* entry = findEntry(target);
    if (entry == nullptr) return;

    if (entry->timers != nullptr) {
        if (entry->updatingTimer != nullptr && !entry->updatingTimerRemoved &&
            pmArrayContainsObject(entry->timers, entry->updatingTimer)) {
            entry->updatingTimer->retain();
            entry->updatingTimerRemoved = true;
        }
        pmArrayRemoveAllObjects(entry->timers);
    }

    if (_updatingEntry == entry) {
        _updatingEntryEmptied = true;
    } else {
        removeHashElement(entry);
    }
}

void Scheduler::unscheduleAll()
{
    auto it = _entryOrder.begin();
    while (it != _entryOrder.end()) {
        _hashSelectorEntry* entry = *it;
        ++it;
        unscheduleAllForTarget(entry->target);
    }
}

void Scheduler::removeHashElement(_hashSelectorEntry* entry)
{
    if (entry == nullptr) return;
    auto found = _entriesByTarget.find(entry->target);
    if (found == _entriesByTarget.end() || *found->second != entry) return;
    // Unlink first: releasing a timer may run code that looks the target up again.
    _entryOrder.erase(found->second);
    _entriesByTarget.erase(found);
    pmArrayFree(entry->timers);
    delete entry;
}

void Scheduler::update(float dt)
{
    auto it = _entryOrder.begin();
    while (it != _entryOrder.end()) {
        _hashSelectorEntry* entry = *it;
        _updatingEntry = entry;
        _updatingEntryEmptied = false;

        if (!entry->paused && entry->timers != nullptr) {
            for (entry->updateIndex = 0; entry->updateIndex < entry->timers->num; ++entry->updateIndex) {
                entry->updatingTimer = static_cast<Timer*>(entry->timers->arr[entry->updateIndex]);
                entry->updatingTimerRemoved = false;
                entry->updatingTimer->update(dt);
                if (entry->updatingTimerRemoved) entry->updatingTimer->release();
                entry->updatingTimer = nullptr;
            }
        }

        // Looked up only now: the timers may have added or removed other entries.
        ++it;
        if (_updatingEntryEmptied && (entry->timers == nullptr || entry->timers->num == 0)) {
            removeHashElement(entry);
        }
    }
    _updatingEntry = nullptr;

    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_mainThreadQueue.empty()) return;
    }
    // Reserved outside the lock; after the swap the queue keeps this room for the next frame.
    std::vector<std::function<void()>> functions;
    functions.reserve(kQueueReserve);
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        functions.swap(_mainThreadQueue);
    }
    for (auto& function : functions) {
        // One failing function must not drop the ones queued after it.
        try {
            function();
        } catch (const std::exception& e) {
            log("Scheduler: a function queued for the main thread threw: %s", e.what());
        } catch (...) {
            log("Scheduler: a function queued for the main thread threw an unknown exception");
        }
    }
}

void Scheduler::performFunctionInPellumThread(const std::function<void()>& function)
{
    if (!function) {
        log("Scheduler::performFunctionInPellumThread: refusing an empty function");
        return;
    }
    std::lock_guard<std::mutex> lock(_queueMutex);
    _mainThreadQueue.push_back(function);
}

void Scheduler::removeAllFunctionsToBePerformedInPellumThread()
{
    // Destroy the functions outside the lock: a destructor might queue again.
    std::vector<std::function<void()>> dropped;
    dropped.reserve(kQueueReserve);
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        dropped.swap(_mainThreadQueue);
    }
}

} // namespace pellum2d
