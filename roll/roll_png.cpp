// The piano roll as a PNG picture: the SVG rendered by librsvg onto a cairo
// surface. The libraries are loaded only when a PNG is asked for, so that
// every other command starts as quickly as without them (they bring some
// fifty shared libraries along). Built where their headers are found; the
// Windows build goes without.
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <string>

#include "roll/roll_svg.h"
#include "messages/messages.h"

namespace quilmo {
namespace {

struct Renderer {
  decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  decltype(&cairo_image_surface_create) surfaceCreate = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_surface_write_to_png_stream) writeToPng = nullptr;
  decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
};

template <class F>
bool Find(void* library, const char* name, F& f) {
  f = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return f != nullptr;
}

// The libraries stay loaded until the process ends: glib cannot be unloaded.
bool Load(Renderer& r, std::string& error) {
  void* rsvg = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_GLOBAL);
  void* cairo = dlopen("libcairo.so.2", RTLD_NOW | RTLD_GLOBAL);
  void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  bool ok = Find(rsvg, "rsvg_handle_new_from_data", r.newFromData) &&
            Find(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels", r.sizeInPixels) &&
            Find(rsvg, "rsvg_handle_render_document", r.renderDocument) &&
            Find(gobject, "g_object_unref", r.objectUnref) &&
            Find(glib, "g_error_free", r.errorFree) &&
            Find(cairo, "cairo_image_surface_create", r.surfaceCreate) &&
            Find(cairo, "cairo_create", r.create) && Find(cairo, "cairo_destroy", r.destroy) &&
            Find(cairo, "cairo_surface_write_to_png_stream", r.writeToPng) &&
            Find(cairo, "cairo_surface_destroy", r.surfaceDestroy);
  if (!ok) error = Say(MsgId::PngNeedsRsvg);
  return ok;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {  // nothing may be thrown through cairo
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool RenderPng(const std::string& svg, std::string& png, std::string& error) {
  Renderer r;
  if (!Load(r, error)) return false;
  GError* gerror = nullptr;
  RsvgHandle* handle =
      r.newFromData(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
  if (handle == nullptr) {
    error = Say(MsgId::PngUnreadable, gerror != nullptr ? gerror->message : "");
    if (gerror != nullptr) r.errorFree(gerror);
    return false;
  }
  gdouble width = 0, height = 0;
  if (!r.sizeInPixels(handle, &width, &height)) {
    width = 1200;
    height = 900;
  }
  cairo_surface_t* surface = r.surfaceCreate(CAIRO_FORMAT_ARGB32, static_cast<int>(width + 0.5),
                                             static_cast<int>(height + 0.5));
  cairo_t* cr = r.create(surface);
  RsvgRectangle viewport = {0, 0, width, height};
  bool ok = r.renderDocument(handle, cr, &viewport, &gerror) != 0;
  if (!ok) {
    error = Say(MsgId::PngUnreadable, gerror != nullptr ? gerror->message : "");
    if (gerror != nullptr) r.errorFree(gerror);
  }
  r.destroy(cr);
  png.clear();
  if (ok && r.writeToPng(surface, Append, &png) != CAIRO_STATUS_SUCCESS) {
    error = Say(MsgId::PngEncode);
    ok = false;
  }
  r.surfaceDestroy(surface);
  r.objectUnref(handle);
  return ok;
}

}  // namespace quilmo
