#pragma once
// Base of every scene-singleton manager. `Instance()` finds the one object
// of the type in the loaded scenes, creates it on demand, and yields none
// for the rest of the run once an object of the type was destroyed.
#include <string>
#include <string_view>

#include "engine/application.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/world.h"

namespace game {

namespace detail {
// The unqualified name of T ("PlayersManager" for game::PlayersManager),
// taken from the compiler's signature of this function.
template <class T>
std::string TypeName() {
  std::string_view sig = __PRETTY_FUNCTION__;
  const std::string_view marker = "T = ";
  auto start = sig.find(marker);
  if (start == std::string_view::npos) return "Manager";
  start += marker.size();
  auto end = sig.find_first_of(";]", start);
  std::string_view full = sig.substr(start, end - start);
  auto colon = full.rfind("::");
  if (colon != std::string_view::npos) full.remove_prefix(colon + 2);
  return std::string(full);
}
}  // namespace detail

template <class T>
class MonoSingleton : public engine::Behaviour {
 public:
  // The remembered instance of T.
  static inline engine::Handle<T> s_Instance;
  // Set once an instance of T was destroyed; never cleared while the
  // process runs (the engine's Reset between tests counts as a new run).
  static inline bool s_IsDestroyed = false;

  static T* Instance() {
    HookReset();
    if (s_IsDestroyed) return nullptr;
    if (!s_Instance) s_Instance = engine::FindObjectOfType<T>();
    if (!s_Instance) {
      auto* object = engine::GameObject::Create(detail::TypeName<T>());
      engine::DontDestroyOnLoad(object);
      s_Instance = object->template AddComponent<T>();
    }
    return s_Instance.get();
  }

  // The instance if one is remembered or present, without creating one.
  static T* Existing() {
    HookReset();
    if (s_IsDestroyed) return nullptr;
    if (!s_Instance) s_Instance = engine::FindObjectOfType<T>();
    return s_Instance.get();
  }

  // Clean-up when an object of type T is destroyed. Subclasses that
  // replace it (to unsubscribe from events) leave s_IsDestroyed unset.
  void OnDestroy() override { SingletonCleanUp(); }

 protected:
  MonoSingleton() { HookReset(); }

  void SingletonCleanUp() {
    if (T* remembered = s_Instance.get()) {
      if (static_cast<const engine::Behaviour*>(remembered) != this) engine::Destroy(remembered);
    }
    s_Instance = nullptr;
    s_IsDestroyed = true;
  }

 private:
  static void HookReset() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    engine::Application::Get().onReset.Subscribe([] {
      s_Instance = nullptr;
      s_IsDestroyed = false;
    });
  }
};

}  // namespace game
