#pragma once
// The page around the browser build: what it hands the game between frames
// (the browser's Back), and the questions it may ask about the screen.
// Nothing of it runs on the desktop.

namespace app {

#ifdef __EMSCRIPTEN__
// The browser calls each frame at its display's rate; the program waits for
// nothing.
inline constexpr bool kBrowserPacesFrames = true;
#else
inline constexpr bool kBrowserPacesFrames = false;
#endif

// Before each frame: queues the page's input gathered since the last one
// (each use of the browser's Back, its button, gesture or key, is the game's
// back key), and now and then shows the reminders that fell due.
void StepPage();
// After each frame: the page learns how long the frame's work took.
void EndPageFrame();

}  // namespace app
