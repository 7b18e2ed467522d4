/*
 * Collects input events and applies them in order at the start of a frame. BeginFrame first clears
 * the state that lasts one frame, while the pointer's position and pressed state carry over. Each
 * event updates the state before the handler sees it; focus and quit events go to Application
 * instead and skip the handler.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/application.h"

namespace engine {

void Input::Queue(InputEvent e) { queue_.push_back(std::move(e)); }

bool Input::GetKeyDown(Key key) { return std::find(down_.begin(), down_.end(), key) != down_.end(); }

void Input::BeginFrame() {
  down_.clear();
  typed_.clear();
  pressed_ = false;
  // The queue is emptied before the loop, so an event queued by a handler waits for the next frame
  // and cannot disturb this iteration.
  auto events = std::move(queue_);
  queue_.clear();
  for (auto& e : events) {
    switch (e.type) {
      case InputEvent::Type::KeyDown:
        down_.push_back(e.key);
        pressed_ = true;
        break;
      case InputEvent::Type::Text:
        typed_ += e.text;
        break;
      case InputEvent::Type::PointerDown:
        pointer_ = e.position;
        pointerDown_ = true;
        pressed_ = true;
        break;
      case InputEvent::Type::PointerMove:
        pointer_ = e.position;
        break;
      case InputEvent::Type::PointerUp:
        pointer_ = e.position;
        pointerDown_ = false;
        break;
      case InputEvent::Type::FocusGained:
      case InputEvent::Type::FocusLost:
        Application::Get().SetFocus(e.type == InputEvent::Type::FocusGained);
        continue;
      case InputEvent::Type::Quit:
        Application::Get().Quit();
        continue;
      default:
        break;
    }
    if (handler_) handler_(e);
  }
}

// Clears queued events and state; the installed handler stays.
void Input::Reset() {
  queue_.clear();
  down_.clear();
  typed_.clear();
  pointerDown_ = false;
  pressed_ = false;
  pointer_ = {};
}

}  // namespace engine
