// The argument checks of the Spine runtime's bindings (jsb_spine_runtime_checks.h).
#include "manual/jsb_spine_runtime_checks.h"

namespace pellum2d {
namespace jsbinternal {

size_t eventFrameLimit(spine::EventTimeline* timeline, size_t frame, spine::Event* event)
{
    spine::Vector<spine::Event*>& events = timeline->getEvents();
    // The size test must come before the element read. With 4 frames and the event already at
    // frame 2, the limit is 4 and frame 2 passes; at frame 3 the result is 0, which no index is
    // below.
    return frame < events.size() && events[frame] == event ? timeline->getFrameCount() : 0;
}

size_t skinSlotLimit(spine::Skin* skin)
{
    spine::SkeletonData* data = spine::SkeletonData::owning(skin);
    // Data with 12 slots admits slot indices 0 to 11.
    return data ? data->getSlots().size() : 0;
}

size_t animationTrackLimit(spine::AnimationState* state, spine::Animation* animation)
{
    // The state's mix table decides, through the AnimationStateData overload below, which also
    // accepts a null table for the empty animation.
    return belongsWith(state->getData(), animation) ? kSpineTrackLimit : 0;
}

bool belongsWith(spine::Skeleton* skeleton, spine::Skin* skin)
{
    return spine::SkeletonData::owning(skin) == skeleton->getData();
}

bool belongsWith(spine::SkeletonData* data, spine::Skin* skin)
{
    return spine::SkeletonData::owning(skin) == data;
}

bool belongsWith(spine::Skin* receiver, spine::Skin* skin)
{
    spine::SkeletonData* data = spine::SkeletonData::owning(receiver);
    // Without the null test, two skins that no data owns would both look up null and count as
    // belonging together.
    return data != nullptr && spine::SkeletonData::owning(skin) == data;
}

bool belongsWith(spine::IkConstraint* constraint, spine::Bone* bone)
{
    // The search goes through the bone's own skeleton, so a bone of a second skeleton is refused
    // even when both share the same skeleton data.
    return bone->getSkeleton().getIkConstraints().contains(constraint);
}

bool belongsWith(spine::TransformConstraint* constraint, spine::Bone* bone)
{
    return bone->getSkeleton().getTransformConstraints().contains(constraint);
}

bool belongsWith(spine::PathConstraint* constraint, spine::Slot* slot)
{
    return slot->getSkeleton().getPathConstraints().contains(constraint);
}

bool belongsWith(spine::IkConstraintData* constraint, spine::BoneData* bone)
{
    spine::SkeletonData* data = spine::SkeletonData::owning(constraint);
    return data != nullptr && data->holds(bone);
}

bool belongsWith(spine::PathConstraintData* constraint, spine::SlotData* slot)
{
    spine::SkeletonData* data = spine::SkeletonData::owning(constraint);
    // Ownerless constraint data matches nothing; the null test also guards the call.
    return data != nullptr && data->holds(slot);
}

bool belongsWith(spine::AnimationStateData* mixes, spine::Animation* animation)
{
    spine::SkeletonData* data = mixes ? mixes->getSkeletonData() : nullptr;
    // The empty animation is tested first, so it passes even without a mix table or skeleton data.
    return animation == spine::AnimationState::getEmptyAnimation() ||
           (data != nullptr && data->getAnimations().contains(animation));
}

} // namespace jsbinternal
} // namespace pellum2d
