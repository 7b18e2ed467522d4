// Rankings: a page of players by rating, with the caller's own standing.
#include <charconv>

#include "server/api.h"
#include "server/core_rankings.h"

namespace server {

namespace {

void AppendNumber(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendMember(std::string& out, std::string_view name, int64_t value) {
  out += '"';
  out += name;
  out += "\":";
  AppendNumber(out, value);
  out += ',';
}

}  // namespace

// The answer is written straight into its text: a page is the server's
// busiest read after the state, and building and freeing a JSON value per
// row cost more than finding the page.
std::string RankingJson(const RankingView& view, int64_t page, int64_t size) {
  std::string out;
  out.reserve(96 + view.page.size() * 56);
  out += "{\"Players\":[";
  for (const auto& r : view.page) {
    out += "{\"name\":";
    AppendJsonString(out, r.name);
    out += ',';
    AppendMember(out, "rating", r.rating);
    out += "\"position\":";
    AppendNumber(out, r.position);
    out += "},";
  }
  if (!view.page.empty()) out.pop_back();
  out += "],";
  const OwnStanding me = StandingOf(view);
  AppendMember(out, "page", page);
  AppendMember(out, "pageCount", PageCount(view.total, size));
  AppendMember(out, "pageSize", size);
  AppendMember(out, "rating", me.rating);
  AppendMember(out, "totalCount", view.total);
  out += "\"position\":";
  AppendNumber(out, me.position);
  out += '}';
  return out;
}

void AddRankingRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/pictoraQuest/rating/player-rating-list", Access::Token, Work::kReads,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const int64_t page = IntField(req, "page", 0, 1000000, 0);
               const int64_t size = IntField(req, "pageSize", 1, kMaxRankingPage, 50);
               const std::string language =
                   RankingLanguage(*ctx.content.current(), OptionalField(req, "language", 64).value_or(""));
               const RankingView view = ctx.db.ranking(player, language, page * size, size);
               res.status = 200;
               res.SetContent(RankingJson(view, page, size), "application/json");
             });
}

}  // namespace server
