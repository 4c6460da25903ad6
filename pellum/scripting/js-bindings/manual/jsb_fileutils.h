// Script class jsb.FileUtils: the file service for the game's scripts. Scripts reach the one
// service object through the static getInstance and call its operations on it.
#pragma once

namespace se {
class Class;
class Object;
}

extern se::Object* __jsb_pellum2d_FileUtils_proto;
extern se::Class* __jsb_pellum2d_FileUtils_class;

// Installs the class FileUtils (no constructor) into ns.
bool js_register_engine_FileUtils(se::Object* ns);

// Adds the hand-written listFilesRecursively to the FileUtils prototype. Returns true.
bool jsb_register_fileutils_manual(se::Object* global);
