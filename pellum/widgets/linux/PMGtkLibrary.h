// GTK 3 with GDK, GObject, GLib and Cairo, and the few Xlib calls that put a GTK window inside the
// game's own X11 window, loaded when the first widget needs them: games that show no web page,
// no video in a window and no edit box in a window never load them.
#pragma once

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace pellum2d {

// X(library, function): every function the widgets call, from the library that has it.
#define PM_GTK_FUNCTIONS(X)                         \
    X(glib, g_bytes_new)                            \
    X(glib, g_bytes_unref)                          \
    X(glib, g_error_free)                           \
    X(glib, g_free)                                 \
    X(glib, g_main_context_iteration)               \
    X(glib, g_variant_get_string)                   \
    X(glib, g_variant_is_of_type)                   \
    X(glib, g_variant_new_string)                   \
    X(glib, g_variant_new_strv)                     \
    X(glib, g_variant_new_tuple)                    \
    X(gobject, g_object_get)                        \
    X(gobject, g_object_ref)                        \
    X(gobject, g_object_unref)                      \
    X(gobject, g_signal_connect_data)               \
    X(gobject, g_signal_handlers_disconnect_matched) \
    X(cairo, cairo_fill)                            \
    X(cairo, cairo_image_surface_create_for_data)   \
    X(cairo, cairo_paint)                           \
    X(cairo, cairo_rectangle)                       \
    X(cairo, cairo_restore)                         \
    X(cairo, cairo_save)                            \
    X(cairo, cairo_scale)                           \
    X(cairo, cairo_set_source_rgb)                  \
    X(cairo, cairo_set_source_surface)              \
    X(cairo, cairo_surface_destroy)                 \
    X(cairo, cairo_translate)                       \
    X(gdk, gdk_display_get_default)                 \
    X(gdk, gdk_screen_get_default)                  \
    X(gdk, gdk_set_allowed_backends)                \
    X(gdk, gdk_window_move_resize)                  \
    X(gdk, gdk_x11_display_error_trap_pop_ignored)  \
    X(gdk, gdk_x11_display_error_trap_push)         \
    X(gdk, gdk_x11_display_get_xdisplay)            \
    X(gdk, gdk_x11_window_get_xid)                  \
    X(gtk, gtk_box_new)                             \
    X(gtk, gtk_box_pack_start)                      \
    X(gtk, gtk_button_new_with_label)               \
    X(gtk, gtk_button_set_label)                    \
    X(gtk, gtk_container_add)                       \
    X(gtk, gtk_css_provider_load_from_data)         \
    X(gtk, gtk_css_provider_new)                    \
    X(gtk, gtk_dialog_add_button)                   \
    X(gtk, gtk_disable_setlocale)                   \
    X(gtk, gtk_drawing_area_new)                    \
    X(gtk, gtk_editable_set_position)               \
    X(gtk, gtk_entry_get_text)                      \
    X(gtk, gtk_entry_new)                           \
    X(gtk, gtk_entry_set_input_purpose)             \
    X(gtk, gtk_entry_set_text)                      \
    X(gtk, gtk_entry_set_visibility)                \
    X(gtk, gtk_init_check)                          \
    X(gtk, gtk_message_dialog_new)                  \
    X(gtk, gtk_offscreen_window_new)                \
    X(gtk, gtk_overlay_add_overlay)                 \
    X(gtk, gtk_overlay_new)                         \
    X(gtk, gtk_scrolled_window_new)                 \
    X(gtk, gtk_style_context_add_class)             \
    X(gtk, gtk_style_context_add_provider_for_screen) \
    X(gtk, gtk_text_buffer_get_bounds)              \
    X(gtk, gtk_text_buffer_get_text)                \
    X(gtk, gtk_text_buffer_place_cursor)            \
    X(gtk, gtk_text_buffer_set_text)                \
    X(gtk, gtk_text_view_get_buffer)                \
    X(gtk, gtk_text_view_new)                       \
    X(gtk, gtk_text_view_set_wrap_mode)             \
    X(gtk, gtk_widget_destroy)                      \
    X(gtk, gtk_widget_get_allocated_height)         \
    X(gtk, gtk_widget_get_allocated_width)          \
    X(gtk, gtk_widget_get_style_context)            \
    X(gtk, gtk_widget_get_window)                   \
    X(gtk, gtk_widget_grab_focus)                   \
    X(gtk, gtk_widget_hide)                         \
    X(gtk, gtk_widget_queue_draw)                   \
    X(gtk, gtk_widget_realize)                      \
    X(gtk, gtk_widget_set_can_focus)                \
    X(gtk, gtk_widget_set_halign)                   \
    X(gtk, gtk_widget_set_size_request)             \
    X(gtk, gtk_widget_set_valign)                   \
    X(gtk, gtk_widget_show)                         \
    X(gtk, gtk_widget_show_all)                     \
    X(gtk, gtk_window_move)                         \
    X(gtk, gtk_window_new)                          \
    X(gtk, gtk_window_resize)                       \
    X(gtk, gtk_window_set_decorated)                \
    X(gtk, gtk_window_set_title)                    \
    X(x11, XReparentWindow)                         \
    X(x11, XSetInputFocus)                          \
    X(x11, XSync)

// Holds one function pointer for each entry of the list above, under the C function's own name, so
// a call through the table reads like the plain call with the table in front. The same list drives
// both the fields here and the binding in load(), so the two cannot drift apart: an added entry
// gets its field and its lookup together. The fields have no initial values of their own, and
// binding stops at the first failure, so a pointer may be used only after gtkLibrary() has
// returned a table that is not null.
struct GtkLibrary {
// The type is copied from the header's declaration, so arguments are checked as in a direct call,
// and variadic functions such as g_object_get keep their ellipsis. decltype does not evaluate its
// operand, so naming the function here creates no link-time need for the library. The leading ::
// picks the global function rather than the field of the same name. The library argument is
// ignored here; load() uses it as the name of a local variable, so a new entry must name one that
// exists there, such as glib or gtk.
#define PM_GTK_FIELD(library, name) decltype(&::name) name;
    // For example, X(gtk, gtk_widget_show) becomes a field gtk_widget_show of type void
    // (*)(GtkWidget*). Convenience macros in the GTK headers do not go through this table:
    // g_signal_connect expands to a direct call of g_signal_connect_data, which is why the list
    // has the latter, to be called through its field.
    PM_GTK_FUNCTIONS(PM_GTK_FIELD)
#undef PM_GTK_FIELD
};

// Loaded once per process; null (logged the first time) when a library cannot be loaded.
const GtkLibrary* gtkLibrary();

} // namespace pellum2d
