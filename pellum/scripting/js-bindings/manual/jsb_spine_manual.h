// The hand-written part of the `spine` script namespace: initSkeletonData, retainSkeletonData,
// disposeSkeletonData and initSkeletonRenderer work on whole skeleton assets shared by uuid; the
// module also installs the runtime's dispose callback, which detaches the script object of every
// runtime object the runtime frees, and a cleanup hook that ends the shared skeleton data (and
// the shared frame caches) with the script engine. (The spine::String and spine::Vector
// conversions the generated bindings use are in jsb_spine_conversions.h.)
#pragma once

#include "jswrapper/SeApi.h"

// A registration callback of the module registry.
bool register_all_spine_manual(se::Object* global);

// The runtime's dispose callback: drops the script object bound to a freed address, if any.
void jsb_spine_object_disposed(void* address);

