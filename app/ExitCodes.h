// The exit codes of gameapp; the README lists them for whoever runs it.
#pragma once

#include "jswrapper/SeApi.h"

namespace pellum2d {

// A bad command line, an unreadable game folder or a bad events file.
constexpr int kExitBadCommandLine = 2;
// No GL context (or no view of the asked size) could be made.
constexpr int kExitNoGLContext = 3;
// An entry script of the game (the adapter or main.js) is missing, does not compile or throws.
constexpr int kExitBrokenGame = 4;
// The script heap ran out: the engine writes its report and ends the process.
constexpr int kExitScriptOutOfMemory = se::ScriptEngine::kOutOfMemoryExitCode;

} // namespace pellum2d
