/*
 * Runs the life cycle of game objects and their behaviours, along with coroutines and delayed
 * destruction. Awaken sends Awake and OnEnable and queues new behaviours; RunStarts gives each its
 * Start, and RunUpdates reaches only those that have started. Callbacks can destroy or disable
 * nearly anything, so the message loops walk handles and test them again before each call.
 * Stopping a coroutine only marks its state; Sweep frees it once depth_ shows that none is being
 * resumed. Queued objects and components live on until RunDestruction.
 */
#include "engine/world.h"

#include <algorithm>

#include "engine/debug.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace engine {

World& World::Get() {
  static World world;
  return world;
}

// ---- activation ---------------------------------------------------------

void World::Awaken(GameObject& object) {
  Handle<GameObject> self(&object);
  // The count is fixed up front, so components added by a callback are not visited in this walk.
  const size_t count = object.components_.size();
  for (size_t i = 0; i < count && self && object.activeInHierarchy(); ++i) {
    auto* b = object.components_[i]->AsBehaviour();
    if (!b) continue;
    Handle<Behaviour> hb(b);
    // Each flag is set before its callback, so a callback that activates the object again does not
    // cause a second Awake or OnEnable.
    if (!b->awoken_) {
      b->awoken_ = true;
      b->Awake();
    }
    if (hb && b->enabled_ && !b->enabledCalled_ && object.activeInHierarchy()) {
      b->enabledCalled_ = true;
      NoteEnabled(*b);
      b->OnEnable();
    }
  }
  if (!self) return;
  // Listed after the object's own callbacks, so children they created are included. Parents wake
  // before their children.
  std::vector<Handle<GameObject>> children;
  for (auto& c : object.children_) children.emplace_back(c.get());
  for (auto& c : children)
    if (c && c->activeSelf_ && object.activeInHierarchy()) Awaken(*c);
}

void World::Deactivate(GameObject& object) {
  Handle<GameObject> self(&object);
  for (size_t i = 0; i < object.components_.size() && self; ++i) {
    auto* b = object.components_[i]->AsBehaviour();
    if (!b) continue;
    // Stopped before OnDisable. The awoken_ and started_ flags stay set, so a later activation
    // sends OnEnable but not Awake or Start again.
    StopRoutines(*b);
    if (b->enabledCalled_) {
      b->enabledCalled_ = false;
      b->OnDisable();
    }
  }
  if (!self) return;
  std::vector<Handle<GameObject>> children;
  for (auto& c : object.children_) children.emplace_back(c.get());
  // A child that is itself switched off was not active before, so its subtree needs no OnDisable.
  for (auto& c : children)
    if (c && c->activeSelf_) Deactivate(*c);
}

void World::ActivateScene(Scene& scene) {
  scene.loaded_ = true;
  std::vector<Handle<GameObject>> roots;
  for (auto& r : scene.roots_) roots.emplace_back(r.get());
  for (auto& r : roots)
    if (r && r->activeSelf_) Awaken(*r);
}

void World::UnloadScene(Scene& scene) {
  auto roots = std::move(scene.roots_);
  scene.roots_.clear();
  for (auto& r : roots) DestroyNow(std::move(r));
  // Cleared last, because DestroyNow sends OnDisable only while the scene counts as loaded.
  scene.loaded_ = false;
}

void World::MoveRootToScene(GameObject* root, Scene* target) {
  Scene* from = root->scene_;
  // Must be read before the move changes the scene. A root that was already live keeps running and
  // is not awakened again.
  bool wasLive = from && from->isLoaded() && root->activeInHierarchy();
  auto owned = root->DetachChild(root);
  if (!PICTORA_CHECK(owned, "the object is missing from its scene's roots")) return;
  root->AssignScene(target);
  target->roots_.push_back(std::move(owned));
  if (!wasLive && target->isLoaded() && root->activeInHierarchy()) Awaken(*root);
}

// ---- per-frame messages ---------------------------------------------------

void World::CollectBehaviours(GameObject& object, std::vector<Handle<Behaviour>>& out) const {
  if (!object.activeSelf_) return;
  for (auto& c : object.components_)
    if (Behaviour* b = c->AsBehaviour()) out.emplace_back(b);
  for (auto& child : object.children_) CollectBehaviours(*child, out);
}

void World::Collect(std::vector<Handle<Behaviour>>& out) const {
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& root : s->roots_) CollectBehaviours(*root, out);
}

void World::NoteEnabled(Behaviour& behaviour) {
  if (!behaviour.started_) pendingStarts_.emplace_back(&behaviour);
}

void World::RunStarts() {
  // Only behaviours enabled since the last start phase can be new.
  auto list = std::move(pendingStarts_);
  // Behaviours enabled by a Start call below join the emptied list and wait for the next start
  // phase.
  pendingStarts_.clear();
  for (auto& b : list) {
    // The started_ test covers a behaviour queued twice by being disabled and enabled again. One
    // that is inactive now drops out of the list, and its next enabling queues it again.
    if (!b || b->started_ || !b->awoken_ || !b->isActiveAndEnabled() || b->gameObject()->destroyPending_) continue;
    b->started_ = true;
    b->Start();
  }
}

void World::RunUpdates() {
  std::vector<Handle<Behaviour>> list;
  Collect(list);
  // The list is a snapshot, so each entry is tested again: an earlier Update may have destroyed or
  // disabled it.
  for (auto& b : list) {
    if (!b || !b->started_ || !b->isActiveAndEnabled() || b->gameObject()->destroyPending_) continue;
    b->Update();
  }
}

// Unlike Update, focus and quit messages also reach behaviours that have not started.
void World::SendFocus(bool hasFocus) {
  std::vector<Handle<Behaviour>> list;
  Collect(list);
  for (auto& b : list)
    if (b && b->isActiveAndEnabled()) b->OnApplicationFocus(hasFocus);
}

void World::SendQuit() {
  std::vector<Handle<Behaviour>> list;
  Collect(list);
  for (auto& b : list)
    if (b && b->isActiveAndEnabled()) b->OnApplicationQuit();
}

// ---- routines -------------------------------------------------------------

void RoutineState::SetWait(WaitKind kind) {
  wait = kind;
  // Ready compares this frame with the current one, so a wait set in frame 10 ends in frame 11 at
  // the earliest, except for end-of-frame waits.
  waitFrame = Time::frameCount();
  condition = nullptr;
  // Takes the present time of the clock that Ready reads for this kind; unless a delay is added,
  // the wait ends in the next frame.
  resumeAt = kind == WaitKind::SecondsRealtime ? Time::realtimeSinceStartup() : Time::time();
}

Coroutine World::Start(Behaviour& owner, Routine routine) {
  if (!PICTORA_CHECK(routine.valid(), "the routine is empty or was started already")) return {};
  if (!owner.gameObject() || !owner.gameObject()->activeInHierarchy()) {
    Debug::LogWarning("Coroutine couldn't be started because the game object '" +
                      (owner.gameObject() ? owner.gameObject()->name : std::string("?")) + "' is inactive");
    return {};
  }
  Routine::Handle top = routine.release();
  auto state = std::make_shared<RoutineState>();
  top.promise().state = state;
  state->leaf = top;
  // Registered before the first resume, so the body can already be stopped by its owner. ownerRaw
  // serves for comparison only, and the handle tells whether the owner still exists.
  routines_.push_back({Handle<Behaviour>(&owner), &owner, state, top});
  Coroutine result(state);
  // The body runs inside this call up to its first wait. The raised depth keeps Sweep from
  // destroying it meanwhile; the Sweep afterwards frees it if it has already finished.
  ++depth_;
  state->leaf.resume();
  --depth_;
  Sweep();
  return result;
}

void World::StopRoutines(const Behaviour& owner) {
  // Only marks the entries, so a behaviour may stop its own running routine; the frame is then
  // freed by a later Sweep.
  for (auto& e : routines_)
    if (e.ownerRaw == &owner) e.state->stopped = true;
  Sweep();
}

void World::StopRoutine(const Coroutine& routine) {
  if (auto s = routine.state()) s->stopped = true;
  Sweep();
}

void World::Sweep() {
  if (depth_ > 0) return;  // never free a routine that is on the stack
  auto it = std::remove_if(routines_.begin(), routines_.end(), [](Entry& e) {
    if (!e.state->done && !e.state->stopped) return false;
    // leaf is the handle that gets resumed, but top is the one owned here and destroyed.
    e.top.destroy();
    return true;
  });
  routines_.erase(it, routines_.end());
}

namespace {
bool Ready(const RoutineState& s, bool endOfFrame) {
  const long frame = Time::frameCount();
  // The end-of-frame pass takes just these waits, whatever their frame, and the normal pass leaves
  // them alone through the default case.
  if (endOfFrame) return s.wait == WaitKind::EndOfFrame;
  if (s.waitFrame >= frame) return false;
  switch (s.wait) {
    case WaitKind::NextFrame:
      return true;
    case WaitKind::Seconds:
      // The small tolerance keeps rounding in the summed times from costing an extra frame.
      return Time::time() + 1e-9 >= s.resumeAt;
    case WaitKind::SecondsRealtime:
      return Time::realtimeSinceStartup() + 1e-9 >= s.resumeAt;
    case WaitKind::Condition:
      return s.condition && s.condition();
    default:
      return false;
  }
}
}  // namespace

void World::RunRoutines(bool endOfFrame) {
  // Routines started while this runs wait for their own first wait.
  const size_t count = routines_.size();
  // Copies, because a resumed body may start routines and so reallocate routines_.
  std::vector<std::shared_ptr<RoutineState>> states;
  std::vector<Handle<Behaviour>> owners;
  for (size_t i = 0; i < count; ++i) {
    states.push_back(routines_[i].state);
    owners.push_back(routines_[i].owner);
  }
  ++depth_;
  for (size_t i = 0; i < count; ++i) {
    auto& s = *states[i];
    if (s.done || s.stopped) continue;
    Behaviour* owner = owners[i].get();
    if (!owner || !owner->gameObject()->activeInHierarchy()) {
      // An inactive owner ends the routine for good; it does not continue on reactivation.
      s.stopped = true;
      continue;
    }
    if (!Ready(s, endOfFrame)) continue;
    // Cleared before the resume, since the body sets its next wait during it.
    s.wait = WaitKind::None;
    s.leaf.resume();
  }
  --depth_;
  Sweep();
}

// ---- destruction ----------------------------------------------------------

void World::QueueDestroy(GameObject* object) {
  if (object->destroyPending_) return;
  // The flag drops repeated requests and makes RunStarts and RunUpdates skip the object until it
  // is destroyed.
  object->destroyPending_ = true;
  destroyObjects_.emplace_back(object);
}

void World::QueueDestroy(Component* component) { destroyComponents_.emplace_back(component); }

namespace {
void CallOnDestroy(GameObject& g) {
  Handle<GameObject> self(&g);
  // Only behaviours that had Awake get OnDestroy. Inactive children are visited as well.
  for (size_t i = 0; i < g.components().size() && self; ++i)
    if (auto* b = g.components()[i]->AsBehaviour(); b && b->awoken()) b->OnDestroy();
  if (!self) return;
  std::vector<Handle<GameObject>> children;
  for (auto& c : g.children()) children.emplace_back(c.get());
  for (auto& c : children)
    if (c) CallOnDestroy(*c);
}
}  // namespace

void World::DestroyNow(std::unique_ptr<GameObject> object) {
  if (!object) return;
  if (object->scene_ && object->scene_->isLoaded() && object->activeInHierarchy()) Deactivate(*object);
  // Deactivate skips inactive branches, so routines are marked once more across the whole tree
  // before OnDestroy runs and the memory goes.
  StopRoutinesIn(*object);
  CallOnDestroy(*object);
  object.reset();
  Sweep();
}

void World::StopRoutinesIn(GameObject& object) {
  for (auto& c : object.components_)
    if (auto* b = c->AsBehaviour())
      for (auto& e : routines_)
        if (e.ownerRaw == b) e.state->stopped = true;
  for (auto& c : object.children_) StopRoutinesIn(*c);
}

void World::RunDestruction() {
  // Components first, then objects; destruction may queue more.
  for (int round = 0; round < 8 && (!destroyComponents_.empty() || !destroyObjects_.empty()); ++round) {
    // Requests made by callbacks go into the emptied queues for the next round; after eight rounds
    // the rest wait for the next call.
    auto components = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& hc : components) {
      Component* c = hc.get();
      // Empty when the component was queued twice or its object has gone in the meantime.
      if (!c) continue;
      GameObject* g = c->gameObject();
      if (auto* b = c->AsBehaviour()) {
        for (auto& e : routines_)
          if (e.ownerRaw == b) e.state->stopped = true;
        if (b->enabledCalled_) {
          b->enabledCalled_ = false;
          b->OnDisable();
        }
        if (b->awoken_) b->OnDestroy();
      }
      Sweep();
      auto& list = g->components_;
      // Erasing the owning pointer frees the component, so this comes after its callbacks and the
      // Sweep.
      list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
    }
    auto objects = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& ho : objects) {
      GameObject* g = ho.get();
      if (!g) continue;
      // Detaching hands over ownership, so the object is out of the hierarchy before its callbacks
      // run.
      DestroyNow(g->DetachChild(g));
    }
  }
}

void World::Reset() {
  for (auto& e : routines_) e.state->stopped = true;
  // Forces Sweep to free everything, so no routine may be on the stack when this is called.
  depth_ = 0;
  Sweep();
  destroyObjects_.clear();
  destroyComponents_.clear();
  pendingStarts_.clear();
  buildingScene = nullptr;
}

// ---- look-ups ---------------------------------------------------------------

GameObject* FindByPath(std::string_view path) {
  for (Scene* s : SceneManager::LoadedScenes())
    if (GameObject* g = s->Find(path)) return g;
  return nullptr;
}

namespace {
void CollectTagged(GameObject& g, std::string_view tag, std::vector<GameObject*>& out) {
  // An inactive object hides its whole subtree from the search.
  if (!g.activeInHierarchy()) return;
  if (g.tag == tag) out.push_back(&g);
  for (auto& c : g.children()) CollectTagged(*c, tag, out);
}
}  // namespace

std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& r : s->roots()) CollectTagged(*r, tag, out);
  return out;
}

GameObject* FindWithTag(std::string_view tag) {
  // Returns the first match depth first, in the order of the loaded scenes, after walking them
  // all.
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

}  // namespace engine
