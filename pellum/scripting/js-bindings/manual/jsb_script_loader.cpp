// Script loading: the file operation delegate that reads plain scripts and their encrypted
// ".jsc" twins (XXTEA, optionally gzip inside), `require` (a file in the global scope) and
// `requireModule` (a file as a module with its own scope, folder-relative look-ups and a cache).
#include "jsb_script_loader.h"
#include "jsb_script_loader_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMData.h"
#include "base/PMLog.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"
#include "platform/PMFileUtils.h"

using pellum2d::Data;
using pellum2d::FileUtils;

namespace {

std::string xxteaKey;

// Lives for the process: the engine copies it, the restart path hands it over again.
se::ScriptEngine::FileOperationDelegate& delegateRecord() {
    static se::ScriptEngine::FileOperationDelegate record;
    return record;
}

// Full path -> exports. Never destroyed at exit: its values may hold script objects, which must
// not be released after the engine is gone; the engine's cleanup empties it instead.
std::unordered_map<std::string, se::Value>& moduleCache() {
    static auto* cache = [] {
        auto* map = new std::unordered_map<std::string, se::Value>();
        map->max_load_factor(1.0f);
        return map;
    }();
    return *cache;
}

// Full path -> the exports object of each module whose evaluation is under way.
std::unordered_map<std::string, se::Value>& loadingModules() {
    static auto* loading = new std::unordered_map<std::string, se::Value>();
    return *loading;
}

// Full paths of the scripts `require` is running, innermost last.
std::vector<std::string>& runningScripts() {
    static auto* running = new std::vector<std::string>();
    return *running;
}

// Calls a module's function as evaluation would run it: an error it throws is reported as an
// uncaught one (and ends the call with false) rather than reaching the requiring script, with
// the lines evaluating the module's text would print around it, naming the module's file.
bool runModuleFunction(se::Object* function, const se::ValueArray& args, const char* reportedName) {
    v8::Isolate* isolate = se::ScriptEngine::getInstance()->_getIsolate();
    v8::HandleScope scope(isolate);
    std::vector<v8::Local<v8::Value>> jsArgs;
    se::internal::seToJsArgs(isolate, args, &jsArgs);
    v8::Local<v8::Function> callee = function->_getJSObject().As<v8::Function>();
    v8::Local<v8::Message> caught;
    bool ran = false;
    bool hasCaught = false;
    {
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::Value> result;
        ran = callee->Call(isolate->GetCurrentContext(), v8::Undefined(isolate), static_cast<int>(jsArgs.size()),
                           jsArgs.data())
                  .ToLocal(&result);
        hasCaught = tryCatch.HasCaught();
        caught = tryCatch.Message();
    }
    // Reported outside the try-catch, as evaluation does, so that an error thrown by the
    // script's __errorHandler is itself uncaught.
    if (hasCaught) {
        fprintf(stderr, "ScriptEngine::evalString catch exception:\n");
        if (!caught.IsEmpty()) {
            se::ScriptEngine::onMessageCallback(caught, v8::Undefined(isolate));
        }
    }
    if (!ran || hasCaught) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", reportedName);
        return false;
    }
    return true;
}

struct FreeDeleter {
    void operator()(unsigned char* p) const { free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// The encrypted twin of a script: the extension of the file name (not of a folder) is replaced
// by ".jsc", so src/app.js gives src/app.jsc, main gives main.jsc, .hidden gives .hidden.jsc and
// res.old/main gives res.old/main.jsc.
std::string encryptedScriptName(const std::string& path) {
    size_t nameStart = path.find_last_of('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) {
        return path + ".jsc";
    }
    return path.substr(0, dot) + ".jsc";
}

void reportUndecryptable(int line, const std::string& jscPath) {
    fprintf(stderr, "[ERROR] (%s, %d): Can't decrypt code for %s\n", __FILE__, line, jscPath.c_str());
    fflush(stderr);
}

// Reads, decrypts and (for gzip clear text) inflates an encrypted script. False when the file
// is empty, the key does not fit or the compressed text is corrupt.
bool readEncryptedScript(const std::string& jscPath, MallocBuffer* out, size_t* outLength) {
    Data data = FileUtils::getInstance()->getDataFromFile(jscPath);
    if (data.isNull() || static_cast<uint64_t>(data.getSize()) > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    uint32_t clearLength = 0;
    MallocBuffer clear(pellum2d::xxtea_decrypt(data.getBytes(), static_cast<uint32_t>(data.getSize()),
                                               reinterpret_cast<const unsigned char*>(xxteaKey.data()),
                                               static_cast<uint32_t>(xxteaKey.size()), &clearLength));
    if (!clear) {
        return false;
    }
    if (pellum2d::ZipUtils::isGZipBuffer(clear.get(), clearLength)) {
        unsigned char* inflated = nullptr;
        ssize_t inflatedLength = pellum2d::ZipUtils::inflateMemory(clear.get(), clearLength, &inflated);
        MallocBuffer owned(inflated);
        if (!owned) {
            return false;
        }
        *out = std::move(owned);
        *outLength = static_cast<size_t>(inflatedLength);
        return true;
    }
    *out = std::move(clear);
    *outLength = clearLength;
    return true;
}

void onGetDataFromFile(const std::string& path,
                       const std::function<void(const uint8_t* bytes, size_t length)>& readCallback) {
    std::string jscPath = encryptedScriptName(path);
    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils->isFileExist(jscPath)) {
        MallocBuffer buffer;
        size_t length = 0;
        if (!readEncryptedScript(jscPath, &buffer, &length)) {
            reportUndecryptable(__LINE__, jscPath);
            return;
        }
        readCallback(buffer.get(), length);
        return;
    }
    Data data = fileUtils->getDataFromFile(path);
    readCallback(data.getBytes(), static_cast<size_t>(data.isNull() ? 0 : data.getSize()));
}

std::string onGetStringFromFile(const std::string& path) {
    std::string jscPath = encryptedScriptName(path);
    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils->isFileExist(jscPath)) {
        MallocBuffer buffer;
        size_t length = 0;
        if (!readEncryptedScript(jscPath, &buffer, &length)) {
            reportUndecryptable(__LINE__, jscPath);
            return std::string();
        }
        return std::string(reinterpret_cast<const char*>(buffer.get()), length);
    }
    if (fileUtils->isFileExist(path)) {
        return fileUtils->getStringFromFile(path);
    }
    fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n", path.c_str());
    fflush(stderr);
    return std::string();
}

bool onIsFileExist(const std::string& path) {
    return FileUtils::getInstance()->isFileExist(path);
}

std::string onFullPathForFilename(const std::string& path) {
    FileUtils* fileUtils = FileUtils::getInstance();
    std::string jscPath = encryptedScriptName(path);
    if (fileUtils->isFileExist(jscPath)) {
        return fileUtils->fullPathForFilename(jscPath);
    }
    return fileUtils->fullPathForFilename(path);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

namespace pellum2d {
namespace jsbinternal {

// Gives every `requireModule(x)` of a module's source the module's folder as second argument:
// each match of /([^A-Za-z0-9]|^)requireModule\((.*?)\)/ becomes "$1requireModule($2,
// currentScriptDir)", scanning left to right without overlaps, the lazy group stopping at the
// first ")" of its line. Written out by hand because a backtracking regex engine recurses once
// per character of the group and can exhaust the stack on long minified lines.
std::string rewriteModuleCalls(const std::string& source) {
    static const char kName[] = "requireModule(";
    static const size_t kNameLength = sizeof(kName) - 1;
    std::string out;
    out.reserve(source.size() + 64);
    size_t copied = 0;  // everything before this has been written to out
    size_t pos = 0;     // where the next search starts; the prefix char must lie at or after it
    const size_t n = source.size();
    while (pos < n) {
        size_t nameAt = std::string::npos;
        size_t matchStart = 0;
        for (size_t p = pos; p < n; ++p) {
            size_t candidate;
            if (p == 0 && source.compare(0, kNameLength, kName) == 0) {
                candidate = 0;  // the "^" branch: an empty prefix at the very start
            } else if (!isAsciiAlnum(source[p]) && source.compare(p + 1, kNameLength, kName) == 0) {
                candidate = p + 1;
            } else {
                continue;
            }
            size_t argsStart = candidate + kNameLength;
            size_t close = argsStart;
            while (close < n && source[close] != ')' && source[close] != '\n' && source[close] != '\r') {
                ++close;
            }
            if (close < n && source[close] == ')') {
                nameAt = candidate;
                matchStart = p;
                break;
            }
        }
        if (nameAt == std::string::npos) {
            break;
        }
        size_t argsStart = nameAt + kNameLength;
        size_t close = source.find(')', argsStart);
        out.append(source, copied, matchStart - copied);
        out.append(source, matchStart, nameAt - matchStart);
        out.append(kName, kNameLength);
        out.append(source, argsStart, close - argsStart);
        out.append(", currentScriptDir)");
        copied = close + 1;
        pos = close + 1;
    }
    out.append(source, copied, std::string::npos);
    return out;
}

std::string encryptedScriptNameFor(const std::string& path) {
    return encryptedScriptName(path);
}

} // namespace jsbinternal
} // namespace pellum2d

void jsb_set_xxtea_key(const std::string& key) {
    xxteaKey = key;
}

void jsb_init_file_operation_delegate() {
    se::ScriptEngine::FileOperationDelegate& record = delegateRecord();
    if (!record.isValid()) {
        record.onGetDataFromFile = onGetDataFromFile;
        record.onGetStringFromFile = onGetStringFromFile;
        record.onIsFileExist = onIsFileExist;
        record.onFullPathForFilename = onFullPathForFilename;
    }
    se::ScriptEngine::getInstance()->setFileOperationDelegate(record);
}

bool jsb_run_script(const std::string& path, se::Value* ret) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        pellum2d::log("jsb_run_script: the script engine is not running, %s not run", path.c_str());
        return false;
    }
    v8::HandleScope scope(engine->_getIsolate());
    // A script that is already running (it requires itself, or a script that requires it) is not
    // run again from inside itself: that would only recurse until the stack runs out.
    const auto& delegate = engine->getFileOperationDelegate();
    const std::string fullPath = delegate.onFullPathForFilename ? delegate.onFullPathForFilename(path) : path;
    auto& running = runningScripts();
    if (!fullPath.empty() && std::find(running.begin(), running.end(), fullPath) != running.end()) {
        pellum2d::log("require: %s is already running (a require cycle); not run again", path.c_str());
        return true;
    }
    running.push_back(fullPath);
    bool ok = engine->runScript(path, ret);
    running.pop_back();
    return ok;
}

bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (ret == nullptr || !engine->isValid()) {
        pellum2d::log("doModuleRequire: the script engine is not running, %s not loaded", path.c_str());
        return false;
    }
    v8::HandleScope scope(engine->_getIsolate());
    const auto& delegate = engine->getFileOperationDelegate();
    if (!delegate.isValid()) {
        pellum2d::log("doModuleRequire: no file operation delegate, %s not loaded", path.c_str());
        return false;
    }
    FileUtils* fileUtils = FileUtils::getInstance();

    const bool hasSuffix = endsWith(path, ".js");
    std::string pathWithSuffix = hasSuffix ? path : path + ".js";
    std::string scriptBuffer = delegate.onGetStringFromFile(pathWithSuffix);
    std::string fullPath;
    if (scriptBuffer.empty() && !prevScriptFileDir.empty()) {
        // Not in the search paths: look next to the requiring module.
        std::string secondPath = prevScriptFileDir;
        if (secondPath.back() != '/') {
            secondPath += '/';
        }
        secondPath += path;
        if (fileUtils->isDirectoryExist(secondPath)) {
            if (secondPath.back() != '/') {
                secondPath += '/';
            }
            secondPath += "index.js";
        } else if (!hasSuffix) {
            secondPath += ".js";
        }
        fullPath = delegate.onFullPathForFilename(secondPath);
        scriptBuffer = delegate.onGetStringFromFile(fullPath);
    } else {
        fullPath = delegate.onFullPathForFilename(pathWithSuffix);
    }

    if (scriptBuffer.empty()) {
        fprintf(stderr, "doModuleRequire %s, buffer is empty!\n", path.c_str());
        fflush(stderr);
        return false;
    }

    auto cached = moduleCache().find(fullPath);
    if (cached != moduleCache().end()) {
        *ret = cached->second;
        return true;
    }

    // A module that is still being evaluated (a cycle: a requires b, b requires a) is handed out
    // as it stands, exports filled so far, instead of being evaluated again without end.
    auto& loading = loadingModules();
    auto inProgress = loading.find(fullPath);
    if (inProgress != loading.end()) {
        *ret = inProgress->second;
        return true;
    }

    se::HandleObject exports(se::Object::createPlainObject());
    if (exports.isEmpty()) {
        pellum2d::log("doModuleRequire: no exports object for %s, not loaded", path.c_str());
        return false;
    }
    // The module's function: the folder and the exports object are its arguments, so neither
    // has to be written into the source text.
    std::string text = "(function(currentScriptDir, exports){ window.module = window.module || {}; "
                       "window.module.exports = exports; ";
    text += pellum2d::jsbinternal::rewriteModuleCalls(scriptBuffer);
    text += "\nwindow.module.exports = window.module.exports || exports;\n})";

    // A module inside an application bundle is reported by its bundle-relative path.
    std::string reportedName = fullPath;
    size_t appPos = reportedName.find(".app");
    if (appPos != std::string::npos) {
        reportedName = reportedName.substr(std::min(reportedName.size(), appPos + 5));
    }

    se::Value moduleFunction;
    bool ok = engine->evalString(text.c_str(), static_cast<long>(text.size()), &moduleFunction, reportedName.c_str());
    if (ok && moduleFunction.isObject() && moduleFunction.toObject()->isFunction()) {
        loading.emplace(fullPath, se::Value(exports.get()));
        ok = runModuleFunction(moduleFunction.toObject(),
                               {se::Value(fileUtils->getFileDir(fullPath)), se::Value(exports.get())},
                               reportedName.c_str());
        loading.erase(fullPath);
    } else {
        ok = false;
    }

    auto& cache = moduleCache();
    se::Object* global = engine->getGlobalObject();
    se::Value moduleVal;
    if (ok && global != nullptr && global->getProperty("module", &moduleVal) && moduleVal.isObject()) {
        se::Value exportsVal;
        if (moduleVal.toObject()->getProperty("exports", &exportsVal)) {
            *ret = exportsVal;
            cache[fullPath] = exportsVal;
        } else {
            cache[fullPath] = se::Value::Undefined;
        }
        moduleVal.toObject()->setProperty("exports", se::Value::Undefined);
    } else {
        cache[fullPath] = se::Value::Undefined;
    }
    return ok;
}

void jsb_clear_module_cache() {
    moduleCache().clear();
}

namespace {

// require(path): the file's completion value, or undefined.
bool require(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    SE_PRECONDITION2(args[0].isString(), false, "require : path is not a string");
    return jsb_run_script(args[0].toString(), &s.rval());
}
SE_BIND_FUNC(require)

// requireModule(path, folder): the module's exports. A missing or non-string folder (a call
// outside any module) counts as no folder.
bool moduleRequire(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    SE_PRECONDITION2(args[0].isString(), false, "moduleRequire : path is not a string");
    static const std::string kNoFolder;
    const std::string& folder = args.size() >= 2 && args[1].isString() ? args[1].toString() : kNoFolder;
    return doModuleRequire(args[0].toString(), &s.rval(), folder);
}
SE_BIND_FUNC(moduleRequire)

} // namespace

bool jsb_register_script_loaders(se::Object* global) {
    bool ok = global->defineFunction("require", requireRegistry);
    ok = global->defineFunction("requireModule", moduleRequireRegistry) && ok;
    return ok;
}
