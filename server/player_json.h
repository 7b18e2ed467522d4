#pragma once
// The player's progress record as JSON in the game's own member names (the
// progress requests, and the audit log's before and after of a support
// action), read back with the upload's checks.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/storage.h"

namespace server {

nlohmann::ordered_json ProgressJson(const ProgressRecord& r);
// Throws ApiError 400 naming the first member missing, of a wrong type or
// outside its domain.
ProgressRecord ProgressFromJson(const nlohmann::ordered_json& j);

// A player's state as the audit log keeps it: {"name", "hidden", "rating",
// "progress"} (rating and progress null when there is none).
std::string PlayerStateJson(const PlayerState& s);
// The progress record in the text PlayerStateJson wrote; nullopt when the
// text holds none or it does not pass ProgressFromJson.
std::optional<ProgressRecord> ProgressInPlayerState(std::string_view text);

}  // namespace server
