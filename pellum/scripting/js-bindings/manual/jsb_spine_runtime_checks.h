// What the generated bindings of the Spine runtime's classes check script arguments against
// (the "bound" expressions of tools/bindgen/tables/pellum2dx_spine_*.json): indices that the
// runtime would grow a list to, and events that a timeline would come to own twice.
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

} // namespace jsbinternal
} // namespace pellum2d
