// jsb.FileUtils: each prototype function checks its native object and argument count, converts
// the arguments, calls the file service and converts the result. The service behind a script
// object is the process-wide one; a service that scripts replace stays allocated (parked) for
// the rest of the process, because worker threads may still be reading files through it.
#include "jsb_fileutils.h"

#include <climits>
#include <string>
#include <vector>

#include "base/PMLog.h"
#include "jsb_conversions.h"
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

bool js_engine_FileUtils_writeDataToFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_writeDataToFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        pellum2d::Data arg0;
        ok &= seval_to_Data(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_writeDataToFile : Error processing arguments");
        bool result = cobj->writeDataToFile(arg0, arg1);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_writeDataToFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_writeDataToFile)

bool js_engine_FileUtils_fullPathForFilename(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_fullPathForFilename : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_fullPathForFilename : Error processing arguments");
        std::string result = cobj->fullPathForFilename(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_fullPathForFilename : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_fullPathForFilename)

bool js_engine_FileUtils_getStringFromFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getStringFromFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getStringFromFile : Error processing arguments");
        std::string result = cobj->getStringFromFile(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getStringFromFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getStringFromFile)

bool js_engine_FileUtils_removeFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_removeFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_removeFile : Error processing arguments");
        bool result = cobj->removeFile(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_removeFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_removeFile)

bool js_engine_FileUtils_getDataFromFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getDataFromFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getDataFromFile : Error processing arguments");
        pellum2d::Data result = cobj->getDataFromFile(arg0);
        bool converted = Data_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getDataFromFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getDataFromFile)

bool js_engine_FileUtils_isAbsolutePath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_isAbsolutePath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_isAbsolutePath : Error processing arguments");
        bool result = cobj->isAbsolutePath(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_isAbsolutePath : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_isAbsolutePath)

bool js_engine_FileUtils_normalizePath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_normalizePath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_normalizePath : Error processing arguments");
        std::string result = cobj->normalizePath(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_normalizePath : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_normalizePath)

bool js_engine_FileUtils_getDefaultResourceRootPath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getDefaultResourceRootPath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        std::string result = cobj->getDefaultResourceRootPath();
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getDefaultResourceRootPath : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getDefaultResourceRootPath)

bool js_engine_FileUtils_loadFilenameLookupDictionaryFromFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_loadFilenameLookupDictionaryFromFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_loadFilenameLookupDictionaryFromFile : Error processing arguments");
        cobj->loadFilenameLookupDictionaryFromFile(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_loadFilenameLookupDictionaryFromFile)

bool js_engine_FileUtils_isPopupNotify(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_isPopupNotify : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        bool result = cobj->isPopupNotify();
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_isPopupNotify : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_isPopupNotify)

bool js_engine_FileUtils_setConfuseFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setConfuseFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setConfuseFile : Error processing arguments");
        cobj->setConfuseFile(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setConfuseFile)

bool js_engine_FileUtils_getValueVectorFromFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getValueVectorFromFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getValueVectorFromFile : Error processing arguments");
        pellum2d::ValueVector result = cobj->getValueVectorFromFile(arg0);
        bool converted = pmvaluevector_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getValueVectorFromFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getValueVectorFromFile)

bool js_engine_FileUtils_getSearchPaths(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getSearchPaths : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        std::vector<std::string> result = cobj->getSearchPaths();
        bool converted = std_vector_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getSearchPaths : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getSearchPaths)

bool js_engine_FileUtils_getFileDir(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getFileDir : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getFileDir : Error processing arguments");
        std::string result = cobj->getFileDir(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getFileDir : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getFileDir)

bool js_engine_FileUtils_writeToFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_writeToFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        pellum2d::ValueMap arg0;
        ok &= seval_to_pmvaluemap(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_writeToFile : Error processing arguments");
        bool result = cobj->writeToFile(arg0, arg1);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_writeToFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_writeToFile)

bool js_engine_FileUtils_getOriginalSearchPaths(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getOriginalSearchPaths : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        std::vector<std::string> result = cobj->getOriginalSearchPaths();
        bool converted = std_vector_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getOriginalSearchPaths : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getOriginalSearchPaths)

bool js_engine_FileUtils_listFiles(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_listFiles : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_listFiles : Error processing arguments");
        std::vector<std::string> result = cobj->listFiles(arg0);
        bool converted = std_vector_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_listFiles : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_listFiles)

bool js_engine_FileUtils_getValueMapFromFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getValueMapFromFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getValueMapFromFile : Error processing arguments");
        pellum2d::ValueMap result = cobj->getValueMapFromFile(arg0);
        bool converted = pmvaluemap_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getValueMapFromFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getValueMapFromFile)

bool js_engine_FileUtils_getFileSize(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getFileSize : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getFileSize : Error processing arguments");
        long result = static_cast<long>(cobj->getFileSize(arg0));
        bool converted = long_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getFileSize : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getFileSize)

bool js_engine_FileUtils_removeDirectory(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_removeDirectory : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_removeDirectory : Error processing arguments");
        bool result = cobj->removeDirectory(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_removeDirectory : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_removeDirectory)

bool js_engine_FileUtils_setSearchPaths(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setSearchPaths : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::vector<std::string> arg0;
        ok &= seval_to_std_vector_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setSearchPaths : Error processing arguments");
        cobj->setSearchPaths(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setSearchPaths)

bool js_engine_FileUtils_writeStringToFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_writeStringToFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_writeStringToFile : Error processing arguments");
        bool result = cobj->writeStringToFile(arg0, arg1);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_writeStringToFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_writeStringToFile)

bool js_engine_FileUtils_sendLog(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_sendLog : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_sendLog : Error processing arguments");
        cobj->sendLog(arg0, arg1);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_sendLog)

bool js_engine_FileUtils_setSearchResolutionsOrder(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setSearchResolutionsOrder : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::vector<std::string> arg0;
        ok &= seval_to_std_vector_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setSearchResolutionsOrder : Error processing arguments");
        cobj->setSearchResolutionsOrder(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setSearchResolutionsOrder)

bool js_engine_FileUtils_writeValueVectorToFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_writeValueVectorToFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        pellum2d::ValueVector arg0;
        ok &= seval_to_pmvaluevector(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_writeValueVectorToFile : Error processing arguments");
        bool result = cobj->writeValueVectorToFile(arg0, arg1);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_writeValueVectorToFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_writeValueVectorToFile)

bool js_engine_FileUtils_isFileExist(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_isFileExist : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_isFileExist : Error processing arguments");
        bool result = cobj->isFileExist(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_isFileExist : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_isFileExist)

bool js_engine_FileUtils_purgeCachedEntries(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_purgeCachedEntries : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        cobj->purgeCachedEntries();
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_purgeCachedEntries)

bool js_engine_FileUtils_fullPathFromRelativeFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_fullPathFromRelativeFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_fullPathFromRelativeFile : Error processing arguments");
        std::string result = cobj->fullPathFromRelativeFile(arg0, arg1);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_fullPathFromRelativeFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_fullPathFromRelativeFile)

bool js_engine_FileUtils_getSuitableFOpen(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getSuitableFOpen : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getSuitableFOpen : Error processing arguments");
        std::string result = cobj->getSuitableFOpen(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getSuitableFOpen : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getSuitableFOpen)

bool js_engine_FileUtils_writeValueMapToFile(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_writeValueMapToFile : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 2) {
        bool ok = true;
        pellum2d::ValueMap arg0;
        ok &= seval_to_pmvaluemap(args[0], &arg0);
        std::string arg1;
        ok &= seval_to_std_string(args[1], &arg1);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_writeValueMapToFile : Error processing arguments");
        bool result = cobj->writeValueMapToFile(arg0, arg1);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_writeValueMapToFile : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_writeValueMapToFile)

bool js_engine_FileUtils_getFileExtension(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getFileExtension : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_getFileExtension : Error processing arguments");
        std::string result = cobj->getFileExtension(arg0);
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getFileExtension : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getFileExtension)

bool js_engine_FileUtils_setWritablePath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setWritablePath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setWritablePath : Error processing arguments");
        cobj->setWritablePath(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setWritablePath)

bool js_engine_FileUtils_setPopupNotify(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setPopupNotify : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        bool arg0{};
        ok &= seval_to_boolean(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setPopupNotify : Error processing arguments");
        cobj->setPopupNotify(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setPopupNotify)

bool js_engine_FileUtils_isDirectoryExist(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_isDirectoryExist : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_isDirectoryExist : Error processing arguments");
        bool result = cobj->isDirectoryExist(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_isDirectoryExist : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_isDirectoryExist)

bool js_engine_FileUtils_setDefaultResourceRootPath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_setDefaultResourceRootPath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_setDefaultResourceRootPath : Error processing arguments");
        cobj->setDefaultResourceRootPath(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_setDefaultResourceRootPath)

bool js_engine_FileUtils_getSearchResolutionsOrder(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getSearchResolutionsOrder : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        std::vector<std::string> result = cobj->getSearchResolutionsOrder();
        bool converted = std_vector_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getSearchResolutionsOrder : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getSearchResolutionsOrder)

bool js_engine_FileUtils_createDirectory(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_createDirectory : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool ok = true;
        std::string arg0;
        ok &= seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_createDirectory : Error processing arguments");
        bool result = cobj->createDirectory(arg0);
        bool converted = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_createDirectory : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_createDirectory)

bool js_engine_FileUtils_getWritablePath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_getWritablePath : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        std::string result = cobj->getWritablePath();
        bool converted = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(converted, false, "js_engine_FileUtils_getWritablePath : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_getWritablePath)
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

bool js_engine_FileUtils_addSearchResolutionsOrder(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_addSearchResolutionsOrder : Invalid Native Object");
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
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_addSearchResolutionsOrder : Error processing arguments");
        cobj->addSearchResolutionsOrder(arg0, arg1);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_addSearchResolutionsOrder)

bool js_engine_FileUtils_addSearchPath(se::State& s) {
    pellum2d::FileUtils* cobj = static_cast<pellum2d::FileUtils*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_FileUtils_addSearchPath : Invalid Native Object");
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
        SE_PRECONDITION2(ok, false, "js_engine_FileUtils_addSearchPath : Error processing arguments");
        cobj->addSearchPath(arg0, arg1);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_engine_FileUtils_addSearchPath)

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
