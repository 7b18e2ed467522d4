#pragma once
// Sign-in without a login screen: the anonymous identity of the device, its
// ID token, and the backend access token obtained for it, refreshed before
// it runs out. Every backend client reads `BackToken`; nothing else writes it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "game/core/date_time.h"

namespace platform {
class HttpTransfer;
}

namespace game {

// A text that one thread replaces and another reads, always whole.
class SharedText {
 public:
  std::string Get() const {
    std::lock_guard lock(_mutex);
    return _text;
  }
  void Set(std::string text) {
    std::lock_guard lock(_mutex);
    _text = std::move(text);
  }
  void Append(const std::string& text) {
    std::lock_guard lock(_mutex);
    _text += text;
  }

 private:
  mutable std::mutex _mutex;
  std::string _text;
};

// The JSON answer of the token exchange and the refresh.
struct TokenRequestResult {
  std::string accessToken;
  int expiresIn = 0;
};

class AuthManager : public engine::Behaviour {
 public:
  // Preference keys of the token's lifetime and of the moment it was
  // stored; the token itself lives in the secret store under BACK_TOKEN_KEY.
  static constexpr const char* BACK_TOKEN_KEY = "BackToken";
  static constexpr const char* EXPIRES_IN_KEY = "ExpiresIn";
  static constexpr const char* TOKEN_DATE_KEY = "TokenDate";
  static constexpr int MAX_EXCHANGE_ERRORS = 20;
  static constexpr double REFRESH_DIVISOR = 1.8;
  // Refusals of a token by the backend that lead to a new exchange, per run.
  static constexpr int MAX_REFUSAL_EXCHANGES = 3;

  // What the identity service's completions (on its own thread) write and
  // the main thread reads in a later frame.
  struct IdentityState {
    std::atomic<bool> IdentityPrepared{false};
    std::atomic<bool> IdentityPreparedError{false};
    std::atomic<bool> FetchingAuthToken{false};
    // The backend refused the ID token; a renewed one is on its way.
    std::atomic<bool> RenewingIdToken{false};
    std::atomic<bool> SigningIn{false};
    SharedText AuthToken;
    SharedText UserID;
    SharedText LogText;
    std::mutex UsersMutex;
    std::map<std::string, std::string> UserByAuth;  // app name -> user id
    void DebugLog(const std::string& text) { LogText.Append(text + "\n"); }
  };

  static inline engine::Handle<AuthManager> I;

  TokenRequestResult BackTokenClass;
  std::string Udid;
  std::string AppId;
  std::string URLBackToken;
  std::string URLRefreshToken;
  std::string BackToken;
  float InternetConnectionTimer = 11;
  float InternetConnectionTimerLimit = 10;
  int errorCount = 0;

  bool IdentityPrepared() const { return _identity->IdentityPrepared; }
  bool IdentityPreparedError() const { return _identity->IdentityPreparedError; }
  std::string AuthToken() const { return _identity->AuthToken.Get(); }
  std::string UserID() const { return _identity->UserID.Get(); }
  std::string LogText() const { return _identity->LogText.Get(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  static std::string GetBackToken();
  static void SaveBackToken(const std::string& token);
  static int GetExpiresIn();
  static void SaveExpiresIn(int seconds);
  static void SaveTokenDate();
  // Stores the moment as UTC (a local moment is converted with the device's
  // offset now), so a change of time zone does not age or rejuvenate it.
  static void SaveTokenDate(const DateTime& moment);
  // The stored moment in UTC; none when nothing is stored.
  static std::optional<DateTime> GetTokenSavedOnDeviceDate();
  // Seconds since the stored moment.
  static double TokenElapsedSeconds();

  static bool CheckConnection();
  void SigninAnonymouslyAsync();
  void ButtonSignAnonym() { SigninAnonymouslyAsync(); }
  void ReloadUser();
  void GetUserInfo();
  void DebugLog(const std::string& text) { _identity->DebugLog(text); }

  // A backend answer of 401 to `refusedToken`: the token counts as run out,
  // so that the per-frame step exchanges the ID token for a new one.
  void OnTokenRefused(const std::string& refusedToken);

  bool IsFetchingBackToken() const { return _fetchingBackToken; }
  bool IsRefreshingBackToken() const { return _refreshingBackToken; }

 private:
  bool TokenMissingOrRunOut() const;
  void InitializeIdentity();
  void RetryIdentity();
  engine::Routine TryGetServerToken();
  engine::Routine TryRefreshToken();
  bool StoreTokenAnswer(const std::string& body);

  std::shared_ptr<IdentityState> _identity = std::make_shared<IdentityState>();
  bool _fetchingBackToken = false;
  bool _refreshingBackToken = false;
  bool _identityInitStarted = false;
  bool _authSubscribed = false;
  int _stateListener = 0;
  int _tokenListener = 0;
  int _refusalExchanges = 0;
};

// The backend token of the running AuthManager; the empty text before
// sign-in or without one.
std::string CurrentBackToken();
// Every request that carried the backend token reports its answer here: a
// 401 tells sign-in that `token` was refused, so that a new one is fetched.
void NoteRefusedToken(const platform::HttpTransfer& transfer, const std::string& token);

}  // namespace game
