// Rankings: a page of players by rating, with the caller's own standing.
#include "server/api.h"
#include "server/core_rankings.h"

namespace server {

void AddRankingRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/pictoraQuest/rating/player-rating-list", Access::Token, Work::kReads,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const int64_t page = IntField(req, "page", 0, 1000000, 0);
               const int64_t size = IntField(req, "pageSize", 1, 200, 50);
               const std::string language =
                   RankingLanguage(ctx.content, OptionalField(req, "language", 64).value_or(""));
               const int64_t total = ctx.db.ranking_count(language);
               const auto rows = ctx.db.ranking_page(language, page * size, size);
               ojson players = ojson::array();
               for (const auto& r : rows) {
                 ojson p;
                 p["name"] = r.name;
                 p["rating"] = r.rating;
                 p["position"] = r.position;
                 players.push_back(p);
               }
               const auto in_list = ctx.db.ranking_of(player, language);
               const auto overall = !in_list && !language.empty() ? ctx.db.ranking_of(player, "") : std::nullopt;
               const OwnStanding me = StandingOf(in_list, overall);
               ojson j;
               j["Players"] = players;
               j["page"] = page;
               j["pageCount"] = PageCount(total, size);
               j["pageSize"] = size;
               j["rating"] = me.rating;
               j["totalCount"] = total;
               j["position"] = me.position;
               SendJson(res, j);
             });
}

}  // namespace server
