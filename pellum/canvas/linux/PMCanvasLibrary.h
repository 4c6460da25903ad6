// Cairo, Pango and GLib, loaded when the first canvas is made: runs that draw no canvas never
// load them (nor the X11 libraries Cairo brings).
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace pellum2d {

// The functions the canvas calls, under their own names.
struct CanvasLibrary {
    // decltype takes the exact signature from the library's header without evaluating the operand,
    // so no link-time reference to the function arises. The leading :: is needed because the
    // member has the same name as the function.
    decltype(&::cairo_create) cairo_create;
    decltype(&::cairo_destroy) cairo_destroy;
    decltype(&::cairo_fill) cairo_fill;
    decltype(&::cairo_font_options_create) cairo_font_options_create;
    decltype(&::cairo_font_options_destroy) cairo_font_options_destroy;
    decltype(&::cairo_font_options_set_antialias) cairo_font_options_set_antialias;
    decltype(&::cairo_font_options_set_hint_metrics) cairo_font_options_set_hint_metrics;
    decltype(&::cairo_font_options_set_hint_style) cairo_font_options_set_hint_style;
    // The surface draws straight into the caller's memory and does not own it, so the pixels must
    // outlive the surface.
    decltype(&::cairo_image_surface_create_for_data) cairo_image_surface_create_for_data;
    decltype(&::cairo_line_to) cairo_line_to;
    decltype(&::cairo_move_to) cairo_move_to;
    decltype(&::cairo_new_path) cairo_new_path;
    decltype(&::cairo_rectangle) cairo_rectangle;
    decltype(&::cairo_restore) cairo_restore;
    decltype(&::cairo_save) cairo_save;
    decltype(&::cairo_set_line_join) cairo_set_line_join;
    decltype(&::cairo_set_line_width) cairo_set_line_width;
    decltype(&::cairo_set_source_rgba) cairo_set_source_rgba;
    // Cairo records an error in the object instead of returning it from each drawing call, so
    // failures have to be asked for.
    decltype(&::cairo_status) cairo_status;
    decltype(&::cairo_stroke) cairo_stroke;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy;
    // Needed before the pixel memory is read or changed directly, so that pending drawing has
    // reached it.
    decltype(&::cairo_surface_flush) cairo_surface_flush;
    // The counterpart after direct writes to the pixels, so that Cairo does not rely on what it
    // cached earlier.
    decltype(&::cairo_surface_mark_dirty) cairo_surface_mark_dirty;
    decltype(&::cairo_surface_status) cairo_surface_status;
    // Releases strings that Pango allocates, such as the result of
    // pango_font_description_to_string.
    decltype(&::g_free) g_free;
    // Releases the font map, context and layout objects; font descriptions have their own free
    // function instead.
    decltype(&::g_object_unref) g_object_unref;
    decltype(&::pango_cairo_context_set_font_options) pango_cairo_context_set_font_options;
    decltype(&::pango_cairo_font_map_new) pango_cairo_font_map_new;
    decltype(&::pango_cairo_layout_path) pango_cairo_layout_path;
    decltype(&::pango_cairo_show_layout) pango_cairo_show_layout;
    decltype(&::pango_context_set_round_glyph_positions) pango_context_set_round_glyph_positions;
    decltype(&::pango_fc_font_map_config_changed) pango_fc_font_map_config_changed;
    decltype(&::pango_fc_font_map_set_config) pango_fc_font_map_set_config;
    decltype(&::pango_font_description_free) pango_font_description_free;
    decltype(&::pango_font_description_new) pango_font_description_new;
    // Takes Pango units, 1024 to a device unit, so 24 pixels are passed as 24576.
    decltype(&::pango_font_description_set_absolute_size) pango_font_description_set_absolute_size;
    decltype(&::pango_font_description_set_family) pango_font_description_set_family;
    decltype(&::pango_font_description_set_style) pango_font_description_set_style;
    decltype(&::pango_font_description_set_weight) pango_font_description_set_weight;
    decltype(&::pango_font_description_to_string) pango_font_description_to_string;
    decltype(&::pango_font_map_create_context) pango_font_map_create_context;
    decltype(&::pango_layout_get_baseline) pango_layout_get_baseline;
    // Reports in the same Pango units, as the baseline does, so results must be divided by 1024 to
    // get pixels.
    decltype(&::pango_layout_get_extents) pango_layout_get_extents;
    // The list belongs to the layout: it must be neither changed nor freed.
    decltype(&::pango_layout_get_lines_readonly) pango_layout_get_lines_readonly;
    decltype(&::pango_layout_new) pango_layout_new;
    decltype(&::pango_layout_set_font_description) pango_layout_set_font_description;
    decltype(&::pango_layout_set_text) pango_layout_set_text;
};

// Loaded once per process; null (logged the first time) when a library cannot be loaded.
const CanvasLibrary* canvasLibrary();

} // namespace pellum2d
