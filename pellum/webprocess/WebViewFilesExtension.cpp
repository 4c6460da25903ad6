// Loaded by WebKitGTK into the process of every page a game's web view shows. It sees every
// request a page makes (the page, frames, scripts, pictures, stylesheets, fonts, media, XHR and
// fetch, and each redirect) and cancels a file: request unless the file lies inside the game's
// folders (the rule of widgets/FileConfinement.h), and answers the game's question whether that
// rule is in force in this process (widgets/FileRuleMessages.h): the game loads file pages only
// in a process that said so.
// The game gives a token and the folders when it installs the extension (WebViewWrapper.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include <webkit2/webkit-web-extension.h>

#include "widgets/FileConfinement.h"
#include "widgets/FileRuleMessages.h"

namespace {

std::vector<std::string> g_folders;
// Empty until the game's start data was understood: the question then goes unanswered.
std::string g_token;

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

gboolean onMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    const gchar* name = webkit_user_message_get_name(message);
    if (g_token.empty() || !name || std::string(name) != pellum2d::widgets::kFileRuleQuery) return FALSE;
    webkit_user_message_send_reply(
        message, webkit_user_message_new(pellum2d::widgets::kFileRuleAnswer, g_variant_new_string(g_token.c_str())));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* userData)
{
    // (token, folders). Anything else (a game of another build): no folders, so every file:
    // request is cancelled, and no answer, so the game loads no file page here.
    auto* data = const_cast<GVariant*>(userData);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(sas)"))) {
        const gchar* token = nullptr;
        GVariant* list = nullptr;
        g_variant_get(data, "(&s@as)", &token, &list);
        gsize count = 0;
        const gchar** folders = g_variant_get_strv(list, &count);
        for (gsize i = 0; i < count; ++i) g_folders.emplace_back(folders[i]);
        g_free(folders);
        g_variant_unref(list);
        g_token = token;
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
