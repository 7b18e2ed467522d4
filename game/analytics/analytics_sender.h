#pragma once
// AnalyticsSender: delivers the analytics outbox (platform/analytics_outbox.h)
// to the backend in batches while there is a backend token, a network and
// synchronised progress. Events leave the outbox only once the backend has
// confirmed their batch; failures pause the next attempt (RetryPause).
#include <cstddef>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "game/backend/retry_pause.h"
#include "game/core/mono_singleton.h"

namespace game {

class AnalyticsSender : public MonoSingleton<AnalyticsSender> {
 public:
  static constexpr const char* EVENTS_PATH = "/analytics/events";
  static constexpr std::size_t MAX_EVENTS_PER_BATCH = 100;

  std::string URLEvents;
  bool SendingData = false;  // a batch is in flight

  // Whether an answer confirms a batch of `count` events.
  static bool ConfirmsBatch(const std::string& answer, std::size_t count);

  void Awake() override;
  void Update() override;

 private:
  engine::Routine SendBatch(std::string body, std::vector<std::string> ids);

  RetryPause _retry{"Analytics delivery"};
};

}  // namespace game
