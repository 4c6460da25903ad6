// The `spine` module's registration: the classes of the Spine runtime (generated from the
// pellum2dx_spine_* tables) and of the engine's Spine integration (the pellum2dx_spine table),
// installed into the `spine` namespace in one fixed order, every parent before its children;
// and the counts that scripts add to attachments and give back.
#pragma once

#include "jswrapper/SeApi.h"
#include "spine/spine.h"

bool register_all_pellum2dx_spine(se::Object* global);

namespace pellum2d {
namespace jsbinternal {

// Attachment.reference from a script: one more count, which that script may give back later.
void referenceFromScript(spine::Attachment* attachment);

// Attachment.dereference from a script: gives back a count that scripts added; false (nothing
// changes) without one, since the count would then no longer cover the skin entries holding it.
bool dereferenceFromScript(spine::Attachment* attachment);

} // namespace jsbinternal
} // namespace pellum2d
