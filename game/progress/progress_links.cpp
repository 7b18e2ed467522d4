/*
 * Connects the core's progress callbacks to the managers of this subsystem. Changes to a play
 * session pass through ChangeOpenRecord, which edits the open record and saves the sessions at
 * once. Starting and ending a session go straight to SessionManager.
 */
#include "game/progress/progress_links.h"

#include "game/core/seams.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/progress_manager.h"
#include "game/progress/session_manager.h"

namespace game {

namespace {
// Other parts add to the open record, which is then saved.
template <class Change>
void ChangeOpenRecord(Change change) {
  auto* manager = SessionManager::I.get();
  SessionInfo* record = manager ? manager->CurrentSessionInfo() : nullptr;
  // Without a manager or an open record the change is dropped, not kept for a later session.
  if (!record) return;
  change(*record);
  manager->SaveSessionsData();
}
}  // namespace

void InstallProgressLinks() {
  // The splash waits on synchronisation; the link finds or makes the manager.
  seams::progress.ProgressSynchronized = [] {
    return ProgressManager::Instance() && ProgressManager::IsSynchronized();
  };
  seams::progress.SessionSetCoins = [](int coins) { ChangeOpenRecord([coins](SessionInfo& r) { r.balance = coins; }); };
  // Both counts are set in one change, so they are saved together.
  seams::progress.SessionSetFreeHints = [](int removeHints, int revealHints) {
    ChangeOpenRecord([=](SessionInfo& r) {
      r.hintsRemoveCount = removeHints;
      r.hintsRevealCount = revealHints;
    });
  };
  // Levels are appended without a check for duplicates: reporting level 7 twice lists it twice.
  seams::progress.SessionAddCompletedLevel = [](int level) {
    ChangeOpenRecord([level](SessionInfo& r) { r.completedLevels.push_back(level); });
  };
  seams::progress.SessionAddRevealHint = [](int level) {
    ChangeOpenRecord([level](SessionInfo& r) { r.hintsRevealOnLevels.push_back(level); });
  };
  seams::progress.SessionAddRemoveHint = [](int level) {
    ChangeOpenRecord([level](SessionInfo& r) { r.hintsRemoveOnLevels.push_back(level); });
  };
  seams::progress.SessionEnd = [] {
    if (auto* manager = SessionManager::I.get()) manager->EndSession();
  };
  // Does not use ChangeOpenRecord, which would do nothing when no record is open yet.
  seams::progress.SessionStart = [] {
    if (auto* manager = SessionManager::I.get()) manager->StartSession();
  };
  seams::progress.GetPlayerName = [] { return PlayersNameInitializer::GetPlayerName(); };
}

}  // namespace game
