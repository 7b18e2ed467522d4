/*
 * Turns registered builder functions into scenes and owns the active scene, a persistent scene and
 * the queue of background loads, all in one SceneState. LoadScene builds and swaps at once;
 * LoadSceneAsync only queues, and StepLoading must then be called to build and activate. Both
 * paths end in Activate, which replaces the active scene and leaves the persistent one in place.
 */
#include "engine/scene.h"

#include <algorithm>
#include <map>

#include "engine/debug.h"
#include "engine/world.h"

namespace engine {

Scene::~Scene() = default;

// For "Canvas/Lobby/Play" the root must be named "Canvas" and is asked for "Lobby/Play". Roots may
// share a name: if one lacks the rest of the path, the next is tried.
GameObject* Scene::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name != first) continue;
    if (slash == std::string_view::npos) return r.get();
    if (GameObject* g = r->Find(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

namespace {
struct SceneState {
  std::map<std::string, SceneManager::Builder> builders;
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> persistent;
  std::vector<std::shared_ptr<AsyncOperation>> pending;
};
SceneState& State() {
  static SceneState s;
  return s;
}

std::unique_ptr<Scene> Build(const std::string& name) {
  auto& st = State();
  auto scene = std::make_unique<Scene>(name);
  World& w = World::Get();
  // Saved and put back so that a builder that loads another scene gets its own scene back as the
  // building one.
  Scene* previous = w.buildingScene;
  w.buildingScene = scene.get();
  st.builders[name](*scene);
  w.buildingScene = previous;
  return scene;
}
}  // namespace

void SceneManager::Register(const std::string& name, Builder builder) { State().builders[name] = std::move(builder); }

bool SceneManager::IsRegistered(const std::string& name) { return State().builders.count(name) > 0; }

static void Activate(std::unique_ptr<Scene> scene) {
  auto& st = State();
  // The old scene stays owned here until the function returns, so it outlives both World calls,
  // while GetActiveScene already gives the new one.
  std::unique_ptr<Scene> old = std::move(st.active);
  st.active = std::move(scene);
  if (old) World::Get().UnloadScene(*old);
  World::Get().ActivateScene(*st.active);
}

bool SceneManager::LoadScene(const std::string& name) {
  if (!IsRegistered(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not registered");
    return false;
  }
  Activate(Build(name));
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  if (!IsRegistered(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not registered");
    // Done at once and never queued, so a caller waiting on isDone does not hang; progress stays
    // 0.
    op->done_ = true;
    return op;
  }
  State().pending.push_back(op);
  return op;
}

bool SceneManager::StepLoading(bool activationOnly) {
  bool activated = false;
  // Iterates over a copy, since builders and activation can run code that changes the queue.
  auto pending = State().pending;
  for (auto& op : pending) {
    if (!op->scene_) {
      if (activationOnly) continue;
      op->scene_ = Build(op->sceneName_);
      op->progress_ = 0.9f;
    }
    if (op->allowSceneActivation && op->scene_) {
      auto& list = State().pending;
      // Leaves the queue before activation, so a nested StepLoading can't pick it up again.
      list.erase(std::remove(list.begin(), list.end(), op), list.end());
      Activate(std::move(op->scene_));
      op->progress_ = 1;
      op->done_ = true;
      activated = true;
    }
  }
  return activated;
}

Scene* SceneManager::GetActiveScene() {
  auto& st = State();
  if (!st.active) {
    st.active = std::make_unique<Scene>("Untitled");
    World::Get().ActivateScene(*st.active);
  }
  return st.active.get();
}

Scene* SceneManager::DontDestroyOnLoadScene() {
  auto& st = State();
  if (!st.persistent) {
    st.persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    World::Get().ActivateScene(*st.persistent);
  }
  return st.persistent.get();
}

std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> out;
  auto& st = State();
  if (st.active) out.push_back(st.active.get());
  if (st.persistent) out.push_back(st.persistent.get());
  return out;
}

void SceneManager::Reset() {
  auto& st = State();
  // Builders are kept, so scenes can be loaded again without registering them anew.
  st.pending.clear();
  if (st.active) World::Get().UnloadScene(*st.active);
  if (st.persistent) World::Get().UnloadScene(*st.persistent);
  st.active.reset();
  st.persistent.reset();
}

}  // namespace engine
