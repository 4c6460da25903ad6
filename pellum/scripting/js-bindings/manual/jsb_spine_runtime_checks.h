// What the bindings of the Spine runtime's classes check script arguments against: indices that
// the runtime would grow a list to, events that a timeline would come to own twice (both as the
// "bound" expressions of tools/bindgen/tables/pellum2dx_spine_*.json), and objects that must
// belong with the receiver. A runtime object keeps plain pointers to the skins, bones, slots,
// setup data and animations it is given; one of another skeleton or skeleton data would dangle
// once that one is freed, so such objects are refused.
#pragma once

#include <cstddef>

#include "spine/spine.h"

namespace pellum2d {
namespace jsbinternal {

// Track indices a script may name: an animation state grows its track list to the index + 1
// (the animated skeleton allows the same tracks).
constexpr size_t kSpineTrackLimit = 65536;

// The frame count of `timeline` when `event` is already its event at `frame`, else 0. Every
// event a script can reach belongs to an event timeline, which deletes it: placing it anywhere
// else would leave two frames (or two timelines) deleting one event.
size_t eventFrameLimit(spine::EventTimeline* timeline, size_t frame, spine::Event* event);

// The slot count of the skeleton data whose skin `skin` is (0 for a skin no data owns): a skin
// grows its per-slot lists to a slot index + 1.
size_t skinSlotLimit(spine::Skin* skin);

// The track limit when `state` may play `animation` (one of its skeleton data's animations, or
// the empty animation that every state shares), else 0.
size_t animationTrackLimit(spine::AnimationState* state, spine::Animation* animation);

// Whether the object (never null) belongs with the receiver: a skin of the skeleton's data, of
// the skeleton data itself, or of the data of the skin it is merged into; a bone or slot of the
// skeleton whose constraint it becomes the target of; setup data of the constraint's skeleton
// data; an animation that the mix table's skeleton data holds (or the empty animation).
bool belongsWith(spine::Skeleton* skeleton, spine::Skin* skin);
bool belongsWith(spine::SkeletonData* data, spine::Skin* skin);
bool belongsWith(spine::Skin* receiver, spine::Skin* skin);
bool belongsWith(spine::IkConstraint* constraint, spine::Bone* bone);
bool belongsWith(spine::TransformConstraint* constraint, spine::Bone* bone);
bool belongsWith(spine::PathConstraint* constraint, spine::Slot* slot);
bool belongsWith(spine::IkConstraintData* constraint, spine::BoneData* bone);
bool belongsWith(spine::PathConstraintData* constraint, spine::SlotData* slot);
bool belongsWith(spine::AnimationStateData* mixes, spine::Animation* animation);

} // namespace jsbinternal
} // namespace pellum2d
