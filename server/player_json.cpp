/*
 * Converts progress records and player states to JSON and back. ProgressJson and ProgressFromJson
 * mirror each other, and the player state functions build on them, so a stored record is read back
 * under the same checks as an uploaded one.
 */
#include "server/player_json.h"

#include "server/api_common.h"
#include "server/core_player.h"
#include "server/utf8.h"

namespace server {

ojson ProgressJson(const ProgressRecord& r) {
  ojson j;
  j["CurrentLevel"] = r.current_level;
  j["Coins"] = r.coins;
  j["RevealHints"] = r.reveal_hints;
  j["RemoveHints"] = r.remove_hints;
  j["EnteredInGameDay"] = r.entered_in_game_day;
  j["OpenedQuest"] = r.opened_quest;
  j["CompletedQuest"] = r.completed_quest;
  j["DaysInRow"] = r.days_in_row;
  return j;
}

ProgressRecord ProgressFromJson(const ojson& j) {
  if (!j.is_object()) throw ApiError{400, "A progress record must be a JSON object"};
  // A new progress field has to be added to this list, to the reads below and to ProgressJson
  // alike.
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
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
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

std::string PlayerStateJson(const PlayerState& s) {
  ojson j;
  j["name"] = s.name;
  j["hidden"] = s.hidden;
  // No rating becomes null, which stays distinct from a rating of 0.
  j["rating"] = s.rating ? ojson(*s.rating) : ojson(nullptr);
  j["progress"] = s.progress ? ProgressJson(*s.progress) : ojson(nullptr);
  // Compact output on one line. The replace handler puts U+FFFD in place of invalid UTF-8, where
  // the default one would throw.
  return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

std::optional<ProgressRecord> ProgressInPlayerState(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is no object and so ends as
  // nullopt below.
  const ojson j = ojson::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("progress") || !j["progress"].is_object()) return std::nullopt;
  try {
    return ProgressFromJson(j["progress"]);
  } catch (const ApiError&) {
    return std::nullopt;
  }
}

}  // namespace server
