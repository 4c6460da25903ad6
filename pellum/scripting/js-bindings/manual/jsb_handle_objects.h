// Script objects that stand for native records scripts have no class for (an effect's technique
// parameters): an object without members and without a native pointer, so that no binding can
// reach the record through it, which is the same object for the same record while it is held.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The stand-in of ptr in ret, or null for a null ptr. The stand-ins live while scripts hold
// them, and at most until the script engine cleans up. Main thread only.
bool native_ptr_to_handle_seval(const void* ptr, se::Value* ret);
