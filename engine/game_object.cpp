/*
 * Builds and edits the tree of scene objects. Ownership sits in unique_ptr lists: a parent's
 * children_ or, at the root, the scene's roots_; parent_ and scene_ are plain back pointers that
 * must change together with those lists. The position in the list is the sibling order. When an
 * edit changes whether an object is active through its whole chain of parents, World is told, but
 * only while the object's scene is loaded. Destruction is queued with World too.
 */
#include "engine/game_object.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/debug.h"
#include "engine/scene.h"
#include "engine/world.h"

namespace engine {

GameObject::GameObject(std::string name_) : name(std::move(name_)), rect_(*this) {}
GameObject::~GameObject() = default;

// The raw pointer stays valid after the move, since moving a unique_ptr does not move the object.
// Without a parent, either a scene being built or an active scene must exist, because the result
// is dereferenced.
GameObject* GameObject::Create(std::string name, GameObject* parent) {
  std::unique_ptr<GameObject> owned(new GameObject(std::move(name)));
  GameObject* raw = owned.get();
  if (parent) {
    raw->parent_ = parent;
    raw->scene_ = parent->scene_;
    parent->children_.push_back(std::move(owned));
  } else {
    Scene* scene = World::Get().buildingScene ? World::Get().buildingScene : SceneManager::GetActiveScene();
    raw->scene_ = scene;
    scene->roots_.push_back(std::move(owned));
  }
  return raw;
}

Scene* GameObject::scene() const { return scene_; }

GameObject* GameObject::GetChild(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

// Goes down one name per turn: "A/B" looks for a child "A", then for "B" below it. The first
// sibling with a matching name wins, inactive objects are found too, and an empty path returns
// this object.
GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : current->children_)
      if (c->name == part) {
        next = c.get();
        break;
      }
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(current);
}

std::string GameObject::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

int GameObject::GetSiblingIndex() const {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

// The index is the final position, counted after the removal. In [A, B, C], moving A to 2 first
// leaves [B, C], then inserts at the end to give [B, C, A].
void GameObject::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  int from = GetSiblingIndex();
  if (!PICTORA_CHECK(from >= 0, "the object is missing from its parent's children")) return;
  // The check above proves that the list holds at least this object, so the upper bound is never
  // below 0.
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  auto owned = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(owned));
}

void GameObject::SetAsLastSibling() {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  SetSiblingIndex(static_cast<int>(list.size()) - 1);
}

// Searches the list that owns the child, whatever object the call is made on. The child's parent_
// and scene_ are left as they were, so the caller must set them, and dropping the returned pointer
// destroys the child.
std::unique_ptr<GameObject> GameObject::DetachChild(GameObject* child) {
  auto& list = child->parent_ ? child->parent_->children_ : child->scene_->roots_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == child) {
      auto owned = std::move(*it);
      list.erase(it);
      return owned;
    }
  }
  return nullptr;
}

void GameObject::SetParent(GameObject* newParent) {
  if (newParent == parent_) return;
  // Runs before anything is detached. A cycle would make the subtree own itself and cut it off
  // from the scene's roots.
  for (GameObject* p = newParent; p; p = p->parent_)
    if (!PICTORA_CHECK(p != this, "an object cannot become a child of itself or of its descendant")) return;
  // Must be read before parent_ changes, as the answer depends on the old chain of parents.
  bool wasActive = activeInHierarchy();
  auto owned = DetachChild(this);
  if (!PICTORA_CHECK(owned, "the object is missing from its parent's children")) return;
  parent_ = newParent;
  if (newParent) {
    scene_ = newParent->scene_;
    newParent->children_.push_back(std::move(owned));
  } else {
    scene_->roots_.push_back(std::move(owned));
  }
  // Descendants hold their own scene_ pointer, which would still name the old scene after a move
  // between scenes.
  AssignScene(scene_);
  bool nowActive = activeInHierarchy();
  if (scene_ && scene_->isLoaded() && wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::AssignScene(Scene* scene) {
  scene_ = scene;
  for (auto& c : children_) c->AssignScene(scene);
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (!g->activeSelf_) return false;
  return true;
}

// Below an inactive parent only the flag changes: the object counts as inactive both before and
// after, so nothing is propagated.
void GameObject::SetActive(bool value) {
  if (value == activeSelf_) return;
  bool wasActive = activeInHierarchy();
  activeSelf_ = value;
  bool nowActive = activeInHierarchy();
  if (scene_ && scene_->isLoaded() && wasActive != nowActive) PropagateActivation(nowActive);
}

void GameObject::PropagateActivation(bool becameActive) {
  if (becameActive)
    World::Get().Awaken(*this);
  else
    World::Get().Deactivate(*this);
}

// The back pointer is set first so that Awake can already reach its object. In a scene that is not
// loaded, or on an inactive object, the component is only stored here.
void GameObject::Attach(std::unique_ptr<Component> component) {
  component->gameObject_ = this;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  if (scene_ && scene_->isLoaded() && activeInHierarchy()) {
    if (auto* b = raw->AsBehaviour()) {
      b->awoken_ = true;
      b->Awake();
      // Tested again after Awake, which may have disabled the component, deactivated the object or
      // already caused the enable call.
      if (b->enabled_ && !b->enabledCalled_ && activeInHierarchy()) {
        b->enabledCalled_ = true;
        World::Get().NoteEnabled(*b);
        b->OnEnable();
      }
    }
  }
}

void Destroy(GameObject* object) {
  if (object) World::Get().QueueDestroy(object);
}

void Destroy(Component* component) {
  if (component) World::Get().QueueDestroy(component);
}

// Climbs to the root first, so the whole tree around the object moves, not just the object itself.
void DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  while (object->parent()) object = object->parent();
  Scene* target = SceneManager::DontDestroyOnLoadScene();
  if (object->scene() == target) return;
  World::Get().MoveRootToScene(object, target);
}

}  // namespace engine
