// Names the generated `dragonBones` bindings use for runtime types scripts cannot see (a slot's
// display-data list, of which only null reaches it from script, and the frame-index list of a
// data file), and what their `returnToPool` calls.
#pragma once

#include <vector>

#include "editor-support/dragonbones/model/DisplayData.h"

namespace dragonBones {

using DisplayDataList = std::vector<DisplayData*>;
using FrameIndexList = std::vector<unsigned>;

// A script's returnToPool: only an object the script made itself (a bounding box) goes back to its
// pool. Whatever the runtime handed out (armatures, bones, slots, animation states, events, data)
// is in use by its owner, which returns it itself; false with a log line, nothing changed.
bool returnToPoolFromScript(BaseObject* object);

} // namespace dragonBones
