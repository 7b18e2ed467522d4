#pragma once
// The daily features' records as the backend sends them: the daily state
// ("/pictoraQuest/chest/get-state") and the chest claim's answer
// ("/pictoraQuest/chest/claim-reward"). Member names as the backend spells
// them.
#include <string>

#include "platform/json_record.h"

namespace game::daily_json {

struct RewardPrize {
  long long createdAt = 0;
  std::string benefitType;
  int benefitAmount = 0;
};
PICTORA_JSON_RECORD(RewardPrize, createdAt, benefitType, benefitAmount)

struct State {
  long long serverTime = 0;
  long long lastRewardReceivedAt = 0;
  int lastRewardReceivedDay = 0;
  // What the last claim granted, as its answer said; createdAt 0 when the
  // backend sends none (no claim yet).
  RewardPrize lastReward;
};
PICTORA_JSON_RECORD(State, serverTime, lastRewardReceivedAt, lastRewardReceivedDay, lastReward)

struct RootResponce {
  State state;
};
PICTORA_JSON_RECORD(RootResponce, state)

struct RootReward {
  RewardPrize reward;
};
PICTORA_JSON_RECORD(RootReward, reward)

}  // namespace game::daily_json
