// Hand-written member of `jsb.Downloader`: file tasks, which keep the downloader's script object
// alive while they run (its error and success callbacks, generated from
// tools/bindgen/tables/network.json, drop that root when a task ends).
#include "manual/jsb_pellum2dx_network_manual.h"

#include "auto/jsb_pellum2dx_network_auto.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"
#include "network/PMDownloader.h"
#include "network/PMStoragePath.h"
#include "platform/PMFileUtils.h"

using pellum2d::network::DownloadTask;
using pellum2d::network::Downloader;

namespace {

bool js_network_Downloader_createDownloadFileTask(se::State& s) {
    auto* cobj = static_cast<Downloader*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_network_Downloader_createDownloadFileTask : Invalid Native Object");
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 2 && argc != 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 3);
        return false;
    }
    std::string url;
    std::string storagePath;
    std::string identifier;
    bool ok = seval_to_std_string(args[0], &url) && seval_to_std_string(args[1], &storagePath);
    if (argc == 3) {
        ok = ok && seval_to_std_string(args[2], &identifier);
    }
    SE_PRECONDITION2(ok, false, "js_network_Downloader_createDownloadFileTask : Error processing arguments");
    // The conversions may have run script that freed the downloader.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_network_Downloader_createDownloadFileTask : Invalid Native Object");

    // One root per task; the task's error or success callback drops it, also when the downloader
    // refuses the task at once (it reports that before returning).
    s.thisObject()->root();
    // A script may only write inside the writable folder (a relative path lands there).
    if (!storagePath.empty() && !pellum2d::network::isWritableStoragePath(storagePath)) {
        SE_LOGE("Downloader: storage path refused (outside the writable folder): %s\n", storagePath.c_str());
        DownloadTask refused;
        refused.identifier = identifier;
        refused.requestURL = url;
        refused.storagePath = storagePath;
        if (cobj->onTaskError) {
            cobj->onTaskError(refused, DownloadTask::InvalidArguments, 0,
                              "Storage path is outside the writable folder.");
        } else {
            s.thisObject()->unroot();
        }
        s.rval().setNull();
        return true;
    }
    auto task = cobj->createDownloadFileTask(url, storagePath, identifier);
    if (!task) {
        if (!cobj->onTaskError) {
            s.thisObject()->unroot();
        }
        s.rval().setNull();
        return true;
    }
    DownloadTask_to_seval(*task, &s.rval());
    return true;
}
SE_BIND_FUNC(js_network_Downloader_createDownloadFileTask)

} // namespace

bool register_all_pellum2dx_network_manual(se::Object* global) {
    if (__jsb_pellum2d_network_Downloader_proto == nullptr) {
        return false;
    }
    se::Object* proto = __jsb_pellum2d_network_Downloader_proto;
    proto->defineFunction("createDownloadFileTask", js_network_Downloader_createDownloadFileTaskRegistry);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
