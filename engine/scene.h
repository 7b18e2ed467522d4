#pragma once
// Scenes are made by registered builder functions. A scene can be loaded
// at once or in the background with its activation held back; activating
// it replaces the active scene, keeping only the objects marked to survive.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace engine {

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // Root object by name, or a path from the root ("Canvas/Lobby/Play").
  GameObject* Find(std::string_view path) const;

 private:
  friend class GameObject;
  friend class World;
  friend class SceneManager;
  std::string name_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

class AsyncOperation {
 public:
  bool allowSceneActivation = true;
  float progress() const { return progress_; }  // 0.9 while held back, 1 when done
  bool isDone() const { return done_; }

 private:
  friend class SceneManager;
  std::string sceneName_;
  std::unique_ptr<Scene> scene_;
  float progress_ = 0;
  bool done_ = false;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  static void Register(const std::string& name, Builder builder);
  static bool IsRegistered(const std::string& name);
  // Replaces the active scene at once.
  static bool LoadScene(const std::string& name);
  // Builds the scene in the next frame; activates it in the first frame
  // after that in which allowSceneActivation holds.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static Scene* GetActiveScene();
  static Scene* DontDestroyOnLoadScene();
  // The loaded scenes: the active one and the one that survives changes.
  static std::vector<Scene*> LoadedScenes();
  // Called by the frame loop; true when a scene was activated.
  static bool StepLoading(bool activationOnly = false);
  static void Reset();
};

}  // namespace engine
