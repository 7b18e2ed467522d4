#pragma once
// The console's players: finding a player by id or name, a player's page
// (progress, name, sessions, chest claims, achievements, standing in the
// rankings and the plausibility flag), and the support actions, each logged
// with the player's state before and after: rename, hide from the rankings
// and show again, restore the progress record an audit entry holds.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "server/clock.h"
#include "server/console_pages.h"
#include "server/game_config.h"
#include "server/options.h"
#include "server/storage.h"

namespace server {

// The console's pages for a signed-in operator by (method, path); a POST
// has passed the CSRF check before its handler runs.
using ConsoleHandler = std::function<void(const Request&, Response&, const Operator&)>;
using ConsoleRoutes = std::map<std::pair<std::string, std::string>, ConsoleHandler>;

// Adds GET /players (?q=), GET /player (?id=) and POST /player/rename,
// /player/hide, /player/show and /player/restore. All but `routes` outlive
// the routes.
void AddPlayerPages(ConsoleRoutes& routes, Storage& db, const Options& opts, const LiveGameConfig& config,
                    Clock& clock);

// The player's page; `message` says what the last action did (empty for
// nothing), `levels_per_minute` is the pace the plausibility flag names.
std::string PlayerPage(const Operator& op, const PlayerCard& card, const GameConfig& config, int levels_per_minute,
                       std::string_view message);
// The search form with what `query` found (`searched` false: nothing asked yet).
std::string PlayersPage(const Operator& op, std::string_view query, bool searched,
                        const std::vector<PlayerMatch>& matches);

}  // namespace server
