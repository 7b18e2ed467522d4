/*
 * Small calculations behind a ranking page, and the test that decides whether a rating rises or is
 * held. RatingShownAgain leans on PlausibleRise; times are passed in, so no clock is read here.
 */
#include "server/core_rankings.h"

#include <algorithm>

namespace server {

std::string RankingLanguage(const Content& content, const std::string& requested) {
  if (requested.empty()) return {};
  const Language* known = content.FindLanguage(requested);
  return known ? known->name : requested;
}

// Rounds up: 41 rows at 20 a page give 3 pages, and 0 rows give 0.
int64_t PageCount(int64_t total, int64_t page_size) { return page_size > 0 ? (total + page_size - 1) / page_size : 0; }

OwnStanding StandingOf(const RankingView& view) {
  if (view.own) return {view.own->rating, view.own->position};
  if (view.own_rating) return {*view.own_rating, 0};
  return {};
}

// PostgresStorage writes the same test in SQL (kPutProgress).
bool PlausibleRise(int64_t from, double since, int64_t to, double now, int per_minute) {
  if (per_minute <= 0) return true;
  // Anything under a minute, even a negative span, counts as one. At 10 per minute, 150 seconds
  // allow a rise of 25.
  const double minutes = std::max((now - since) / 60.0, 1.0);
  return static_cast<double>(to - from) <= per_minute * minutes;
}

ShownRating RatingShownAgain(std::optional<int64_t> kept, double since, std::optional<int64_t> level, double now,
                             int per_minute) {
  ShownRating out{kept, since, std::nullopt};
  if (!level) return out;
  const int64_t to = std::max<int64_t>(*level, 0);  // the tutorial levels rate 0
  // An equal or lower record changes nothing, so the old time stays as well.
  if (kept && *kept >= to) return out;
  if (PlausibleRise(kept.value_or(0), since, to, now, per_minute)) return ShownRating{to, now, std::nullopt};
  // The kept rating and time stay. With 40 kept two minutes ago and 5 per minute, level 60 is 20
  // up where 10 are allowed, so 60 is held.
  out.held = to;
  return out;
}

}  // namespace server
