// The global script class XMLHttpRequest over the native XMLHttpRequest: seven methods, ten
// properties, and the native event callbacks turned into calls of the object's "on..." handler
// properties. The object is rooted from load start to load end so that a request in flight is
// not collected.
#include "jsb_xmlhttprequest.h"

#include <cmath>
#include <string>

#include "base/PMAutoreleasePool.h"
#include "base/PMData.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "network/PMXMLHttpRequest.h"
#include "platform/PMApplication.h"

// Backs the script XMLHttpRequest object with a native one: scripts call bound functions that
// unpack the arguments, forward them to the native request and convert its answer back. Events
// travel the other way, from the native callbacks installed by the constructor through callHandler
// to whichever function the script object holds under that event's name. The native request is the
// script object's private data; the constructor attaches it and the finalizer gives its count
// back. register_all_xmlhttprequest must run before scripts can construct the class, and it also
// fills this pointer, which stays null if class creation fails.
se::Class* __jsb_XMLHttpRequest_class = nullptr;

namespace {

// Calls the object's handler property `name`, whatever it holds at this moment, with the
// object as `this`. Skipped once the application or the script engine is gone.
void callHandler(const se::Value& thisVal, const char* name)
{
    // The handler is looked up by name at each event rather than stored, so a script may assign,
    // replace or clear it at any time after construction, even between two events of one request.
    // A missing property, null or a value that is not a function is passed over without an error.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (pellum2d::Application::_instance == nullptr || !engine->isValid() || !thisVal.isObject()) return;
    // Clears an exception left by earlier script, so that it is not taken for one raised by this
    // handler.
    engine->clearException();
    // Native events can arrive with no script call on the stack, so the V8 handles made by the
    // lookup and the call need a scope of their own.
    v8::HandleScope scope(engine->_getIsolate());
    se::Object* obj = thisVal.toObject();
    se::Value handler;
    // The handler gets no arguments, so there is no event object; it reads the request's state
    // through `this`. Its return value is dropped.
    if (obj->getProperty(name, &handler) && handler.isObject() && handler.toObject()->isFunction())
        handler.toObject()->call(se::EmptyValueArray, obj);
}

// Runs when the script object is collected and gives back the count the constructor's `new`
// created. If other native code still holds the request, it lives on after this.
bool XMLHttpRequest_finalize(se::State& s)
{
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    printf("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(xhr));
    fflush(stdout);
    // With one count left, a plain release would destroy the request here, in the middle of
    // finalizing, and with it the callbacks whose captured values refer to this same script
    // object. Autorelease puts that off until the pool drains. With a higher count, release
    // destroys nothing and can be called directly.
    if (xhr->getReferenceCount() == 1) xhr->autorelease();
    else xhr->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(XMLHttpRequest_finalize)

bool XMLHttpRequest_constructor(se::State& s)
{
    se::Object* obj = s.thisObject();
    // The new request starts with one count and is not retained here, so that count belongs to the
    // script object.
    auto* xhr = new XMLHttpRequest();
    obj->setPrivateData(xhr);

    // The false argument makes a value that refers to the script object without rooting it. The
    // request owns the callbacks and they own this value, so a rooting value would keep the script
    // object from ever being collected and its finalizer from running.
    se::Value thisVal(obj, false);
    xhr->onloadstart = [thisVal]() {
        // Rooted before the handler runs, so a collection during the handler cannot take the
        // object. Each root here needs one matching onloadend: without it the object stays rooted
        // for good.
        if (se::ScriptEngine::getInstance()->isValid()) thisVal.toObject()->root();
        callHandler(thisVal, "onloadstart");
    };
    xhr->onload = [thisVal]() { callHandler(thisVal, "onload"); };
    xhr->onloadend = [thisVal]() {
        // The reverse order of onloadstart: the handler runs while the object is still rooted, and
        // the root goes afterwards. The engine is checked after the handler because the handler
        // itself may have led to its shutdown.
        callHandler(thisVal, "onloadend");
        if (se::ScriptEngine::getInstance()->isValid()) thisVal.toObject()->unroot();
    };
    xhr->onreadystatechange = [thisVal]() { callHandler(thisVal, "onreadystatechange"); };
    xhr->onabort = [thisVal]() { callHandler(thisVal, "onabort"); };
    xhr->onerror = [thisVal]() { callHandler(thisVal, "onerror"); };
    xhr->ontimeout = [thisVal]() { callHandler(thisVal, "ontimeout"); };

    se::Value ctor;
    // `_ctor` is looked up on the object and its prototypes and receives the arguments given to
    // `new`. It runs last, so it can already use the native request and its events. Its absence is
    // no error.
    if (obj->getProperty("_ctor", &ctor) && ctor.isObject() && ctor.toObject()->isFunction())
        ctor.toObject()->call(s.args(), obj);
    return true;
}
SE_BIND_CTOR(XMLHttpRequest_constructor, __jsb_XMLHttpRequest_class, XMLHttpRequest_finalize)

bool XMLHttpRequest_open(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_open : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", static_cast<int>(args.size()));
        return false;
    }
    std::string method, url;
    seval_to_std_string(args[0], &method);
    seval_to_std_string(args[1], &url);
    // The conversions may have run script; the request must still be there.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "XMLHttpRequest_open : Invalid Native Object");
    s.rval().setBoolean(xhr->open(method, url));
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_open)

bool XMLHttpRequest_abort(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_abort : Invalid Native Object");
    xhr->abort();
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_abort)

bool XMLHttpRequest_send(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_send : Invalid Native Object");
    const auto& args = s.args();
    if (args.empty() || args[0].isNullOrUndefined()) {
        xhr->send();
        return true;
    }
    const se::Value& body = args[0];
    if (body.isString()) {
        xhr->sendString(body.toString());
        return true;
    }
    if (body.isObject()) {
        se::Object* obj = body.toObject();
        // Both are filled by the branch that matches the object's kind; a failed read returns
        // before they are used.
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (obj->isTypedArray()) {
            SE_PRECONDITION2(obj->getTypedArrayData(&bytes, &length), false, "Failed to get data of TypedArray!");
        } else if (obj->isArrayBuffer()) {
            SE_PRECONDITION2(obj->getArrayBufferData(&bytes, &length), false,
                             "Failed to get data of ArrayBufferObject!");
        } else {
            // A plain object is not turned into JSON here: the condition is constantly false, so
            // the macro reports the error and leaves the function.
            SE_PRECONDITION2(false, false, "args[0] isn't a typed array or an array buffer");
        }
        // The bytes are copied out of memory owned by the script engine, so what is sent does not
        // depend on the script's buffer staying alive or unchanged.
        pellum2d::Data data;
        data.copy(bytes, static_cast<ssize_t>(length));
        xhr->sendBinary(data);
        return true;
    }
    // Null, undefined, strings and objects have been dealt with above, which is why the message
    // tells just a boolean from a number.
    SE_PRECONDITION2(false, false, "args[0] type: %s isn't supported!", body.isBoolean() ? "boolean" : "number");
    return false;
}
SE_BIND_FUNC(XMLHttpRequest_send)

bool XMLHttpRequest_setRequestHeader(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_setRequestHeader : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", static_cast<int>(args.size()));
        return false;
    }
    // Both strings are converted before the native request is touched, so it is not left with half
    // a header if script run by a conversion destroys it.
    std::string name, value;
    seval_to_std_string(args[0], &name);
    seval_to_std_string(args[1], &value);
    // The conversions may have run script; the request must still be there.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "XMLHttpRequest_setRequestHeader : Invalid Native Object");
    xhr->setRequestHeader(name, value);
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_setRequestHeader)

bool XMLHttpRequest_getAllResponseHeaders(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getAllResponseHeaders : Invalid Native Object");
    s.rval().setString(xhr->getAllResponseHeaders());
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_getAllResponseHeaders)

bool XMLHttpRequest_getResonpseHeader(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getResonpseHeader : Invalid Native Object");
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting > 0", static_cast<int>(args.size()));
        return false;
    }
    std::string name;
    seval_to_std_string(args[0], &name);
    // The conversions may have run script; the request must still be there.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "XMLHttpRequest_getResonpseHeader : Invalid Native Object");
    s.rval().setString(xhr->getResonpseHeader(name));
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_getResonpseHeader)

bool XMLHttpRequest_overrideMimeType(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_overrideMimeType : Invalid Native Object");
    const auto& args = s.args();
    // A missing or non-string argument leaves the MIME type as it is and still counts as success,
    // so scripts see no error.
    if (!args.empty() && args[0].isString()) xhr->overrideMimeType(args[0].toString());
    return true;
}
SE_BIND_FUNC(XMLHttpRequest_overrideMimeType)

bool XMLHttpRequest_getMIMEType(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getMIMEType : Invalid Native Object");
    s.rval().setString(xhr->getMimeType());
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getMIMEType)

bool XMLHttpRequest_getReadyState(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getReadyState : Invalid Native Object");
    // Scripts receive the native enum's numeric value, so changing the order or values of
    // ReadyState changes what scripts compare against.
    s.rval().setInt32(static_cast<int32_t>(xhr->getReadyState()));
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getReadyState)

bool XMLHttpRequest_getStatus(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getStatus : Invalid Native Object");
    s.rval().setInt32(static_cast<int32_t>(xhr->getStatus()));
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getStatus)

bool XMLHttpRequest_getStatusText(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getStatusText : Invalid Native Object");
    s.rval().setString(xhr->getStatusText());
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getStatusText)

bool XMLHttpRequest_getResponseText(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getResponseText : Invalid Native Object");
    s.rval().setString(xhr->getResponseText());
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseText)

bool XMLHttpRequest_getResponseXML(se::State& s)
{
    s.rval().setNull();
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseXML)

bool XMLHttpRequest_getResponse(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getResponse : Invalid Native Object");
    using Type = XMLHttpRequest::ResponseType;
    // No ready-state test here, so a script reading during loading gets whatever text the native
    // request holds at that point.
    if (xhr->getResponseType() == Type::STRING) {
        s.rval().setString(xhr->getResponseText());
        return true;
    }
    if (xhr->getReadyState() != XMLHttpRequest::ReadyState::DONE) {
        s.rval().setNull();
        return true;
    }
    if (xhr->getResponseType() == Type::ARRAY_BUFFER) {
        const pellum2d::Data& data = xhr->getResponseData();
        // The handle keeps the new buffer alive until the result value has taken it, then lets go
        // at the end of the block. An empty handle means the buffer could not be made, and scripts
        // get null.
        se::HandleObject buffer(se::Object::createArrayBufferObject(data.getBytes(), static_cast<size_t>(data.getSize())));
        if (buffer.isEmpty()) s.rval().setNull();
        else s.rval().setObject(buffer.get());
        return true;
    }
    if (xhr->getResponseType() == Type::JSON) {
        // The text is parsed again at each read, so two reads of `response` give two separate
        // objects. Text that cannot be parsed gives null.
        se::HandleObject json(se::Object::createJSONObject(xhr->getResponseText()));
        if (json.isEmpty()) s.rval().setNull();
        else s.rval().setObject(json.get());
        return true;
    }
    SE_PRECONDITION2(false, false, "Invalid response type");
    return false;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponse)

bool XMLHttpRequest_getTimeout(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getTimeout : Invalid Native Object");
    s.rval().setUlong(xhr->getTimeout());
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getTimeout)

bool XMLHttpRequest_setTimeout(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_setTimeout : Invalid Native Object");
    const auto& args = s.args();
    // NaN is of number type, so it needs its own test; without it, it would fail both comparisons
    // below and reach the integer cast.
    const bool isNumber = !args.empty() && args[0].isNumber() && !std::isnan(args[0].toNumber());
    SE_PRECONDITION2(isNumber, false, "args[0] isn't a number");
    // Negative times count as none; the cap keeps the conversion defined.
    const double requested = args[0].toNumber();
    // For example, -5 becomes 0, 1500.7 is cut to 1500, and infinity becomes the cap, which is 2
    // to the power 53.
    const unsigned long timeout =
        requested <= 0 ? 0ul : requested >= 9007199254740992.0 ? 9007199254740992ul : static_cast<unsigned long>(requested);
    // Just a warning: the value is still applied below. 49.9 is cut to 49 and logs, while 50 does
    // not.
    if (timeout <= 49) {
        SE_LOGE("The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!\n", timeout);
    }
    xhr->setTimeout(timeout);
    return true;
}
SE_BIND_PROP_SET(XMLHttpRequest_setTimeout)

bool XMLHttpRequest_getResponseType(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_getResponseType : Invalid Native Object");
    // These names must stay the same as those XMLHttpRequest_setResponseType accepts, so that a
    // script can read the type and later write it back.
    switch (xhr->getResponseType()) {
    case XMLHttpRequest::ResponseType::STRING: s.rval().setString("text"); break;
    case XMLHttpRequest::ResponseType::ARRAY_BUFFER: s.rval().setString("arraybuffer"); break;
    case XMLHttpRequest::ResponseType::JSON: s.rval().setString("json"); break;
    default: break;
    }
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getResponseType)

bool XMLHttpRequest_setResponseType(se::State& s)
{
    XMLHttpRequest* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    SE_PRECONDITION2(xhr, false, "XMLHttpRequest_setResponseType : Invalid Native Object");
    std::string type;
    // A missing argument is converted as undefined instead of reading past the end of an empty
    // list.
    seval_to_std_string(s.args().empty() ? se::Value::Undefined : s.args()[0], &type);
    // The conversions may have run script; the request must still be there.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "XMLHttpRequest_setResponseType : Invalid Native Object");
    using Type = XMLHttpRequest::ResponseType;
    // The match is exact and case-sensitive: "json" is accepted, "JSON" is not. An unknown name is
    // reported and leaves the current type in place.
    if (type == "text") xhr->setResponseType(Type::STRING);
    else if (type == "arraybuffer") xhr->setResponseType(Type::ARRAY_BUFFER);
    else if (type == "document") xhr->setResponseType(Type::DOCUMENT);
    else if (type == "json") xhr->setResponseType(Type::JSON);
    else SE_PRECONDITION2(false, false, "The response type isn't supported!");
    return true;
}
SE_BIND_PROP_SET(XMLHttpRequest_setResponseType)

bool XMLHttpRequest_getWithCredentials(se::State& s)
{
    printf("XMLHttpRequest.withCredentials isn't implemented on JSB!\n");
    fflush(stdout);
    return true;
}
SE_BIND_PROP_GET(XMLHttpRequest_getWithCredentials)

} // namespace

// Builds the script class on the given global object. The functions and properties are defined
// before install(), which finishes the class; the type mapping and the class pointer are set after
// it. Returns false if the class cannot be created.
bool register_all_xmlhttprequest(se::Object* global)
{
    se::Class* cls = se::Class::create("XMLHttpRequest", global, nullptr, XMLHttpRequest_constructorRegistry);
    if (cls == nullptr) {
        pellum2d::log("register_all_xmlhttprequest: the script class XMLHttpRequest could not be created");
        return false;
    }
    cls->defineFinalizeFunction(XMLHttpRequest_finalizeRegistry);

    cls->defineFunction("open", XMLHttpRequest_openRegistry);
    cls->defineFunction("abort", XMLHttpRequest_abortRegistry);
    cls->defineFunction("send", XMLHttpRequest_sendRegistry);
    cls->defineFunction("setRequestHeader", XMLHttpRequest_setRequestHeaderRegistry);
    cls->defineFunction("getAllResponseHeaders", XMLHttpRequest_getAllResponseHeadersRegistry);
    // The script name differs in spelling from the C++ function and the native method behind it,
    // so a search for one does not find the other.
    cls->defineFunction("getResponseHeader", XMLHttpRequest_getResonpseHeaderRegistry);
    cls->defineFunction("overrideMimeType", XMLHttpRequest_overrideMimeTypeRegistry);

    // A null setter makes the property read-only for scripts; timeout and responseType are the two
    // that can be written. The "on..." handlers are not defined here, being ordinary properties
    // that scripts put on the object.
    cls->defineProperty("__mimeType", XMLHttpRequest_getMIMETypeRegistry, nullptr);
    cls->defineProperty("readyState", XMLHttpRequest_getReadyStateRegistry, nullptr);
    cls->defineProperty("status", XMLHttpRequest_getStatusRegistry, nullptr);
    cls->defineProperty("statusText", XMLHttpRequest_getStatusTextRegistry, nullptr);
    cls->defineProperty("responseText", XMLHttpRequest_getResponseTextRegistry, nullptr);
    cls->defineProperty("responseXML", XMLHttpRequest_getResponseXMLRegistry, nullptr);
    cls->defineProperty("response", XMLHttpRequest_getResponseRegistry, nullptr);
    cls->defineProperty("timeout", XMLHttpRequest_getTimeoutRegistry, XMLHttpRequest_setTimeoutRegistry);
    cls->defineProperty("responseType", XMLHttpRequest_getResponseTypeRegistry,
                        XMLHttpRequest_setResponseTypeRegistry);
    cls->defineProperty("withCredentials", XMLHttpRequest_getWithCredentialsRegistry, nullptr);

    cls->install();
    // Links the native type to this class, so that conversions that start from a native type can
    // find its script class.
    JSBClassType::registerClass<XMLHttpRequest>(cls);
    __jsb_XMLHttpRequest_class = cls;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
