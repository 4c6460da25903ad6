// The module registry: which script API exists and in which order it is installed. The
// application calls jsb_register_all_modules() before every start of the script engine; the
// engine runs the hooks and register callbacks it adds during that start and its next cleanup.
#pragma once

#include "jswrapper/SeApi.h"

// Adds the class-type and autorelease-pool hooks and the register callback of every script
// module, in installation order. Always true.
bool jsb_register_all_modules();

// Adds a module of the host program (a test program's fixture classes, for example), installed
// after every module of the engine at each start. Main thread, before the engine starts.
void jsb_add_host_module(se::ScriptEngine::RegisterCallback cb);
