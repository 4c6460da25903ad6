// The script globals and script loading. jsb_register_global_variables, the first register
// callback of every engine start, installs the loaders, the `jsb` namespace with its utility
// functions (image loading and saving among them), `__gl`, the platform queries and
// `performance.now`, and the decoding pool of image loading.
//
// Script loading: how script source reaches the engine. Plain ".js" files or their encrypted
// ".jsc" twins (XXTEA, optionally gzip inside) are read through the engine's file operation
// delegate; `require` runs a file in the global scope, `requireModule` runs it as a module with
// its own scope, folder-relative lookups and a cache. The application delegate sets the key and
// the delegate before the engine starts and then runs the entry scripts with jsb_run_script.
#pragma once

#include <string>

namespace se {
class Object;
class Value;
} // namespace se

// The key of every encrypted script, used byte for byte.
void jsb_set_xxtea_key(const std::string& key);

// Fills the delegate's readers once and hands them to the script engine (again on every call).
void jsb_init_file_operation_delegate();

// Runs a script file in the global scope; ret (optional) receives its completion value.
bool jsb_run_script(const std::string& path, se::Value* ret = nullptr);

// Loads a module (path relative to the search paths, else to prevScriptFileDir) and gives its
// exports in ret, evaluating each module file once per engine run.
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir);

// Installs the script functions `require` and `requireModule` on the global object.
bool jsb_register_script_loaders(se::Object* global);

// Forgets every cached module; run after each engine cleanup so a restarted engine loads anew.
void jsb_clear_module_cache();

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

// Starts loading an image for jsb.loadImage: a remote URL, a base64 "data:" URL, a "file://"
// URL or a file name. The callback later gets the decoded picture, an error object or nothing,
// on the main thread; an empty path calls it at once without arguments. False (and no
// callback ever) for undecodable inline data or a missing file.
bool jsb_global_load_image(const std::string& path, const se::Value& callbackVal);
