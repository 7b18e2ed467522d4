#pragma once
// The scale an X11 desktop asks applications for: its "Xft.dpi" resource,
// which desktops set to 192 at 200 % (96 is 100 %). Kept apart from the
// window code, as Xlib's headers define many short macros.

namespace engine {

// Dots per inch the desktop asks for; 0 when there is no X display or it
// asks for none.
float DesktopDpi();

}  // namespace engine
