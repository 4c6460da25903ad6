// Loaded by WebKitGTK into the process of every page a game's web view shows. It sees every
// request a page makes (the page, frames, scripts, pictures, stylesheets, fonts, media, XHR and
// fetch, and each redirect) and cancels a file: request unless the file lies inside the game's
// folders (the rule of widgets/FileConfinement.h).
// The game gives the folders when it installs the extension (WebViewWrapper.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include <webkit2/webkit-web-extension.h>

#include "widgets/FileConfinement.h"

namespace {

std::vector<std::string> g_folders;

std::string lowerScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme;
}

void logRefused(const std::string& url, const char* why)
{
    // The game's own output: the page process writes to the same stream.
    printf("WebView: the load of %s is refused: %s\n", url.c_str(), why);
    fflush(stdout);
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const gchar* uri = webkit_uri_request_get_uri(request);
    const std::string url = uri ? uri : "";
    const std::string scheme = lowerScheme(url);
    if (scheme == "file" && !pellum2d::widgets::fileURLInsideFolders(url, g_folders)) {
        logRefused(url, "a page loads only the game's own files");
        return TRUE;
    }
    return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* userData)
{
    // No folders given: every file: request is cancelled.
    if (userData && g_variant_is_of_type(const_cast<GVariant*>(userData), G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar** folders = g_variant_get_strv(const_cast<GVariant*>(userData), &count);
        for (gsize i = 0; i < count; ++i) g_folders.emplace_back(folders[i]);
        g_free(folders);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
