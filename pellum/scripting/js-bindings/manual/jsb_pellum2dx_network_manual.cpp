// Hand-written members of `jsb.Downloader`: callbacks that call back into script with the
// downloader object as `this`, and file tasks, which keep that object alive while they run.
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

// The shared part of the three setters: receiver and argument checks, then either clearing the
// native callback (any non-function) or storing make(self, fn) with fn attached to self.
template <typename Callback, typename Make>
bool setCallback(se::State& s, const char* name, Callback Downloader::*member, Make make) {
    auto* cobj = static_cast<Downloader*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object", name);
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    if (!args[0].isObject() || !args[0].toObject()->isFunction()) {
        cobj->*member = nullptr;
        return true;
    }
    s.thisObject()->attachObject(args[0].toObject());
    cobj->*member = make(se::Value(s.thisObject()), args[0]);
    return true;
}

void callScript(const se::Value& self, const se::Value& fn, const se::ValueArray& args) {
    if (!se::ScriptEngine::getInstance()->isValid()) {
        return;
    }
    // An exception is reported by the engine and stops here; it never reaches the downloader.
    fn.toObject()->call(args, self.toObject());
    se::ScriptEngine::getInstance()->clearException();
}

// The error and success callbacks end a task: they drop the root its creation took.
void endTask(const se::Value& self) {
    if (se::ScriptEngine::getInstance()->isValid()) {
        self.toObject()->unroot();
    }
}

bool js_network_Downloader_setOnTaskProgress(se::State& s) {
    return setCallback(s, "js_network_Downloader_setOnTaskProgress", &Downloader::onTaskProgress, [](se::Value self, se::Value func) {
        return [self, func](const DownloadTask& task, int64_t received, int64_t total, int64_t expected) {
            auto* engine = se::ScriptEngine::getInstance();
            if (!engine->isValid()) {
                return;
            }
            v8::HandleScope scope(engine->_getIsolate());
            se::ValueArray args(4);
            DownloadTask_to_seval(task, &args[0]);
            args[1].setNumber(static_cast<double>(received));
            args[2].setNumber(static_cast<double>(total));
            args[3].setNumber(static_cast<double>(expected));
            callScript(self, func, args);
        };
    });
}
SE_BIND_FUNC(js_network_Downloader_setOnTaskProgress)

bool js_network_Downloader_setOnTaskError(se::State& s) {
    return setCallback(s, "js_network_Downloader_setOnTaskError", &Downloader::onTaskError, [](se::Value self, se::Value func) {
        return [self, func](const DownloadTask& task, int errorCode, int internalCode, const std::string& message) {
            auto* engine = se::ScriptEngine::getInstance();
            if (!engine->isValid()) {
                return;
            }
            v8::HandleScope scope(engine->_getIsolate());
            se::ValueArray args(4);
            DownloadTask_to_seval(task, &args[0]);
            args[1].setInt32(errorCode);
            args[2].setInt32(internalCode);
            args[3].setString(message);
            callScript(self, func, args);
            endTask(self);
        };
    });
}
SE_BIND_FUNC(js_network_Downloader_setOnTaskError)

bool js_network_Downloader_setOnFileTaskSuccess(se::State& s) {
    return setCallback(s, "js_network_Downloader_setOnFileTaskSuccess", &Downloader::onFileTaskSuccess, [](se::Value self, se::Value func) {
        return [self, func](const DownloadTask& task) {
            auto* engine = se::ScriptEngine::getInstance();
            if (!engine->isValid()) {
                return;
            }
            v8::HandleScope scope(engine->_getIsolate());
            se::ValueArray args(1);
            DownloadTask_to_seval(task, &args[0]);
            callScript(self, func, args);
            endTask(self);
        };
    });
}
SE_BIND_FUNC(js_network_Downloader_setOnFileTaskSuccess)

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
    proto->defineFunction("setOnTaskProgress", js_network_Downloader_setOnTaskProgressRegistry);
    proto->defineFunction("setOnTaskError", js_network_Downloader_setOnTaskErrorRegistry);
    proto->defineFunction("setOnFileTaskSuccess", js_network_Downloader_setOnFileTaskSuccessRegistry);
    proto->defineFunction("createDownloadFileTask", js_network_Downloader_createDownloadFileTaskRegistry);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
