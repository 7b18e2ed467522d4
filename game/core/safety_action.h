#pragma once
// Raises a callback or an event only when it is set / has listeners.
#include <functional>
#include <utility>

#include "engine/event.h"

namespace game {

struct SafetyAction {
  template <class... Args, class... Passed>
  static void SafeInvoke(engine::Event<Args...>& event, Passed&&... args) {
    if (event.HasListeners()) event.Invoke(std::forward<Passed>(args)...);
  }
  template <class... Args, class... Passed>
  static void SafeInvoke(const std::function<void(Args...)>& callback, Passed&&... args) {
    if (callback) callback(std::forward<Passed>(args)...);
  }
};

}  // namespace game
