/*
 * Links behaviours to their object and to the World, which runs their coroutines, and keeps
 * OnEnable and OnDisable in matched pairs.
 */
#include "engine/component.h"

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/world.h"

namespace engine {

RectTransform& Component::rectTransform() const { return gameObject_->rectTransform(); }
const std::string& Component::name() const { return gameObject_->name; }

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && gameObject() && gameObject()->activeInHierarchy() && gameObject()->scene() &&
         gameObject()->scene()->isLoaded();
}

void Behaviour::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  GameObject* g = gameObject();
  // Before Awake, or while the object is inactive or its scene not loaded, only the flag changes
  // and no message is sent.
  if (!g || !g->activeInHierarchy() || !g->scene() || !g->scene()->isLoaded() || !awoken_) return;
  if (value && !enabledCalled_) {
    // Set before OnEnable runs, so a SetEnabled(false) made inside it still gets its OnDisable.
    enabledCalled_ = true;
    World::Get().NoteEnabled(*this);
    OnEnable();
  } else if (!value && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

Coroutine Behaviour::StartCoroutine(Routine routine) { return World::Get().Start(*this, std::move(routine)); }
void Behaviour::StopCoroutine(const Coroutine& routine) { World::Get().StopRoutine(routine); }
void Behaviour::StopAllCoroutines() { World::Get().StopRoutines(*this); }

}  // namespace engine
