// A named list of timelines with a duration; owns its timelines.
#pragma once

#include "spine/HashMap.h"
#include "spine/SpineString.h"
#include "spine/Timeline.h"
#include "spine/Vector.h"

namespace spine {

class Animation : public SpineObject {
public:
    Animation(const String& name, Vector<Timeline*>& timelines, float duration);
    ~Animation() override;

    const String& getName() { return _name; }
    Vector<Timeline*>& getTimelines() { return _timelines; }
    float getDuration() { return _duration; }
    void setDuration(float v) { _duration = v; }
    bool hasTimeline(int id);

    // Index of the first frame whose time is greater than `target`, frame times every `step` floats.
    // The target must lie at or after the first frame and before the last.
    static int binarySearch(Vector<float>& values, float target, int step);
    static int binarySearch(Vector<float>& values, float target);

private:
    Vector<Timeline*> _timelines;
    HashMap<int, bool> _timelineIds;
    float _duration;
    String _name;
};

} // namespace spine
