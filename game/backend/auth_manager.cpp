#include "game/backend/auth_manager.h"

#include "engine/debug.h"
#include "engine/game_object.h"
#include "engine/time.h"
#include "game/config.h"
#include "game/core/date_time.h"
#include "game/core/net_manager.h"
#include "game/core/seams.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/identity.h"
#include "platform/json_record.h"
#include "platform/number_text.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

namespace game {

PICTORA_JSON_RECORD(TokenRequestResult, accessToken, expiresIn)

using platform::IdentityOutcome;
using platform::IdentityResult;
using platform::IdentityService;
using platform::PlayerPrefs;

namespace {

// Marks of the stored moment's clock, as in the top bits of a 64-bit
// date-time: "TokenDate" holds UTC ticks marked UTC. Builds before held
// ticks of the device's local wall clock marked local, which aged or
// rejuvenated the token by the zone's offset after a change of time zone.
constexpr uint64_t UTC_KIND_BIT = 1ULL << 62;
constexpr uint64_t LOCAL_KIND_BIT = 1ULL << 63;
constexpr uint64_t KIND_BITS = UTC_KIND_BIT | LOCAL_KIND_BIT;

int64_t LocalOffsetTicks() {
  return static_cast<int64_t>(platform::Device::TimeZoneOffsetMinutes()) * 60 * DateTime::TicksPerSecond;
}

// The outcome test of an identity-service call, written to the sign-in log.
bool LogTaskCompletion(AuthManager::IdentityState& state, const IdentityResult& task, const std::string& operation) {
  switch (task.outcome) {
    case IdentityOutcome::Canceled:
      state.DebugLog(operation + " canceled.");
      return false;
    case IdentityOutcome::Failed:
      state.DebugLog(operation + " encounted an error.");
      state.DebugLog("AuthError.Failure: " + task.error);
      return false;
    case IdentityOutcome::Completed:
      state.DebugLog(operation + " completed");
      return true;
  }
  return false;
}

// Fetches the signed-in user's ID token; `force` renews it even when the
// kept one looks fresh.
void GetUserToken(const std::shared_ptr<AuthManager::IdentityState>& state, IdentityService& auth, bool force = false) {
  auto user = auth.CurrentUserId();
  if (!user) {
    // Without a user no fetch follows to lower the flag, and Update starts no exchange while it is
    // up.
    state->RenewingIdToken = false;
    return;
  }
  // Raised before the call, so that a token change caused by this fetch does not make the token
  // listener start another.
  state->FetchingAuthToken = true;
  state->UserID.Set(*user);
  auth.GetIdToken(force, [state](IdentityResult result) {
    state->FetchingAuthToken = false;
    if (LogTaskCompletion(*state, result, "User token fetch")) state->AuthToken.Set(std::move(result.value));
    // Lowered last: Update may exchange again from here on and must find the renewed ID token
    // already stored. After a failed fetch the earlier token stays in place.
    state->RenewingIdToken = false;
  });
}

}  // namespace

void AuthManager::Awake() {
  I = this;
  engine::DontDestroyOnLoad(gameObject());
  Udid = platform::Device::UniqueIdentifier();
  if (AppId.empty()) AppId = "pictora-desktop";
  if (URLBackToken.empty()) URLBackToken = GameConfig::BackendBaseUrl + "/auth/token";
  if (URLRefreshToken.empty()) URLRefreshToken = GameConfig::BackendBaseUrl + "/auth/refresh";

  // A token kept in the preference file by an older build moves to the
  // secret store.
  if (PlayerPrefs::HasKey(BACK_TOKEN_KEY)) {
    if (GetBackToken().empty()) SaveBackToken(PlayerPrefs::GetString(BACK_TOKEN_KEY));
    PlayerPrefs::DeleteKey(BACK_TOKEN_KEY);
  }

  // PrepareIdentityToInit.
  auto& service = IdentityService::Default();
  service.SetBaseUrl(GameConfig::BackendBaseUrl);
  service.CheckReadiness([state = _identity](bool available, std::string status) {
    if (available) {
      state->IdentityPrepared = true;
    } else {
      state->IdentityPreparedError = true;
      engine::Debug::LogError("Could not resolve all identity dependencies: " + status);
    }
  });
}

void AuthManager::Start() {
  // The request queues read this member, not the store. It is loaded even when its lifetime is
  // over; Update then sees to a replacement.
  BackToken = GetBackToken();
  // The stored answer stands for the previous one of an earlier run: an
  // answer without a lifetime keeps the stored lifetime.
  BackTokenClass.accessToken = BackToken;
  BackTokenClass.expiresIn = GetExpiresIn();
}

bool AuthManager::TokenMissingOrRunOut() const {
  // A missing date has to be tested before the elapsed time, which reads 0 without one and would
  // pass for a fresh token. With a lifetime of 3600, 3599 elapsed seconds are still good and 3600
  // are run out.
  const int expiresIn = GetExpiresIn();
  return GetBackToken().empty() || expiresIn == 0 || !GetTokenSavedOnDeviceDate() || TokenElapsedSeconds() >= expiresIn;
}

void AuthManager::Update() {
  // After a failed readiness check nothing below runs, the refresh of a stored token included.
  if (IdentityPreparedError()) return;

  const bool runOut = TokenMissingOrRunOut();
  if (runOut) {
    // The timer starts at 11 against a limit of 10, so the first frame without a good token tries
    // at once. A try resets it whatever comes of it, and the next one waits until more than 10
    // seconds have added up.
    if (InternetConnectionTimer > InternetConnectionTimerLimit) {
      InternetConnectionTimer = 0;
      if (IdentityPrepared() && CheckConnection() && !_identityInitStarted) {
        _identityInitStarted = true;
        InitializeIdentity();
      } else if (_identityInitStarted && CheckConnection()) {
        RetryIdentity();
      }
    } else {
      InternetConnectionTimer += static_cast<float>(engine::Time::deltaTime());
    }
  }

  // The flag goes up before the coroutine starts, so the next frame does not send a second
  // exchange. While an ID token is being renewed, the refused one is not sent again.
  if (!_fetchingBackToken && !_identity->RenewingIdToken && !AuthToken().empty() && runOut) {
    _fetchingBackToken = true;
    StartCoroutine(TryGetServerToken());
  }

  const int expiresIn = GetExpiresIn();
  // Refresh begins well before the end: a lifetime of 3600 divided by 1.8 gives 2000 seconds. A
  // stored date is required, so a token refused by the backend, whose date is deleted, goes
  // through the exchange instead.
  if (!GetBackToken().empty() && !_refreshingBackToken && GetTokenSavedOnDeviceDate() && expiresIn != 0 &&
      TokenElapsedSeconds() >= expiresIn / REFRESH_DIVISOR) {
    _refreshingBackToken = true;
    StartCoroutine(TryRefreshToken());
  }
}

void AuthManager::InitializeIdentity() {
  auto& auth = IdentityService::Default();
  _authSubscribed = true;
  _stateListener = auth.AddStateListener([state = _identity](IdentityService& sender) {
    state->DebugLog("Auth state changed");
    const std::string current = sender.CurrentUserId().value_or("");
    std::lock_guard lock(state->UsersMutex);
    std::string& known = state->UserByAuth[IdentityService::AppName()];
    if (current == known) return;
    if (current.empty())
      state->DebugLog("Signed out " + known);
    else
      state->DebugLog("Signed in " + current + " (anonymous)");
    known = current;
  });
  _tokenListener = auth.AddTokenListener([state = _identity](IdentityService& sender) {
    if (sender.CurrentUserId() && !state->FetchingAuthToken) GetUserToken(state, sender);
  });
  // The sign-in result itself brings no ID token: that comes through the token listener or,
  // failing that, a later RetryIdentity.
  if (!auth.CurrentUserId()) SigninAnonymouslyAsync();
}

void AuthManager::SigninAnonymouslyAsync() {
  _identity->SigningIn = true;
  IdentityService::Default().SignInAnonymously([state = _identity](IdentityResult result) {
    LogTaskCompletion(*state, result, "Sign-in >> ");
    state->SigningIn = false;
  });
}

// A sign-in or ID-token fetch that failed (the backend was away) would wait
// for an ID-token change that never comes; the set-up check tries again.
void AuthManager::RetryIdentity() {
  if (_identity->SigningIn || _identity->FetchingAuthToken || _identity->RenewingIdToken || !AuthToken().empty())
    return;
  if (!IdentityService::Default().CurrentUserId())
    SigninAnonymouslyAsync();
  else
    GetUserToken(_identity, IdentityService::Default());
}

void AuthManager::ReloadUser() {
  if (!IdentityService::Default().CurrentUserId()) {
    DebugLog("Not signed in, unable to reload user.");
    return;
  }
  GetUserToken(_identity, IdentityService::Default());
}

void AuthManager::GetUserInfo() {
  auto user = IdentityService::Default().CurrentUserId();
  if (!user) {
    DebugLog("Not signed in, unable to get info.");
    return;
  }
  DebugLog("User id: " + *user + " (anonymous)");
}

bool AuthManager::StoreTokenAnswer(const std::string& body) {
  // Parsing starts from the previous answer, so a lifetime left out of the body keeps its last
  // value. A copy is filled, so that a body that cannot be read leaves the members and the store
  // as they were.
  TokenRequestResult answer = BackTokenClass;
  if (!FromJson(body, answer) || answer.accessToken.empty()) return false;
  BackTokenClass = answer;
  BackToken = answer.accessToken;
  SaveBackToken(answer.accessToken);
  SaveExpiresIn(answer.expiresIn);
  SaveTokenDate();
  return true;
}

engine::Routine AuthManager::TryGetServerToken() {
  Udid = platform::Device::UniqueIdentifier();
  auto transfer = platform::HttpClient::Shared().Send(
      platform::HttpRequest::PostForm(URLBackToken, {{"clientId", AppId}, {"idToken", AuthToken()}, {"udid", Udid}}));
  co_await engine::WaitFor(transfer);
  // Only a 200 with a readable token counts; anything else is one failure.
  const bool answered = !transfer->IsNetworkError() && !transfer->IsHttpError() && transfer->ResponseCode() == 200;
  if (!answered || !StoreTokenAnswer(transfer->Text())) {
    // Failures 1 to 20 lower the flag and Update tries again. The 21st finds errorCount at 20 and
    // leaves it up, which ends the exchanges of this manager.
    if (errorCount++ < MAX_EXCHANGE_ERRORS) _fetchingBackToken = false;
    // A refused ID token is renewed before the next exchange, rather than
    // sent again frame after frame.
    if (transfer->ResponseCode() == 401) {
      _identity->RenewingIdToken = true;
      GetUserToken(_identity, IdentityService::Default(), true);
    }
    engine::Debug::LogWarning("Token exchange failed: code " + std::to_string(transfer->ResponseCode()) + " " +
                              (transfer->IsNetworkError() ? transfer->Error() : std::string("unreadable answer")));
    co_return;
  }
  _fetchingBackToken = false;
  engine::Debug::Log("Token exchange: code " + std::to_string(transfer->ResponseCode()));
}

engine::Routine AuthManager::TryRefreshToken() {
  auto request = platform::HttpRequest::PostForm(URLRefreshToken, {{"clientId", AppId}});
  request.SetHeader("Authorization", "Bearer " + BackToken);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  const bool answered = !transfer->IsNetworkError() && !transfer->IsHttpError() && transfer->ResponseCode() == 200;
  if (!answered || !StoreTokenAnswer(transfer->Text())) {
    // The body of a refusal is the backend's error object; a 200 that could
    // not be read may still hold a token, so its body is never written.
    std::string reason = transfer->IsNetworkError() ? transfer->Error()
                         : answered                 ? std::string("unreadable answer")
                                                    : transfer->Text().substr(0, 200);
    engine::Debug::LogWarning("Token refresh failed: code " + std::to_string(transfer->ResponseCode()) + " " + reason);
    co_return;
  }
  _refreshingBackToken = false;
  engine::Debug::Log("Token refresh: code 200");
}

void AuthManager::OnTokenRefused(const std::string& refusedToken) {
  // A refusal of a token that has since been replaced says nothing about the current one and is
  // ignored.
  if (refusedToken.empty() || refusedToken != GetBackToken() || _refusalExchanges >= MAX_REFUSAL_EXCHANGES) return;
  ++_refusalExchanges;
  engine::Debug::LogWarning("The backend refused the token; a new one is asked for");
  // Without a date the token counts as run out, and the raised timer lets Update start or retry
  // the identity set-up in its next pass. That matters when the stored token was good at start,
  // because the set-up has not run then.
  PlayerPrefs::DeleteKey(TOKEN_DATE_KEY);
  InternetConnectionTimer = InternetConnectionTimerLimit + 1;
}

std::string CurrentBackToken() { return AuthManager::I ? AuthManager::I->BackToken : std::string(); }

void NoteRefusedToken(const platform::HttpTransfer& transfer, const std::string& token) {
  if (transfer.ResponseCode() == 401 && AuthManager::I) AuthManager::I->OnTokenRefused(token);
}

void AuthManager::OnDisable() {
  if (!_authSubscribed) return;
  auto& auth = IdentityService::Default();
  auth.RemoveListener(_stateListener);
  auth.RemoveListener(_tokenListener);
  _authSubscribed = false;
}

void AuthManager::OnDestroy() {
  if (I.get() == this) {
    I = nullptr;
  }
}

// Stored token, lifetime and moment.

std::string AuthManager::GetBackToken() { return platform::SecretStore::Shared().Get(BACK_TOKEN_KEY).value_or(""); }
void AuthManager::SaveBackToken(const std::string& token) {
  // Kept for this run in any case; a store that cannot be written costs the
  // next start a new exchange.
  if (!platform::SecretStore::Shared().Set(BACK_TOKEN_KEY, token))
    engine::Debug::LogError("The backend token could not be stored");
}
int AuthManager::GetExpiresIn() { return PlayerPrefs::GetInt(EXPIRES_IN_KEY, 0); }
void AuthManager::SaveExpiresIn(int seconds) { PlayerPrefs::SetInt(EXPIRES_IN_KEY, seconds); }

void AuthManager::SaveTokenDate() { SaveTokenDate(DateTime::UtcNow()); }

void AuthManager::SaveTokenDate(const DateTime& moment) {
  const int64_t utc = moment.Kind() == DateTimeKind::Local ? moment.Ticks() - LocalOffsetTicks() : moment.Ticks();
  const auto marked = static_cast<uint64_t>(utc) | UTC_KIND_BIT;
  PlayerPrefs::SetString(TOKEN_DATE_KEY, std::to_string(static_cast<int64_t>(marked)));
}

std::optional<DateTime> AuthManager::GetTokenSavedOnDeviceDate() {
  const std::string text = PlayerPrefs::GetString(TOKEN_DATE_KEY, "0");
  const int64_t value = platform::ParseNumber<int64_t>(text).value_or(0);
  if (value == 0) return std::nullopt;
  const auto bits = static_cast<uint64_t>(value);
  const auto ticks = static_cast<int64_t>(bits & ~KIND_BITS);
  // The older form: the local wall clock, read with the zone's offset now.
  if (bits & LOCAL_KIND_BIT) return DateTime(ticks - LocalOffsetTicks(), DateTimeKind::Utc);
  return DateTime(ticks, DateTimeKind::Utc);
}

double AuthManager::TokenElapsedSeconds() {
  auto stored = GetTokenSavedOnDeviceDate();
  if (!stored) return 0;
  return DateTime::UtcNow().SecondsSince(*stored);
}

bool AuthManager::CheckConnection() { return NetManager::IsConnectionOK(); }

}  // namespace game
