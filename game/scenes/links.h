#pragma once
// The program's wiring: every subsystem installs the links it answers for
// the core (game/core/seams.h).
#include <string>
#include <vector>

namespace game {

// Installs every link, each subsystem through its own Install...Links, and
// answers the names of those still empty ("daily.DailyAnswer"): none in a
// complete program. Calling it again installs the same links again.
[[nodiscard]] std::vector<std::string> InstallLinks();

}  // namespace game
