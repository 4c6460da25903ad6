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
