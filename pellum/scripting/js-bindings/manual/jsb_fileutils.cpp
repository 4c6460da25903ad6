// jsb.FileUtils: each prototype function checks its native object and argument count, converts
// the arguments, calls the file service and converts the result. The service behind a script
// object is the process-wide one; a service that scripts replace stays allocated (parked) for
// the rest of the process, because worker threads may still be reading files through it.
#include "jsb_fileutils.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/PMLog.h"
#include "jsb_bound_method.h"
#include "jsb_conversions.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"
#include "platform/PMFileUtils.h"

se::Object* __jsb_pellum2d_FileUtils_proto = nullptr;
se::Class* __jsb_pellum2d_FileUtils_class = nullptr;

namespace {

// Services replaced through setDelegate. Decoder and download threads fetch the service
// pointer and use it without the script thread knowing, so a replaced one is never freed.
std::vector<pellum2d::FileUtils*>& parkedServices() {
    // Never destroyed: threads may outlive static destruction at exit.
    static auto* parked = new std::vector<pellum2d::FileUtils*>();
    return *parked;
}

// Takes the current service out of use without freeing it: its script object loses its
// native pointer (so scripts holding it get "Invalid Native Object"), and the next
// getInstance makes a fresh service.
class FileServiceSwap : public pellum2d::FileUtils {
public:
    static pellum2d::FileUtils* current() { return s_sharedFileUtils; }

    static void retireCurrent() {
        pellum2d::FileUtils* current = s_sharedFileUtils;
        if (current == nullptr) {
            return;
        }
        se::Object* obj = se::Object::getObjectWithPtr(current);
        if (obj != nullptr) {
            obj->clearPrivateData(true);
            obj->decRef(); // the reference the native-pointer map held
            obj->decRef(); // the one getObjectWithPtr added
        }
        s_sharedFileUtils = nullptr;
        parkedServices().push_back(current);
    }
};

using pellum2d::jsbinternal::callMethod;

// addSearchPath and addSearchResolutionsOrder: a string, then an optional "put in front" flag.
bool callWithOptionalFront(se::State& s, const char* function,
                           void (pellum2d::FileUtils::*method)(const std::string&, bool)) {
    auto* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(function, cobj, "%s : Invalid Native Object", function);
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1 || argc == 2) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        bool arg1 = false;
        if (argc == 2) {
            ok &= seval_to_boolean(args[1], &arg1);
        }
        JSB_PRECONDITION_IN(function, ok, "%s : Error processing arguments", function);
        (cobj->*method)(arg0, arg1);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}

// The bound function js_engine_FileUtils_<method> of a method whose arguments and result all
// convert directly.
#define JSB_FILEUTILS_METHOD(method)                                          \
    bool js_engine_FileUtils_##method(se::State& s) {                         \
        return callMethod(s, __FUNCTION__, &pellum2d::FileUtils::method);     \
    }                                                                         \
    SE_BIND_FUNC(js_engine_FileUtils_##method)

JSB_FILEUTILS_METHOD(writeDataToFile)
JSB_FILEUTILS_METHOD(fullPathForFilename)
JSB_FILEUTILS_METHOD(getStringFromFile)
JSB_FILEUTILS_METHOD(removeFile)
JSB_FILEUTILS_METHOD(getDataFromFile)
JSB_FILEUTILS_METHOD(isAbsolutePath)
JSB_FILEUTILS_METHOD(normalizePath)
JSB_FILEUTILS_METHOD(getDefaultResourceRootPath)
JSB_FILEUTILS_METHOD(loadFilenameLookupDictionaryFromFile)
JSB_FILEUTILS_METHOD(isPopupNotify)
JSB_FILEUTILS_METHOD(setConfuseFile)
JSB_FILEUTILS_METHOD(getValueVectorFromFile)
JSB_FILEUTILS_METHOD(getSearchPaths)
JSB_FILEUTILS_METHOD(getFileDir)
JSB_FILEUTILS_METHOD(writeToFile)
JSB_FILEUTILS_METHOD(getOriginalSearchPaths)
JSB_FILEUTILS_METHOD(listFiles)
JSB_FILEUTILS_METHOD(getValueMapFromFile)
JSB_FILEUTILS_METHOD(getFileSize)
JSB_FILEUTILS_METHOD(removeDirectory)
JSB_FILEUTILS_METHOD(setSearchPaths)
JSB_FILEUTILS_METHOD(writeStringToFile)
JSB_FILEUTILS_METHOD(sendLog)
JSB_FILEUTILS_METHOD(setSearchResolutionsOrder)
JSB_FILEUTILS_METHOD(writeValueVectorToFile)
JSB_FILEUTILS_METHOD(isFileExist)
JSB_FILEUTILS_METHOD(purgeCachedEntries)
JSB_FILEUTILS_METHOD(fullPathFromRelativeFile)
JSB_FILEUTILS_METHOD(getSuitableFOpen)
JSB_FILEUTILS_METHOD(writeValueMapToFile)
JSB_FILEUTILS_METHOD(getFileExtension)
JSB_FILEUTILS_METHOD(setWritablePath)
JSB_FILEUTILS_METHOD(setPopupNotify)
JSB_FILEUTILS_METHOD(isDirectoryExist)
JSB_FILEUTILS_METHOD(setDefaultResourceRootPath)
JSB_FILEUTILS_METHOD(getSearchResolutionsOrder)
JSB_FILEUTILS_METHOD(createDirectory)
JSB_FILEUTILS_METHOD(getWritablePath)

#undef JSB_FILEUTILS_METHOD

bool js_engine_FileUtils_addSearchResolutionsOrder(se::State& s) {
    return callWithOptionalFront(s, __FUNCTION__, &pellum2d::FileUtils::addSearchResolutionsOrder);
}
SE_BIND_FUNC(js_engine_FileUtils_addSearchResolutionsOrder)

bool js_engine_FileUtils_addSearchPath(se::State& s) {
    return callWithOptionalFront(s, __FUNCTION__, &pellum2d::FileUtils::addSearchPath);
}
SE_BIND_FUNC(js_engine_FileUtils_addSearchPath)

// The string's bytes as property-list text; the length names how many of them to read.
bool js_engine_FileUtils_getValueMapFromData(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getValueMapFromData : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        int32_t arg1 = 0;
        ok &= seval_to_int32(args[1], &arg1);
        // A negative length is no length; a longer one must not read past the text.
        if (ok && arg1 < 0) {
            pellum2d::log("FileUtils.getValueMapFromData: negative length %d", arg1);
            ok = false;
        }
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getValueMapFromData : Error processing arguments");
        int length = arg1;
        if (static_cast<size_t>(length) > arg0.size()) {
            length = static_cast<int>(arg0.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : arg0.size());
        }
        pellum2d::ValueMap result = cobj->getValueMapFromData(arg0.data(), length);
        bool converted = pmvaluemap_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getValueMapFromData : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getValueMapFromData)

// Three arguments: folder, old name, new name; two: old path, new path.
bool js_engine_FileUtils_renameFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_renameFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    do {
        if (argc == 3) {
            std::string arg0;
            std::string arg1;
            std::string arg2;
            if (!seval_to_std_string(args[0], &arg0) || !seval_to_std_string(args[1], &arg1) ||
                !seval_to_std_string(args[2], &arg2)) {
                break;
            }
            bool result = cobj->renameFile(arg0, arg1, arg2);
            boolean_to_seval(result, &s.rval());
            return true;
        }
    } while (false);
    do {
        if (argc == 2) {
            std::string arg0;
            std::string arg1;
            if (!seval_to_std_string(args[0], &arg0) || !seval_to_std_string(args[1], &arg1)) {
                break;
            }
            bool result = cobj->renameFile(arg0, arg1);
            boolean_to_seval(result, &s.rval());
            return true;
        }
    } while (false);
    SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_renameFile)

bool js_engine_FileUtils_getInstance(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        pellum2d::FileUtils* result = pellum2d::FileUtils::getInstance();
        bool ok = native_ptr_to_seval<pellum2d::FileUtils>(result, __jsb_pellum2d_FileUtils_class, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getInstance : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getInstance)

// null or undefined retires the current service (a fresh one starts with the next
// getInstance); a FileUtils object installs its service.
bool js_engine_FileUtils_setDelegate(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        pellum2d::FileUtils* arg0 = nullptr;
        bool ok = seval_to_native_ptr(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setDelegate : Error processing arguments");
        if (arg0 != nullptr && arg0 == FileServiceSwap::current()) {
            return true;
        }
        FileServiceSwap::retireCurrent();
        pellum2d::FileUtils::setDelegate(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setDelegate)

// Script objects of the service never own it: the class has no script constructor, so
// nothing is ever listed as created by one.
bool js_pellum2d_FileUtils_finalize(se::State& s) {
    auto iter = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (iter != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(iter);
        delete static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_pellum2d_FileUtils_finalize)

// Lists the folder first, then fills the script's array from index 0 and cuts it to the
// number of paths.
bool js_engine_FileUtils_listFilesRecursively(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_listFilesRecursively : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        std::string arg0;
        bool ok = seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_listFilesRecursively : Error processing arguments");
        std::vector<std::string> files;
        cobj->listFilesRecursively(arg0, &files);
        bool isArray = args[1].isObject() && args[1].toObject()->isArray();
        SE_PRECONDITION2(isArray, false, "js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array");
        se::Object* array = args[1].toObject();
        for (uint32_t i = 0; i < files.size(); ++i) {
            array->setArrayElement(i, se::Value(files[i]));
        }
        array->setProperty("length", se::Value(static_cast<uint32_t>(files.size())));
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_listFilesRecursively)

} // namespace

bool js_register_engine_FileUtils(se::Object* ns) {
    se::Class* cls = se::Class::create("FileUtils", ns, nullptr, nullptr);
    if (cls == nullptr) {
        pellum2d::log("js_register_engine_FileUtils: the class FileUtils could not be created");
        return true;
    }
    cls->defineFunction("writeDataToFile", js_engine_FileUtils_writeDataToFileRegistry);
    cls->defineFunction("fullPathForFilename", js_engine_FileUtils_fullPathForFilenameRegistry);
    cls->defineFunction("getStringFromFile", js_engine_FileUtils_getStringFromFileRegistry);
    cls->defineFunction("removeFile", js_engine_FileUtils_removeFileRegistry);
    cls->defineFunction("getDataFromFile", js_engine_FileUtils_getDataFromFileRegistry);
    cls->defineFunction("isAbsolutePath", js_engine_FileUtils_isAbsolutePathRegistry);
    cls->defineFunction("normalizePath", js_engine_FileUtils_normalizePathRegistry);
    cls->defineFunction("getDefaultResourceRootPath", js_engine_FileUtils_getDefaultResourceRootPathRegistry);
    cls->defineFunction("loadFilenameLookupDictionaryFromFile", js_engine_FileUtils_loadFilenameLookupDictionaryFromFileRegistry);
    cls->defineFunction("isPopupNotify", js_engine_FileUtils_isPopupNotifyRegistry);
    cls->defineFunction("setConfuseFile", js_engine_FileUtils_setConfuseFileRegistry);
    cls->defineFunction("getValueVectorFromFile", js_engine_FileUtils_getValueVectorFromFileRegistry);
    cls->defineFunction("getSearchPaths", js_engine_FileUtils_getSearchPathsRegistry);
    cls->defineFunction("getFileDir", js_engine_FileUtils_getFileDirRegistry);
    cls->defineFunction("writeToFile", js_engine_FileUtils_writeToFileRegistry);
    cls->defineFunction("getOriginalSearchPaths", js_engine_FileUtils_getOriginalSearchPathsRegistry);
    cls->defineFunction("listFiles", js_engine_FileUtils_listFilesRegistry);
    cls->defineFunction("getValueMapFromFile", js_engine_FileUtils_getValueMapFromFileRegistry);
    cls->defineFunction("getFileSize", js_engine_FileUtils_getFileSizeRegistry);
    cls->defineFunction("removeDirectory", js_engine_FileUtils_removeDirectoryRegistry);
    cls->defineFunction("setSearchPaths", js_engine_FileUtils_setSearchPathsRegistry);
    cls->defineFunction("writeStringToFile", js_engine_FileUtils_writeStringToFileRegistry);
    cls->defineFunction("sendLog", js_engine_FileUtils_sendLogRegistry);
    cls->defineFunction("setSearchResolutionsOrder", js_engine_FileUtils_setSearchResolutionsOrderRegistry);
    cls->defineFunction("writeValueVectorToFile", js_engine_FileUtils_writeValueVectorToFileRegistry);
    cls->defineFunction("isFileExist", js_engine_FileUtils_isFileExistRegistry);
    cls->defineFunction("purgeCachedEntries", js_engine_FileUtils_purgeCachedEntriesRegistry);
    cls->defineFunction("fullPathFromRelativeFile", js_engine_FileUtils_fullPathFromRelativeFileRegistry);
    cls->defineFunction("getSuitableFOpen", js_engine_FileUtils_getSuitableFOpenRegistry);
    cls->defineFunction("writeValueMapToFile", js_engine_FileUtils_writeValueMapToFileRegistry);
    cls->defineFunction("getFileExtension", js_engine_FileUtils_getFileExtensionRegistry);
    cls->defineFunction("setWritablePath", js_engine_FileUtils_setWritablePathRegistry);
    cls->defineFunction("setPopupNotify", js_engine_FileUtils_setPopupNotifyRegistry);
    cls->defineFunction("isDirectoryExist", js_engine_FileUtils_isDirectoryExistRegistry);
    cls->defineFunction("setDefaultResourceRootPath", js_engine_FileUtils_setDefaultResourceRootPathRegistry);
    cls->defineFunction("getSearchResolutionsOrder", js_engine_FileUtils_getSearchResolutionsOrderRegistry);
    cls->defineFunction("createDirectory", js_engine_FileUtils_createDirectoryRegistry);
    cls->defineFunction("getWritablePath", js_engine_FileUtils_getWritablePathRegistry);
    cls->defineFunction("renameFile", js_engine_FileUtils_renameFileRegistry);
    cls->defineFunction("getValueMapFromData", js_engine_FileUtils_getValueMapFromDataRegistry);
    cls->defineFunction("addSearchResolutionsOrder", js_engine_FileUtils_addSearchResolutionsOrderRegistry);
    cls->defineFunction("addSearchPath", js_engine_FileUtils_addSearchPathRegistry);
    cls->defineStaticFunction("getInstance", js_engine_FileUtils_getInstanceRegistry);
    cls->defineStaticFunction("setDelegate", js_engine_FileUtils_setDelegateRegistry);
    cls->defineFinalizeFunction(js_pellum2d_FileUtils_finalizeRegistry);
    cls->install();
    JSBClassType::registerClass<pellum2d::FileUtils>(cls);

    __jsb_pellum2d_FileUtils_proto = cls->getProto();
    __jsb_pellum2d_FileUtils_class = cls;

    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool jsb_register_fileutils_manual(se::Object* global) {
    if (__jsb_pellum2d_FileUtils_proto == nullptr) {
        pellum2d::log("jsb_register_fileutils_manual: the FileUtils class is not registered");
        return true;
    }
    __jsb_pellum2d_FileUtils_proto->defineFunction("listFilesRecursively",
                                                   js_engine_FileUtils_listFilesRecursivelyRegistry);
    return true;
}
