// jsb.WebView: the web view's script class, written by hand in the shape of the generated
// bindings because several of its functions have no table form: the finalizer leaves the native
// web view alive (only destroy() releases it), destroy() cuts the script object loose, the four
// navigation callbacks are called with the view's script object as `this` and the view as
// their first argument, and should-start answers with the callback's result.
#include "jsb_webview.h"

#include <functional>
#include <new>
#include <string>

#include "base/PMLog.h"
#include "jsb_bound_method.h"
#include "jsb_conversions.h"
#include "jsb_script_function.h"
#include "widgets/WebView.h"

using pellum2d::WebView;
using pellum2d::jsbinternal::callMethod;

se::Object* __jsb_pellum2d_WebView_proto = nullptr;
se::Class* __jsb_pellum2d_WebView_class = nullptr;

namespace {

// Calls a navigation callback with (the web view, the address) and `this` the web view's
// script object; an exception is reported and goes no further. The call's result, when asked
// for, is converted to a boolean (false when nothing was called).
bool callNavigationCallback(const se::Value& func, const se::Value& self, WebView* webView, const std::string& url,
                            bool* answer)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->clearException();
    if (!engine->isValid()) return false;
    v8::HandleScope scope(engine->_getIsolate());
    se::ValueArray args(2);
    // The view's script object, or a new one holding a count of its own if the mapping was lost.
    native_ptr_to_seval<WebView>(webView, __jsb_pellum2d_WebView_class, &args[0]);
    std_string_to_seval(url, &args[1]);
    if (!answer) return pellum2d::jsbinternal::callAttachedFunction(func, self, args);
    se::Value result;
    if (!pellum2d::jsbinternal::callAttachedFunction(func, self, args, &result)) {
        *answer = false;
        return false;
    }
    // The bridge's boolean conversion always succeeds.
    seval_to_boolean(result, answer);
    return true;
}

// The function given to a callback setter, kept by the view's script object (or rooted by the
// callback when the adapter cannot attach it); null for anything that is not a function.
bool attachedFunction(se::State& s, const se::Value& arg, se::Value* func, se::Value* self)
{
    if (!arg.isObject() || !arg.toObject()->isFunction() || s.thisObject() == nullptr) return false;
    *func = pellum2d::jsbinternal::keepFunction(s.thisObject(), arg.toObject());
    self->setObject(s.thisObject());
    return true;
}

template <typename Setter>
bool setCallback(se::State& s, const char* function, Setter set)
{
    auto* cobj = static_cast<WebView*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(function, cobj, "%s : Invalid Native Object", function);
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    se::Value func, self;
    set(cobj, attachedFunction(s, args[0], &func, &self), func, self);
    return true;
}

// The getters copy the native callback and give nothing back to scripts.
template <typename Getter>
bool getCallback(se::State& s, const char* function, Getter get)
{
    auto* cobj = static_cast<WebView*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(function, cobj, "%s : Invalid Native Object", function);
    if (!s.args().empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)s.args().size(), 0);
        return false;
    }
    auto copy = (cobj->*get)();
    (void)copy;
    return true;
}

} // namespace

// The bound function js_webview_WebView_<method>: arguments and result convert directly.
#define JSB_WEBVIEW_METHOD(method)                                      \
    static bool js_webview_WebView_##method(se::State& s)               \
    {                                                                   \
        return callMethod(s, __FUNCTION__, &WebView::method);           \
    }                                                                   \
    SE_BIND_FUNC(js_webview_WebView_##method)

JSB_WEBVIEW_METHOD(loadURL)
JSB_WEBVIEW_METHOD(loadFile)
JSB_WEBVIEW_METHOD(loadData)
JSB_WEBVIEW_METHOD(stopLoading)
JSB_WEBVIEW_METHOD(reload)
JSB_WEBVIEW_METHOD(canGoBack)
JSB_WEBVIEW_METHOD(canGoForward)
JSB_WEBVIEW_METHOD(goBack)
JSB_WEBVIEW_METHOD(goForward)
JSB_WEBVIEW_METHOD(evaluateJS)
JSB_WEBVIEW_METHOD(setJavascriptInterfaceScheme)
JSB_WEBVIEW_METHOD(setScalesPageToFit)
JSB_WEBVIEW_METHOD(setVisible)
JSB_WEBVIEW_METHOD(setFrame)
JSB_WEBVIEW_METHOD(setBounces)
JSB_WEBVIEW_METHOD(setBackgroundTransparent)

// One argument (the base URL is then "") or two.
static bool js_webview_WebView_loadHTMLString(se::State& s)
{
    auto* cobj = static_cast<WebView*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_webview_WebView_loadHTMLString : Invalid Native Object");
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc == 1 || argc == 2) {
        std::string html;
        std::string baseURL;
        bool ok = seval_to_std_string(args[0], &html);
        if (argc == 2) ok &= seval_to_std_string(args[1], &baseURL);
        SE_PRECONDITION2(ok, false, "js_webview_WebView_loadHTMLString : Error processing arguments");
        // The conversions may have run script that destroyed the view.
        SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_webview_WebView_loadHTMLString : Invalid Native Object");
        cobj->loadHTMLString(html, baseURL);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
    return false;
}
SE_BIND_FUNC(js_webview_WebView_loadHTMLString)

static bool js_webview_WebView_setOnShouldStartLoading(se::State& s)
{
    return setCallback(s, __FUNCTION__, [](WebView* cobj, bool given, const se::Value& func, const se::Value& self) {
        WebView::ShouldStartLoadingCallback callback;
        if (given) {
            callback = [func, self](WebView* webView, const std::string& url) {
                bool answer = false;
                callNavigationCallback(func, self, webView, url, &answer);
                return answer;
            };
        }
        cobj->setOnShouldStartLoading(callback);
    });
}
SE_BIND_FUNC(js_webview_WebView_setOnShouldStartLoading)

// The three callbacks without an answer.
#define JSB_WEBVIEW_CALLBACK_SETTER(setter)                                                                   \
    static bool js_webview_WebView_##setter(se::State& s)                                                    \
    {                                                                                                        \
        return setCallback(s, __FUNCTION__,                                                                  \
                           [](WebView* cobj, bool given, const se::Value& func, const se::Value& self) {     \
                               WebView::ccWebViewCallback callback;                                          \
                               if (given) {                                                                  \
                                   callback = [func, self](WebView* webView, const std::string& url) {       \
                                       callNavigationCallback(func, self, webView, url, nullptr);            \
                                   };                                                                        \
                               }                                                                             \
                               cobj->setter(callback);                                                       \
                           });                                                                               \
    }                                                                                                        \
    SE_BIND_FUNC(js_webview_WebView_##setter)

JSB_WEBVIEW_CALLBACK_SETTER(setOnDidFinishLoading)
JSB_WEBVIEW_CALLBACK_SETTER(setOnDidFailLoading)
JSB_WEBVIEW_CALLBACK_SETTER(setOnJSCallback)

#define JSB_WEBVIEW_CALLBACK_GETTER(getter)                                      \
    static bool js_webview_WebView_##getter(se::State& s)                       \
    {                                                                           \
        return getCallback(s, __FUNCTION__, &WebView::getter);                  \
    }                                                                           \
    SE_BIND_FUNC(js_webview_WebView_##getter)

JSB_WEBVIEW_CALLBACK_GETTER(getOnShouldStartLoading)
JSB_WEBVIEW_CALLBACK_GETTER(getOnDidFinishLoading)
JSB_WEBVIEW_CALLBACK_GETTER(getOnDidFailLoading)
JSB_WEBVIEW_CALLBACK_GETTER(getOnJSCallback)

// Releases the native web view (normally its last count, taking its page with it) and cuts the
// script object loose; a second call finds nothing to do.
static bool js_webview_WebView_destroy(se::State& s)
{
    return pellum2d::jsbinternal::releaseAndCutLoose<WebView>(s);
}
SE_BIND_FUNC(js_webview_WebView_destroy)

// A new autoreleased web view; the script object made for it holds one count.
static bool js_webview_WebView_create(se::State& s)
{
    const size_t argc = s.args().size();
    if (argc != 0) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
        return false;
    }
    WebView* result = WebView::create();
    bool ok = native_ptr_to_seval<WebView>(result, __jsb_pellum2d_WebView_class, &s.rval());
    SE_PRECONDITION2(ok, false, "js_webview_WebView_create : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_webview_WebView_create)

// The native web view outlives its script object: scripts must call destroy().
static bool js_pellum2d_WebView_finalize(se::State& s)
{
    return true;
}
SE_BIND_FINALIZE_FUNC(js_pellum2d_WebView_finalize)

static bool js_webview_WebView_constructor(se::State& s)
{
    return pellum2d::jsbinternal::constructRefNative<WebView>(s);
}
SE_BIND_CTOR(js_webview_WebView_constructor, __jsb_pellum2d_WebView_class, js_pellum2d_WebView_finalize)

bool js_register_webview_WebView(se::Object* obj)
{
    auto* cls = se::Class::create("WebView", obj, nullptr, js_webview_WebView_constructorRegistry);
    if (cls == nullptr) {
        pellum2d::log("js_register_webview_WebView: the script class WebView could not be created");
        return false;
    }
    cls->defineFunction("loadURL", js_webview_WebView_loadURLRegistry);
    cls->defineFunction("loadFile", js_webview_WebView_loadFileRegistry);
    cls->defineFunction("loadHTMLString", js_webview_WebView_loadHTMLStringRegistry);
    cls->defineFunction("loadData", js_webview_WebView_loadDataRegistry);
    cls->defineFunction("stopLoading", js_webview_WebView_stopLoadingRegistry);
    cls->defineFunction("reload", js_webview_WebView_reloadRegistry);
    cls->defineFunction("canGoBack", js_webview_WebView_canGoBackRegistry);
    cls->defineFunction("canGoForward", js_webview_WebView_canGoForwardRegistry);
    cls->defineFunction("goBack", js_webview_WebView_goBackRegistry);
    cls->defineFunction("goForward", js_webview_WebView_goForwardRegistry);
    cls->defineFunction("evaluateJS", js_webview_WebView_evaluateJSRegistry);
    cls->defineFunction("setJavascriptInterfaceScheme", js_webview_WebView_setJavascriptInterfaceSchemeRegistry);
    cls->defineFunction("setScalesPageToFit", js_webview_WebView_setScalesPageToFitRegistry);
    cls->defineFunction("setVisible", js_webview_WebView_setVisibleRegistry);
    cls->defineFunction("setFrame", js_webview_WebView_setFrameRegistry);
    cls->defineFunction("setBounces", js_webview_WebView_setBouncesRegistry);
    cls->defineFunction("setBackgroundTransparent", js_webview_WebView_setBackgroundTransparentRegistry);
    cls->defineFunction("setOnShouldStartLoading", js_webview_WebView_setOnShouldStartLoadingRegistry);
    cls->defineFunction("setOnDidFinishLoading", js_webview_WebView_setOnDidFinishLoadingRegistry);
    cls->defineFunction("setOnDidFailLoading", js_webview_WebView_setOnDidFailLoadingRegistry);
    cls->defineFunction("setOnJSCallback", js_webview_WebView_setOnJSCallbackRegistry);
    cls->defineFunction("getOnShouldStartLoading", js_webview_WebView_getOnShouldStartLoadingRegistry);
    cls->defineFunction("getOnDidFinishLoading", js_webview_WebView_getOnDidFinishLoadingRegistry);
    cls->defineFunction("getOnDidFailLoading", js_webview_WebView_getOnDidFailLoadingRegistry);
    cls->defineFunction("getOnJSCallback", js_webview_WebView_getOnJSCallbackRegistry);
    cls->defineFunction("destroy", js_webview_WebView_destroyRegistry);
    cls->defineStaticFunction("create", js_webview_WebView_createRegistry);
    cls->defineFinalizeFunction(js_pellum2d_WebView_finalizeRegistry);
    cls->install();
    JSBClassType::registerClass<WebView>(cls);
    __jsb_pellum2d_WebView_proto = cls->getProto();
    __jsb_pellum2d_WebView_class = cls;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool register_all_webview(se::Object* obj)
{
    se::Value ns;
    return pellum2d::jsbinternal::jsbNamespace(obj, &ns) && js_register_webview_WebView(ns.toObject());
}
