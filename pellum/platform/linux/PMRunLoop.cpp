// The main thread's run loop: posted blocks, paced or stepped refresh ticks, display links.
#include "platform/linux/PMRunLoop.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/linux/PMHostClassRegistry.h"

namespace pellum2d {

namespace {
RunLoop* s_runLoop = nullptr;
}

// The host's display-link class: "displayLinkWithTarget:selector:" takes the target as a
// function object and the selector text, and answers a DisplayLink not yet on a run loop.
static void registerDisplayLinkClass()
{
    auto* registry = HostClassRegistry::getInstance();
    if (registry->hasClass("CADisplayLink")) return;
    HostMethod create;
    create.selector = "displayLinkWithTarget:selector:";
    create.returnType = "@";
    create.argumentTypes = {"@", ":"};
    create.invoke = [](const std::vector<HostValue>& args) {
        auto target = std::static_pointer_cast<std::function<void()>>(args[0].object);
        if (!target || !*target) return HostValue::nil();
        auto link = std::make_shared<DisplayLink>([target] { (*target)(); });
        return HostValue::fromObject(link);
    };
    registry->registerClassMethod("CADisplayLink", create, HostClassReach::NativeOnly);
}

RunLoop* RunLoop::getInstance()
{
    if (!s_runLoop) s_runLoop = new RunLoop();
    registerDisplayLinkClass();
    return s_runLoop;
}

void RunLoop::destroyInstance()
{
    delete s_runLoop;
    s_runLoop = nullptr;
}

void RunLoop::post(const std::function<void()>& block)
{
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _posted.push_back(block);
    }
    _wakeUp.notify_one();
}

void RunLoop::setRefreshRate(int ticksPerSecond)
{
    _refreshRate = ticksPerSecond > 0 ? ticksPerSecond : 60;
}

int RunLoop::addPoller(const std::function<void()>& poller)
{
    if (!poller) return 0;
    _pollers.emplace_back(++_lastPollerId, poller);
    return _lastPollerId;
}

void RunLoop::removePoller(int id)
{
    _pollers.erase(std::remove_if(_pollers.begin(), _pollers.end(), [id](const auto& p) { return p.first == id; }),
                   _pollers.end());
}

void RunLoop::pollSources()
{
    if (_eventSource) _eventSource();
    // A poller may add or remove pollers: those removed on the way are not called any more.
    std::vector<int> ids;
    for (const auto& poller : _pollers) ids.push_back(poller.first);
    for (int id : ids) {
        if (_stopping) return;
        auto found = std::find_if(_pollers.begin(), _pollers.end(), [id](const auto& p) { return p.first == id; });
        if (found == _pollers.end()) continue;
        auto poll = found->second;
        poll();
    }
}

void RunLoop::runPostedBlocks()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        blocks.swap(_posted);
    }
    for (auto& block : blocks) {
        block();
        if (_stopping) {
            // Keep what was not run yet; a stopped loop drops it with the process.
            break;
        }
    }
}

void RunLoop::add(DisplayLink* link)
{
    if (std::find(_links.begin(), _links.end(), link) == _links.end()) _links.push_back(link);
}

void RunLoop::remove(DisplayLink* link)
{
    // Leave a hole while a tick walks the list; fireTick compacts it.
    std::replace(_links.begin(), _links.end(), link, static_cast<DisplayLink*>(nullptr));
}

void RunLoop::fireTick()
{
    ++_ticks;
    if (_tickObserver) _tickObserver(_ticks);
    if (_stopping) return;
    // Links added during this tick start at the next one.
    size_t count = _links.size();
    for (size_t i = 0; i < count && !_stopping; ++i) {
        if (_links[i]) _links[i]->tick(_ticks, _refreshRate);
    }
    _links.erase(std::remove(_links.begin(), _links.end(), nullptr), _links.end());
}

int RunLoop::run()
{
    using clock = std::chrono::steady_clock;
    _stopping = false;
    _nextTick = clock::now();
    while (!_stopping) {
        runPostedBlocks();
        if (_stopping) break;
        pollSources();
        if (_stopping) break;

        auto now = clock::now();
        if (!_paced || now >= _nextTick) {
            fireTick();
            auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / _refreshRate));
            _nextTick += period;
            // After a long stall, don't try to catch up with a burst of ticks.
            if (_nextTick < now) _nextTick = now + period;
            continue;
        }
        std::unique_lock<std::mutex> lock(_mutex);
        auto wakeAt = _nextTick;
        // Window and toolkit events arrive on sockets we don't wait on; look again every few ms.
        if (_eventSource || !_pollers.empty()) wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(4));
        _wakeUp.wait_until(lock, wakeAt, [this] { return !_posted.empty(); });
    }
    return _exitCode;
}

void RunLoop::stop(int code)
{
    _exitCode = code;
    _stopping = true;
    _wakeUp.notify_one();
}

DisplayLink::DisplayLink(const std::function<void()>& callback)
    : _callback(callback)
{
}

DisplayLink::~DisplayLink()
{
    invalidate();
}

void DisplayLink::addToRunLoop(RunLoop* loop)
{
    if (!loop || _loop) return;
    _loop = loop;
    _firstTick = loop->getTickCount() + 1;
    loop->add(this);
}

void DisplayLink::invalidate()
{
    if (_loop) _loop->remove(this);
    _loop = nullptr;
    _callback = nullptr;
}

void DisplayLink::tick(uint64_t tickNumber, int refreshRate)
{
    // Like a display link on a fixed-rate screen: the nearest whole divisor of the refresh rate.
    uint64_t every = 1;
    if (_preferredFps > 0 && _preferredFps < refreshRate) {
        every = static_cast<uint64_t>(std::lround(static_cast<double>(refreshRate) / _preferredFps));
        if (every == 0) every = 1;
    }
    if ((tickNumber - _firstTick) % every != 0) return;
    // The callback may invalidate this link; keep the function alive while it runs.
    auto callback = _callback;
    if (callback) callback();
}

} // namespace pellum2d
