// Names the generated `dragonBones` bindings use for runtime types scripts cannot see (a slot's
// display-data list, of which only null reaches it from script, and the frame-index list of a
// data file), and what their `returnToPool` calls.
#pragma once

#include <vector>

#include "editor-support/dragonbones/model/DisplayData.h"

namespace dragonBones {

using DisplayDataList = std::vector<DisplayData*>;
using FrameIndexList = std::vector<unsigned>;

// A script's returnToPool: an object nothing holds goes back to its pool (a bounding box the
// script made, data taken out of a factory without disposing it, an atlas no factory stores),
// and its script object loses it. While something holds the object (a factory, its parent
// object, an armature or its display, a slot, a world clock, live armatures that use it, a
// playing animation) it is refused with a log line naming the holder, and nothing changes.
void returnToPoolFromScript(BaseObject* object);

} // namespace dragonBones
