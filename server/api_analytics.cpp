// Analytics: the game's events, delivered in batches from its outbox. Each
// event carries the device's own id, so that a batch sent again (its answer
// lost) stores nothing twice and is answered as before.
#include <algorithm>
#include <memory>

#include "server/api.h"
#include "server/parse_number.h"

namespace server {

namespace {
constexpr size_t kMaxEventsPerBatch = 500;
constexpr size_t kMaxParameters = 32;
constexpr size_t kMaxIdLength = 64;
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxTextValueLength = 256;
// Batches one player may send per minute: a device sends one batch at a
// time and waits for its answer.
constexpr int kBatchesPerPlayerPerMinute = 120;
// Event times up to the year 9999, in Unix milliseconds.
constexpr int64_t kLatestEventTime = 253402300799999;

bool IsIdCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

std::string EventId(const ojson& event) {
  std::string id = JsonString(event, "id", kMaxIdLength);
  if (id.empty() || !std::all_of(id.begin(), id.end(), IsIdCharacter)) throw ApiError{400, "Not an event id: id"};
  return id;
}

std::string OptionalText(const ojson& event, const char* name, size_t max_len) {
  return event.contains(name) ? JsonString(event, name, max_len) : std::string();
}

// Checks the ordered [name, value] pairs (a value is a text or an integer)
// and returns the level that a "level_id" text names, if any.
std::optional<int64_t> CheckParameters(const ojson& parameters) {
  if (!parameters.is_array()) throw ApiError{400, "Not an array: parameters"};
  if (parameters.size() > kMaxParameters) throw ApiError{400, "Too many items: parameters"};
  std::optional<int64_t> level;
  for (const auto& pair : parameters) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
      throw ApiError{400, "Parameters must be [name, value] pairs"};
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    const ojson& value = pair[1];
    if (name.empty() || name.size() > kMaxNameLength) throw ApiError{400, "Not a parameter name: " + name};
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      if (text.size() > kMaxTextValueLength) throw ApiError{400, "Parameter too long: " + name};
      if (name == "level_id") {
        if (const auto n = ParseNumber<int32_t>(text)) level = *n;
      }
    } else if (!value.is_number_integer()) {
      throw ApiError{400, "Not a text or an integer: " + name};
    }
  }
  return level;
}

std::vector<AnalyticsEventRow> ParseEvents(const Request& req) {
  const ojson j = ParseBody(req);
  if (!j.is_array()) throw ApiError{400, "A JSON array of events is expected"};
  if (j.size() > kMaxEventsPerBatch) throw ApiError{400, "Too many events"};
  std::vector<AnalyticsEventRow> rows;
  rows.reserve(j.size());
  for (const auto& e : j) {
    if (!e.is_object()) throw ApiError{400, "Events must be objects"};
    OnlyMembers(e, {"id", "name", "time", "parameters", "variant", "language"}, "event");
    AnalyticsEventRow row;
    row.event_id = EventId(e);
    row.name = JsonString(e, "name", kMaxNameLength);
    if (row.name.empty()) throw ApiError{400, "Empty field: name"};
    row.time_ms = JsonInt(e, "time", 0, kLatestEventTime);
    const ojson& parameters = Member(e, "parameters");
    row.level = CheckParameters(parameters);
    row.parameters_json = parameters.dump();
    row.variant = OptionalText(e, "variant", kMaxNameLength);
    row.language = OptionalText(e, "language", kMaxNameLength);
    rows.push_back(std::move(row));
  }
  return rows;
}
}  // namespace

void AddAnalyticsRoutes(Routes& routes, const ApiContext& ctx) {
  auto batches = std::make_shared<RateLimiter>(kBatchesPerPlayerPerMinute);
  routes.Add("/analytics/events", Access::Token, Work::kWrites,
             [&ctx, batches](const Request& req, Response& res, int64_t player) {
               Spend(*batches, "player:" + std::to_string(player), ctx.clock);
               const std::vector<AnalyticsEventRow> rows = ParseEvents(req);
               const int stored = rows.empty() ? 0 : ctx.db.AddAnalyticsEvents(player, rows, ctx.clock.NowSeconds());
               ojson out;
               out["received"] = rows.size();
               out["stored"] = stored;
               SendJson(res, out);
             });
}

}  // namespace server
