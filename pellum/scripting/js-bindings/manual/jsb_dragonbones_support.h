// Names the generated `dragonBones` bindings use for runtime types scripts cannot see (a slot's
// display-data list, of which only null reaches it from script, and the frame-index list of a
// data file), what their `returnToPool` calls, and what their setters and adders refuse.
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

// The setters and adders of the data classes (and of an armature) that store a pointer to another
// runtime object. Nothing counts references, and clearing an object returns what it owns: a link
// to what other data holds would be returned twice, or read after its own data went back to its
// pool. Each test is true for a link it refuses, after one log line naming the setter (`what`,
// such as "DragonBonesData.addArmature") and what holds the value; the call then changes nothing.
//
// The receiver would own the value (adders, user data): only what nothing holds yet is taken, such
// as a region the script made; `current` is what the receiver owns already in that place.
bool ownershipRefused(const char* what, const BaseObject* value, const BaseObject* current = nullptr);
// The receiver would keep a plain pointer to the value (parents, default skin and animation):
// only what goes back to its pool no earlier than the receiver is taken (Holders::lastsAsLongAs),
// and null.
bool pointerRefused(const char* what, const BaseObject* receiver, const BaseObject* value);

} // namespace dragonBones
