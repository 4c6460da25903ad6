// fontconfig, loaded the first time a font is registered, the font families are listed or a
// canvas looks a font up: a game's first frame needs none of these, and its start-up then neither
// loads nor relocates fontconfig (nor expat, which it brings).
#pragma once

#include <fontconfig/fontconfig.h>

namespace pellum2d {

// The fontconfig functions the font registry and the canvas call.
struct FontconfigLibrary {
    decltype(&::FcConfigAppFontAddFile) configAppFontAddFile;
    decltype(&::FcConfigAppFontClear) configAppFontClear;
    decltype(&::FcConfigGetCurrent) configGetCurrent;
    decltype(&::FcPatternCreate) patternCreate;
    decltype(&::FcPatternDestroy) patternDestroy;
    decltype(&::FcPatternGetString) patternGetString;
    decltype(&::FcPatternGetInteger) patternGetInteger;
    decltype(&::FcObjectSetBuild) objectSetBuild;
    decltype(&::FcObjectSetDestroy) objectSetDestroy;
    decltype(&::FcFontList) fontList;
    decltype(&::FcFontSetDestroy) fontSetDestroy;
    decltype(&::FcStrCmpIgnoreCase) strCmpIgnoreCase;
    decltype(&::FcWeightToOpenType) weightToOpenType;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const FontconfigLibrary* fontconfigLibrary();

} // namespace pellum2d
