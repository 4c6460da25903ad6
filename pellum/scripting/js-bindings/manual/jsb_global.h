// The script globals. jsb_register_global_variables, the first register callback of every
// engine start, opens the image loader (jsb_image_loader.h), installs the script loaders
// (jsb_script_loader.h), the `jsb` namespace with its utility functions, `__gl`, the platform
// queries and `performance.now`.
#pragma once

namespace se {
class Object;
} // namespace se

// The script namespace `jsb` while the engine runs (one reference held), null otherwise. Other
// modules add their functions to it.
extern se::Object* __jsbObj;
// The script object `__gl` (class "WebGLRenderingContext") while the engine runs, else null.
extern se::Object* __glObj;

// Register callback 1: everything above plus the clean-up hooks that drop it again.
bool jsb_register_global_variables(se::Object* global);

// Gives the script constructor global[ns][clsName] the script class system's `pm.Class.extend`
// as its "extend"; false when any of them is missing.
bool jsb_set_extend_property(const char* ns, const char* clsName);
