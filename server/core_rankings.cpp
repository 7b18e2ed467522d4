/*
 * Settles the language filter, page count and own standing for a ranking.
 */
#include "server/core_rankings.h"

namespace server {

std::string RankingLanguage(const Content& content, const std::string& requested) {
  if (requested.empty()) return {};
  const Language* known = content.language(requested);
  return known ? known->name : requested;
}

// Rounds up: 41 entries at 20 a page make 3 pages. A page size of zero or less gives 0 instead of
// dividing by it.
int64_t PageCount(int64_t total, int64_t page_size) { return page_size > 0 ? (total + page_size - 1) / page_size : 0; }

OwnStanding StandingOf(const RankingView& view) {
  if (view.own) return {view.own->rating, view.own->position};
  if (view.own_rating) return {*view.own_rating, 0};
  return {};
}

}  // namespace server
