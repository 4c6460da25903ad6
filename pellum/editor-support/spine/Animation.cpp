// Animation ownership of its timelines.
#include "spine/Animation.h"

#include "spine/ContainerUtil.h"

namespace spine {

RTTI_IMPL_NOPARENT(Timeline)

Timeline::Timeline() = default;
Timeline::~Timeline() = default;

Animation::Animation(const String& name, Vector<Timeline*>& timelines, float duration)
    : _timelines(timelines), _duration(duration), _name(name)
{
}

Animation::~Animation()
{
    ContainerUtil::cleanUpVectorOfPointers(_timelines);
}

} // namespace spine
