// The module registry: which script API exists and in which order it is installed. The
// application calls jsb_register_all_modules() before every start of the script engine; the
// engine runs the hooks and register callbacks it adds during that start and its next cleanup.
#pragma once

// Adds the class-type and autorelease-pool hooks and the register callback of every script
// module, in installation order. Always true.
bool jsb_register_all_modules();
