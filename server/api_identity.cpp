// Identity service and backend tokens: anonymous sign-in, ID token refresh,
// the token exchange and the access token refresh.
#include "server/api.h"
#include "server/core_identity.h"

namespace server {

namespace {
// The same lifetime goes into the claims and into expiresIn, so the client is told what was
// signed.
ojson TokenAnswer(const ApiContext& ctx, int64_t player) {
  ojson j;
  j["accessToken"] =
      ctx.signer.sign(AccessTokenClaims(player, ctx.clock.now_seconds(), ctx.opts.access_token_lifetime));
  j["expiresIn"] = ctx.opts.access_token_lifetime;
  return j;
}

// Takes the refresh token in clear from the caller, because the database is given only its hash
// and could not supply it.
ojson IdentityAnswer(const ApiContext& ctx, const std::string& uid, const std::string& refresh) {
  ojson j;
  j["uid"] = uid;
  j["idToken"] = ctx.signer.sign(IdTokenClaims(uid, ctx.clock.now_seconds()));
  j["refreshToken"] = refresh;
  j["expiresIn"] = kIdTokenLifetime;
  return j;
}
}  // namespace

void AddIdentityRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/identity/anonymous", Access::Open, Work::kWrites, [&ctx](const Request&, Response& res, int64_t) {
    const std::string uid = random_hex(16);
    const std::string refresh = random_hex(32);
    // Stored before the answer is sent, so the client never holds a refresh token that cannot be
    // looked up.
    ctx.db.create_user(uid, sha256_hex(refresh), ctx.clock.now_seconds());
    SendJson(res, IdentityAnswer(ctx, uid, refresh));
  });

  routes.Add("/identity/refresh", Access::Open, Work::kReads, [&ctx](const Request& req, Response& res, int64_t) {
    const std::string refresh = Field(req, "refreshToken", 256);
    // Equal tokens have equal hashes, so the hash serves as the lookup key. The token is not
    // rotated: the answer repeats the one that was sent.
    const auto uid = ctx.db.find_user_by_refresh(sha256_hex(refresh));
    if (!uid) return SendError(res, 401, "Unauthorized");
    SendJson(res, IdentityAnswer(ctx, *uid, refresh));
  });

  routes.Add("/auth/token", Access::Open, Work::kWrites, [&ctx](const Request& req, Response& res, int64_t) {
    const std::string client = Field(req, "clientId", 128);
    const std::string id_token = Field(req, "idToken", 4096);
    const std::string udid = Field(req, "udid", 128);
    if (udid.empty()) throw ApiError{400, "Empty field: udid"};
    const auto claims = ctx.signer.verify(id_token, "id", ctx.clock.now_seconds());
    // A wrong client id and a failed token check give the same 401, so the answer does not tell
    // which it was.
    if (client != ctx.opts.client_id || !claims) return SendError(res, 401, "Unauthorized");
    // May add a player on the first exchange, hence Work::kWrites.
    const PlayerRecord p = ctx.db.find_or_create_player(claims->subject, udid, ctx.clock.now_seconds());
    SendJson(res, TokenAnswer(ctx, p.id));
  });

  // The route's access token already names the player, so no database work is needed. clientId may
  // be left out, but a different one is refused.
  routes.Add("/auth/refresh", Access::Token, Work::kNone, [&ctx](const Request& req, Response& res, int64_t player) {
    if (auto client = OptionalField(req, "clientId", 128); client && *client != ctx.opts.client_id) {
      return SendError(res, 401, "Unauthorized");
    }
    SendJson(res, TokenAnswer(ctx, player));
  });
}

}  // namespace server
