#pragma once
// The reward variant: decided once per install, stored under "kvr_ab_reward"
// and carried to the analytics service as the user property "kvr_p_reward".
// "base" (exactly) is the base variant; any other stored name selects the
// alternative (GameConstants reads it on every use).
#include <string>

#include "game/core/mono_singleton.h"

namespace game {

class RemoteConfigFetcher : public MonoSingleton<RemoteConfigFetcher> {
 public:
  static constexpr const char* KEY = "kvr_ab_reward";
  static constexpr const char* USER_PROPERTY = "kvr_p_reward";
  static constexpr const char* DEFAULT = "base";

  // Decides the variant unless a decision is stored (start-up calls it once).
  void StartFetch();
  // A decision is stored.
  static bool ConfigDefined();
  // The stored name, or "base", is "base".
  static bool IsDefaultConfig();
  void SaveDefaultValues() { SaveType(DEFAULT); }
  // Stores the name and sets the user property, unless a decision is stored.
  static void SaveType(const std::string& typeConfigToSave);
  static std::string GetSavedType();
};

}  // namespace game
