/*
 * Passes on the device's own reachability answer, asked afresh each call.
 */
#include "game/core/net_manager.h"

#include "platform/device.h"

namespace game {

bool NetManager::IsConnectionOK() { return platform::Device::NetworkReachable(); }

}  // namespace game
