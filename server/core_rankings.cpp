#include "server/core_rankings.h"

namespace server {

std::string RankingLanguage(const Content& content, const std::string& requested) {
  if (requested.empty()) return {};
  const Language* known = content.language(requested);
  return known ? known->name : requested;
}

int64_t PageCount(int64_t total, int64_t page_size) { return page_size > 0 ? (total + page_size - 1) / page_size : 0; }

OwnStanding StandingOf(const std::optional<RankRow>& in_list, const std::optional<RankRow>& overall) {
  if (in_list) return {in_list->rating, in_list->position};
  if (overall) return {overall->rating, 0};
  return {};
}

}  // namespace server
