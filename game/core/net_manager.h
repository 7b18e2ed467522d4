#pragma once
// Whether the game may try the network at all.

namespace game {

struct NetManager {
  // True unless the device reports that no network is reachable at all.
  // Every backend client asks this before it sends.
  static bool IsConnectionOK();
};

}  // namespace game
