// The global script class WebSocket. Every native connection gets a JSB_WebSocketDelegate that
// calls the object's onopen / onmessage / onerror / onclose handlers. While a connection can
// still produce events its script object stays rooted and the connection holds one reference on
// the native WebSocket and on the delegate, which onClose drops; after onClose no root is left,
// so a closed socket is collected like any other object.
#include "jsb_websocket.h"

#include <string>
#include <vector>

#include "base/PMRef.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "network/PMWebSocket.h"
#include "platform/PMApplication.h"

using pellum2d::network::WebSocket;

// Gives scripts a socket object on top of the native network client. The constructor opens the
// connection and ties the native socket to the script object; send and close turn script values
// into native calls, and the delegate turns native events into plain event objects handed to the
// script's handlers. The two reference counts tie it together: after a successful construction the
// socket and the delegate stand at two each, one for the connection and one for the script object.
// onClose drops the first pair and WebSocket_finalize the second, in whichever order they come, so
// a change to one side must be matched in the other.
se::Class* __jsb_WebSocket_class = nullptr;

namespace {

// Implements two bases: Ref lets the connection and the script object share its lifetime, and
// Delegate receives the events. The event methods follow one pattern: check that script can run,
// open a handle scope, find the script object, build the event, dispatch it.
class JSB_WebSocketDelegate : public pellum2d::Ref, public WebSocket::Delegate {
public:
    // The true makes the value root the object for as long as it holds it, so this hold is
    // separate from the obj->root() in the constructor and ends in onClose.
    void setScriptObject(se::Object* obj) { _scriptObject.setObject(obj, true); }

    void onOpen(WebSocket* ws) override
    {
        if (!scriptAlive()) return;
        // Events arrive from native code rather than from a script call, so no handle scope can be
        // assumed; V8 needs one before local handles are created.
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        se::Object* wsObj = mapped(ws);
        if (wsObj == nullptr) return;
        // The constructor set this property to an empty string; the socket's answer is stored
        // before the dispatch so that onopen already reads it.
        wsObj->setProperty("protocol", se::Value(ws->getProtocol()));
        se::HandleObject event(makeEvent("open", wsObj));
        dispatch("onopen", event.get());
    }

    void onMessage(WebSocket* ws, const WebSocket::Data& data) override
    {
        if (!scriptAlive()) return;
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        se::Object* wsObj = mapped(ws);
        if (wsObj == nullptr) return;
        se::HandleObject event(makeEvent("message", wsObj));
        if (data.isBinary) {
            // Binary payloads reach script as an ArrayBuffer. If none could be created the event
            // is still delivered, without a data property.
            se::HandleObject buffer(se::Object::createArrayBufferObject(data.bytes, static_cast<size_t>(data.length)));
            if (!buffer.isEmpty()) event->setProperty("data", se::Value(buffer));
        } else {
            // The string is built from pointer and length, so the payload needs no terminator and
            // may contain zero bytes.
            event->setProperty("data", se::Value(std::string(data.bytes, static_cast<size_t>(data.length))));
        }
        dispatch("onmessage", event.get());
    }

    void onError(WebSocket* ws, const WebSocket::ErrorCode&) override
    {
        if (!scriptAlive()) return;
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        se::Object* wsObj = mapped(ws);
        if (wsObj == nullptr) return;
        se::HandleObject event(makeEvent("error", wsObj));
        dispatch("onerror", event.get());
        // Runs after the handler, so the object keeps its root while onerror executes.
        unrootOnce(wsObj);
    }

    void onClose(WebSocket* ws) override
    {
        if (pellum2d::Application::getInstance() == nullptr) return;
        // Without a running engine just the script part is skipped; the releases at the end still
        // happen, so the native objects do not depend on script being alive.
        if (scriptAlive()) {
            v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
            se::Object* wsObj = mapped(ws);
            if (wsObj != nullptr) {
                se::HandleObject event(makeEvent("close", wsObj));
                dispatch("onclose", event.get());
                unrootOnce(wsObj);
                // Counterpart of the attachObject in WebSocket_close. It is also reached when
                // script never called close, for example when the peer ended the connection.
                se::ScriptEngine::getInstance()->getGlobalObject()->detachObject(wsObj);
            }
            // Nothing more will be delivered: the delegate's own hold on the script object goes
            // too, or the object (and with it the connection) could never be collected.
            _scriptObject.setUndefined();
        }
        // The connection's own references; either release may destroy this delegate.
        ws->release();
        release();
    }

private:
    // Events need the application and a running script engine.
    static bool scriptAlive()
    {
        // More than a test: when it succeeds it has also cleared any pending exception, so an
        // earlier script error does not leak into this event's handler.
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (pellum2d::Application::getInstance() == nullptr || !engine->isValid()) return false;
        engine->clearException();
        return true;
    }

    static se::Object* mapped(WebSocket* ws)
    {
        // The lookup goes by the native pointer. Null means the script object is no longer mapped,
        // and callers then drop the event.
        auto iter = se::NativePtrToObjectMap::find(ws);
        return iter == se::NativePtrToObjectMap::end() ? nullptr : iter->second;
    }

    static se::Object* makeEvent(const char* type, se::Object* target)
    {
        // The caller owns the returned object and puts it in a HandleObject, which keeps it alive
        // through the handler call and lets go at the end of the scope.
        se::Object* event = se::Object::createPlainObject();
        event->setProperty("type", se::Value(type));
        event->setProperty("target", se::Value(target));
        return event;
    }

    static void unrootOnce(se::Object* obj)
    {
        // Takes away one root per call and none when the object has none, so an error followed by
        // a close can both come through here.
        if (obj->isRooted()) obj->unroot();
    }

    void dispatch(const char* name, se::Object* event)
    {
        se::Value handler;
        // The handler is looked up anew for each event, so script may set or replace it at any
        // time before the event. It is called with the socket object as this; a missing or
        // non-function handler is reported and the event is dropped.
        if (_scriptObject.isObject() && _scriptObject.toObject()->getProperty(name, &handler) && handler.isObject() &&
            handler.toObject()->isFunction()) {
            se::ValueArray args;
            args.push_back(se::Value(event));
            handler.toObject()->call(args, _scriptObject.toObject());
        } else {
            SE_REPORT_ERROR("Can't get %s function!", name);
        }
    }

    se::Value _scriptObject;
};

// Runs when the script object is collected and gives up the references that came from new in the
// constructor. A connection that is still open is asked to close, and its own references keep
// socket and delegate alive until onClose.
bool WebSocket_finalize(se::State& s)
{
    auto* ws = static_cast<WebSocket*>(s.nativeThisObject());
    if (ws->getReadyState() != WebSocket::State::CLOSED) ws->closeAsync();
    // The getter returns the Delegate interface, which has no release of its own here; the cast
    // reaches the Ref side. It must come before the socket's reference is dropped, since the
    // pointer is read from the socket.
    auto* delegate = dynamic_cast<JSB_WebSocketDelegate*>(ws->getDelegate());
    if (delegate != nullptr) delegate->release();
    // After onClose the count has gone from 2 to 1, so this is the last reference and autorelease
    // postpones the destruction until the pool is drained. Before onClose the count is 2, and
    // release leaves 1 for the connection.
    if (ws->getReferenceCount() == 1) ws->autorelease();
    else ws->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(WebSocket_finalize)

bool WebSocket_constructor(se::State& s)
{
    se::Object* obj = s.thisObject();
    const auto& args = s.args();
    const int argc = static_cast<int>(args.size());
    bool ok = false;
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1<= and <=3", argc);
    } else {
        std::string url;
        seval_to_std_string(args[0], &url);
        std::vector<std::string> protocols;
        std::string caFile;
        if (argc >= 2) {
            const se::Value& list = args[1];
            if (list.isObject() && list.toObject()->isArray()) {
                // The protocols the array holds (a sparse array's holes are not read).
                list.toObject()->forEachArrayElement([&](uint32_t, const se::Value& element) {
                    std::string protocol;
                    // An element that cannot be converted is left out; returning true continues
                    // with the next one.
                    if (seval_to_std_string(element, &protocol)) protocols.push_back(protocol);
                    return true;
                });
            } else if (list.isString()) {
                protocols.push_back(list.toString());
            }
            if (argc == 3) seval_to_std_string(args[2], &caFile);
        }

        auto* ws = new WebSocket();
        auto* delegate = new JSB_WebSocketDelegate();
        // With a URL alone init gets a null protocol list; with a second argument it gets a list,
        // even an empty one. For example (url, "chat") passes one protocol, and (url, ["a", "b"])
        // passes two.
        if (ws->init(*delegate, url, argc >= 2 ? &protocols : nullptr, caFile)) {
            // Everything from here on happens after init has succeeded, so a failed connection
            // leaves no root, private data or extra reference behind. The two retain calls are the
            // connection's share, given back in onClose.
            delegate->setScriptObject(obj);
            ws->retain();
            delegate->retain();
            obj->setProperty("url", args[0]);
            obj->setProperty("URL", args[0]);
            obj->setProperty("protocol", se::Value(""));
            obj->setPrivateData(ws);
            obj->root();
            ok = true;
        } else {
            // Just the references from new exist at this point, so one release each balances them.
            ws->release();
            delegate->release();
            SE_REPORT_ERROR("WebSocket init failed!");
        }
    }

    se::Value ctor;
    // An optional script-side hook, called with the same arguments; its result does not change
    // what the constructor returns.
    if (obj->getProperty("_ctor", &ctor) && ctor.isObject() && ctor.toObject()->isFunction())
        ctor.toObject()->call(args, obj);
    return ok;
}
SE_BIND_CTOR(WebSocket_constructor, __jsb_WebSocket_class, WebSocket_finalize)

bool WebSocket_send(se::State& s)
{
    WebSocket* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_PRECONDITION2(ws, false, "WebSocket_send : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1", static_cast<int>(args.size()));
        return false;
    }
    const se::Value& message = args[0];
    // Strings go out as text and objects as bytes. Any other value sends nothing, yet the call
    // still succeeds.
    if (message.isString()) {
        ws->send(message.toString());
    } else if (message.isObject()) {
        se::Object* data = message.toObject();
        uint8_t* bytes = nullptr;
        size_t length = 0;
        bool viewed = false;
        if (data->isTypedArray()) viewed = data->getTypedArrayData(&bytes, &length);
        else if (data->isArrayBuffer()) viewed = data->getArrayBufferData(&bytes, &length);
        // The native length is an unsigned int, so a larger size would be cut by the cast:
        // 0x100000001 would become 1. Such a buffer, like an object without readable bytes, is
        // treated as empty.
        if (!viewed || length > 0xffffffffu) {
            bytes = nullptr;
            length = 0;
        }
        // Gives an empty message a valid address to point at, with length 0, instead of a null
        // pointer.
        static const unsigned char none = 0;
        ws->send(bytes != nullptr ? bytes : &none, static_cast<unsigned int>(length));
    }
    return true;
}
SE_BIND_FUNC(WebSocket_send)

bool WebSocket_close(se::State& s)
{
    WebSocket* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_PRECONDITION2(ws, false, "WebSocket_close : Invalid Native Object");
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc == 0) {
        ws->closeAsync();
    } else if (argc == 1) {
        if (args[0].isString() || args[0].isNumber()) ws->closeAsync(0, std::string());
    } else if (argc == 2) {
        const se::Value& code = args[0];
        const se::Value& reason = args[1];
        // For example close(1000, "bye") passes 1000 and "bye", while close(1000, null) passes
        // 1000 and an empty reason. With the code null or undefined, a string reason goes out with
        // code 0, and two missing values act like close() without arguments.
        if (code.isNumber() && (reason.isString() || reason.isNullOrUndefined())) {
            int32_t value = 0;
            seval_to_int32(code, &value);
            ws->closeAsync(value, reason.isString() ? reason.toString() : std::string());
        } else if (code.isNullOrUndefined() && reason.isString()) {
            ws->closeAsync(0, reason.toString());
        } else if (code.isNullOrUndefined() && reason.isNullOrUndefined()) {
            ws->closeAsync();
        }
    }
    // Kept reachable until its close event, whatever the arguments.
    se::ScriptEngine::getInstance()->getGlobalObject()->attachObject(s.thisObject());
    return true;
}
SE_BIND_FUNC(WebSocket_close)

bool WebSocket_getReadyState(se::State& s)
{
    WebSocket* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_PRECONDITION2(ws, false, "WebSocket_getReadyState : Invalid Native Object");
    s.rval().setInt32(static_cast<int32_t>(ws->getReadyState()));
    return true;
}
SE_BIND_PROP_GET(WebSocket_getReadyState)

bool WebSocket_getBufferedAmount(se::State& s)
{
    WebSocket* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_PRECONDITION2(ws, false, "WebSocket_getBufferedAmount : Invalid Native Object");
    // Passed as a double, the script number type, which is exact for integers up to 2^53.
    s.rval().setNumber(static_cast<double>(ws->getBufferedAmount()));
    return true;
}
SE_BIND_PROP_GET(WebSocket_getBufferedAmount)

bool WebSocket_getExtensions(se::State& s)
{
    WebSocket* ws = static_cast<WebSocket*>(s.nativeThisObject());
    SE_PRECONDITION2(ws, false, "WebSocket_getExtensions : Invalid Native Object");
    s.rval().setString(ws->getExtensions());
    return true;
}
SE_BIND_PROP_GET(WebSocket_getExtensions)

#define WEBSOCKET_STATE_GETTER(name)                                          \
    bool WebSocket_get_##name(se::State& s)                                   \
    {                                                                         \
        s.rval().setInt32(static_cast<int32_t>(WebSocket::State::name));      \
        return true;                                                          \
    }                                                                         \
    SE_BIND_PROP_GET(WebSocket_get_##name)

WEBSOCKET_STATE_GETTER(CONNECTING)
WEBSOCKET_STATE_GETTER(OPEN)
WEBSOCKET_STATE_GETTER(CLOSING)
WEBSOCKET_STATE_GETTER(CLOSED)

} // namespace

bool register_all_websocket(se::Object* global)
{
    // Members are defined on the class before install puts it into the global object. A null
    // setter makes a property read-only from script.
    se::Class* cls = se::Class::create("WebSocket", global, nullptr, WebSocket_constructorRegistry);
    if (cls == nullptr) {
        pellum2d::log("register_all_websocket: the script class WebSocket could not be created");
        return false;
    }
    cls->defineFinalizeFunction(WebSocket_finalizeRegistry);
    cls->defineFunction("send", WebSocket_sendRegistry);
    cls->defineFunction("close", WebSocket_closeRegistry);
    cls->defineProperty("readyState", WebSocket_getReadyStateRegistry, nullptr);
    cls->defineProperty("bufferedAmount", WebSocket_getBufferedAmountRegistry, nullptr);
    cls->defineProperty("extensions", WebSocket_getExtensionsRegistry, nullptr);
    cls->defineProperty("CONNECTING", WebSocket_get_CONNECTINGRegistry, nullptr);
    cls->defineProperty("OPEN", WebSocket_get_OPENRegistry, nullptr);
    cls->defineProperty("CLOSING", WebSocket_get_CLOSINGRegistry, nullptr);
    cls->defineProperty("CLOSED", WebSocket_get_CLOSEDRegistry, nullptr);
    cls->install();
    JSBClassType::registerClass<WebSocket>(cls);
    __jsb_WebSocket_class = cls;

    // The state constants are read on the constructor too.
    se::Value ctor;
    // The definitions above serve instances, as in socket.OPEN; these serve WebSocket.OPEN and
    // reuse the same getters, which need no native object. If the constructor cannot be read back
    // this step is skipped and registration still succeeds.
    if (global->getProperty("WebSocket", &ctor) && ctor.isObject()) {
        se::Object* ctorObj = ctor.toObject();
        ctorObj->defineProperty("CONNECTING", WebSocket_get_CONNECTINGRegistry, nullptr);
        ctorObj->defineProperty("OPEN", WebSocket_get_OPENRegistry, nullptr);
        ctorObj->defineProperty("CLOSING", WebSocket_get_CLOSINGRegistry, nullptr);
        ctorObj->defineProperty("CLOSED", WebSocket_get_CLOSEDRegistry, nullptr);
    }
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
