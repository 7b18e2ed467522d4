// The player's own data: who they are, the progress record, the display name.
#include "server/api.h"
#include "server/core_player.h"
#include "server/utf8.h"

namespace server {

namespace {
ojson PlayerJson(const PlayerRecord& p) {
  ojson j;
  j["id"] = p.id;
  j["uid"] = p.uid;
  j["name"] = p.name;
  j["email"] = "";
  j["facebook_id"] = "";
  return j;
}

ProgressRecord ParseProgress(const Request& req) {
  const ojson j = ParseBody(req);
  if (!j.is_object()) throw ApiError{400, "A progress record must be a JSON object"};
  OnlyMembers(j,
              {"CurrentLevel", "Coins", "RevealHints", "RemoveHints", "EnteredInGameDay", "OpenedQuest",
               "CompletedQuest", "DaysInRow"},
              "progress record");
  ProgressRecord r;
  r.current_level = static_cast<int32_t>(JsonInt(j, "CurrentLevel", -1, kMaxLevel));
  r.coins = static_cast<int32_t>(JsonInt(j, "Coins", 0));
  r.reveal_hints = static_cast<int32_t>(JsonInt(j, "RevealHints", 0));
  r.remove_hints = static_cast<int32_t>(JsonInt(j, "RemoveHints", 0));
  const ojson& day = Member(j, "EnteredInGameDay");
  if (!day.is_number()) throw ApiError{400, "Not a number: EnteredInGameDay"};
  r.entered_in_game_day = day.get<double>();
  if (!(r.entered_in_game_day >= 0 && r.entered_in_game_day < 1e11)) {
    throw ApiError{400, "Out of range: EnteredInGameDay"};
  }
  r.opened_quest = JsonString(j, "OpenedQuest", 64);
  r.completed_quest = JsonString(j, "CompletedQuest", 64);
  for (const auto& [name, text] : {std::pair{"OpenedQuest", &r.opened_quest}, {"CompletedQuest", &r.completed_quest}}) {
    if (HasControlCharacter(*text)) throw ApiError{400, std::string("Control character in: ") + name};
  }
  r.days_in_row = static_cast<int32_t>(JsonInt(j, "DaysInRow", 0));
  return r;
}

const char* NameProblemMessage(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNotUtf8:
      return "The name is not valid UTF-8";
    case NameProblem::kControlCharacter:
      return "The name holds control characters";
    case NameProblem::kInvisible:
      return "The name has no visible characters";
    case NameProblem::kLength:
    case NameProblem::kNone:
      break;
  }
  return "The name must have 1 to 24 characters";
}
}  // namespace

void AddPlayerRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/player/me", Access::Token, Work::kReads, [&ctx](const Request&, Response& res, int64_t player) {
    const auto p = ctx.db.get_player(player);
    if (!p) return SendError(res, 401, "Unauthorized");
    SendJson(res, PlayerJson(*p));
  });

  routes.Add("/player/get-progress", Access::Token, Work::kReads,
             [&ctx](const Request&, Response& res, int64_t player) {
               const auto r = ctx.db.get_progress(player);
               if (!r) return SendError(res, 404, "Progress record not found");
               ojson j;
               j["CurrentLevel"] = r->current_level;
               j["Coins"] = r->coins;
               j["RevealHints"] = r->reveal_hints;
               j["RemoveHints"] = r->remove_hints;
               j["EnteredInGameDay"] = r->entered_in_game_day;
               j["OpenedQuest"] = r->opened_quest;
               j["CompletedQuest"] = r->completed_quest;
               j["DaysInRow"] = r->days_in_row;
               SendJson(res, j);
             });

  routes.Add("/player/set-progress", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               ctx.db.put_progress(player, ParseProgress(req), ctx.clock.now(), ctx.opts.levels_per_minute);
               SendJson(res, ojson{{"stored", true}});
             });

  routes.Add("/player/update", Access::Token, Work::kWrites, [&ctx](const Request& req, Response& res, int64_t player) {
    const std::string* name = req.Param("name");
    if (!name) throw ApiError{400, "Missing field: name"};
    if (name->size() > 256) throw ApiError{400, "Field too long: name"};
    if (const NameProblem problem = CheckDisplayName(*name); problem != NameProblem::kNone) {
      throw ApiError{400, NameProblemMessage(problem)};
    }
    // Stored as sent, so that the game finds its own row in the ranking.
    if (!ctx.db.set_player_name(player, *name)) return SendError(res, 401, "Unauthorized");
    const auto p = ctx.db.get_player(player);
    if (!p) return SendError(res, 401, "Unauthorized");
    SendJson(res, PlayerJson(*p));
  });

  // The language the player plays in, sent when they change it, so that
  // the rankings of that language list them at once rather than after their
  // next session is over. Only the game's languages are taken.
  routes.Add("/player/set-language", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const Language* language = ctx.content.get()->language(Field(req, "language", 64));
               if (!language) throw ApiError{400, "Unknown language"};
               if (!ctx.db.set_player_language(player, language->name, ctx.clock.now_seconds())) {
                 return SendError(res, 401, "Unauthorized");
               }
               ojson out;
               out["language"] = language->name;
               SendJson(res, out);
             });
}

}  // namespace server
