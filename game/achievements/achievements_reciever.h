#pragma once
// AchievementsReciever: reads the backend's achievement list, opens the
// achievements window with it, refreshes it after a claim and tells the
// lobby's button whether a prize is waiting.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Scrollbar;
}
namespace platform {
class HttpTransfer;
}

namespace game {

class AchievementsReciever : public MonoSingleton<AchievementsReciever> {
 public:
  static constexpr const char* LIST_PATH = "/pictoraQuest/achievement/get-list";
  // The scroll bar's handle size once the window is filled.
  static constexpr float SCROLLBAR_HANDLE_SIZE = 0.14f;
  static constexpr double SETTLE_RETRY_SECONDS = 5;

  engine::Handle<engine::GameObject> AchievementScreen;
  engine::Handle<engine::Scrollbar> achScrollbar;
  std::string BackToken;
  std::string URLGetAchievements;

  // Raised after a refresh that finds no unclaimed prize.
  static inline engine::Event<> AllAchievementsClaimed;

  // The lobby's achievements control: opens the window with fresh data.
  void GetAchievements();
  // Calls onExists when some achievement has a prize waiting.
  void CheckAnyUnclaimedExist(std::function<void()> onExists);
  // The refresh after a successful claim.
  void UpdateAchievementsData();
  // Settles a claim whose answer was lost (PendingClaim) against the list,
  // as soon as there is a token and a connection, retrying every few seconds.
  void SettlePendingClaim();

  void Awake() override;

 private:
  std::shared_ptr<platform::HttpTransfer> RequestList() const;
  engine::Routine FillRoutine();
  engine::Routine ScrollbarRoutine();
  engine::Routine ShowRoutine();
  engine::Routine CheckRoutine(std::function<void()> onExists);
  engine::Routine UpdateRoutine();
  engine::Routine SettleRoutine();
  bool _settling = false;
};

}  // namespace game
