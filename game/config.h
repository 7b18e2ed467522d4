#pragma once
// Settings the program sets at start from its command line.
#include <string>

namespace game {

struct GameConfig {
  // The backend's scheme and host; endpoint paths are appended to it.
  static inline std::string BackendBaseUrl = "http://127.0.0.1:8765";
  // The rewarded-video ad unit of the ad service.
  static inline std::string AdUnitIdRewarded = "pictora-rewarded";
};

}  // namespace game
