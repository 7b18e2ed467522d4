// Achievements: the journal of counter changes, the list, and stage claims.
#include "server/api.h"
#include "server/core_achievements.h"

namespace server {

namespace {
constexpr size_t kMaxJournalEntries = 10000;

// Parses the whole journal before anything reaches the storage: one bad entry throws, and the
// entries before it are not applied either. An empty array is valid and gives an empty list.
std::vector<AchievementOp> ParseJournal(const Request& req) {
  const ojson j = ParseBody(req);
  if (!j.is_array()) throw ApiError{400, "A JSON array of journal entries is expected"};
  if (j.size() > kMaxJournalEntries) throw ApiError{400, "Too many journal entries"};
  std::vector<AchievementOp> ops;
  ops.reserve(j.size());
  for (const auto& e : j) {
    if (!e.is_object()) throw ApiError{400, "Journal entries must be objects"};
    OnlyMembers(e, {"id", "value", "operationId", "isSuccess"}, "journal entry");
    AchievementOp op;
    op.id = static_cast<int>(JsonInt(e, "id"));
    op.value = JsonInt(e, "value");
    op.operation_id = JsonString(e, "operationId", 64);
    // JsonString limits the length but accepts an empty text, so emptiness is tested here.
    if (op.operation_id.empty()) throw ApiError{400, "Empty field: operationId"};
    // Optional, and only its type is checked: the value is not stored in the op, and the answer
    // carries the storage's own result instead.
    if (e.contains("isSuccess") && !e["isSuccess"].is_boolean()) throw ApiError{400, "Not a boolean: isSuccess"};
    ops.push_back(std::move(op));
  }
  return ops;
}

const char* StageRefusalMessage(StageRefusal refusal) {
  switch (refusal) {
    case StageRefusal::kAlreadyClaimed:
    case StageRefusal::kNone:  // allowed, but a concurrent claim took the stage first
      return "Stage already claimed";
    case StageRefusal::kOutOfOrder:
      return "Claim the stages in order";
    case StageRefusal::kNotReached:
      break;
  }
  return "Stage not reached";
}
}  // namespace

void AddAchievementRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/pictoraQuest/achievement/set", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const std::vector<AchievementOp> ops = ParseJournal(req);
               // Kept in a local because the lambda below looks up definitions in it while the
               // storage applies the operations.
               const auto config = ctx.config.current();
               const auto applied = ctx.db.ApplyAchievementOps(
                   player, ops,
                   [&config](int id) -> std::optional<bool> {
                     // An empty result tells the storage that the id is not configured; otherwise
                     // the result says whether the counter is cumulative.
                     const auto* def = config->Achievement(id);
                     if (!def) return std::nullopt;
                     return def->cumulative;
                   },
                   ctx.clock.NowSeconds());
               ojson out = ojson::array();
               // `applied` runs parallel to `ops`, so the results go back in the order the entries
               // were sent, each with its operationId for the device to match.
               for (size_t i = 0; i < ops.size(); ++i) {
                 ojson e;
                 e["id"] = ops[i].id;
                 e["value"] = ops[i].value;
                 e["operationId"] = ops[i].operation_id;
                 e["isSuccess"] = static_cast<bool>(applied[i]);
                 out.push_back(e);
               }
               SendJson(res, out);
             });

  routes.Add("/pictoraQuest/achievement/get-list", Access::Token, Work::kReads,
             [&ctx](const Request&, Response& res, int64_t player) {
               const auto states = ctx.db.GetAchievements(player);
               const auto config = ctx.config.current();
               ojson out = ojson::array();
               // The config decides what is listed: an achievement the player has no record of
               // appears with zeros, and a stored state whose id is no longer configured is left
               // out.
               for (const auto& def : config->achievements) {
                 AchievementState st{def.id, 0, 0};
                 for (const auto& s : states) {
                   if (s.id == def.id) st = s;
                 }
                 ojson e;
                 e["id"] = def.id;
                 e["achievementTargets"] = def.targets;
                 // Two parallel arrays: the same index in both describes the same prize.
                 ojson amounts = ojson::array(), kinds = ojson::array();
                 for (const auto& p : def.prizes) {
                   amounts.push_back(p.amount);
                   kinds.push_back(BenefitName(p.type));
                 }
                 e["benefits"] = amounts;
                 e["benefitTypes"] = kinds;
                 e["currentValue"] = st.value;
                 // Worked out from the definition and the value at each request, while the claimed
                 // stage below comes from the stored state. The two can differ when a reached
                 // stage has not been claimed yet.
                 e["stageCompletedByProgress"] = StagesReached(def, st.value);
                 e["receivedBenefitStage"] = st.claimed_stage;
                 e["isCumulative"] = def.cumulative;
                 out.push_back(e);
               }
               SendJson(res, out);
             });

  routes.Add("/pictoraQuest/achievement/claim-benefit", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               // The bounds are those of int, so the cast loses nothing; ids that are not
               // configured are refused below.
               const int id = static_cast<int>(IntField(req, "achievement_id", INT32_MIN, INT32_MAX));
               const int stage = static_cast<int>(IntField(req, "stage", 1, 3));
               const auto config = ctx.config.current();  // holds `def` to the end of the request
               const AchievementDef* def = config->Achievement(id);
               if (!def) throw ApiError{400, "Unknown achievement: " + std::to_string(id)};
               // The lambda can return only yes or no to the storage, so the reason leaves through
               // this variable. If it is still kNone when the claim fails, the rule had agreed but
               // the storage did not record the claim.
               StageRefusal refusal = StageRefusal::kNone;
               // The rule runs inside the storage's transaction, on the state it holds.
               const bool ok =
                   ctx.db.ClaimAchievementStage(player, id, ctx.clock.NowSeconds(), [&](const AchievementState& s) {
                     refusal = DecideStageClaim(s, stage, *def);
                     return refusal == StageRefusal::kNone;
                   });
               if (!ok) return SendError(res, 409, StageRefusalMessage(refusal));
               // Stages count from 1 and prizes from 0: stage 3 reads prizes[2]. The definition
               // must hold a prize for each stage that DecideStageClaim lets through.
               const Reward& r = def->prizes[static_cast<size_t>(stage - 1)];
               // Runs after the claim is stored; a storage failure while counting is logged there
               // and does not spoil this answer. The last value is 0 where the chest passes its
               // day number.
               CountClaim(ctx, player, ClaimFacts{"achievements", BenefitName(r.type), r.amount, 0});
               ojson j;
               j["id"] = id;
               j["stage"] = stage;
               j["benefitType"] = BenefitName(r.type);
               j["benefitAmount"] = r.amount;
               SendJson(res, j);
             });
}

}  // namespace server
