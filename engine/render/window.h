#pragma once
// The desktop window: a renderer that draws into an SDL window, the
// window's events (mouse, touch, keys, text, focus, size, quit) turned into
// the engine's input events, full screen, and the size and position to
// remember for the next run.
#include <memory>
#include <optional>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/window_geometry.h"

struct SDL_Window;

namespace engine {

class WindowRenderer final : public Renderer {
 public:
  // Opens the window where the last run left it (`remembered`), placed on
  // the displays there are now; without one, `width` x `height` (scaled by
  // the display's density where the window system counts in pixels),
  // centred. Null (one log line) when no window can be opened.
  static std::unique_ptr<WindowRenderer> Create(std::optional<WindowGeometry> remembered, int width = 540,
                                                int height = 960, const std::string& title = "Pictora Quest");
  ~WindowRenderer() override;
  // Turns window, mouse, touch and keyboard events into input events.
  void PumpEvents();
  SDL_Window* window() const { return window_; }

  // Full screen on the desktop's own mode (the game letterboxed in it), or
  // back to the window's restored size and place.
  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  // Asks the window system for this size (in window units), as a drag of
  // the window's edge would; false when full screen.
  bool Resize(int width, int height);
  // What to remember: the restored size and position, the display, full screen.
  WindowGeometry geometry() const;

 protected:
  void Present() override;
  SDL_Surface* Capture() override;

 private:
  WindowRenderer() = default;
  void SyncSize();
  void TrackRestoredGeometry();
  SDL_Window* window_ = nullptr;
  int64_t finger_ = -1;
  bool fullscreen_ = false;
  WindowGeometry restored_;
};

}  // namespace engine
