// Script class jsb.FileUtils: the file service for the game's scripts. Scripts reach the one
// service object through the static getInstance and call its operations on it. The class is
// generated (auto/jsb_pellum2dx_auto.h); these are its hand-written members.
#pragma once

#include "jswrapper/SeApi.h"

// getValueMapFromData and the static setDelegate, registered by the generated class.
bool js_engine_FileUtils_getValueMapFromData(se::State& s);
bool js_engine_FileUtils_setDelegate(se::State& s);

// Adds the hand-written listFilesRecursively to the FileUtils prototype. Returns true.
bool jsb_register_fileutils_manual(se::Object* global);
