// A named list of timelines with a duration; owns its timelines.
#pragma once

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

private:
    Vector<Timeline*> _timelines;
    float _duration;
    String _name;
};

} // namespace spine
