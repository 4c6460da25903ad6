// Cairo, Pango and GLib loaded on first use.
#include "canvas/linux/PMCanvasLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Fills a table of function pointers from six shared libraries at run time, so the program can
// start on a machine that lacks them. canvasLibrary hands load to loadOnce, and load opens each
// library and looks up its functions by name, storing them in the table the canvas code then calls
// through. It is all or nothing: a single missing library or function makes the whole load fail.
// This text goes to each LazyLibrary and says what is lost in that case.
constexpr const char* kConsequence = "canvases draw and measure nothing";

// On false the table may be partly filled, so it must not be used then.
bool load(CanvasLibrary& c)
{
    // The numbered names are the ones runtime packages install; the plain .so names usually come
    // with development packages only. The pointers bound below are used after these local objects
    // are gone, so the code relies on the libraries staying loaded beyond them.
    LazyLibrary cairo("libcairo.so.2", kConsequence);
    LazyLibrary pango("libpango-1.0.so.0", kConsequence);
    LazyLibrary pangocairo("libpangocairo-1.0.so.0", kConsequence);
    LazyLibrary pangoft2("libpangoft2-1.0.so.0", kConsequence);
    LazyLibrary gobject("libgobject-2.0.so.0", kConsequence);
    LazyLibrary glib("libglib-2.0.so.0", kConsequence);
    // The && chain fixes the order: a library is opened before anything is bound from it, and the
    // first failure stops the rest. Each function is bound from the library that defines it, which
    // is why the pango_fc functions come from pangoft2 and g_object_unref from gobject. A member
    // added to CanvasLibrary needs a bind here too, or its pointer is never set; a misspelt name
    // shows up only at run time, as a failed load.
    return cairo.open() &&
           cairo.bind("cairo_create", &c.cairo_create) &&
           cairo.bind("cairo_destroy", &c.cairo_destroy) &&
           cairo.bind("cairo_fill", &c.cairo_fill) &&
           cairo.bind("cairo_font_options_create", &c.cairo_font_options_create) &&
           cairo.bind("cairo_font_options_destroy", &c.cairo_font_options_destroy) &&
           cairo.bind("cairo_font_options_set_antialias", &c.cairo_font_options_set_antialias) &&
           cairo.bind("cairo_font_options_set_hint_metrics", &c.cairo_font_options_set_hint_metrics) &&
           cairo.bind("cairo_font_options_set_hint_style", &c.cairo_font_options_set_hint_style) &&
           cairo.bind("cairo_image_surface_create_for_data", &c.cairo_image_surface_create_for_data) &&
           cairo.bind("cairo_line_to", &c.cairo_line_to) &&
           cairo.bind("cairo_move_to", &c.cairo_move_to) &&
           cairo.bind("cairo_new_path", &c.cairo_new_path) &&
           cairo.bind("cairo_rectangle", &c.cairo_rectangle) &&
           cairo.bind("cairo_restore", &c.cairo_restore) &&
           cairo.bind("cairo_save", &c.cairo_save) &&
           cairo.bind("cairo_set_line_join", &c.cairo_set_line_join) &&
           cairo.bind("cairo_set_line_width", &c.cairo_set_line_width) &&
           cairo.bind("cairo_set_source_rgba", &c.cairo_set_source_rgba) &&
           cairo.bind("cairo_status", &c.cairo_status) &&
           cairo.bind("cairo_stroke", &c.cairo_stroke) &&
           cairo.bind("cairo_surface_destroy", &c.cairo_surface_destroy) &&
           cairo.bind("cairo_surface_flush", &c.cairo_surface_flush) &&
           cairo.bind("cairo_surface_mark_dirty", &c.cairo_surface_mark_dirty) &&
           cairo.bind("cairo_surface_status", &c.cairo_surface_status) &&
           pango.open() &&
           pango.bind("pango_context_set_round_glyph_positions", &c.pango_context_set_round_glyph_positions) &&
           pango.bind("pango_font_description_free", &c.pango_font_description_free) &&
           pango.bind("pango_font_description_new", &c.pango_font_description_new) &&
           pango.bind("pango_font_description_set_absolute_size", &c.pango_font_description_set_absolute_size) &&
           pango.bind("pango_font_description_set_family", &c.pango_font_description_set_family) &&
           pango.bind("pango_font_description_set_style", &c.pango_font_description_set_style) &&
           pango.bind("pango_font_description_set_weight", &c.pango_font_description_set_weight) &&
           pango.bind("pango_font_description_to_string", &c.pango_font_description_to_string) &&
           pango.bind("pango_font_map_create_context", &c.pango_font_map_create_context) &&
           pango.bind("pango_layout_get_baseline", &c.pango_layout_get_baseline) &&
           pango.bind("pango_layout_get_extents", &c.pango_layout_get_extents) &&
           pango.bind("pango_layout_get_lines_readonly", &c.pango_layout_get_lines_readonly) &&
           pango.bind("pango_layout_new", &c.pango_layout_new) &&
           pango.bind("pango_layout_set_font_description", &c.pango_layout_set_font_description) &&
           pango.bind("pango_layout_set_text", &c.pango_layout_set_text) &&
           pangocairo.open() &&
           pangocairo.bind("pango_cairo_context_set_font_options", &c.pango_cairo_context_set_font_options) &&
           pangocairo.bind("pango_cairo_font_map_new", &c.pango_cairo_font_map_new) &&
           pangocairo.bind("pango_cairo_layout_path", &c.pango_cairo_layout_path) &&
           pangocairo.bind("pango_cairo_show_layout", &c.pango_cairo_show_layout) &&
           pangoft2.open() &&
           pangoft2.bind("pango_fc_font_map_config_changed", &c.pango_fc_font_map_config_changed) &&
           pangoft2.bind("pango_fc_font_map_set_config", &c.pango_fc_font_map_set_config) &&
           gobject.open() &&
           gobject.bind("g_object_unref", &c.g_object_unref) &&
           glib.open() &&
           glib.bind("g_free", &c.g_free);
}

} // namespace

const CanvasLibrary* canvasLibrary()
{
    // Callers must test the result for null before calling through it.
    return loadOnce(&load);
}

} // namespace pellum2d
