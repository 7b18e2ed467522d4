#pragma once
// The console's form of the prize tables: the chest's seven days and each
// achievement's three stages (target, prize, amount), its field names, and
// reading it back into a configuration.
#include <string>

#include "server/game_config.h"
#include "server/http_message.h"

namespace server {

// Field names of the form, shared by the page that renders it and the
// reader: "chest_<day>_type", "chest_<day>_amount" (day 1..7);
// "ach_<id>_<stage>_target", "ach_<id>_<stage>_type", "ach_<id>_<stage>_amount"
// (stage 1..3).
std::string ChestField(int day, const char* part);
std::string StageField(int achievement, int stage, const char* part);

// The largest amount one prize may pay.
inline constexpr int kMaxPrizeAmount = 1000000;

// `current` with every prize and target the form sends. Throws ApiError 400
// naming the first field that is missing or wrong: an unknown prize type, an
// amount outside 1..kMaxPrizeAmount, targets that do not rise.
GameConfig PrizeTablesFromForm(const Request& req, const GameConfig& current);

}  // namespace server
