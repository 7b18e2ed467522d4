#pragma once
// Input for one frame: the pointer (one at a time), named keys and typed
// text. Events are queued by the window or by a script and handled at the
// start of the next frame.
#include <functional>
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

// Named keys. Letters arrive as text (any layout); Ctrl+H types nothing
// and is a key of its own. Fullscreen is F11 or Alt+Enter.
enum class Key { Back, Enter, Backspace, Left, Right, Home, End, Delete, Fullscreen, CtrlH };

struct InputEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, Text, Scroll, FocusGained, FocusLost, Quit };
  Type type = Type::PointerDown;
  Vec2 position;  // screen pixels, origin top-left, y-down
  Key key = Key::Back;
  std::string text;  // for Text
  float scroll = 0;  // wheel steps, positive up
};

class Input {
 public:
  static void Queue(InputEvent e);
  static bool GetKeyDown(Key key);  // pressed this frame
  static bool GetBackDown() { return GetKeyDown(Key::Back); }
  // The text typed this frame, in order (UTF-8; any keyboard layout).
  static const std::string& typedText() { return typed_; }
  static Vec2 pointerPosition() { return pointer_; }
  static bool pointerDown() { return pointerDown_; }
  // A pointer press or a key press came in this frame.
  static bool anyPressThisFrame() { return pressed_; }
  static bool multiTouchEnabled() { return false; }

  // The frame loop: takes the queue, sets the per-frame key states and
  // hands pointer and text events to the interface's handler.
  static void BeginFrame();
  using Handler = std::function<void(const InputEvent&)>;
  static void SetHandler(Handler h) { handler_ = std::move(h); }
  static void Reset();

 private:
  static inline std::vector<InputEvent> queue_;
  static inline std::vector<Key> down_;
  static inline std::string typed_;
  static inline Vec2 pointer_;
  static inline bool pointerDown_ = false;
  static inline bool pressed_ = false;
  static inline Handler handler_;
};

class Screen {
 public:
  static int width() { return width_; }
  static int height() { return height_; }
  static float aspect() { return height_ > 0 ? static_cast<float>(width_) / static_cast<float>(height_) : 0.f; }
  static void SetSize(int w, int h) {
    width_ = w;
    height_ = h;
  }

 private:
  static inline int width_ = 540, height_ = 960;
};

}  // namespace engine
