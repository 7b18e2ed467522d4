#pragma once
// The chest claim's payment, paid once per claim. A claim is noted as
// pending in the preference store before its request goes out; an answer
// that carries the reward pays it, and a claim whose answer was lost (an
// error, a broken body, the app ended) is settled by the next daily state,
// which tells whether the backend recorded the claim and what it granted.
#include <optional>

#include "game/core/benefit_type.h"
#include "game/daily/daily_records.h"

namespace game::chest_claim {

// Set from before a claim's request until its reward was paid or the backend
// was seen without it; holds the backend time of the claim before it (0 if
// none), so that only a claim newer than that one settles it.
constexpr const char* PENDING_KEY = "DailyChestClaimPending";
// The backend time (Unix seconds) of the last claim whose reward was paid: a
// second answer for the same claim day never pays again.
constexpr const char* LAST_PAID_CLAIM_KEY = "DailyChestLastPaidClaim";

// A claim's request goes out now; the state it was made from showed the
// last claim at `previousClaimAt` (0 if none).
void NoteSent(long long previousClaimAt);
// Its transfer ended, with an answer or without.
void NoteEnded();
bool InFlight();

// Taken when a daily state is asked for. Only a state asked for after the
// last claim's transfer ended may settle it: one read by the backend before
// the claim was recorded would say it never arrived.
struct StateTicket {
  bool valid = false;
  long claimsSent = 0;
};
StateTicket TicketForStateRequest();

// The reward of a claim answer, when the answer carries one the backend
// recorded (a known kind, a positive amount, the time of the claim).
std::optional<BenefitType> GrantedKind(const daily_json::RewardPrize& prize);

// Pays `prize` unless its claim was paid before, and forgets the pending
// claim in the same write. True when it paid. In testing mode each claim time
// is a claim of its own; otherwise one claim per UTC day.
bool Pay(const daily_json::RewardPrize& prize, BenefitType kind, bool testingMode);

// A daily state arrived: a pending claim (not in flight) is paid from the
// state's last reward when the backend recorded a claim after the one the
// claim was made from and it is not paid yet; the pending claim is forgotten
// either way. True when it paid.
bool Settle(const daily_json::State& state, StateTicket askedWith, bool testingMode);

}  // namespace game::chest_claim
