// The daily chest: its state and the claim of a day's reward.
#include <exception>
#include <string>

#include "server/api.h"
#include "server/core_chest.h"

namespace server {

namespace {
void SendChestState(Response& res, const ChestRecord& chest, int64_t now) {
  const ChestState& s = chest.state;
  const std::string at = std::to_string(s.last_reward_at);
  std::string body = "{\"state\":{\"serverTime\":" + std::to_string(now) + ",\"lastRewardReceivedAt\":" + at +
                     ",\"lastRewardReceivedDay\":" + std::to_string(s.last_day_number);
  // The last claim's reward as its answer said it: a device whose answer was
  // lost pays it from here. The type is a benefit name of the config, never
  // a player's text.
  if (!chest.last_benefit_type.empty())
    body += ",\"lastReward\":{\"createdAt\":" + at + ",\"benefitType\":\"" + chest.last_benefit_type +
            "\",\"benefitAmount\":" + std::to_string(chest.last_benefit_amount) + "}";
  res.SetContent(body + "}}", "application/json");
}
}  // namespace

void AddChestRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add(
      "/pictoraQuest/chest/get-state", Access::Token, Work::kReads,
      [&ctx](const Request&, Response& res, int64_t player) {
        SendChestState(res, ctx.db.GetChest(player), ctx.clock.NowSeconds());
      },
      [&ctx](const Request&, int64_t player, LoopReads& reads, Answer answer) {
        reads.GetChest(player, [&ctx, answer = std::move(answer)](const ChestRecord& chest, std::exception_ptr error) {
          Response res;
          if (!error) SendChestState(res, chest, ctx.clock.NowSeconds());
          answer(std::move(res), error);
        });
      });

  routes.Add("/pictoraQuest/chest/claim-reward", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const int requested = static_cast<int>(IntField(req, "dayNumber", 1, GameConfig::kChestDays));
               const int64_t now = ctx.clock.NowSeconds();
               const auto config = ctx.config.current();
               ChestRefusal refusal = ChestRefusal::kNone;
               // The rule runs inside the storage's transaction, on the state it holds.
               const ChestDecision d = ctx.db.ClaimChest(player, now, [&](const ChestState& state) {
                 const ChestClaim claim = DecideChestClaim(state, UtcDay(now), requested, *config);
                 refusal = claim.refusal;
                 return claim.decision;
               });
               if (!d.ok) {
                 if (refusal == ChestRefusal::kWrongDay) return SendError(res, 400, "Wrong day number");
                 return SendError(res, 409, "Reward already claimed today");
               }
               CountClaim(ctx, player, ClaimFacts{"chest", d.benefit_type, d.benefit_amount, d.day_number});
               ojson reward;
               reward["createdAt"] = now;
               reward["benefitType"] = d.benefit_type;
               reward["benefitAmount"] = d.benefit_amount;
               SendJson(res, ojson{{"reward", reward}});
             });
}

}  // namespace server
