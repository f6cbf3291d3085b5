// The piano roll as a PNG picture: the SVG rendered by librsvg onto a cairo
// surface. Built only where both libraries are found (not into the Windows
// programs).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <string>

#include "cli/roll_svg.h"

namespace quilmo {

// Turns an SVG held in memory into a PNG file, drawn on an ARGB surface of the picture's own size
// in pixels. The PNG is first written beside its target as path plus ".part" and renamed over it
// only when complete, so a failed drawing or write leaves an older file at path as it was. Each
// failure puts its reason in error and returns false.
bool WriteSvgAsPng(const std::string& svg, const std::string& path, std::string& error) {
  GError* gerror = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                 svg.size(), &gerror);
  if (handle == nullptr) {
    error = gerror != nullptr ? gerror->message : "the picture cannot be read";
    if (gerror != nullptr) g_error_free(gerror);
    return false;
  }
  gdouble width = 0, height = 0;
  // An SVG that gives no size in pixels is drawn at 1200 by 900.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    width = 1200;
    height = 900;
  }
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width + 0.5), static_cast<int>(height + 0.5));
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport = {0, 0, width, height};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror) != 0;
  if (!ok) {
    error = gerror != nullptr ? gerror->message : "the picture cannot be drawn";
    if (gerror != nullptr) g_error_free(gerror);
  }
  cairo_destroy(cr);
  std::string temp = path + ".part";
  if (ok && cairo_surface_write_to_png(surface, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
    error = "cannot write " + path;
    ok = false;
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path;
    ok = false;
  }
  // This also runs when drawing failed before a ".part" file was made; remove then finds nothing
  // and its result is ignored.
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace quilmo
