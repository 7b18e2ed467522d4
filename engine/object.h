#pragma once
// Base of everything that lives in a scene, and a weak handle to it.
// A handle reads as null once its object has been destroyed, which is what
// callers of the big engines expect from a destroyed object.
#include <memory>

namespace engine {

class Object {
 public:
  Object() : life_(std::make_shared<char>(0)) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::weak_ptr<void> LifeToken() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) : ptr_(object) {
    if (object) life_ = static_cast<const Object*>(object)->LifeToken();
  }
  T* get() const { return ptr_ && !life_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

}  // namespace engine
