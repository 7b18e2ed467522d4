#pragma once
// What every endpoint file shares: the context the handlers work in, the
// registration of routes, the refusal a parser throws (ApiError), and the
// helpers that read fields and JSON members and write JSON answers.
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/clock.h"
#include "server/content.h"
#include "server/crypto.h"
#include "server/game_config.h"
#include "server/http_message.h"
#include "server/options.h"
#include "server/rate_limit.h"
#include "server/storage.h"

namespace server {

using ojson = nlohmann::ordered_json;

// Everything a handler may use; owned by the service, shared by all threads.
struct ApiContext {
  const Options& opts;
  const TokenSigner& signer;
  Storage& db;
  const Live<Content>& content;  // the served content, replaced whole at each publish
  const LiveGameConfig& config;
  const Live<DailySchedule>& schedule;
  Clock& clock;
  const std::string& public_url;  // set once the listener is bound
  ClientLimits& limits;
};

enum class Access { Token, Open };  // Token: a valid bearer access token is required

// What a handler waits on: the front end answers kNone at once on its event
// loop, and runs writes (and reads from a storage over the network) on its
// workers.
enum class Work { kNone, kReads, kWrites };

// `player` is the token's player (0 on open routes).
using Handler = std::function<void(const Request&, Response&, int64_t player)>;
// Sends the answer of a handler that answers later, or the refusal of what
// it would have thrown (`error`, answered as a throw from Handler is).
using Answer = std::function<void(Response, std::exception_ptr error)>;
// A handler that reads through its event loop's reads and calls `answer`
// once, later, on that loop; what it throws before that is answered as from
// Handler.
using LaterHandler = std::function<void(const Request&, int64_t player, LoopReads& reads, Answer answer)>;

class Routes {
 public:
  virtual ~Routes() = default;
  // Registers an exact path for GET and POST (the game sends its form
  // requests as POST, including those that only read). With a `later`
  // handler, a storage that reads on the event loop answers the route
  // through it, any other through `handler`.
  virtual void Add(const std::string& path, Access access, Work work, Handler handler, LaterHandler later) = 0;
  void Add(const std::string& path, Access access, Work work, Handler handler) {
    Add(path, access, work, std::move(handler), {});
  }
};

// A refusal: the service answers `status` with {"errors":[message]}.
struct ApiError {
  int status;
  std::string message;
};

// Over a rate limit: the service answers 429 with Retry-After.
struct TooManyRequests {
  int retry_after;  // seconds
};

// The client's address: the connection's peer, or for a peer among
// `trusted_proxies` the last address of its X-Forwarded-For.
std::string_view ClientAddress(const Request& req, const std::vector<std::string>& trusted_proxies);
// Spends one request of `key`; throws TooManyRequests when none is left.
void Spend(RateLimiter& limiter, std::string_view key, const Clock& clock);

void SendJson(Response& res, const ojson& body, int status = 200);

// Counts a claim that was paid in the console's views (a transaction after
// the claim's). A failure there is logged, never answered: the claim stands.
void CountClaim(const ApiContext& ctx, int64_t player, const ClaimFacts& claim);
// Appends `text` as a JSON string, written as SendJson writes it (an
// ill-formed byte replaced), for answers written without building a value.
void AppendJsonString(std::string& out, std::string_view text);
void SendError(Response& res, int status, std::string_view message);

// Form (or query) fields. They throw ApiError 400 when the field is missing,
// too long, not well-formed UTF-8, or not an integer in [lo, hi].
std::string Field(const Request& req, const char* name, size_t max_len = 256);
std::optional<std::string> OptionalField(const Request& req, const char* name, size_t max_len = 256);
int64_t IntField(const Request& req, const char* name, int64_t lo, int64_t hi,
                 std::optional<int64_t> fallback = std::nullopt);

// JSON bodies and members; they throw ApiError 400.
// Brackets deeper than this are refused before parsing.
constexpr int kMaxJsonDepth = 32;
// Whether no array or object in `text` lies more than `max_depth` deep
// (brackets inside strings do not count); the text need not be valid JSON.
bool JsonNestingWithin(std::string_view text, int max_depth);
ojson ParseBody(const Request& req);
void OnlyMembers(const ojson& obj, std::initializer_list<const char*> allowed, const std::string& what);
const ojson& Member(const ojson& obj, const char* name);
int64_t JsonInt(const ojson& obj, const char* name, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX);
std::string JsonString(const ojson& obj, const char* name, size_t max_len);
void CheckJsonIntList(const ojson& obj, const char* name, size_t max_items);

}  // namespace server
