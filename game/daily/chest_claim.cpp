/*
 * Turns a chest claim's reward into coins or hints and keeps a repeated answer from paying it
 * again. Two preference keys, one for a pending claim and one for the last paid claim, outlive the
 * run, while the in-flight flag and the claim counter are reset with it. A claim goes through
 * NoteSent, NoteEnded and Pay; Settle leads a claim whose answer was lost into the same Pay.
 */
#include "game/daily/chest_claim.h"

#include <string>

#include "engine/application.h"
#include "engine/debug.h"
#include "game/core/enum_util.h"
#include "game/core/players_manager.h"
#include "game/daily/daily_rules.h"
#include "platform/preferences.h"

namespace game::chest_claim {

namespace {

using platform::PlayerPrefs;

bool s_inFlight = false;
long s_claimsSent = 0;  // in this run
// A fresh run (the engine's Reset between tests) has no claim in flight.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] {
    s_inFlight = false;
    s_claimsSent = 0;
  });
  return true;
}();

bool PaidBefore(const daily_json::RewardPrize& prize, bool testingMode) {
  const auto paid = daily::ParseUnixSeconds(PlayerPrefs::GetString(LAST_PAID_CLAIM_KEY));
  // No stored time, or one that does not parse, counts as not paid.
  if (!paid) return false;
  const auto paidAt = static_cast<long long>(*paid);
  // Paid at 86400, a prize created at 90000 falls on the same UTC day and is refused, except in
  // testing mode, where the two times differ.
  return testingMode ? paidAt == prize.createdAt : daily::UtcDateOf(paidAt) == daily::UtcDateOf(prize.createdAt);
}

}  // namespace

void NoteSent(long long previousClaimAt) {
  s_inFlight = true;
  ++s_claimsSent;
  PlayerPrefs::SetString(PENDING_KEY, std::to_string(previousClaimAt));
}

void NoteEnded() { s_inFlight = false; }

bool InFlight() { return s_inFlight; }

StateTicket TicketForStateRequest() { return StateTicket{!s_inFlight, s_claimsSent}; }

std::optional<BenefitType> GrantedKind(const daily_json::RewardPrize& prize) {
  if (prize.createdAt <= 0 || prize.benefitAmount <= 0) return std::nullopt;
  return EnumUtil::ParseEnum<BenefitType>(prize.benefitType);
}

bool Pay(const daily_json::RewardPrize& prize, BenefitType kind, bool testingMode) {
  auto* players = PlayersManager::Instance();
  // Leaving before the pending key is deleted keeps the claim open for a later state to settle.
  if (!players) return false;
  // The reward, the note that it was paid and the end of the pending claim
  // reach the file together.
  PlayerPrefs::Batch batch;
  PlayerPrefs::DeleteKey(PENDING_KEY);
  if (PaidBefore(prize, testingMode)) {
    engine::Debug::LogWarning("Chest: the claim of " + std::to_string(prize.createdAt) + " was paid already");
    return false;
  }
  if (kind == BenefitType::COINS)
    players->ChangeCoinsAmount(prize.benefitAmount);
  else
    players->ChangeFreeHintsCount(kind, prize.benefitAmount);
  PlayerPrefs::SetString(LAST_PAID_CLAIM_KEY, std::to_string(prize.createdAt));
  return true;
}

bool Settle(const daily_json::State& state, StateTicket askedWith, bool testingMode) {
  // A state asked for at count 2 cannot settle a claim sent afterwards, because NoteSent has
  // raised the count to 3.
  const bool askedAfterTheClaim = askedWith.valid && askedWith.claimsSent == s_claimsSent && !s_inFlight;
  if (!askedAfterTheClaim || !PlayerPrefs::HasKey(PENDING_KEY)) return false;
  // Unreadable text becomes 0, which matches no reward, since GrantedKind refuses a createdAt of
  // 0.
  const auto previous = daily::ParseUnixSeconds(PlayerPrefs::GetString(PENDING_KEY)).value_or(0);
  const auto kind = GrantedKind(state.lastReward);
  if (!kind || state.lastReward.createdAt == static_cast<long long>(previous)) {
    PlayerPrefs::DeleteKey(PENDING_KEY);  // the backend holds no claim: it never arrived
    return false;
  }
  const bool paid = Pay(state.lastReward, *kind, testingMode);
  if (paid) engine::Debug::Log("Chest: paid a claim whose answer was lost");
  return paid;
}

}  // namespace game::chest_claim
