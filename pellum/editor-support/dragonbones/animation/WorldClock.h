// The time base: advances and renders a list of animatables, kept sorted by render order.
#pragma once

#include "IAnimatable.h"

#include <vector>

namespace dragonBones {

class WorldClock : public IAnimatable {
public:
    static WorldClock clock;

    float time = 0.0f;
    float timeScale = 1.0f;

    explicit WorldClock(float timeValue = 0.0f) : time(timeValue) {}
    ~WorldClock() override;

    void advanceTime(float passedTime) override;
    void render() override;
    // True for the objects of this clock and of clocks nested in it; false for the clock itself.
    bool contains(const IAnimatable* value) const;
    void add(IAnimatable* value);
    void remove(IAnimatable* value);
    void clear();
    WorldClock* getClock() const override { return _clock; }
    void setClock(WorldClock* value) override;

    static WorldClock* getStaticClock() { return &clock; }
    const std::vector<IAnimatable*>& getAnimatables() const { return _animatebles; }

private:
    float _systemTime = 0.0f;
    std::vector<IAnimatable*> _animatebles;
    WorldClock* _clock = nullptr;
};

} // namespace dragonBones
