// Names the generated `dragonBones` bindings use for runtime types scripts cannot see: a slot's
// display-data list (only null reaches it from script) and the frame-index list of a data file.
#pragma once

#include <vector>

#include "editor-support/dragonbones/model/DisplayData.h"

namespace dragonBones {

using DisplayDataList = std::vector<DisplayData*>;
using FrameIndexList = std::vector<unsigned>;

} // namespace dragonBones
