// The player's own data: who they are, the progress record, the display name.
#include "server/api.h"
#include "server/core_player.h"
#include "server/player_json.h"

namespace server {

namespace {
// email and facebook_id go out as empty strings for every player, so the members are present in
// each answer.
ojson PlayerJson(const PlayerRecord& p) {
  ojson j;
  j["id"] = p.id;
  j["uid"] = p.uid;
  j["name"] = p.name;
  j["email"] = "";
  j["facebook_id"] = "";
  return j;
}

ProgressRecord ParseProgress(const Request& req) { return ProgressFromJson(ParseBody(req)); }

}  // namespace

void AddPlayerRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/player/me", Access::Token, Work::kReads, [&ctx](const Request&, Response& res, int64_t player) {
    const auto p = ctx.db.GetPlayer(player);
    if (!p) return SendError(res, 401, "Unauthorized");
    SendJson(res, PlayerJson(*p));
  });

  routes.Add("/player/get-progress", Access::Token, Work::kReads,
             [&ctx](const Request&, Response& res, int64_t player) {
               const auto r = ctx.db.GetProgress(player);
               if (!r) return SendError(res, 404, "Progress record not found");
               SendJson(res, ProgressJson(*r));
             });

  routes.Add("/player/set-progress", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               ctx.db.PutProgress(player, ParseProgress(req), ctx.clock.Now(), ctx.opts.levels_per_minute);
               SendJson(res, ojson{{"stored", true}});
             });

  routes.Add("/player/update", Access::Token, Work::kWrites, [&ctx](const Request& req, Response& res, int64_t player) {
    const std::string* name = req.Param("name");
    if (!name) throw ApiError{400, "Missing field: name"};
    if (name->size() > 256) throw ApiError{400, "Field too long: name"};
    if (const NameProblem problem = CheckDisplayName(*name); problem != NameProblem::kNone) {
      throw ApiError{400, NameProblemText(problem)};
    }
    // Stored as sent, so that the game finds its own row in the ranking.
    if (!ctx.db.SetPlayerName(player, *name)) return SendError(res, 401, "Unauthorized");
    const auto p = ctx.db.GetPlayer(player);
    if (!p) return SendError(res, 401, "Unauthorized");
    SendJson(res, PlayerJson(*p));
  });

  // The language the player plays in, sent when they change it, so that
  // the rankings of that language list them at once rather than after their
  // next session is over. Only the game's languages are taken.
  routes.Add("/player/set-language", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const Language* language = ctx.content.current()->FindLanguage(Field(req, "language", 64));
               if (!language) throw ApiError{400, "Unknown language"};
               if (!ctx.db.SetPlayerLanguage(player, language->name, ctx.clock.NowSeconds())) {
                 return SendError(res, 401, "Unauthorized");
               }
               ojson out;
               out["language"] = language->name;
               SendJson(res, out);
             });
}

}  // namespace server
