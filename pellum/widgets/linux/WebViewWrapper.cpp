// The web view on WebKitGTK: the view and its window, navigation decisions, load reports,
// script dialogs, and the rule that keeps file pages inside the game's folders.
#include "widgets/linux/WebViewWrapper.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"
#include "widgets/FileRuleMessages.h"
#include "widgets/WidgetURL.h"
#include "widgets/linux/PMWebKitLibrary.h"
#include "widgets/linux/PMWidgetHost.h"

namespace pellum2d {

namespace {

constexpr const char* kPageExtension = "libpellum_webview_files.so";
constexpr const char* kBlankPage = "about:blank";

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The start of a content-blocker regular expression matching `prefix` literally.
std::string literalPattern(const std::string& prefix)
{
    std::string out = "^";
    for (char c : prefix) {
        if (std::string(".*+?^$()[]{}|\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Where the page processes' side of the file rule is built: beside the program, else in the
// build folder it was built in.
std::string findPageExtension()
{
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length > 0) {
        exe[length] = '\0';
        std::string folder = exe;
        folder = folder.substr(0, folder.rfind('/') + 1) + "webview-extension/";
        if (access((folder + kPageExtension).c_str(), R_OK) == 0) return folder;
    }
#ifdef PELLUM_WEBVIEW_EXTENSION_DIR
    const std::string built = PELLUM_WEBVIEW_EXTENSION_DIR "/";
    if (access((built + kPageExtension).c_str(), R_OK) == 0) return built;
#endif
    return "";
}

// "" when the module is missing: file pages are then refused.
const std::string& pageExtensionFolder()
{
    static const std::string folder = [] {
        std::string found = findPageExtension();
        if (found.empty()) log("WebView: %s is missing beside the program; file pages are refused", kPageExtension);
        return found;
    }();
    return folder;
}

// A token no module of another build or another run can know: "" when the system has no
// randomness to give, and then no process ever vouches.
std::string newToken()
{
    try {
        std::random_device random;
        char text[33];
        snprintf(text, sizeof(text), "%08x%08x%08x%08x", random(), random(), random(), random());
        return text;
    } catch (const std::exception& e) {
        log("WebView: no random token for the page module (%s); file pages are refused", e.what());
        return "";
    }
}

// Every local file a page loads is checked twice. In the page's own process, the extension
// built from pellum/webprocess/ sees every request of every page and frame (the page, frames,
// scripts, pictures, stylesheets, fonts, media, XHR and fetch, redirects) and cancels a file:
// request unless the file lies in the game's folders by the one rule (isGameFileURL). Here, a
// content-blocker rule list blocks file: addresses whose text is outside the folders before they
// reach the page process. Both are in force before the first load; without the extension, file
// pages are refused outright. WebKit goes on without an extension it cannot load (damaged, or
// missing a library), so a file page waits until its process has answered that the extension
// is there, with this run's token (WebViewSignals::askFileRule).
class FileRule {
public:
    // Gives the page processes the extension, a token to answer with and the game's folders:
    // before the first view is made, once per process. False (logged) when the extension is
    // missing or its answer could not be trusted.
    bool installPageExtension(const GtkLibrary* gtk, const WebKitLibrary* webkit)
    {
        if (_extensionTried) return _extensionInstalled;
        _extensionTried = true;
        const std::string folder = pageExtensionFolder();
        if (folder.empty()) return false;
        WebKitWebContext* context = webkit->webkit_web_context_get_default();
        // The question goes to the process a view's page is in when the navigation is decided;
        // a context that moves a page to another process for the load would load it elsewhere.
        gboolean swaps = FALSE;
        gtk->g_object_get(context, "process-swap-on-cross-site-navigation-enabled", &swaps, nullptr);
        if (swaps) {
            log("WebView: WebKit moves pages between processes on navigation; file pages are refused");
            return false;
        }
        _token = newToken();
        std::vector<std::string> folders = widgets::gameFolders();
        std::vector<const gchar*> list;
        for (const std::string& f : folders) list.push_back(f.c_str());
        list.push_back(nullptr);
        GVariant* data[] = {gtk->g_variant_new_string(_token.c_str()),
                            gtk->g_variant_new_strv(list.data(), static_cast<gssize>(folders.size()))};
        webkit->webkit_web_context_set_web_extensions_directory(context, folder.c_str());
        webkit->webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                               gtk->g_variant_new_tuple(data, 2));
        _extensionInstalled = true;
        return true;
    }
    bool pageExtensionInstalled() const { return _extensionInstalled; }
    const std::string& token() const { return _token; }

    static FileRule& get()
    {
        static FileRule* rule = new FileRule();
        return *rule;
    }

    // Runs `ready` once the rule is compiled or failed to compile.
    void whenCompiled(const GtkLibrary* gtk, const WebKitLibrary* webkit, const std::function<void()>& ready)
    {
        if (_state == State::Done) {
            ready();
            return;
        }
        _waiting.push_back(ready);
        if (_state == State::Compiling) return;
        _state = State::Compiling;
        _gtk = gtk;
        _webkit = webkit;
        std::string rules = "[{\"trigger\":{\"url-filter\":\"^file:\"},\"action\":{\"type\":\"block\"}}";
        for (const std::string& folder : widgets::gameFolders()) {
            rules += ",{\"trigger\":{\"url-filter\":" + jsonString(literalPattern(widgets::fileURLFromPath(folder))) +
                     ",\"url-filter-is-case-sensitive\":true},\"action\":{\"type\":\"ignore-previous-rules\"}}";
        }
        rules += "]";
        const std::string folder = FileUtils::getInstance()->getWritablePath() + ".webview-rules/";
        FileUtils::getInstance()->createDirectory(folder);
        _store = webkit->webkit_user_content_filter_store_new(folder.c_str());
        GBytes* source = gtk->g_bytes_new(rules.data(), rules.size());
        webkit->webkit_user_content_filter_store_save(_store, "game-files", source, nullptr, &compiled, this);
        gtk->g_bytes_unref(source);
    }

    // Null when the rule could not be compiled: file pages are then refused outright.
    WebKitUserContentFilter* filter() const { return _filter; }

private:
    enum class State { Idle, Compiling, Done };

    static void compiled(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<FileRule*>(data);
        GError* error = nullptr;
        self->_filter = self->_webkit->webkit_user_content_filter_store_save_finish(self->_store, result, &error);
        if (!self->_filter) {
            log("WebView: the rule that keeps file pages in the game's folders cannot be compiled (%s); file pages are "
                "refused",
                error ? error->message : "unknown error");
        }
        if (error) self->_gtk->g_error_free(error);
        self->_gtk->g_object_unref(self->_store);
        self->_store = nullptr;
        self->_state = State::Done;
        std::vector<std::function<void()>> waiting;
        waiting.swap(self->_waiting);
        for (auto& ready : waiting) ready();
    }

    State _state = State::Idle;
    bool _extensionTried = false;
    bool _extensionInstalled = false;
    std::string _token;
    const GtkLibrary* _gtk = nullptr;
    const WebKitLibrary* _webkit = nullptr;
    WebKitUserContentFilterStore* _store = nullptr;
    WebKitUserContentFilter* _filter = nullptr;
    std::vector<std::function<void()>> _waiting;
};

void logRefused(const std::string& url)
{
    log("WebView: the navigation to %s is refused: only http, https, the game's files and the bridge scheme",
        url.c_str());
}

struct AlertReply {
    const GtkLibrary* gtk;
    const WebKitLibrary* webkit;
    WebKitScriptDialog* dialog;
};

void onAlertResponse(GtkDialog* alert, gint, gpointer data)
{
    auto* reply = static_cast<AlertReply*>(data);
    // The page goes on.
    reply->webkit->webkit_script_dialog_close(reply->dialog);
    reply->webkit->webkit_script_dialog_unref(reply->dialog);
    reply->gtk->gtk_widget_destroy(GTK_WIDGET(alert));
    delete reply;
}

} // namespace

struct WebViewWrapper::View {
    const GtkLibrary* gtk = nullptr;
    const WebKitLibrary* webkit = nullptr;
    std::unique_ptr<widgets::OverlayWindow> window;
    WebKitWebView* webView = nullptr;
    // The file rule is in force: loads may run.
    bool ready = false;
    std::vector<std::function<void(View&)>> waiting;
    // The load under way failed (and was reported when it could be): its end is no finish.
    bool loadFailed = false;
    // A load started and has not finished, and the address it started at.
    bool loading = false;
    std::string startedAddress;
    // The address of a load the game asked for until it starts: a page process that ends
    // before (one that cannot load the extension may) has it fail.
    std::string requested;
};

namespace {

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data);
void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data);
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError*, gpointer data);
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);

} // namespace

WebViewWrapper::WebViewWrapper() : _alive(std::make_shared<char>(0)) {}

WebViewWrapper::~WebViewWrapper()
{
    const widgets::GameContextScope keep;
    if (!_uiWebView) return;
    View& view = *_uiWebView;
    // Nothing WebKit still has under way may reach this wrapper.
    view.gtk->g_signal_handlers_disconnect_matched(view.webView, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    view.webkit->webkit_web_view_stop_loading(view.webView);
    // The window takes the view with it.
    view.window.reset();
}

bool WebViewWrapper::setupWebView()
{
    const widgets::GameContextScope keep;
    if (_uiWebView) return true;
    const GtkLibrary* gtk = widgets::startGtk();
    const WebKitLibrary* webkit = gtk ? webkitLibrary() : nullptr;
    if (!webkit) return false;
    auto view = std::make_unique<View>();
    view->gtk = gtk;
    view->webkit = webkit;
    FileRule::get().installPageExtension(gtk, webkit);
    view->window = std::make_unique<widgets::OverlayWindow>(gtk);
    view->webView = WEBKIT_WEB_VIEW(webkit->webkit_web_view_new());
    WebKitSettings* settings = webkit->webkit_web_view_get_settings(view->webView);
    // A file page reads nothing of other files through scripts, and opens no window.
    webkit->webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit->webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit->webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Pages are drawn in software: the GL driver belongs to the game, and a page composited on the
    // GPU stays blank inside the game's window on some drivers.
    webkit->webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto connect = [&](const char* signal, GCallback handler) {
        gtk->g_signal_connect_data(view->webView, signal, handler, this, nullptr, static_cast<GConnectFlags>(0));
    };
    connect("decide-policy", G_CALLBACK(onDecidePolicy));
    connect("load-changed", G_CALLBACK(onLoadChanged));
    connect("load-failed", G_CALLBACK(onLoadFailed));
    connect("script-dialog", G_CALLBACK(onScriptDialog));
    connect("web-process-terminated", G_CALLBACK(onWebProcessTerminated));
    gtk->gtk_container_add(GTK_CONTAINER(view->window->window()), GTK_WIDGET(view->webView));
    _uiWebView = std::move(view);
    setBackgroundTransparent(_transparent);
    _uiWebView->window->setShown(true);

    std::weak_ptr<char> alive = _alive;
    FileRule::get().whenCompiled(gtk, webkit, [this, alive] {
        if (alive.expired()) return;
        View& ready = *_uiWebView;
        if (WebKitUserContentFilter* filter = FileRule::get().filter())
            ready.webkit->webkit_user_content_manager_add_filter(
                ready.webkit->webkit_web_view_get_user_content_manager(ready.webView), filter);
        ready.ready = true;
        std::vector<std::function<void(View&)>> waiting;
        waiting.swap(ready.waiting);
        for (auto& operation : waiting) {
            if (alive.expired()) return;
            operation(ready);
        }
    });
    return true;
}

void WebViewWrapper::whenReady(const std::function<void(View&)>& operation, const std::function<void()>& failed)
{
    if (!setupWebView()) {
        if (failed) failed();
        return;
    }
    if (_uiWebView->ready) operation(*_uiWebView);
    else _uiWebView->waiting.push_back(operation);
}

void WebViewWrapper::reportFailure(const std::string& url)
{
    auto callback = didFailLoading;
    if (callback) callback(url);
}

void WebViewWrapper::setVisible(bool visible)
{
    const widgets::GameContextScope keep;
    if (_uiWebView) _uiWebView->window->setShown(visible);
}

void WebViewWrapper::setFrame(float x, float y, float width, float height)
{
    const widgets::GameContextScope keep;
    if (!setupWebView()) return;
    if (_hasFrame && _frame[0] == x && _frame[1] == y && _frame[2] == width && _frame[3] == height) return;
    _hasFrame = true;
    _frame[0] = x;
    _frame[1] = y;
    _frame[2] = width;
    _frame[3] = height;
    _uiWebView->window->setFrame(x, y, width, height);
}

void WebViewWrapper::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _jsScheme = scheme;
    _hasJsScheme = true;
}

bool WebViewWrapper::refuseLoad(const std::string& url)
{
    // The address as the navigation will have it: its scheme in lower case.
    const std::string address = widgets::withLowerCaseScheme(url);
    const std::string scheme = widgets::urlScheme(address);
    const bool allowed = scheme == "http" || scheme == "https" || (_hasJsScheme && scheme == _jsScheme) ||
                         (scheme == "file" && !pageExtensionFolder().empty() && widgets::isGameFileURL(address));
    if (allowed) return false;
    logRefused(url);
    // Last: the callback may destroy this wrapper.
    reportFailure(url);
    return true;
}

void WebViewWrapper::loadData(const std::string& bytes, const std::string& MIMEType, const std::string& encoding,
                              const std::string& baseURL)
{
    const widgets::GameContextScope keep;
    if (refuseLoad(baseURL)) return;
    whenReady(
        [bytes, MIMEType, encoding, baseURL](View& view) {
            view.requested = baseURL;
            GBytes* data = view.gtk->g_bytes_new(bytes.data(), bytes.size());
            view.webkit->webkit_web_view_load_bytes(view.webView, data, MIMEType.c_str(), encoding.c_str(),
                                                    baseURL.c_str());
            view.gtk->g_bytes_unref(data);
        },
        [this, baseURL] { reportFailure(baseURL); });
}

void WebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    const widgets::GameContextScope keep;
    if (refuseLoad(baseURL)) return;
    whenReady(
        [html, baseURL](View& view) {
            view.requested = baseURL;
            view.webkit->webkit_web_view_load_html(view.webView, html.c_str(), baseURL.c_str());
        },
        [this, baseURL] { reportFailure(baseURL); });
}

void WebViewWrapper::loadUrl(const std::string& url)
{
    const widgets::GameContextScope keep;
    // A javascript: address would run in the page without any navigation to decide: what
    // navigations refuse is refused here already.
    if (refuseLoad(url)) return;
    whenReady(
        [url](View& view) {
            view.requested = url;
            view.webkit->webkit_web_view_load_uri(view.webView, url.c_str());
        },
        [this, url] { reportFailure(url); });
}

void WebViewWrapper::loadFile(const std::string& path)
{
    loadUrl(widgets::fileURLFromPath(path));
}

void WebViewWrapper::stopLoading()
{
    const widgets::GameContextScope keep;
    if (_uiWebView) whenReady([](View& view) { view.webkit->webkit_web_view_stop_loading(view.webView); });
}

void WebViewWrapper::reload()
{
    const widgets::GameContextScope keep;
    if (_uiWebView) whenReady([](View& view) { view.webkit->webkit_web_view_reload(view.webView); });
}

bool WebViewWrapper::canGoForward()
{
    const widgets::GameContextScope keep;
    return _uiWebView && _uiWebView->webkit->webkit_web_view_can_go_forward(_uiWebView->webView);
}

bool WebViewWrapper::canGoBack()
{
    const widgets::GameContextScope keep;
    return _uiWebView && _uiWebView->webkit->webkit_web_view_can_go_back(_uiWebView->webView);
}

void WebViewWrapper::goBack()
{
    const widgets::GameContextScope keep;
    if (_uiWebView) whenReady([](View& view) { view.webkit->webkit_web_view_go_back(view.webView); });
}

void WebViewWrapper::goForward()
{
    const widgets::GameContextScope keep;
    if (_uiWebView) whenReady([](View& view) { view.webkit->webkit_web_view_go_forward(view.webView); });
}

void WebViewWrapper::evaluateJS(const std::string& js)
{
    const widgets::GameContextScope keep;
    whenReady([js](View& view) {
        view.webkit->webkit_web_view_evaluate_javascript(view.webView, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                                         nullptr, nullptr, nullptr, nullptr);
    });
}

void WebViewWrapper::setBackgroundTransparent(bool transparent)
{
    const widgets::GameContextScope keep;
    _transparent = transparent;
    if (!setupWebView()) return;
    const GdkRGBA colour = {1, 1, 1, transparent ? 0.0 : 1.0};
    _uiWebView->webkit->webkit_web_view_set_background_color(_uiWebView->webView, &colour);
}

WebViewWrapper::Decision WebViewWrapper::decideNavigation(const std::string& url)
{
    const std::string scheme = widgets::urlScheme(url);
    std::string address;
    const bool decoded = widgets::percentDecode(url, &address);
    if (_hasJsScheme && scheme == _jsScheme) {
        // The page called the game; it stays where it is. Last: the callback may destroy this.
        auto callback = onJsCallback;
        if (decoded && callback) callback(address);
        return Decision::Bridge;
    }
    const bool allowed = scheme == "http" || scheme == "https" ||
                         (scheme == "file" && FileRule::get().filter() && FileRule::get().pageExtensionInstalled() &&
                          widgets::isGameFileURL(url));
    if (!allowed) {
        logRefused(url);
        return Decision::Refused;
    }
    auto callback = shouldStartLoading;
    if (decoded && callback) return callback(address) ? Decision::Allowed : Decision::Cancelled;
    return Decision::Allowed;
}

// The navigation and load signals reach the wrapper through these, which see its private parts.
struct WebViewSignals {
    static void decidePolicy(WebViewWrapper* self, WebKitWebView* webView, WebKitPolicyDecision* decision,
                             const std::string& url)
    {
        const WebKitLibrary* webkit = self->_uiWebView->webkit;
        const GtkLibrary* gtk = self->_uiWebView->gtk;
        const std::weak_ptr<char> alive = self->_alive;
        const auto verdict = self->decideNavigation(url);
        // The wrapper may be gone now.
        View* view = alive.expired() ? nullptr : self->_uiWebView.get();
        if (!view || verdict != WebViewWrapper::Decision::Allowed) {
            if (view) view->requested.clear();
            webkit->webkit_policy_decision_ignore(decision);
        } else if (widgets::urlScheme(url) == "file") {
            askFileRule(gtk, webkit, webView, decision, url, self);
        } else {
            webkit->webkit_policy_decision_use(decision);
        }
    }

    // A file page is loaded only once the process that will load it (the one the view's page is
    // in: WebKit does not move pages between processes here, see installPageExtension) has
    // answered, with this run's token, that the extension is loaded there. Until then the
    // navigation waits; without that answer it is refused, logged and reported as failed.
    struct FileRuleQuestion {
        const GtkLibrary* gtk;
        const WebKitLibrary* webkit;
        WebKitPolicyDecision* decision;
        std::string url;
        WebViewWrapper* self;
        std::weak_ptr<char> alive;
    };

    static void askFileRule(const GtkLibrary* gtk, const WebKitLibrary* webkit, WebKitWebView* webView,
                            WebKitPolicyDecision* decision, const std::string& url, WebViewWrapper* self)
    {
        // g_object_ref is also a macro of GLib's.
        (gtk->g_object_ref)(decision);
        auto* question = new FileRuleQuestion{gtk, webkit, decision, url, self, self->_alive};
        webkit->webkit_web_view_send_message_to_page(
            webView, webkit->webkit_user_message_new(widgets::kFileRuleQuery, nullptr), nullptr, &fileRuleAnswered,
            question);
    }

    static void fileRuleAnswered(GObject* webView, GAsyncResult* result, gpointer data)
    {
        const widgets::GameContextScope keep;
        std::unique_ptr<FileRuleQuestion> question(static_cast<FileRuleQuestion*>(data));
        const GtkLibrary* gtk = question->gtk;
        const WebKitLibrary* webkit = question->webkit;
        GError* error = nullptr;
        WebKitUserMessage* reply =
            webkit->webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(webView), result, &error);
        bool confirmed = false;
        if (reply) {
            GVariant* parameters = webkit->webkit_user_message_get_parameters(reply);
            const char* token = parameters && gtk->g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                                    ? gtk->g_variant_get_string(parameters, nullptr)
                                    : nullptr;
            confirmed = widgets::isFileRuleAnswer(webkit->webkit_user_message_get_name(reply), token,
                                                  FileRule::get().token());
            gtk->g_object_unref(reply);
        }
        if (confirmed) {
            webkit->webkit_policy_decision_use(question->decision);
        } else {
            log("WebView: the file page %s is refused: its page process did not answer that %s keeps it in the "
                "game's folders (%s)",
                question->url.c_str(), kPageExtension, error ? error->message : "an answer of another build");
            webkit->webkit_policy_decision_ignore(question->decision);
        }
        if (error) gtk->g_error_free(error);
        gtk->g_object_unref(question->decision);
        if (confirmed || question->alive.expired() || !question->self->_uiWebView) return;
        question->self->_uiWebView->requested.clear();
        failed(question->self, question->url);
    }

    static void loadChanged(WebViewWrapper* self, WebKitWebView* webView, WebKitLoadEvent event)
    {
        if (!self->_uiWebView) return;
        View& view = *self->_uiWebView;
        const gchar* uri = view.webkit->webkit_web_view_get_uri(webView);
        const std::string address = uri ? uri : "";
        if (event == WEBKIT_LOAD_STARTED) {
            view.requested.clear();
            view.loadFailed = false;
            view.loading = true;
            view.startedAddress = address;
            return;
        }
        if (event == WEBKIT_LOAD_FINISHED) view.loading = false;
        if (event == WEBKIT_LOAD_COMMITTED && address == kBlankPage && view.startedAddress != kBlankPage) {
            // WebKit answers a load it refuses to start (a port it never connects to) with an
            // empty page in its place: navigations never allow that page, so this is the refusal.
            failed(self, view.startedAddress);
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED || view.loadFailed) return;
        auto callback = self->didFinishLoading;
        if (callback) callback(address);
    }

    static void loadFailed(WebViewWrapper* self, WebKitLoadEvent event, const gchar* failingURI, const GError* error)
    {
        if (!self->_uiWebView) return;
        View& view = *self->_uiWebView;
        const bool reported = view.loadFailed;
        view.loadFailed = true;
        // Only failures before the page started to load are reported, and refusals (a redirect
        // WebKit or the file rule refused), which may come once the first response is in.
        const bool refusal = error && error->domain == view.webkit->webkit_policy_error_quark();
        if (reported || !failingURI || (event == WEBKIT_LOAD_COMMITTED && !refusal)) return;
        // A load cancelled on its way has no address of its own: it is the one the load began at.
        failed(self, *failingURI ? std::string(failingURI) : view.startedAddress);
    }

    // The page's process ended: a load under way (a redirect that made WebKit's page process
    // end, say), or one the game asked for that had not started yet, failed with it. Reported on
    // the next frame: WebKit is still tidying up after the process while it tells us, and a load
    // started from in there (a did-fail callback that loads the next page) has it use freed
    // memory later.
    static void processEnded(WebViewWrapper* self)
    {
        if (!self->_uiWebView) return;
        View& view = *self->_uiWebView;
        std::string address;
        if (!view.requested.empty()) address = view.requested;
        else if (view.loading && !view.loadFailed) address = view.startedAddress;
        view.loading = false;
        view.requested.clear();
        if (address.empty()) return;
        view.loadFailed = true;
        const std::shared_ptr<Scheduler> scheduler = Application::_scheduler;
        if (!scheduler) return;
        std::weak_ptr<char> alive = self->_alive;
        scheduler->performFunctionInPellumThread([self, alive, address] {
            if (alive.expired()) return;
            const widgets::GameContextScope keep;
            auto callback = self->didFailLoading;
            if (callback) callback(address);
        });
    }

    // The load under way failed: reported once, and its end is no finish.
    static void failed(WebViewWrapper* self, const std::string& address)
    {
        self->_uiWebView->loadFailed = true;
        auto callback = self->didFailLoading;
        if (callback) callback(address);
    }

    using View = WebViewWrapper::View;
};

namespace {

gboolean onDecidePolicy(WebKitWebView* webView, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data)
{
    const widgets::GameContextScope keep;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    const WebKitLibrary* webkit = webkitLibrary();
    WebKitNavigationAction* action =
        webkit->webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit->webkit_uri_request_get_uri(webkit->webkit_navigation_action_get_request(action));
    WebViewSignals::decidePolicy(static_cast<WebViewWrapper*>(data), webView, decision, uri ? uri : "");
    return TRUE;
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data)
{
    const widgets::GameContextScope keep;
    WebViewSignals::loadChanged(static_cast<WebViewWrapper*>(data), webView, event);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error, gpointer data)
{
    const widgets::GameContextScope keep;
    WebViewSignals::loadFailed(static_cast<WebViewWrapper*>(data), event, failingURI, error);
    // No error page: the view stays as it was.
    return TRUE;
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    const widgets::GameContextScope keep;
    const GtkLibrary* gtk = widgets::startGtk();
    const WebKitLibrary* webkit = webkitLibrary();
    switch (webkit->webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
        const gchar* message = webkit->webkit_script_dialog_get_message(dialog);
        if (widgets::gameWindowId() == 0) {
            // Nobody could answer it: logged and closed, and the page goes on.
            log("WebView: alert \"%s\"", message ? message : "");
            return TRUE;
        }
        // The message as the alert's title, and one "Ok" button that lets the page go on.
        GtkWidget* alert = gtk->gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                                       message ? message : "");
        gtk->gtk_window_set_title(GTK_WINDOW(alert), message ? message : "");
        gtk->gtk_dialog_add_button(GTK_DIALOG(alert), "Ok", GTK_RESPONSE_CANCEL);
        auto* reply = new AlertReply{gtk, webkit, webkit->webkit_script_dialog_ref(dialog)};
        gtk->g_signal_connect_data(alert, "response", G_CALLBACK(onAlertResponse), reply, nullptr,
                                   static_cast<GConnectFlags>(0));
        gtk->gtk_widget_show(alert);
        return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        // Confirm and text-input panels are not shown: they answer no.
        webkit->webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit->webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    return FALSE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    const widgets::GameContextScope keep;
    log("WebView: the page's process ended (%s); the view shows nothing until the next load",
        reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or ended");
    WebViewSignals::processEnded(static_cast<WebViewWrapper*>(data));
}

} // namespace

} // namespace pellum2d
