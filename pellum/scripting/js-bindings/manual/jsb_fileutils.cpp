// The hand-written members of jsb.FileUtils (the class is generated from
// tools/bindgen/tables/engine.json): reading a plist from part of a string, replacing the
// service, and listing a folder into the script's own array. The service behind a script
// object is the process-wide one; a service that scripts replace stays allocated (parked) for
// the rest of the process, because worker threads may still be reading files through it.
#include "jsb_fileutils.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "auto/jsb_pellum2dx_auto.h"
#include "base/PMLog.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/PMFileUtils.h"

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
        // The conversion may have run script that took the service out of use.
        SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_engine_FileUtils_listFilesRecursively : Invalid Native Object");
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
        // The conversion may have run script that took the service out of use.
        SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_engine_FileUtils_getValueMapFromData : Invalid Native Object");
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



bool jsb_register_fileutils_manual(se::Object* global) {
    if (__jsb_pellum2d_FileUtils_proto == nullptr) {
        pellum2d::log("jsb_register_fileutils_manual: the FileUtils class is not registered");
        return true;
    }
    __jsb_pellum2d_FileUtils_proto->defineFunction("listFilesRecursively",
                                                   js_engine_FileUtils_listFilesRecursivelyRegistry);
    return true;
}
