// WebKitGTK (the GTK 3 build, API 4.1), loaded when the first web view is made: games that show
// no web page never load it.
#pragma once

#include <webkit2/webkit2.h>

namespace pellum2d {

// X(function): every WebKitGTK function the web view calls.
#define PM_WEBKIT_FUNCTIONS(X)                                 \
    X(webkit_navigation_action_get_request)                    \
    X(webkit_navigation_policy_decision_get_navigation_action) \
    X(webkit_policy_decision_ignore)                           \
    X(webkit_policy_decision_use)                              \
    X(webkit_policy_error_quark)                               \
    X(webkit_script_dialog_close)                              \
    X(webkit_script_dialog_confirm_set_confirmed)              \
    X(webkit_script_dialog_get_dialog_type)                    \
    X(webkit_script_dialog_get_message)                        \
    X(webkit_script_dialog_ref)                                \
    X(webkit_script_dialog_unref)                              \
    X(webkit_settings_set_allow_file_access_from_file_urls)    \
    X(webkit_settings_set_allow_universal_access_from_file_urls) \
    X(webkit_settings_set_hardware_acceleration_policy)      \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_uri_request_get_uri)                              \
    X(webkit_user_content_filter_store_new)                    \
    X(webkit_user_content_filter_store_save)                   \
    X(webkit_user_content_filter_store_save_finish)            \
    X(webkit_user_content_manager_add_filter)                  \
    X(webkit_user_message_get_name)                            \
    X(webkit_user_message_get_parameters)                      \
    X(webkit_user_message_new)                                 \
    X(webkit_web_context_get_default)                          \
    X(webkit_web_context_set_web_extensions_directory)         \
    X(webkit_web_context_set_web_extensions_initialization_user_data) \
    X(webkit_web_view_can_go_back)                             \
    X(webkit_web_view_can_go_forward)                          \
    X(webkit_web_view_evaluate_javascript)                     \
    X(webkit_web_view_get_settings)                            \
    X(webkit_web_view_get_uri)                                 \
    X(webkit_web_view_get_user_content_manager)                \
    X(webkit_web_view_go_back)                                 \
    X(webkit_web_view_go_forward)                              \
    X(webkit_web_view_load_bytes)                              \
    X(webkit_web_view_load_html)                               \
    X(webkit_web_view_load_uri)                                \
    X(webkit_web_view_new)                                     \
    X(webkit_web_view_reload)                                  \
    X(webkit_web_view_send_message_to_page)                    \
    X(webkit_web_view_send_message_to_page_finish)             \
    X(webkit_web_view_set_background_color)                    \
    X(webkit_web_view_stop_loading)

// Holds one pointer per function named in PM_WEBKIT_FUNCTIONS, through which the web view calls
// WebKitGTK. The list is expanded twice: here to declare the fields, and in the loader to look
// each function up by its name, so the two cannot drift apart. webkitLibrary() hands out the
// filled table, or null when loading failed. A further WebKitGTK function needs no more than a new
// X(...) entry in the list.
struct WebKitLibrary {
// The field takes its type from WebKitGTK's own declaration, and since the operand of decltype is
// not evaluated, this makes no link-time reference to the function. The leading :: names the
// global function, not the field of the same name. X(webkit_web_view_reload), for one, declares a
// field webkit_web_view_reload of type void (*)(WebKitWebView*).
#define PM_WEBKIT_FIELD(name) decltype(&::name) name;
    // The fields have no initializer here, and binding ends at the first failure, so a table is
    // complete only when load returned true.
    PM_WEBKIT_FUNCTIONS(PM_WEBKIT_FIELD)
#undef PM_WEBKIT_FIELD
};

// Loaded once per process; null (logged the first time) when it cannot be loaded.
const WebKitLibrary* webkitLibrary();

} // namespace pellum2d
