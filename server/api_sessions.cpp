// Sessions: the server's time and the game's session records.
#include <cstdio>

#include "server/api.h"

namespace server {

namespace {
constexpr size_t kMaxSessionRecords = 1000;

// Takes the batch whole or not at all: the first bad record throws, and as the handler stores only
// after this returns, nothing of that request is kept.
std::vector<SessionRow> ParseSessions(const Request& req) {
  const ojson j = ParseBody(req);
  if (!j.is_array()) throw ApiError{400, "A JSON array of session records is expected"};
  if (j.size() > kMaxSessionRecords) throw ApiError{400, "Too many session records"};
  std::vector<SessionRow> rows;
  rows.reserve(j.size());
  for (const auto& r : j) {
    if (!r.is_object()) throw ApiError{400, "Session records must be objects"};
    // A new member in the game's records must be added to this list first, or the whole batch is
    // refused.
    OnlyMembers(r,
                {"id", "clientVersion", "deviceInfo", "osInfo", "sessionStartDate", "sessionDuration", "timeZoneUTC",
                 "completedLevels", "hintsRevealOnLevels", "hintsRemoveOnLevels", "hintsRevealCount",
                 "hintsRemoveCount", "balance", "language"},
                "session record");
    SessionRow s;
    s.session_id = JsonInt(r, "id", 0);
    // Calls whose result is dropped are there for their checks of type, range or length; the
    // values themselves reach storage inside record_json.
    JsonInt(r, "clientVersion");
    JsonString(r, "deviceInfo", 256);
    JsonString(r, "osInfo", 256);
    // The wider upper bound is needed because JsonInt's default stops at 2147483647.
    s.start_date = JsonInt(r, "sessionStartDate", 0, INT64_MAX);
    JsonInt(r, "sessionDuration", 0);
    JsonString(r, "timeZoneUTC", 16);
    CheckJsonIntList(r, "completedLevels", 100000);
    CheckJsonIntList(r, "hintsRevealOnLevels", 100000);
    CheckJsonIntList(r, "hintsRemoveOnLevels", 100000);
    JsonInt(r, "hintsRevealCount");
    JsonInt(r, "hintsRemoveCount");
    JsonInt(r, "balance");
    s.language = JsonString(r, "language", 64);
    // Taken after the checks, so only a record that passed them all is kept as text.
    s.record_json = r.dump();
    rows.push_back(std::move(s));
  }
  return rows;
}
}  // namespace

void AddSessionRoutes(Routes& routes, const ApiContext& ctx) {
  // {"timestamp":...}: the member's name keeps the answer's 13-character prefix.
  routes.Add("/session/timestamp", Access::Token, Work::kNone, [&ctx](const Request&, Response& res, int64_t) {
    char buf[64];
    // Three decimals give milliseconds: 1700000000.5 is written as 1700000000.500.
    std::snprintf(buf, sizeof buf, "{\"timestamp\":%.3f}", ctx.clock.Now());
    res.SetContent(buf, "application/json");
  });

  routes.Add("/pictoraQuest/session/add", Access::Token, Work::kWrites,
             [&ctx](const Request& req, Response& res, int64_t player) {
               const std::vector<SessionRow> rows = ParseSessions(req);
               // The player comes from the access token, not from the records. `stored` is the
               // storage's own count and is reported beside the number received.
               const int stored = ctx.db.AddSessions(player, rows, ctx.clock.NowSeconds());
               ojson out;
               out["received"] = rows.size();
               out["stored"] = stored;
               SendJson(res, out);
             });
}

}  // namespace server
