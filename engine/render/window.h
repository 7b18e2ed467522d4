#pragma once
// The desktop window: a renderer that draws into an SDL window, and the
// window's events (mouse, touch, keys, text, focus, size, quit) turned into
// the engine's input events.
#include <memory>
#include <string>

#include "engine/render/renderer.h"

struct SDL_Window;

namespace engine {

class WindowRenderer final : public Renderer {
 public:
  // Null (one log line) when no window can be opened.
  static std::unique_ptr<WindowRenderer> Create(int width = 540, int height = 960,
                                                const std::string& title = "Pictora Quest");
  ~WindowRenderer() override;
  // Turns window, mouse, touch and keyboard events into input events.
  void PumpEvents();
  SDL_Window* window() const { return window_; }

 protected:
  void Present() override;
  SDL_Surface* Capture() override;

 private:
  WindowRenderer() = default;
  void SyncSize();
  SDL_Window* window_ = nullptr;
  int64_t finger_ = -1;
};

}  // namespace engine
