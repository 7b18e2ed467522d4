// Rankings: a page of players by rating, with the caller's own standing.
#include "server/api.h"
#include "server/core_rankings.h"

namespace server {

void AddRankingRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/pictoraQuest/rating/player-rating-list", Access::Token, Work::kReads,
             [&ctx](const Request& req, Response& res, int64_t player) {
               // Pages count from 0, so page * size is the number of rows to skip: page 2 of 50
               // starts after 100 players.
               const int64_t page = IntField(req, "page", 0, 1000000, 0);
               const int64_t size = IntField(req, "pageSize", 1, kMaxRankingPage, 50);
               // A missing language and an empty one are treated alike; RankingLanguage settles
               // which ranking is meant.
               const std::string language =
                   RankingLanguage(ctx.content, OptionalField(req, "language", 64).value_or(""));
               // One call yields the page, the total and the caller's standing, so the answer is
               // built from a single view.
               const RankingView view = ctx.db.ranking(player, language, page * size, size);
               ojson players = ojson::array();
               for (const auto& r : view.page) {
                 ojson p;
                 p["name"] = r.name;
                 p["rating"] = r.rating;
                 p["position"] = r.position;
                 players.push_back(p);
               }
               // The rating and position at the top level are the caller's own; those inside
               // Players belong to the listed players.
               const OwnStanding me = StandingOf(view);
               ojson j;
               j["Players"] = players;
               j["page"] = page;
               j["pageCount"] = PageCount(view.total, size);
               j["pageSize"] = size;
               j["rating"] = me.rating;
               j["totalCount"] = view.total;
               j["position"] = me.position;
               SendJson(res, j);
             });
}

}  // namespace server
