#pragma once
// Small helpers on engine values (a colour with another alpha).
#include "engine/math.h"

namespace game {

struct Extensions {
  // The same red, green and blue with the alpha replaced.
  static constexpr engine::Color WithAlpha(engine::Color color, float alpha) {
    return {color.r, color.g, color.b, alpha};
  }
};

}  // namespace game
