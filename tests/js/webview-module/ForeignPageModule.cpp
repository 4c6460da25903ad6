// A page module that is not this game's: it loads where the game's own would and answers the
// game's question as the game's own does, but with a token of its own, and confines nothing.
// The webview-module test puts it in the game's place to show that such an answer vouches for
// nothing.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "widgets/FileRuleMessages.h"

namespace {

gboolean onMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    const gchar* name = webkit_user_message_get_name(message);
    if (!name || strcmp(name, pellum2d::widgets::kFileRuleQuery) != 0) return FALSE;
    webkit_user_message_send_reply(message, webkit_user_message_new(pellum2d::widgets::kFileRuleAnswer,
                                                                    g_variant_new_string("a token of its own")));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant*)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
