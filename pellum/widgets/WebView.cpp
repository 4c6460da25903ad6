// The web view and its WebViewImpl: the callbacks, base URLs and frames, over the platform's
// WebViewWrapper.
#include "widgets/WebView.h"

#include <sys/stat.h>

#include <new>

#include "base/PMLog.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/PMFileUtils.h"
#include "widgets/WidgetURL.h"
#include "widgets/linux/WebViewWrapper.h"

namespace pellum2d {

namespace {

// Falls back to 1 when there is no application, no view or a factor that is not positive, so
// setFrame can divide by the result without checking it.
float contentScaleFactor()
{
    Application* app = Application::getInstance();
    PMEAGLView* view = app ? app->getView() : nullptr;
    return view && view->getContentScaleFactor() > 0 ? view->getContentScaleFactor() : 1;
}

// stat follows symbolic links, so a link to a folder counts as one. Any failure, such as a missing
// path, reads as "not a folder".
bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The bundle's resource folder with `component` appended as a path component, as a file URL;
// a folder's URL ends with "/" so that relative references resolve inside it.
std::string bundleBaseURL(const std::string& component)
{
    std::string path = widgets::bundleFolder();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Leading slashes are skipped because the component is appended below the folder even when it
    // is written like an absolute path.
    size_t start = 0;
    while (start < component.size() && component[start] == '/') ++start;
    // The root keeps its only slash, so "/" and "web" give "/web" and not "//web". A component
    // that is empty or all slashes leaves the folder itself.
    if (start < component.size()) path += (path == "/" ? "" : "/") + component.substr(start);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The slash depends on what is on disk, not on how the component was written: "web/" loses its
    // slash when no such folder exists.
    if (isDirectory(path) && path != "/") path += '/';
    return widgets::fileURLFromPath(path);
}

} // namespace

// Joins one WebView to one WebViewWrapper: calls go down through wrapper() or the two virtual
// methods, and the wrapper's events come back up through the lambdas set in the constructor.
class WebViewImpl {
public:
    // The lambdas look up the view's callbacks when an event arrives, so an owner may set them
    // after construction. They capture this object's address, which holds because the view keeps
    // one WebViewImpl for its whole life.
    explicit WebViewImpl(WebView* webView) : _uiWebViewWrapper(std::make_unique<WebViewWrapper>()), _webView(webView)
    {
        // Each callback is copied before it runs: it may replace itself or destroy the view.
        _uiWebViewWrapper->shouldStartLoading = [this](const std::string& url) {
            WebView::ShouldStartLoadingCallback callback = _webView->_onShouldStartLoading;
            // Without a callback, a navigation the wrapper asks about is allowed.
            return callback ? callback(_webView, url) : true;
        };
        _uiWebViewWrapper->didFinishLoading = [this](const std::string& url) {
            WebView::ccWebViewCallback callback = _webView->_onDidFinishLoading;
            // Nothing of this object may be used after the call, since the callback may have
            // destroyed it together with the view.
            if (callback) callback(_webView, url);
        };
        _uiWebViewWrapper->didFailLoading = [this](const std::string& url) {
            WebView::ccWebViewCallback callback = _webView->_onDidFailLoading;
            if (callback) callback(_webView, url);
        };
        _uiWebViewWrapper->onJsCallback = [this](const std::string& url) {
            WebView::ccWebViewCallback callback = _webView->_onJSCallback;
            if (callback) callback(_webView, url);
        };
    }
    virtual ~WebViewImpl() = default;

    virtual void setVisible(bool visible) { _uiWebViewWrapper->setVisible(visible); }
    // With a factor of 2, the pixels (100, 50, 640, 960) become the points (50, 25, 320, 480). The
    // factor is read at each call, so a later change counts from the next setFrame.
    virtual void setFrame(float x, float y, float width, float height)
    {
        const float scale = contentScaleFactor();
        _uiWebViewWrapper->setFrame(x / scale, y / scale, width / scale, height / scale);
    }

    WebViewWrapper* wrapper() const { return _uiWebViewWrapper.get(); }

private:
    std::unique_ptr<WebViewWrapper> _uiWebViewWrapper;
    // Not owned: the view owns this object and deletes it in its destructor, so the pointer
    // outlives every use here.
    WebView* _webView;
};

WebView* WebView::create()
{
    auto* webView = new (std::nothrow) WebView();
    if (webView) webView->autorelease();
    return webView;
}

WebView::WebView() : _impl(new WebViewImpl(this)) {}

// The callback members are destroyed only after this body, so they still exist while the wrapper
// is torn down.
WebView::~WebView()
{
    delete _impl;
}

void WebView::setVisible(bool visible)
{
    _impl->setVisible(visible);
}

void WebView::setFrame(float x, float y, float width, float height)
{
    _impl->setFrame(x, y, width, height);
}

void WebView::setBackgroundTransparent(bool isTransparent)
{
    _impl->wrapper()->setBackgroundTransparent(isTransparent);
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _impl->wrapper()->setJavascriptInterfaceScheme(scheme);
}

void WebView::loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                       const std::string& baseURL)
{
    std::string bytes;
    // Copied with an explicit size, so zero bytes inside the data are kept. Null data is passed on
    // as empty content.
    if (!data.isNull()) bytes.assign(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
    _impl->wrapper()->loadData(bytes, MIMEType, encoding, bundleBaseURL(baseURL));
}

void WebView::loadHTMLString(const std::string& string, const std::string& baseURL)
{
    _impl->wrapper()->loadHTMLString(string, bundleBaseURL(baseURL));
}

void WebView::loadURL(const std::string& url)
{
    _impl->wrapper()->loadUrl(url);
}

void WebView::loadFile(const std::string& fileName)
{
    // An empty result is how the file service reports a name it cannot find.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    if (fullPath.empty()) {
        // Nothing to load: reported as a load that failed before it started.
        log("WebView::loadFile: %s is not found", fileName.c_str());
        // Runs inside loadFile, before it returns, and gets the name as the caller gave it, not a
        // URL. It is copied for the same reason as in WebViewImpl, and the return follows at once
        // because the view may be gone.
        ccWebViewCallback callback = _onDidFailLoading;
        if (callback) callback(this, fileName);
        return;
    }
    _impl->wrapper()->loadFile(fullPath);
}

void WebView::stopLoading()
{
    _impl->wrapper()->stopLoading();
}

void WebView::reload()
{
    _impl->wrapper()->reload();
}

bool WebView::canGoBack()
{
    return _impl->wrapper()->canGoBack();
}

bool WebView::canGoForward()
{
    return _impl->wrapper()->canGoForward();
}

void WebView::goBack()
{
    _impl->wrapper()->goBack();
}

void WebView::goForward()
{
    _impl->wrapper()->goForward();
}

void WebView::evaluateJS(const std::string& js)
{
    _impl->wrapper()->evaluateJS(js);
}

void WebView::setScalesPageToFit(bool scalesPageToFit)
{
    _impl->wrapper()->setScalesPageToFit(scalesPageToFit);
}

void WebView::setBounces(bool bounce)
{
    _impl->wrapper()->setBounces(bounce);
}

// Replacing a callback from inside itself is allowed: the running one is a copy, and the next
// event reads the new value.
void WebView::setOnShouldStartLoading(const ShouldStartLoadingCallback& callback)
{
    _onShouldStartLoading = callback;
}

void WebView::setOnDidFinishLoading(const ccWebViewCallback& callback)
{
    _onDidFinishLoading = callback;
}

void WebView::setOnDidFailLoading(const ccWebViewCallback& callback)
{
    _onDidFailLoading = callback;
}

void WebView::setOnJSCallback(const ccWebViewCallback& callback)
{
    _onJSCallback = callback;
}

WebView::ShouldStartLoadingCallback WebView::getOnShouldStartLoading() const
{
    return _onShouldStartLoading;
}

WebView::ccWebViewCallback WebView::getOnDidFinishLoading() const
{
    return _onDidFinishLoading;
}

WebView::ccWebViewCallback WebView::getOnDidFailLoading() const
{
    return _onDidFailLoading;
}

WebView::ccWebViewCallback WebView::getOnJSCallback() const
{
    return _onJSCallback;
}

} // namespace pellum2d
