/*
 * Turns a component into a bit set of the interface types it is or derives from, so callers can
 * test a mask instead of casting. KindsOf looks up the dynamic type in a static map and runs
 * Classify only on a miss. The map has no lock, so calls must not overlap between threads.
 */
#include "engine/ui/kinds.h"

#include <typeinfo>
#include <unordered_map>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine::ui {

namespace {
// The tests are not exclusive: a class gets its own bit plus those of its bases. A new Kind needs
// a test here as well as its bit.
uint32_t Classify(const Component* c) {
  uint32_t k = 0;
  if (dynamic_cast<const Graphic*>(c)) k |= kGraphic;
  if (dynamic_cast<const Image*>(c)) k |= kImage;
  if (dynamic_cast<const RawImage*>(c)) k |= kRawImage;
  if (dynamic_cast<const Text*>(c)) k |= kText;
  if (dynamic_cast<const Canvas*>(c)) k |= kCanvas;
  if (dynamic_cast<const CanvasGroup*>(c)) k |= kCanvasGroup;
  if (dynamic_cast<const Mask*>(c)) k |= kMask;
  if (dynamic_cast<const Selectable*>(c)) k |= kSelectable;
  if (dynamic_cast<const LayoutGroup*>(c)) k |= kLayoutGroup;
  if (dynamic_cast<const AspectRatioFitter*>(c)) k |= kAspectFitter;
  if (dynamic_cast<const ContentSizeFitter*>(c)) k |= kSizeFitter;
  if (dynamic_cast<const ScrollRect*>(c)) k |= kScrollRect;
  if (dynamic_cast<const InputField*>(c)) k |= kInputField;
  if (dynamic_cast<const Shadow*>(c)) k |= kShadowEffect;
  if (dynamic_cast<const Outline*>(c)) k |= kOutlineEffect;
  if (dynamic_cast<const LayoutElement*>(c)) k |= kLayoutElement;
  return k;
}
}  // namespace

uint32_t KindsOf(const Component* c) {
  if (!c) return 0;
  // Keyed by the type_info's address: the same type seen through two
  // addresses only costs a second classification.
  static std::unordered_map<const std::type_info*, uint32_t> cache;
  // Dereferencing gives the dynamic type, not Component; null has already returned.
  const std::type_info* t = &typeid(*c);
  auto it = cache.find(t);
  if (it != cache.end()) return it->second;
  const uint32_t k = Classify(c);
  cache.emplace(t, k);
  return k;
}

}  // namespace engine::ui
