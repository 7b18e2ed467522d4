/*
 * Parses one number from the resource string of a short-lived X connection; a failure at any step
 * gives 0.
 */
#include "engine/render/desktop_scale.h"

#ifndef __EMSCRIPTEN__
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
// The browser scales the page itself (its device pixel ratio).
float DesktopDpi() { return 0; }
#else
float DesktopDpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  float dpi = 0;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      // The number is copied out here because value.addr points into the database, which the next
      // line destroys.
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) dpi = std::strtof(value.addr, nullptr);
      XrmDestroyDatabase(db);
    }
  }
  XCloseDisplay(display);
  return dpi > 0 ? dpi : 0;
}

#endif

}  // namespace engine
