// The web view: web content (network addresses, local files, HTML text, raw data) in a platform
// web view laid over the game view. Four callbacks tell its owner whether a navigation may
// start, that a page finished loading, that a page failed before it started to load, and, for a
// navigation to an address whose scheme is the bridge scheme (setJavascriptInterfaceScheme),
// that the page called the game: such a navigation is cancelled and its address (percent escapes
// removed) handed over. The game can run script text inside the page. A page's alert shows as a
// native alert with one "Ok" button. Scripts drive it through jsb.WebView; only the script's
// destroy() releases it. Main thread only.
//
// On Linux the platform view is WebKitGTK's: with a game window (gameapp --window) inside that
// window at the view's rectangle; headless in an off-screen window, where pages load and run
// unseen (GTK needs a display: without one every load reports a failure through the did-fail
// callback). A page reaches the game only through the bridge scheme; file pages and what they
// load are confined to the game's folders; navigations to schemes other than http, https, file
// and the bridge scheme are refused (logged; a page's navigation stays where it is, a load the
// game asked for reports its failure through did-fail). Headless, an alert is logged and closed at once;
// confirm and text-input panels answer no.
//
// Does not: scale pages to fit, bounce (GTK scrolls without it), or, in a window, show the game
// through a transparent background without a compositing window manager.
#pragma once

#include <functional>
#include <string>

#include "base/PMData.h"
#include "base/PMRef.h"

namespace pellum2d {

class WebViewImpl;

class WebView : public Ref {
public:
    using ccWebViewCallback = std::function<void(WebView* sender, const std::string& url)>;
    using ShouldStartLoadingCallback = std::function<bool(WebView* sender, const std::string& url)>;

    // A new web view, autoreleased; null when it cannot be allocated.
    static WebView* create();

    WebView();
    ~WebView() override;

    // Hides or shows the platform view.
    virtual void setVisible(bool visible);
    // Pixels of the game view, divided by its content scale factor into points.
    virtual void setFrame(float x, float y, float width, float height);
    // True: no background of its own; false: opaque white.
    virtual void setBackgroundTransparent(bool isTransparent);

    // The bridge scheme, compared with an address's bare scheme (without "://").
    void setJavascriptInterfaceScheme(const std::string& scheme);
    // The bytes with their MIME type and text encoding; the base URL as for loadHTMLString.
    void loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    // The base URL is the bundle's resource folder with `baseURL` appended as a path component,
    // as a file URL ("" the folder itself).
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadURL(const std::string& url);
    // The file service's full path for the name, as a file URL.
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    // False while there is no platform view.
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    // Runs script text in the page; its result is not kept.
    void evaluateJS(const std::string& js);
    // No effect on this platform.
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounce);

    // Stored (replaced); an empty callback clears one.
    void setOnShouldStartLoading(const ShouldStartLoadingCallback& callback);
    void setOnDidFinishLoading(const ccWebViewCallback& callback);
    void setOnDidFailLoading(const ccWebViewCallback& callback);
    void setOnJSCallback(const ccWebViewCallback& callback);
    ShouldStartLoadingCallback getOnShouldStartLoading() const;
    ccWebViewCallback getOnDidFinishLoading() const;
    ccWebViewCallback getOnDidFailLoading() const;
    ccWebViewCallback getOnJSCallback() const;

private:
    friend class WebViewImpl;

    ShouldStartLoadingCallback _onShouldStartLoading;
    ccWebViewCallback _onDidFinishLoading;
    ccWebViewCallback _onDidFailLoading;
    ccWebViewCallback _onJSCallback;
    WebViewImpl* _impl = nullptr;
};

} // namespace pellum2d
