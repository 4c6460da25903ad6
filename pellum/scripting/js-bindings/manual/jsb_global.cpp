// The script globals (`jsb` and its functions, the platform queries, restart and close,
// `performance.now`, image loading and saving on the decoding pool) and script loading (the
// file operation delegate for plain and encrypted scripts, `require`, `requireModule` and the
// module cache).
#include "jsb_global.h"
#include "jsb_global_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "base/PMData.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "base/PMThreadPool.h"
#include "base/ZipUtils.h"
#include "base/base64.h"
#include "base/xxtea.h"
#include "jsb_conversions.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"
#include "network/PMDownloader.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"
#include "platform/image/PMImage.h"
#include "platform/image/PMPixelBufferRecycler.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/EditBox.h"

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

// A folder as the body of a single-quoted script string: folders under the writable "update/"
// come from downloads, and a quote or line end in one must not end the string early.
std::string quoteForScriptString(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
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
    return engine->runScript(path, ret);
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

    auto& cache = moduleCache();
    auto cached = cache.find(fullPath);
    if (cached != cache.end()) {
        *ret = cached->second;
        return true;
    }

    std::string currentScriptFileDir = fileUtils->getFileDir(fullPath);
    // The whole folder goes in, however long: a cut text would not compile.
    std::string text = "(function(currentScriptDir){ window.module = window.module || {}; "
                       "var exports = window.module.exports = {}; ";
    text += pellum2d::jsbinternal::rewriteModuleCalls(scriptBuffer);
    text += "\nwindow.module.exports = window.module.exports || exports;\n})('";
    text += pellum2d::jsbinternal::quoteForScriptString(currentScriptFileDir);
    text += "'); ";

    // A module inside an application bundle is reported by its bundle-relative path.
    std::string reportedName = fullPath;
    size_t appPos = reportedName.find(".app");
    if (appPos != std::string::npos) {
        reportedName = reportedName.substr(std::min(reportedName.size(), appPos + 5));
    }

    bool ok = engine->evalString(text.c_str(), static_cast<long>(text.size()), nullptr, reportedName.c_str());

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

// ---------------------------------------------------------------------------------------------
// Script globals

using pellum2d::Application;
using pellum2d::Image;

se::Object* __glObj = nullptr;

namespace {

constexpr uint32_t kGLAlpha = 0x1906;
constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLLuminance = 0x1909;
constexpr uint32_t kGLLuminanceAlpha = 0x190A;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLUnsignedShort565 = 0x8363;

// The image decoders, open from registration to the engine's cleanup. Their threads start with
// the first picture to decode: registration may run while the GL driver loads on another
// thread, and a thread start then waits for the dynamic loader.
bool g_decodersOpen = false;
std::shared_ptr<pellum2d::ThreadPool> g_threadPool;

pellum2d::ThreadPool* imageDecoders() {
    if (!g_threadPool) {
        g_threadPool.reset(pellum2d::ThreadPool::newFixedThreadPool(3));
    }
    return g_threadPool.get();
}

// Called on the main thread once the bytes of a request are known (a file path, or a shared
// buffer: downloaded bodies reach the decoder without being copied again), or with the
// download's error text.
using ImageBytes = std::shared_ptr<unsigned char>;
using DecodeStart = std::function<void(const std::string& fullPath, ImageBytes imageData, int imageBytes,
                                       const std::string& errorMsg)>;

std::shared_ptr<pellum2d::network::Downloader> g_localDownloader;
std::map<std::string, DecodeStart> g_localDownloaderHandlers;
uint64_t g_localDownloaderTaskId = 1000000;

// The script callbacks of the loads in progress, by request number. Kept (rooted), called and
// released on the main thread only: worker threads carry the request number, never the
// callback. Emptied before every engine cleanup, so a load that ends after a restart finds no
// callback of the old engine to call. Never destroyed at exit, like the module cache.
std::map<uint64_t, se::Value>& pendingCallbacks() {
    static auto* callbacks = new std::map<uint64_t, se::Value>();
    return *callbacks;
}
uint64_t g_nextLoadRequest = 1;

// One decoded picture as the script callback receives it.
struct ImageInfo {
    uint32_t length = 0;
    int32_t width = 0;
    int32_t height = 0;
    unsigned char* data = nullptr;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glType = 0;
    uint8_t bpp = 0;
    uint8_t numberOfMipmaps = 0;
    bool hasAlpha = false;
    bool premultiplyAlpha = false;
    bool compressed = false;
    // How `data` (of `length` bytes) is freed when this record owns it (null: it does not).
    void (*release)(void* data, size_t length) = nullptr;

    ImageInfo() = default;
    ImageInfo(const ImageInfo&) = delete;
    ImageInfo& operator=(const ImageInfo&) = delete;
    ~ImageInfo() {
        if (release != nullptr && data != nullptr) {
            release(data, length);
        }
    }
};

// Decoded pixels (malloc memory): kept for the next pictures of the same size when the
// recycler has room.
void recyclePixels(void* data, size_t length) {
    pellum2d::PixelBufferRecycler::getInstance()->give(data, length);
}

const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};

Application* applicationOrLog(const char* function) {
    Application* app = Application::getInstance();
    if (app == nullptr) {
        pellum2d::log("%s: there is no application", function);
    }
    return app;
}

} // namespace

namespace pellum2d {
namespace jsbinternal {

const char* languageCodeForNumber(int language) {
    if (language < 0 || language >= static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]))) {
        return "unknown";
    }
    return kLanguageCodes[language];
}

int decodeDataURL(const std::string& url, unsigned char** out) {
    *out = nullptr;
    const size_t marker = url.find("base64,");
    if (marker == std::string::npos) {
        return 0;
    }
    const size_t start = marker + 7;
    const size_t length = std::min<size_t>(url.size() - start, std::numeric_limits<unsigned int>::max());
    return pellum2d::base64Decode(reinterpret_cast<const unsigned char*>(url.data() + start),
                                  static_cast<unsigned int>(length), out);
}

unsigned char* expandToRGBA(const unsigned char* pixels, size_t pixelBytes, int width, int height, uint32_t glFormat,
                            uint32_t glType) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t sourceBytesPerPixel = 0;
    if ((glFormat == kGLAlpha || glFormat == kGLLuminance) && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 1;
    } else if (glFormat == kGLRGB && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 3;
    } else if (glFormat == kGLRGB && glType == kGLUnsignedShort565) {
        sourceBytesPerPixel = 2;
    } else if (glFormat == kGLLuminanceAlpha && glType == kGLUnsignedByte) {
        sourceBytesPerPixel = 2;
    } else {
        return nullptr;
    }
    // A decoder that delivered fewer bytes than its size promises must not be read past.
    if (pixelBytes / sourceBytesPerPixel < count) {
        return nullptr;
    }
    // Handed to a script like decoded pixels, and recycled like them.
    auto* out = pellum2d::allocatePixelBuffer(count * 4);
    if (out == nullptr) {
        return nullptr;
    }
    unsigned char* dst = out;
    const unsigned char* src = pixels;
    for (size_t i = 0; i < count; ++i, dst += 4) {
        if (glFormat == kGLAlpha || glFormat == kGLLuminance) {
            dst[0] = dst[1] = dst[2] = src[i];
            dst[3] = 255;
        } else if (glFormat == kGLRGB && sourceBytesPerPixel == 3) {
            dst[0] = src[i * 3];
            dst[1] = src[i * 3 + 1];
            dst[2] = src[i * 3 + 2];
            dst[3] = 255;
        } else if (glFormat == kGLRGB) {
            // 5-6-5 pixels are native-endian 16-bit words.
            uint16_t v = static_cast<uint16_t>(src[i * 2] | (src[i * 2 + 1] << 8));
            unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
            dst[0] = static_cast<unsigned char>((r * 255 + 15) / 31);
            dst[1] = static_cast<unsigned char>((g * 255 + 31) / 63);
            dst[2] = static_cast<unsigned char>((b * 255 + 15) / 31);
            dst[3] = 255;
        } else {
            dst[0] = dst[1] = dst[2] = src[i * 2];
            dst[3] = src[i * 2 + 1];
        }
    }
    return out;
}

} // namespace jsbinternal
} // namespace pellum2d

namespace {

// ---- image loading ----------------------------------------------------------------------------

// Main thread: hands the result of one load to its script callback.
void completeImageLoad(bool success, const std::shared_ptr<ImageInfo>& infoIn, const std::shared_ptr<Image>& imageIn,
                       const std::string& requestedPath, const std::string& errorMsg, uint64_t request) {
    std::shared_ptr<ImageInfo> info = infoIn;
    std::shared_ptr<Image> image = imageIn;
    auto& callbacks = pendingCallbacks();
    auto found = callbacks.find(request);
    if (found == callbacks.end()) {
        // The engine was cleaned up since the load began: its callback is gone with it.
        return;
    }
    se::Value callback = std::move(found->second);
    callbacks.erase(found);

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->_getIsolate());
    se::ValueArray args;
    if (success && info) {
        se::HandleObject result(se::Object::createPlainObject());
        if (!result.isEmpty()) {
            se::Value dataVal(se::Value::Null);
            if (info->data != nullptr && info->length > 0 && info->release != nullptr) {
                // The decoded bytes become the array buffer's store, freed when it is collected.
                se::HandleObject bytes(se::Object::createTypedArrayAdopting(se::Object::TypedArrayType::UINT8,
                                                                           info->data, info->length, info->release));
                info->data = nullptr;
                if (!bytes.isEmpty()) {
                    dataVal.setObject(bytes.get());
                }
            }
            result->setProperty("data", dataVal);
            result->setProperty("width", se::Value(info->width));
            result->setProperty("height", se::Value(info->height));
            result->setProperty("premultiplyAlpha", se::Value(info->premultiplyAlpha));
            result->setProperty("bpp", se::Value(static_cast<int32_t>(info->bpp)));
            result->setProperty("hasAlpha", se::Value(info->hasAlpha));
            result->setProperty("compressed", se::Value(info->compressed));
            result->setProperty("numberOfMipmaps", se::Value(static_cast<int32_t>(info->numberOfMipmaps)));
            if (info->numberOfMipmaps > 0 && image) {
                se::HandleObject mipmaps(se::Object::createArrayObject(info->numberOfMipmaps));
                const pellum2d::MipmapLevel* levels = image->getMipmaps();
                for (uint32_t i = 0; !mipmaps.isEmpty() && i < info->numberOfMipmaps; ++i) {
                    se::HandleObject level(se::Object::createPlainObject());
                    if (level.isEmpty()) {
                        continue;
                    }
                    level->setProperty("offset", se::Value(levels[i].offset));
                    level->setProperty("length", se::Value(levels[i].length));
                    mipmaps->setArrayElement(i, se::Value(level.get()));
                }
                if (!mipmaps.isEmpty()) {
                    result->setProperty("mipmaps", se::Value(mipmaps.get()));
                }
            }
            result->setProperty("glFormat", se::Value(info->glFormat));
            result->setProperty("glInternalFormat", se::Value(info->glInternalFormat));
            result->setProperty("glType", se::Value(info->glType));
            args.push_back(se::Value(result.get(), true));
        }
        info.reset();
    } else {
        SE_REPORT_ERROR("initWithImageFile: %s failed!", requestedPath.c_str());
    }
    if (!errorMsg.empty()) {
        se::HandleObject error(se::Object::createPlainObject());
        if (!error.isEmpty()) {
            error->setProperty("errorMsg", se::Value(errorMsg));
            args.push_back(se::Value(error.get(), true));
        }
    }
    if (callback.isObject() && callback.toObject()->isFunction()) {
        callback.toObject()->call(args, nullptr);
    } else {
        pellum2d::log("jsb.loadImage: the callback for %s is not a function", requestedPath.c_str());
    }
    image.reset();
}

// A worker thread: decodes one picture and sends the result to the main thread.
void decodeImageOnWorker(const std::string& errorMsg, const std::string& fullPath,
                         std::shared_ptr<unsigned char> buffer, int imageBytes, const std::string& requestedPath,
                         uint64_t request, const std::shared_ptr<pellum2d::Scheduler>& scheduler) {
    std::shared_ptr<Image> image(new Image(), [](Image* img) { img->release(); });
    bool success = false;
    if (errorMsg.empty()) {
        if (!fullPath.empty()) {
            success = image->initWithImageFile(fullPath);
        } else {
            success = image->initWithImageData(buffer.get(), imageBytes);
            buffer.reset();
        }
    }
    std::shared_ptr<ImageInfo> info;
    if (success) {
        info = std::make_shared<ImageInfo>();
        const Image::PixelFormatInfo& format = image->getPixelFormatInfo();
        info->length = static_cast<uint32_t>(image->getDataLen());
        info->width = image->getWidth();
        info->height = image->getHeight();
        info->data = image->takeData();
        info->release = recyclePixels;
        info->glFormat = format.format;
        info->glInternalFormat = format.internalFormat;
        info->glType = format.type;
        info->bpp = static_cast<uint8_t>(image->getBitPerPixel());
        info->numberOfMipmaps = static_cast<uint8_t>(image->getNumberOfMipmaps());
        info->hasAlpha = image->hasAlpha();
        info->premultiplyAlpha = image->hasPremultipliedAlpha();
        info->compressed = image->isCompressed();

        if (info->glFormat != kGLRGBA && !info->compressed) {
            unsigned char* rgba = pellum2d::jsbinternal::expandToRGBA(
                info->data, static_cast<size_t>(std::max<ssize_t>(image->getDataLen(), 0)), info->width,
                info->height, info->glFormat, info->glType);
            recyclePixels(info->data, info->length);
            if (rgba == nullptr) {
                fprintf(stderr, "unknown image format");
                fflush(stderr);
                // Nothing to hand over: the script sees "data" null rather than a length with no bytes.
                info->length = 0;
            } else {
                info->length = static_cast<uint32_t>(static_cast<size_t>(info->width) * info->height * 4);
                // The widened bytes are 8 bits per channel whatever the source packing was.
                if (info->glType == kGLUnsignedShort565) {
                    info->glType = kGLUnsignedByte;
                }
            }
            info->data = rgba;
            info->hasAlpha = true;
            info->bpp = 32;
            info->glFormat = kGLRGBA;
            info->glInternalFormat = kGLRGBA;
        }
    }
    // The worker keeps no hold: the picture is released on the main thread.
    scheduler->performFunctionInPellumThread(
        [success, info = std::move(info), image = std::move(image), requestedPath, errorMsg, request]() {
            completeImageLoad(success, info, image, requestedPath, errorMsg, request);
        });
}

void dropLoadRequest(uint64_t request) {
    pendingCallbacks().erase(request);
}

DecodeStart makeDecodeStart(const std::string& requestedPath, uint64_t request) {
    return [requestedPath, request](const std::string& fullPath, ImageBytes buffer, int imageBytes,
                                    const std::string& errorMsg) {
        if (!g_decodersOpen) {
            dropLoadRequest(request);
            return;
        }
        std::shared_ptr<pellum2d::Scheduler> scheduler = Application::_scheduler;
        if (!scheduler) {
            pellum2d::log("jsb.loadImage: no scheduler to finish %s on the main thread", requestedPath.c_str());
            dropLoadRequest(request);
            return;
        }
        imageDecoders()->pushTask([errorMsg, fullPath, buffer, imageBytes, requestedPath, request, scheduler](int) {
            decodeImageOnWorker(errorMsg, fullPath, buffer, imageBytes, requestedPath, request, scheduler);
        });
    };
}

// The handler of a finished download, taken out of the table; empty when there is none.
DecodeStart takeDownloadHandler(const pellum2d::network::DownloadTask& task) {
    auto found = g_localDownloaderHandlers.find(task.identifier);
    if (found == g_localDownloaderHandlers.end()) {
        SE_REPORT_ERROR("Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return DecodeStart();
    }
    DecodeStart handler = std::move(found->second);
    g_localDownloaderHandlers.erase(found);
    return handler;
}

pellum2d::network::Downloader* localDownloader() {
    if (g_localDownloader) {
        return g_localDownloader.get();
    }
    g_localDownloader = std::make_shared<pellum2d::network::Downloader>();
    g_localDownloader->onDataTaskSuccess = [](const pellum2d::network::DownloadTask& task,
                                              std::vector<unsigned char>& data) {
        if (data.empty() || data.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            SE_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
            return;
        }
        DecodeStart handler = takeDownloadHandler(task);
        if (!handler) {
            return;
        }
        // The body moves into the buffer the decoder reads; it is not copied.
        const int length = static_cast<int>(data.size());
        auto body = std::make_shared<std::vector<unsigned char>>(std::move(data));
        handler(std::string(), ImageBytes(body, body->data()), length, std::string());
    };
    g_localDownloader->onTaskError = [](const pellum2d::network::DownloadTask& task, int errorCode, int internalCode,
                                        const std::string& message) {
        SE_REPORT_ERROR("Getting image from (%s) failed!", task.requestURL.c_str());
        DecodeStart handler = takeDownloadHandler(task);
        if (handler) {
            handler(std::string(), nullptr, 0, message);
        }
    };
    return g_localDownloader.get();
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

bool jsb_global_load_image(const std::string& path, const se::Value& callbackVal) {
    if (path.empty()) {
        if (callbackVal.isObject() && callbackVal.toObject()->isFunction()) {
            callbackVal.toObject()->call(se::EmptyValueArray, nullptr);
        }
        return true;
    }

    const uint64_t request = g_nextLoadRequest++;
    {
        se::Value kept;
        if (callbackVal.isObject()) {
            kept.setObject(callbackVal.toObject(), true);
        } else {
            kept = callbackVal;
        }
        pendingCallbacks()[request] = std::move(kept);
    }
    DecodeStart decodeStart = makeDecodeStart(path, request);

    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        std::string identifier = "jsb_loadimage_" + std::to_string(g_localDownloaderTaskId);
        ++g_localDownloaderTaskId;
        pellum2d::network::Downloader* downloader = localDownloader();
        // In the table before the task starts, so that an error reported at once finds it.
        g_localDownloaderHandlers.emplace(identifier, decodeStart);
        downloader->createDownloadDataTask(path, identifier);
        return true;
    }

    if (startsWith(path, "data:") && path.find("base64,") != std::string::npos) {
        unsigned char* decoded = nullptr;
        const int length = pellum2d::jsbinternal::decodeDataURL(path, &decoded);
        if (length > 0 && decoded != nullptr) {
            decodeStart(std::string(), ImageBytes(decoded, [](unsigned char* p) { free(p); }), length, std::string());
            return true;
        }
        free(decoded);
        dropLoadRequest(request);
        SE_REPORT_ERROR("Decode base64 image data failed!");
        return false;
    }

    FileUtils* fileUtils = FileUtils::getInstance();
    std::string fullPath = startsWith(path, "file://") ? fileUtils->fullPathForFilename(path.substr(7))
                                                       : fileUtils->fullPathForFilename(path);
    if (fullPath.empty()) {
        dropLoadRequest(request);
        SE_REPORT_ERROR("File (%s) doesn't exist!", path.c_str());
        return false;
    }
    decodeStart(fullPath, nullptr, 0, std::string());
    return true;
}

namespace {

// ---- jsb functions ----------------------------------------------------------------------------

bool JSB_garbageCollect(se::State& s) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(JSB_garbageCollect)

// Case-blind name order: the first differing lower-cased character decides, a prefix first.
bool classNameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return tolower(static_cast<unsigned char>(x)) < tolower(static_cast<unsigned char>(y));
    });
}

bool JSB_dumpNativePtrToSeObjectMap(se::State& s) {
    pellum2d::log(">>> total: %d, Dump (native -> jsobj) map begin",
                  static_cast<int>(se::NativePtrToObjectMap::size()));
    std::vector<std::pair<std::string, void*>> entries;
    if (se::NativePtrToObjectMap::instance() != nullptr) {
        for (const auto& entry : *se::NativePtrToObjectMap::instance()) {
            se::Class* cls = entry.second != nullptr ? entry.second->_getClass() : nullptr;
            entries.emplace_back(cls != nullptr ? cls->getName() : std::string(), entry.first);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return classNameLess(a.first, b.first); });
    for (const auto& entry : entries) {
        pellum2d::log("%s: %p", entry.first.c_str(), entry.second);
    }
    pellum2d::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end",
                  static_cast<int>(se::NativePtrToObjectMap::size()),
                  static_cast<int>(se::NonRefNativePtrCreatedByCtorMap::size()));
    return true;
}
SE_BIND_FUNC(JSB_dumpNativePtrToSeObjectMap)

bool js_loadImage(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    bool ok = seval_to_std_string(args[0], &path);
    SE_PRECONDITION2(ok, false, "js_loadImage : Error processing arguments");
    return jsb_global_load_image(path, args[1]);
}
SE_BIND_FUNC(js_loadImage)

bool js_saveImageData(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    Data data;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
    bool ok = seval_to_Data(args[0], &data);
    ok = seval_to_uint32(args[1], &width) && ok;
    ok = seval_to_uint32(args[2], &height) && ok;
    ok = seval_to_std_string(args[3], &path) && ok;
    SE_PRECONDITION2(ok, false, "js_saveImageData : Error processing arguments");

    // A picture of fewer bytes than its size would be saved from memory it does not have.
    const uint64_t needed = static_cast<uint64_t>(width) * height * 4;
    const uint64_t have = data.isNull() ? 0 : static_cast<uint64_t>(data.getSize());
    if (width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max()) || have < needed) {
        pellum2d::log("jsb.saveImageData: %u x %u pixels need %llu bytes, got %llu; %s not written", width, height,
                      static_cast<unsigned long long>(needed), static_cast<unsigned long long>(have), path.c_str());
        s.rval().setBoolean(false);
        return true;
    }
    auto* image = new Image();
    image->initWithRawData(data.getBytes(), data.getSize(), static_cast<int>(width), static_cast<int>(height), 8,
                           false);
    s.rval().setBoolean(image->saveToFile(path, false));
    image->release();
    return true;
}
SE_BIND_FUNC(js_saveImageData)

bool js_setDebugViewText(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    int32_t index = 0;
    bool ok = seval_to_int32(args[0], &index);
    SE_PRECONDITION2(ok, false, "Convert arg0 index failed!");
    std::string text;
    ok = seval_to_std_string(args[1], &text);
    SE_PRECONDITION2(ok, false, "Convert arg1 text failed!");
    return true;
}
SE_BIND_FUNC(js_setDebugViewText)

bool JSB_openDebugView(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_openDebugView)

bool JSB_disableBatchGLCommandsToNative(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_disableBatchGLCommandsToNative)

// The one-argument calls handed to the application: the argument is checked and converted as
// every binding does (the report names the binding, `function`), then given to `call` when
// there is an application to take it.
template <typename T, typename Call>
bool callApplicationWithArgument(se::State& s, const char* function, const char* logName,
                                 bool (*convert)(const se::Value&, T*), const char* invalidMessage, Call call) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    T value{};
    JSB_PRECONDITION_IN(function, convert(args[0], &value), "%s", invalidMessage);
    if (Application* app = applicationOrLog(logName)) {
        call(app, value);
    }
    return true;
}

bool JSB_openURL(se::State& s) {
    return callApplicationWithArgument<std::string>(s, __FUNCTION__, "jsb.openURL", seval_to_std_string,
                                                    "url is invalid!",
                                                    [](Application* app, const std::string& url) { app->openURL(url); });
}
SE_BIND_FUNC(JSB_openURL)

bool JSB_copyTextToClipboard(se::State& s) {
    return callApplicationWithArgument<std::string>(
        s, __FUNCTION__, "jsb.copyTextToClipboard", seval_to_std_string, "text is invalid!",
        [](Application* app, const std::string& text) { app->copyTextToClipboard(text); });
}
SE_BIND_FUNC(JSB_copyTextToClipboard)

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    return callApplicationWithArgument<int32_t>(
        s, __FUNCTION__, "jsb.setPreferredFramesPerSecond", seval_to_int32, "fps is invalid!",
        [](Application* app, int32_t fps) { app->setPreferredFramesPerSecond(fps); });
}
SE_BIND_FUNC(JSB_setPreferredFramesPerSecond)

// Reads one option key: a required key must be present, an optional one is checked only when
// present; either must then have the wanted type.
enum class OptionType { String, Number, Boolean };

bool readOption(se::Object* options, const char* key, OptionType type, bool required, se::Value* out, bool* present) {
    *present = options != nullptr && options->getProperty(key, out);
    if (!*present) {
        return !required;
    }
    switch (type) {
        case OptionType::String: return out->isString();
        case OptionType::Number: return out->isNumber();
        case OptionType::Boolean: return out->isBoolean();
    }
    return false;
}

bool JSB_showInputBox(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // A non-object argument has none of the keys: it fails on the first one.
    se::Object* options = args[0].isObject() ? args[0].toObject() : nullptr;
    pellum2d::EditBox::ShowInfo info;
    se::Value value;
    bool present = false;

    SE_PRECONDITION2(readOption(options, "defaultValue", OptionType::String, true, &value, &present), false,
                     "defaultValue is invalid!");
    info.defaultValue = value.toString();
    SE_PRECONDITION2(readOption(options, "maxLength", OptionType::Number, true, &value, &present), false,
                     "maxLength is invalid!");
    info.maxLength = value.toInt32();
    SE_PRECONDITION2(readOption(options, "multiple", OptionType::Boolean, true, &value, &present), false,
                     "multiple is invalid!");
    info.isMultiline = value.toBoolean();

    SE_PRECONDITION2(readOption(options, "confirmHold", OptionType::Boolean, false, &value, &present), false,
                     "confirmHold is invalid!");
    if (present) info.confirmHold = value.toBoolean();
    SE_PRECONDITION2(readOption(options, "confirmType", OptionType::String, false, &value, &present), false,
                     "confirmType is invalid!");
    if (present) info.confirmType = value.toString();
    SE_PRECONDITION2(readOption(options, "inputType", OptionType::String, false, &value, &present), false,
                     "inputType is invalid!");
    if (present) info.inputType = value.toString();
    SE_PRECONDITION2(readOption(options, "originX", OptionType::Number, false, &value, &present), false,
                     "originX is invalid!");
    if (present) info.x = value.toInt32();
    SE_PRECONDITION2(readOption(options, "originY", OptionType::Number, false, &value, &present), false,
                     "originY is invalid!");
    if (present) info.y = value.toInt32();
    SE_PRECONDITION2(readOption(options, "width", OptionType::Number, false, &value, &present), false,
                     "width is invalid!");
    if (present) info.width = value.toInt32();
    SE_PRECONDITION2(readOption(options, "height", OptionType::Number, false, &value, &present), false,
                     "height is invalid!");
    if (present) info.height = value.toInt32();

    pellum2d::EditBox::show(info);
    return true;
}
SE_BIND_FUNC(JSB_showInputBox)

bool JSB_hideInputBox(se::State& s) {
    pellum2d::EditBox::hide();
    return true;
}
SE_BIND_FUNC(JSB_hideInputBox)

bool JSB_updateInputBoxRect(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    SE_PRECONDITION2(args[0].isNumber(), false, "x is invalid!");
    SE_PRECONDITION2(args[1].isNumber(), false, "y is invalid!");
    SE_PRECONDITION2(args[2].isNumber(), false, "width is invalid!");
    SE_PRECONDITION2(args[3].isNumber(), false, "height is invalid!");
    pellum2d::EditBox::updateRect(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32());
    return true;
}
SE_BIND_FUNC(JSB_updateInputBoxRect)

// ---- global functions -------------------------------------------------------------------------

bool JSB_getPlatform(se::State& s) {
    if (Application* app = applicationOrLog("__getPlatform")) {
        s.rval().setInt32(static_cast<int32_t>(app->getPlatform()));
    }
    return true;
}
SE_BIND_FUNC(JSB_getPlatform)

bool JSB_getOS(se::State& s) {
    s.rval().setString("iOS");
    return true;
}
SE_BIND_FUNC(JSB_getOS)

bool JSB_getOSVersion(se::State& s) {
    if (Application* app = applicationOrLog("__getOSVersion")) {
        s.rval().setString(app->getSystemVersion());
    }
    return true;
}
SE_BIND_FUNC(JSB_getOSVersion)

bool JSB_getCurrentLanguage(se::State& s) {
    if (Application* app = applicationOrLog("__getCurrentLanguage")) {
        s.rval().setString(pellum2d::jsbinternal::languageCodeForNumber(static_cast<int>(app->getCurrentLanguage())));
    }
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguage)

bool JSB_getCurrentLanguageCode(se::State& s) {
    if (Application* app = applicationOrLog("__getCurrentLanguageCode")) {
        s.rval().setString(app->getCurrentLanguageCode());
    }
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguageCode)

bool JSB_getVersion(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_getVersion)

// Restarting or ending tears the engine down, which must not happen while it is inside the
// script call that asked for it: both run from the main queue once the call has returned.
bool JSB_restartVM(se::State& s) {
    pellum2d::RunLoop::getInstance()->post([] {
        if (Application* app = applicationOrLog("__restartVM")) {
            app->restart();
        }
    });
    return true;
}
SE_BIND_FUNC(JSB_restartVM)

bool JSB_cleanScript(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_cleanScript)

bool JSB_isObjectValid(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    void* nativePtr = nullptr;
    seval_to_native_ptr(args[0], &nativePtr);
    s.rval().setBoolean(nativePtr != nullptr);
    return true;
}
SE_BIND_FUNC(JSB_isObjectValid)

bool JSB_close(se::State& s) {
    pellum2d::RunLoop::getInstance()->post([] {
        if (Application* app = applicationOrLog("close")) {
            app->end();
        }
    });
    return true;
}
SE_BIND_FUNC(JSB_close)

bool js_performance_now(se::State& s) {
    auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    int64_t microseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
    s.rval().setNumber(static_cast<double>(microseconds) * 0.001);
    return true;
}
SE_BIND_FUNC(js_performance_now)

} // namespace

bool jsb_register_global_variables(se::Object* global) {
    g_threadPool.reset();
    g_decodersOpen = true;
    pellum2d::PixelBufferRecycler::getInstance()->open();

    jsb_register_script_loaders(global);

    if (__jsbObj != nullptr) {
        __jsbObj->decRef();
        __jsbObj = nullptr;
    }
    se::Value jsbVal;
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        __jsbObj = jsbVal.toObject();
        __jsbObj->incRef();
    } else {
        __jsbObj = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(__jsbObj));
    }

    se::Class* glContextClass = se::Class::create("WebGLRenderingContext", global, nullptr, nullptr);
    if (glContextClass != nullptr) {
        glContextClass->install();
    }
    if (__glObj != nullptr) {
        __glObj->decRef();
        __glObj = nullptr;
    }
    __glObj = glContextClass != nullptr ? se::Object::createObjectWithClass(glContextClass) : nullptr;
    if (__glObj == nullptr) {
        // The WebGL layer still needs an object to fill.
        pellum2d::log("jsb_register_global_variables: the WebGLRenderingContext class could not be made");
        __glObj = se::Object::createPlainObject();
    }
    global->setProperty("__gl", se::Value(__glObj));

    __jsbObj->defineFunction("garbageCollect", JSB_garbageCollectRegistry);
    __jsbObj->defineFunction("dumpNativePtrToSeObjectMap", JSB_dumpNativePtrToSeObjectMapRegistry);
    __jsbObj->defineFunction("loadImage", js_loadImageRegistry);
    __jsbObj->defineFunction("saveImageData", js_saveImageDataRegistry);
    __jsbObj->defineFunction("setDebugViewText", js_setDebugViewTextRegistry);
    __jsbObj->defineFunction("openDebugView", JSB_openDebugViewRegistry);
    __jsbObj->defineFunction("disableBatchGLCommandsToNative", JSB_disableBatchGLCommandsToNativeRegistry);
    __jsbObj->defineFunction("openURL", JSB_openURLRegistry);
    __jsbObj->defineFunction("copyTextToClipboard", JSB_copyTextToClipboardRegistry);
    __jsbObj->defineFunction("setPreferredFramesPerSecond", JSB_setPreferredFramesPerSecondRegistry);
    __jsbObj->defineFunction("showInputBox", JSB_showInputBoxRegistry);
    __jsbObj->defineFunction("hideInputBox", JSB_hideInputBoxRegistry);
    __jsbObj->defineFunction("updateInputBoxRect", JSB_updateInputBoxRectRegistry);

    global->defineFunction("__getPlatform", JSB_getPlatformRegistry);
    global->defineFunction("__getOS", JSB_getOSRegistry);
    global->defineFunction("__getOSVersion", JSB_getOSVersionRegistry);
    global->defineFunction("__getCurrentLanguage", JSB_getCurrentLanguageRegistry);
    global->defineFunction("__getCurrentLanguageCode", JSB_getCurrentLanguageCodeRegistry);
    global->defineFunction("__getVersion", JSB_getVersionRegistry);
    global->defineFunction("__restartVM", JSB_restartVMRegistry);
    global->defineFunction("__cleanScript", JSB_cleanScriptRegistry);
    global->defineFunction("__isObjectValid", JSB_isObjectValidRegistry);
    global->defineFunction("close", JSB_closeRegistry);

    {
        se::HandleObject performance(se::Object::createPlainObject());
        if (!performance.isEmpty()) {
            performance->defineFunction("now", js_performance_nowRegistry);
            global->setProperty("performance", se::Value(performance.get()));
        }
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->clearException();

    engine->addBeforeCleanupHook([]() {
        g_decodersOpen = false;
        g_threadPool = nullptr;
        // Loads still under way can no longer reach this engine's scripts.
        pendingCallbacks().clear();
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
    });
    engine->addAfterCleanupHook([]() {
        // Every array buffer has been freed with the isolate: what they gave back goes too.
        pellum2d::PixelBufferRecycler::getInstance()->close();
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
        jsb_clear_module_cache();
        if (__jsbObj != nullptr) {
            __jsbObj->decRef();
            __jsbObj = nullptr;
        }
        if (__glObj != nullptr) {
            __glObj->decRef();
            __glObj = nullptr;
        }
    });
    return true;
}

bool jsb_set_extend_property(const char* ns, const char* clsName) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr || ns == nullptr || clsName == nullptr) {
        return false;
    }
    se::Value nsVal;
    if (!global->getProperty(ns, &nsVal) || !nsVal.isObject()) {
        return false;
    }
    se::Value pmVal;
    if (!global->getProperty("pm", &pmVal) || !pmVal.isObject()) {
        return false;
    }
    se::Value classVal;
    if (!pmVal.toObject()->getProperty("Class", &classVal) || !classVal.isObject()) {
        return false;
    }
    se::Value extendVal;
    if (!classVal.toObject()->getProperty("extend", &extendVal) || !extendVal.isObject() ||
        !extendVal.toObject()->isFunction()) {
        return false;
    }
    se::Value ctorVal;
    if (!nsVal.toObject()->getProperty(clsName, &ctorVal) || !ctorVal.isObject()) {
        return false;
    }
    return ctorVal.toObject()->setProperty("extend", extendVal);
}
