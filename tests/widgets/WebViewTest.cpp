// The web view's navigation rule (the bridge scheme, refused schemes, should-start), apart from
// WebKitGTK, and what the web view reports without loading anything.
#include <gtest/gtest.h>

#include "base/PMAutoreleasePool.h"
#include "platform/linux/PMFileUtils-linux.h"
#include "widgets/WebView.h"
#include "widgets/linux/WebViewWrapper.h"

using namespace pellum2d;

namespace {

struct Navigation : ::testing::Test {
    void SetUp() override
    {
        wrapper.onJsCallback = [this](const std::string& url) { heard.push_back("bridge " + url); };
        wrapper.shouldStartLoading = [this](const std::string& url) {
            heard.push_back("asked " + url);
            return url.find("blocked") == std::string::npos;
        };
    }
    WebViewWrapper wrapper;
    std::vector<std::string> heard;
};

using Decision = WebViewWrapper::Decision;

} // namespace

TEST_F(Navigation, TheBridgeSchemeIsCancelledAndHandedOverDecoded)
{
    wrapper.setJavascriptInterfaceScheme("pellum");
    EXPECT_EQ(wrapper.decideNavigation("pellum://call/path?a=%20b&c=%C3%A9"), Decision::Bridge);
    // One that cannot be decoded is cancelled all the same, and not told.
    EXPECT_EQ(wrapper.decideNavigation("pellum://call?bad=%ZZ"), Decision::Bridge);
    // Another letter case is another scheme, which the view refuses.
    EXPECT_EQ(wrapper.decideNavigation("PELLUM://call"), Decision::Refused);
    EXPECT_EQ(heard, (std::vector<std::string>{"bridge pellum://call/path?a= b&c=\xc3\xa9"}));
}

TEST_F(Navigation, ShouldStartDecidesAddressesItIsAskedAbout)
{
    EXPECT_EQ(wrapper.decideNavigation("https://example.test/page"), Decision::Allowed);
    EXPECT_EQ(wrapper.decideNavigation("http://example.test/blocked"), Decision::Cancelled);
    // An address that cannot be decoded is not asked about: allowed.
    EXPECT_EQ(wrapper.decideNavigation("http://example.test/blocked%G0"), Decision::Allowed);
    wrapper.shouldStartLoading = nullptr;
    EXPECT_EQ(wrapper.decideNavigation("http://example.test/blocked"), Decision::Allowed);
    EXPECT_EQ(heard, (std::vector<std::string>{"asked https://example.test/page", "asked http://example.test/blocked"}));
}

TEST_F(Navigation, OtherSchemesAreRefusedWithoutAsking)
{
    for (const char* url : {"ftp://example.test/", "data:text/html,hi", "about:blank", "javascript:alert(1)",
                            "pellum://no-scheme-set", "blob:http://example.test/x", "no scheme"}) {
        EXPECT_EQ(wrapper.decideNavigation(url), Decision::Refused) << url;
    }
    // Without the rule that confines them (never compiled here), file pages are refused too.
    EXPECT_EQ(wrapper.decideNavigation("file://" + FileUtilsLinux::getBundleRoot()), Decision::Refused);
    EXPECT_TRUE(heard.empty());
}

TEST(WebView, ReportsAFileItCannotFindAsAFailedLoad)
{
    WebView* view = WebView::create();
    ASSERT_NE(view, nullptr);
    std::vector<std::string> failed;
    view->setOnDidFailLoading([&](WebView* sender, const std::string& url) {
        EXPECT_EQ(sender, view);
        failed.push_back(url);
    });
    view->loadFile("no-such-page.html");
    EXPECT_EQ(failed, (std::vector<std::string>{"no-such-page.html"}));
    EXPECT_TRUE(static_cast<bool>(view->getOnDidFailLoading()));
    EXPECT_FALSE(static_cast<bool>(view->getOnJSCallback()));
    EXPECT_FALSE(view->canGoBack());
    // Autoreleased: the pool's drain frees it.
    EXPECT_EQ(view->getReferenceCount(), 1u);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Loads the game asks for at addresses the view refuses report their failure, whether or not a
// view could be made.
TEST(WebView, ReportsARefusedLoadAsAFailedLoad)
{
    WebView* view = WebView::create();
    ASSERT_NE(view, nullptr);
    std::vector<std::string> failed;
    view->setOnDidFailLoading([&](WebView*, const std::string& url) { failed.push_back(url); });
    view->loadURL("ftp://example.test/");
    view->loadURL("javascript:alert(1)");
    view->loadURL("FILE:///etc/hostname");
    view->loadFile("/etc/hostname");
    view->loadHTMLString("<p>", "../../../../../../../etc");
    EXPECT_EQ(failed.size(), 5u);
    EXPECT_EQ(failed[0], "ftp://example.test/");
    EXPECT_EQ(failed[2], "FILE:///etc/hostname");
    EXPECT_EQ(failed[3], "file:///etc/hostname");
    // The base URL: the bundle's folder with the text appended.
    EXPECT_EQ(failed[4].rfind("file://", 0), 0u);
    EXPECT_NE(failed[4].find("/../../etc"), std::string::npos) << failed[4];
    PoolManager::getInstance()->getCurrentPool()->clear();
}
