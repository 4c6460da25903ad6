// The platform side of a web view on Linux: it owns the WebKitGTK view (made by the first
// operation that needs it), decides navigations (the bridge scheme, the refused schemes and
// files, the should-start callback, and for a file page the word of its page process that the
// file rule is in force there), and reports page loads to the callbacks WebViewImpl gives it. Without GTK, WebKitGTK or a display there is never a view: loads report a failure, queries
// answer false, the rest does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pellum2d {

class WebViewWrapper {
public:
    WebViewWrapper();
    // The view goes, with every signal of it that could still reach this wrapper.
    ~WebViewWrapper();
    WebViewWrapper(const WebViewWrapper&) = delete;
    WebViewWrapper& operator=(const WebViewWrapper&) = delete;

    std::function<bool(const std::string& url)> shouldStartLoading;
    std::function<void(const std::string& url)> didFinishLoading;
    std::function<void(const std::string& url)> didFailLoading;
    std::function<void(const std::string& url)> onJsCallback;

    void setVisible(bool visible);
    void setBounces(bool bounces) {}
    // Points of the game view.
    void setFrame(float x, float y, float width, float height);
    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const std::string& bytes, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadUrl(const std::string& url);
    // A file's full path, loaded as a file URL.
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    bool canGoForward();
    bool canGoBack();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool) {}
    void setBackgroundTransparent(bool transparent);

    // What a navigation to `url` gets: the bridge callback (and cancelled), refused, asked of
    // should-start, or allowed. Public for the tests of the rule.
    enum class Decision { Bridge, Refused, Allowed, Cancelled };
    Decision decideNavigation(const std::string& url);

private:
    friend struct WebViewSignals;
    struct View;
    // Makes the view if there is none; false when there can be none.
    bool setupWebView();
    // Runs the operation once the view is ready for loads (at once, or once the rule that
    // confines file pages is in force); with no view possible, runs `failed` instead.
    void whenReady(const std::function<void(View&)>& operation, const std::function<void()>& failed = nullptr);
    void reportFailure(const std::string& url);
    // A load the game asks for at an address navigations refuse (another scheme, a file outside
    // the game's folders): logged and reported as a load that failed before it started. True
    // when refused; the wrapper may then be gone (the callback may destroy it).
    bool refuseLoad(const std::string& url);

    std::unique_ptr<View> _uiWebView;
    std::string _jsScheme;
    bool _hasJsScheme = false;
    bool _visible = true;
    bool _transparent = false;
    bool _hasFrame = false;
    float _frame[4] = {0, 0, 0, 0};
    std::shared_ptr<char> _alive;
};

} // namespace pellum2d
