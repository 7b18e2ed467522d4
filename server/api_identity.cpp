// Identity service and backend tokens: anonymous sign-in, ID token refresh,
// the token exchange and the access token refresh.
#include "server/api.h"
#include "server/core_identity.h"
#include "server/utf8.h"

namespace server {

namespace {
ojson TokenAnswer(const ApiContext& ctx, int64_t player) {
  ojson j;
  j["accessToken"] = ctx.signer.Sign(AccessTokenClaims(player, ctx.clock.NowSeconds(), ctx.opts.access_token_lifetime));
  j["expiresIn"] = ctx.opts.access_token_lifetime;
  return j;
}

ojson IdentityAnswer(const ApiContext& ctx, const std::string& uid, const std::string& refresh) {
  ojson j;
  j["uid"] = uid;
  j["idToken"] = ctx.signer.Sign(IdTokenClaims(uid, ctx.clock.NowSeconds()));
  j["refreshToken"] = refresh;
  j["expiresIn"] = kIdTokenLifetime;
  return j;
}
}  // namespace

void AddIdentityRoutes(Routes& routes, const ApiContext& ctx) {
  // Each client address makes few identities (one per installation) and asks
  // for tokens now and then; each credential is used every few minutes at
  // most. The limits stop floods and guessing far above that.
  const auto spend_per_address = [&ctx](RateLimiter& limiter, const Request& req) {
    Spend(limiter, ClientAddress(req, ctx.opts.trusted_proxies), ctx.clock);
  };

  routes.Add("/identity/anonymous", Access::Open, Work::kWrites,
             [&ctx, spend_per_address](const Request& req, Response& res, int64_t) {
               spend_per_address(ctx.limits.identities, req);
               const std::string uid = RandomHex(16);
               const std::string refresh = RandomHex(32);
               ctx.db.CreateUser(uid, Sha256Hex(refresh), ctx.clock.NowSeconds());
               SendJson(res, IdentityAnswer(ctx, uid, refresh));
             });

  // The credential is replaced at every use, so that a copied one stops
  // working once the device has used its own twice; one unused for the
  // refresh lifetime is refused.
  routes.Add("/identity/refresh", Access::Open, Work::kWrites,
             [&ctx, spend_per_address](const Request& req, Response& res, int64_t) {
               spend_per_address(ctx.limits.token_requests, req);
               const std::string presented = Sha256Hex(Field(req, "refreshToken", 256));
               Spend(ctx.limits.credentials, "refresh:" + presented, ctx.clock);
               const int64_t now = ctx.clock.NowSeconds();
               const std::string next = RandomHex(32);
               const auto uid = ctx.db.RotateRefresh(presented, Sha256Hex(next), now,
                                                     now - int64_t{86400} * ctx.opts.refresh_lifetime_days);
               if (!uid) return SendError(res, 401, "Unauthorized");
               SendJson(res, IdentityAnswer(ctx, *uid, next));
             });

  routes.Add("/auth/token", Access::Open, Work::kWrites,
             [&ctx, spend_per_address](const Request& req, Response& res, int64_t) {
               spend_per_address(ctx.limits.token_requests, req);
               const std::string client = Field(req, "clientId", 128);
               const std::string id_token = Field(req, "idToken", 4096);
               const std::string udid = Field(req, "udid", 128);
               if (udid.empty()) throw ApiError{400, "Empty field: udid"};
               if (HasControlCharacter(udid)) throw ApiError{400, "Control character in: udid"};
               const auto claims = ctx.signer.Verify(id_token, "id", ctx.clock.NowSeconds());
               if (client != ctx.opts.client_id || !claims) return SendError(res, 401, "Unauthorized");
               Spend(ctx.limits.credentials, "user:" + claims->subject, ctx.clock);
               const PlayerRecord p = ctx.db.FindOrCreatePlayer(claims->subject, udid, ctx.clock.NowSeconds());
               SendJson(res, TokenAnswer(ctx, p.id));
             });

  routes.Add("/auth/refresh", Access::Token, Work::kNone,
             [&ctx, spend_per_address](const Request& req, Response& res, int64_t player) {
               spend_per_address(ctx.limits.token_requests, req);
               Spend(ctx.limits.credentials, "player:" + std::to_string(player), ctx.clock);
               if (auto client = OptionalField(req, "clientId", 128); client && *client != ctx.opts.client_id) {
                 return SendError(res, 401, "Unauthorized");
               }
               SendJson(res, TokenAnswer(ctx, player));
             });
}

}  // namespace server
