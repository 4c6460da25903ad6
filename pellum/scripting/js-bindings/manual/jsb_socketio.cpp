// The global script class SocketIO: SocketIO.connect(uri[, caFile]) gives a script object over one
// SIOClient, whose events reach the callbacks registered with `on` through a
// JSB_SocketIODelegate. The object stays rooted from connect until its first error or close;
// the delegate has one reference for the close and one for the script object's finalizer. A
// client that leaves its transport without a close (one of several endpoints left) never gets
// that close, so its finalizer gives up both. When the engine ends, every transport still alive
// closes at once, with no script left to call.
#include "jsb_socketio.h"

#include <string>
#include <unordered_map>

#include "base/PMAutoreleasePool.h"
#include "base/PMLog.h"
#include "base/PMRef.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "network/PMSocketIO.h"
#include "platform/PMApplication.h"

using pellum2d::network::SIOClient;
using pellum2d::network::SocketIO;

se::Class* __jsb_SocketIO_class = nullptr;

namespace {

class JSB_SocketIODelegate : public pellum2d::Ref, public SocketIO::SIODelegate {
public:
    // Connect and message events come through fireEventToScript.
    void onConnect(SIOClient*) override {}
    void onMessage(SIOClient*, const std::string&) override {}

    void onClose(SIOClient* client) override
    {
        fireEventToScript(client, "disconnect", "");
        unrootScriptObject(client);
        dropCloseReference();
    }

    void onError(SIOClient* client, const std::string& data) override
    {
        fireEventToScript(client, "error", data);
        unrootScriptObject(client);
    }

    void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) override
    {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->clearException();
        if (pellum2d::Application::getInstance() != nullptr && engine->isValid() && !engine->isGarbageCollecting() &&
            scriptObject(client) != nullptr) {
            v8::HandleScope scope(engine->_getIsolate());
            se::Value callback, target;
            auto it = _eventRegistry.find(eventName);
            if (it != _eventRegistry.end() && it->second.size() == 2) {
                // Copies: the callback may replace its own entry.
                callback = it->second[0];
                target = it->second[1];
            }
            if (callback.isObject() && callback.toObject()->isFunction() && target.isObject()) {
                se::ValueArray args;
                if (data.empty()) args.push_back(se::Value::Null);
                else args.push_back(se::Value(data));
                callback.toObject()->call(args, target.toObject());
            }
        }
        if (eventName == "disconnect") pellum2d::log("disconnect ... ");
    }

    // A second `on` for the same name replaces the first.
    void addEvent(const std::string& eventName, const se::Value& callback, const se::Value& target)
    {
        se::ValueArray& entry = _eventRegistry[eventName];
        entry.clear();
        entry.push_back(callback);
        entry.push_back(target);
        // The callback lives as long as the object it was registered on.
        if (callback.isObject() && target.isObject()) target.toObject()->attachObject(callback.toObject());
    }

    // The client's script object is being finalized. Its callbacks go with it (no event can reach
    // a finalized object). A client with no transport left gets no close, so that reference goes
    // too; with both gone the delegate is freed once the client, released next, no longer uses it.
    void onScriptObjectFinalized(SIOClient* client)
    {
        _eventRegistry.clear();
        if (client->getTransport() == nullptr) dropCloseReference();
        releaseReference();
    }

private:
    void dropCloseReference()
    {
        if (!_closeReferenceHeld) return;
        _closeReferenceHeld = false;
        releaseReference();
    }

    // The last one goes through the autorelease pool: the caller may still be inside this delegate.
    void releaseReference()
    {
        if (getReferenceCount() == 1) autorelease();
        else release();
    }

    static se::Object* scriptObject(SIOClient* client)
    {
        auto iter = se::NativePtrToObjectMap::find(client);
        return iter == se::NativePtrToObjectMap::end() ? nullptr : iter->second;
    }

    static void unrootScriptObject(SIOClient* client)
    {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) return;
        se::Object* obj = scriptObject(client);
        if (obj != nullptr && obj->isRooted()) obj->unroot();
    }

    std::unordered_map<std::string, se::ValueArray> _eventRegistry;
    bool _closeReferenceHeld = true;
};

JSB_SocketIODelegate* delegateOf(SIOClient* client)
{
    return dynamic_cast<JSB_SocketIODelegate*>(client->getDelegate());
}

bool SocketIO_finalize(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    client->disconnect();
    JSB_SocketIODelegate* delegate = delegateOf(client);
    if (delegate != nullptr) delegate->onScriptObjectFinalized(client);
    client->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(SocketIO_finalize)

bool SocketIO_connect(se::State& s)
{
    const auto& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("JSB SocketIO.connect: Wrong number of arguments");
        return false;
    }
    std::string uri;
    if (!seval_to_std_string(args[0], &uri)) {
        SE_REPORT_ERROR("JSB SocketIO.connect: the URI cannot be taken as text");
        return false;
    }
    // An options object in the CA file's place is ignored.
    std::string caFile;
    const se::Value& caArg = args[argc - 1];
    if (argc >= 2 && caArg.isString()) caFile = caArg.toString();

    auto* delegate = new JSB_SocketIODelegate();
    SIOClient* client = SocketIO::connect(uri, *delegate, caFile);
    if (client == nullptr) {
        delegate->release();
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    client->retain();
    delegate->retain();
    se::Object* obj = se::Object::createObjectWithClass(__jsb_SocketIO_class);
    if (obj == nullptr) {
        // Nothing will ever finalize: give the references back and leave the connection.
        client->disconnect();
        delegate->release();
        client->release();
        SE_REPORT_ERROR("SocketIO.connect: cannot create the script object");
        return false;
    }
    s.rval().setObject(obj);
    // The native-pointer map takes over the creation reference of the script object.
    obj->setPrivateData(client);
    obj->root();
    return true;
}
SE_BIND_FUNC(SocketIO_connect)

bool SocketIO_close(se::State& s)
{
    const int argc = static_cast<int>(s.args().size());
    if (argc != 0) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", argc, 0);
        return false;
    }
    return true;
}
SE_BIND_FUNC(SocketIO_close)

bool SocketIO_send(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_send : Invalid Native Object");
    const auto& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 1) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", argc, 1);
        return false;
    }
    std::string data;
    if (!seval_to_std_string(args[0], &data)) {
        SE_REPORT_ERROR("SocketIO.send: the data cannot be taken as text");
        return false;
    }
    // The conversion may have run script that ended the client.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "SocketIO_send : Invalid Native Object");
    client->send(data);
    return true;
}
SE_BIND_FUNC(SocketIO_send)

bool SocketIO_emit(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_emit : Invalid Native Object");
    const auto& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc < 1) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", argc, 2);
        return false;
    }
    std::string eventName, payload;
    if (!seval_to_std_string(args[0], &eventName) ||
        (argc >= 2 && !args[1].isNullOrUndefined() && !seval_to_std_string(args[1], &payload))) {
        SE_REPORT_ERROR("SocketIO.emit: an argument cannot be taken as text");
        return false;
    }
    // The conversions may have run script that ended the client.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "SocketIO_emit : Invalid Native Object");
    client->emit(eventName, payload);
    return true;
}
SE_BIND_FUNC(SocketIO_emit)

bool SocketIO_disconnect(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_disconnect : Invalid Native Object");
    const int argc = static_cast<int>(s.args().size());
    if (argc != 0) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", argc, 0);
        return false;
    }
    client->disconnect();
    return true;
}
SE_BIND_FUNC(SocketIO_disconnect)

bool SocketIO_on(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_on : Invalid Native Object");
    const auto& args = s.args();
    const int argc = static_cast<int>(args.size());
    if (argc != 2) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", argc, 2);
        return false;
    }
    std::string eventName;
    if (!seval_to_std_string(args[0], &eventName)) {
        SE_REPORT_ERROR("SocketIO.on: the event name cannot be taken as text");
        return false;
    }
    // The conversion may have run script that ended the client.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "SocketIO_on : Invalid Native Object");
    JSB_SocketIODelegate* delegate = delegateOf(client);
    SE_PRECONDITION2(delegate, false, "SocketIO_on : the connection has no script delegate");
    delegate->addEvent(eventName, args[1], se::Value(s.thisObject()));
    return true;
}
SE_BIND_FUNC(SocketIO_on)

bool SocketIO_prop_getTag(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_prop_getTag : Invalid Native Object");
    s.rval().setString(client->getTag());
    return true;
}
SE_BIND_PROP_GET(SocketIO_prop_getTag)

bool SocketIO_prop_setTag(se::State& s)
{
    auto* client = static_cast<SIOClient*>(s.nativeThisObject());
    SE_PRECONDITION2(client, false, "SocketIO_prop_setTag : Invalid Native Object");
    const auto& args = s.args();
    if (!args.empty() && args[0].isString()) client->setTag(args[0].toString().c_str());
    return true;
}
SE_BIND_PROP_SET(SocketIO_prop_setTag)

} // namespace

bool register_all_socketio(se::Object* global)
{
    se::Class* cls = se::Class::create("SocketIO", global, nullptr, nullptr);
    if (cls == nullptr) {
        pellum2d::log("register_all_socketio: the script class SocketIO could not be created");
        return false;
    }
    cls->defineFinalizeFunction(SocketIO_finalizeRegistry);
    cls->defineProperty("tag", SocketIO_prop_getTagRegistry, SocketIO_prop_setTagRegistry);
    cls->defineFunction("send", SocketIO_sendRegistry);
    cls->defineFunction("emit", SocketIO_emitRegistry);
    cls->defineFunction("disconnect", SocketIO_disconnectRegistry);
    cls->defineFunction("on", SocketIO_onRegistry);
    cls->install();
    JSBClassType::registerClass<SocketIO>(cls);

    se::Value ctor;
    if (global->getProperty("SocketIO", &ctor) && ctor.isObject()) {
        ctor.toObject()->defineFunction("connect", SocketIO_connectRegistry);
        ctor.toObject()->defineFunction("close", SocketIO_closeRegistry);
    }
    __jsb_SocketIO_class = cls;
    // The finalizers have left every endpoint by then; what is still open, closing or
    // handshaking ends now, and nothing clears the pool the delegates go to before a restart or exit.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] {
        SocketIO::closeAll();
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
    });
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
