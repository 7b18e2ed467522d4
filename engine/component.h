#pragma once
// Components and behaviours with the usual lifecycle: Awake when the object
// first becomes active, OnEnable / OnDisable as it turns on and off, Start
// before the first Update, OnDestroy when it is destroyed (deferred to the
// end of the frame), plus the application's focus and quit messages.
#include <string>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class RectTransform;

class Component : public Object {
 public:
  ~Component() override = default;
  GameObject* gameObject() const { return gameObject_; }
  RectTransform& rectTransform() const;
  const std::string& name() const;
  // Cheaper than a dynamic_cast in the frame loop's walks.
  virtual class Behaviour* AsBehaviour() { return nullptr; }

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class World;
  GameObject* gameObject_ = nullptr;
};

class Behaviour : public Component {
 public:
  Behaviour* AsBehaviour() override { return this; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationQuit() {}

  // Runs the routine at once up to its first wait. It stops when the
  // object is deactivated or destroyed.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& routine);
  void StopAllCoroutines();

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 private:
  friend class GameObject;
  friend class World;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
};

}  // namespace engine
