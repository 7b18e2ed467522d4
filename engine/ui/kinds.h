#pragma once
// Fast classification of components for the per-frame passes: what an
// interface component is, worked out once per concrete type (with
// dynamic_cast) and then read through its type_info.
#include <cstdint>

#include "engine/component.h"
#include "engine/game_object.h"

namespace engine::ui {

enum Kind : uint32_t {
  kGraphic = 1u << 0,
  kImage = 1u << 1,
  kRawImage = 1u << 2,
  kText = 1u << 3,
  kCanvas = 1u << 4,
  kCanvasGroup = 1u << 5,
  kMask = 1u << 6,
  kSelectable = 1u << 7,
  kLayoutGroup = 1u << 8,
  kAspectFitter = 1u << 9,
  kSizeFitter = 1u << 10,
  kScrollRect = 1u << 11,
  kInputField = 1u << 12,
  kShadowEffect = 1u << 13,
  kOutlineEffect = 1u << 14,
  kLayoutElement = 1u << 15,
};

uint32_t KindsOf(const Component* c);

// The first component of the object with that kind (any enabled state).
template <class T>
T* FirstOfKind(const GameObject& g, uint32_t kind) {
  for (auto& c : g.components())
    if (KindsOf(c.get()) & kind) return static_cast<T*>(c.get());
  return nullptr;
}

// The kinds of every component of the object, or-ed.
inline uint32_t KindsOf(const GameObject& g) {
  uint32_t k = 0;
  for (auto& c : g.components()) k |= KindsOf(c.get());
  return k;
}

}  // namespace engine::ui
