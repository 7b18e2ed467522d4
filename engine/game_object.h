#pragma once
// Scene objects: a name, a tag, an own active flag, ordered children, a
// rect transform and components. Objects are owned by their parent, or by
// their scene when they are at the root.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/rect_transform.h"

namespace engine {

class Component;
class Scene;

class GameObject final : public Object {
 public:
  // Creates an object under `parent`, or at the root of the scene being
  // built (else the active scene) when `parent` is null.
  static GameObject* Create(std::string name, GameObject* parent = nullptr);
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";

  // Hierarchy.
  GameObject* parent() const { return parent_; }
  void SetParent(GameObject* newParent);  // null moves it to its scene's root
  size_t childCount() const { return children_.size(); }
  GameObject* GetChild(size_t index) const;
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  // Finds a descendant by a "/"-separated path of names ("PanelPhotos/Photo1").
  GameObject* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // "Root/Child/Leaf" from the scene root down.
  std::string Path() const;

  // Activity.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  RectTransform& rectTransform() { return rect_; }
  const RectTransform& rectTransform() const { return rect_; }

  Scene* scene() const;
  bool isDestroyPending() const { return destroyPending_; }

 private:
  friend class Scene;
  friend class World;
  friend class Component;
  explicit GameObject(std::string name_);
  void Attach(std::unique_ptr<Component> component);
  void PropagateActivation(bool becameActive);
  std::unique_ptr<GameObject> DetachChild(GameObject* child);
  void AssignScene(Scene* scene);

  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool destroyPending_ = false;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform rect_;
};

// Deferred to the end of the frame, like the big engines.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Moves a root object (or the root of the given object) into the scene
// that survives changes of scene.
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine
