// Pieces of the script globals that their tests check on their own. Not for other modules.
#pragma once

namespace pellum2d {
namespace jsbinternal {

// The code __getCurrentLanguage gives for a language number ("unknown" past the table).
const char* languageCodeForNumber(int language);

} // namespace jsbinternal
} // namespace pellum2d
