#pragma once
// The engine's bookkeeping of live objects: components waiting for Start,
// started routines, deferred destruction, and look-ups across the loaded
// scenes. The frame loop drives it; game code uses the free functions.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {

class World {
 public:
  static World& Get();

  // Frame phases.
  void RunStarts();
  void RunUpdates();
  void RunRoutines(bool endOfFrame);
  void RunDestruction();
  void SendFocus(bool hasFocus);
  void SendQuit();

  // Lifecycle plumbing used by GameObject, Component and Behaviour.
  void Awaken(GameObject& object);      // Awake / OnEnable of a subtree that became active
  void Deactivate(GameObject& object);  // OnDisable, routines stopped
  // A behaviour was enabled; it starts in the next start phase.
  void NoteEnabled(Behaviour& behaviour);
  void QueueDestroy(GameObject* object);
  void QueueDestroy(Component* component);
  void DestroyNow(std::unique_ptr<GameObject> object);  // OnDisable/OnDestroy, then free
  void MoveRootToScene(GameObject* root, Scene* target);
  // Awake / OnEnable of every active root of a scene that has just loaded.
  void ActivateScene(Scene& scene);
  // Destroys every root of a scene, with OnDisable / OnDestroy.
  void UnloadScene(Scene& scene);
  Coroutine Start(Behaviour& owner, Routine routine);
  void StopRoutines(const Behaviour& owner);
  void StopRoutine(const Coroutine& routine);
  size_t RoutineCount() const { return routines_.size(); }

  // The scene that new root objects go to while a builder runs.
  Scene* buildingScene = nullptr;

  void Reset();

 private:
  struct Entry {
    Handle<Behaviour> owner;
    const Behaviour* ownerRaw;
    std::shared_ptr<RoutineState> state;
    Routine::Handle top;
  };
  void Sweep();
  void StopRoutinesIn(GameObject& object);
  void CollectBehaviours(GameObject& object, std::vector<Handle<Behaviour>>& out) const;
  std::vector<Handle<Behaviour>> pendingStarts_;
  int depth_ = 0;
  void Collect(std::vector<Handle<Behaviour>>& out) const;

  std::vector<Entry> routines_;
  std::vector<Handle<GameObject>> destroyObjects_;
  std::vector<Handle<Component>> destroyComponents_;
};

// The first active component of type T in the loaded scenes, in hierarchy order.
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& root : s->roots())
      if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& root : s->roots()) root->GetComponentsInChildren<T>(out, includeInactive);
  return out;
}

// An object by its path from a scene root ("Canvas/Lobby/PlayButton"),
// searched in the loaded scenes, active or not.
GameObject* FindByPath(std::string_view path);
// Objects with the tag, active ones only.
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
GameObject* FindWithTag(std::string_view tag);

}  // namespace engine
