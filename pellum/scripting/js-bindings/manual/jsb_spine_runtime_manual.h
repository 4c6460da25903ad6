// The `spine` module's registration: the classes of the Spine runtime (generated from the
// pellum2dx_spine_* tables) and of the engine's Spine integration (the pellum2dx_spine table),
// installed into the `spine` namespace in one fixed order, every parent before its children.
#pragma once

#include "jswrapper/SeApi.h"

bool register_all_pellum2dx_spine(se::Object* global);
