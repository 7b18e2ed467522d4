#pragma once
// Ranking rules: the language a ranking is filtered by, the page count, and
// what the caller's own rating and position are. Knows nothing of requests.
#include <cstdint>
#include <optional>
#include <string>

#include "server/content.h"
#include "server/storage.h"

namespace server {

// Sessions carry a language's name ("English"): a known code or name becomes
// that name, other text stays as given; empty means every player.
std::string RankingLanguage(const Content& content, const std::string& requested);

int64_t PageCount(int64_t total, int64_t page_size);

struct OwnStanding {
  int64_t rating = 0;
  int64_t position = 0;  // 0 when the player is not in the list
};

// The caller in the list, or, outside a language's list, their overall
// rating without a position.
OwnStanding StandingOf(const RankingView& view);

// Whether a rating may rise from `from` (0 when not rated yet), reached at
// `since` (the player's creation when not rated), to `to` at `now` (Unix
// seconds): by at most `per_minute` levels for each minute passed, and by
// that many within the first minute. A rise after a long time away is
// plausible however large. per_minute 0: any rise is.
bool PlausibleRise(int64_t from, double since, int64_t to, double now, int per_minute);

// A player's rating as it comes back when the console shows them again.
struct ShownRating {
  std::optional<int64_t> rating;  // nullopt: still not rated
  double rating_at = 0;           // when it was reached (only with a rating)
  std::optional<int64_t> held;    // a level that rose too fast, held out as an upload's is
};

// The rating `kept` while hidden (reached at `since`; nullopt when the player
// had none, `since` then their creation) comes back with its time, so the
// player returns where they were; a record (`level`, nullopt when none)
// stored meanwhile raises it as its upload would have, at `now`.
ShownRating RatingShownAgain(std::optional<int64_t> kept, double since, std::optional<int64_t> level, double now,
                             int per_minute);

}  // namespace server
