#include "game/backend/backend_links.h"

#include "game/backend/auth_manager.h"
#include "game/core/seams.h"

namespace game {

void InstallBackendLinks() {
  seams::backend.IdentityChecked = [] {
    auto* auth = AuthManager::I.get();
    return auth && (auth->IdentityPrepared() || auth->IdentityPreparedError());
  };
}

}  // namespace game
