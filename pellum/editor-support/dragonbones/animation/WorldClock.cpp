// Advancing, rendering and render-order sorting of the animatables of a clock.
#include "WorldClock.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// Passes a scaled time step to a list of animatables, renders them, and re-sorts the list when
// their render orders are out of sequence. Membership is held on both sides, in the list and in
// the object's own clock pointer, so add, remove and setClock call one another until the two
// agree. Removal leaves a null entry that a later advanceTime closes up, which keeps the indices
// of a running loop valid.
WorldClock WorldClock::clock;

WorldClock::~WorldClock()
{
    clear();
}

void WorldClock::advanceTime(float passedTime)
{
    // NaN fails the comparison with zero, so it needs its own test; once added to time it would
    // stay there.
    if (passedTime < 0.0f || std::isnan(passedTime)) passedTime = 0.0f;
    _systemTime = 0.0f;
    passedTime *= timeScale;
    if (passedTime == 0.0f) return;
    time += passedTime < 0.0f ? -passedTime : passedTime;

    // The count is fixed first, so objects added during the pass wait for the next one. With [A,
    // null, B], B moves to index 1, and a C appended meanwhile moves from 3 to 2.
    const auto count = _animatebles.size();
    std::size_t removed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto* animatable = _animatebles[i];
        if (animatable == nullptr) {
            ++removed;
            continue;
        }
        if (removed > 0) {
            _animatebles[i - removed] = animatable;
            _animatebles[i] = nullptr;
        }
        animatable->advanceTime(passedTime);
    }
    if (removed > 0) {
        const auto total = _animatebles.size();
        for (std::size_t i = count; i < total; ++i) {
            auto* animatable = _animatebles[i];
            if (animatable != nullptr) {
                _animatebles[i - removed] = animatable;
                _animatebles[i] = nullptr;
            }
        }
        _animatebles.resize(total - removed);
    }
}

void WorldClock::render()
{
    std::uint32_t maxOrder = 0;
    bool unordered = false;
    // Render may add or remove entries; walk by index over the live list.
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        auto* animatable = _animatebles[i];
        if (animatable == nullptr) continue;
        animatable->render();
        const auto order = animatable->getRenderOrder();
        if (order < maxOrder) unordered = true;
        else maxOrder = order;
    }
    // Sorting waits until the walk by index has ended, so the new order shows from the next
    // render.
    if (unordered) {
        // Empty entries sort to the end so that the comparison stays a strict weak order.
        std::sort(_animatebles.begin(), _animatebles.end(), [](IAnimatable* a, IAnimatable* b) {
            if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
            return a->getRenderOrder() < b->getRenderOrder();
        });
    }
}

bool WorldClock::contains(const IAnimatable* value) const
{
    if (value == nullptr || value == this) return false;
    const IAnimatable* ancestor = value;
    // Identity is compared on the clock objects themselves; the depth bound guards a cycle.
    for (int depth = 0; ancestor != nullptr && depth < 1024; ++depth) {
        const WorldClock* owner = ancestor->getClock();
        if (owner == this) return true;
        ancestor = owner;
    }
    return false;
}

void WorldClock::add(IAnimatable* value)
{
    if (value == nullptr || value == this) return;
    if (std::find(_animatebles.begin(), _animatebles.end(), value) != _animatebles.end()) return;
    _animatebles.push_back(value);
    value->setClock(this);
}

void WorldClock::remove(IAnimatable* value)
{
    if (value == nullptr) return;
    const auto it = std::find(_animatebles.begin(), _animatebles.end(), value);
    if (it == _animatebles.end()) return;
    *it = nullptr;
    // The entry is already null, so the remove that setClock calls back finds nothing and the
    // recursion ends.
    value->setClock(nullptr);
}

void WorldClock::clear()
{
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        auto* animatable = _animatebles[i];
        if (animatable != nullptr) {
            _animatebles[i] = nullptr;
            animatable->setClock(nullptr);
        }
    }
}

void WorldClock::setClock(WorldClock* value)
{
    if (_clock == value) return;
    if (_clock != nullptr) _clock->remove(this);
    _clock = value;
    // add calls setClock again, which returns at once because _clock already equals its argument.
    if (_clock != nullptr) _clock->add(this);
}

} // namespace dragonBones
