// Pieces of the script loader that its tests check on their own: the encrypted-twin name and the
// rewrite of nested module calls. Not for other modules.
#pragma once

#include <string>

namespace pellum2d {
namespace jsbinternal {

// path with the extension of its file name replaced by ".jsc" (or ".jsc" appended).
std::string encryptedScriptNameFor(const std::string& path);
// Every requireModule(x) of a module's source becomes requireModule(x, currentScriptDir).
std::string rewriteModuleCalls(const std::string& source);

} // namespace jsbinternal
} // namespace pellum2d
