#pragma once
// The device's anonymous identity, kept by the backend's identity endpoints
// ("/identity/anonymous", "/identity/refresh"): a user id and a refresh
// credential that persist in the secret store across runs, and a short-lived
// ID token that the service renews before it runs out.
//
// Every call completes on the service's own worker thread, and the change
// listeners are called there too: callers copy what they need and let their
// own thread read it later. The browser build has no threads: there the
// frame loop runs the calls in turn through the main-thread queue, and a
// call's request to the backend ends in a later frame; nothing waits.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class HttpClient;
class HttpTransfer;

enum class IdentityOutcome { Completed, Canceled, Failed };

struct IdentityResult {
  IdentityOutcome outcome = IdentityOutcome::Failed;
  std::string error;  // why it failed; never a credential
  std::string value;  // the ID token of GetIdToken
};

class IdentityService {
 public:
  // Secret-store keys.
  static constexpr const char* kUserIdKey = "IdentityUserId";
  static constexpr const char* kRefreshKey = "IdentityRefreshToken";
  static constexpr const char* kIdTokenKey = "IdentityIdToken";
  static constexpr const char* kIdTokenExpiryKey = "IdentityIdTokenExpiry";  // Unix seconds
  // An ID token this close to its end is renewed first.
  static constexpr long long kRenewMarginSeconds = 300;

  using Listener = std::function<void(IdentityService&)>;

  IdentityService() = default;
  ~IdentityService();
  IdentityService(const IdentityService&) = delete;
  IdentityService& operator=(const IdentityService&) = delete;

  // The one instance of the program.
  static IdentityService& Default();
  static std::string AppName() { return "[DEFAULT]"; }

  // The backend's scheme and host; the endpoint paths are appended.
  void SetBaseUrl(std::string url);

  // Whether what the service keeps on the device (the secret store) can be
  // used. `status` names the problem when not.
  void CheckReadiness(std::function<void(bool available, std::string status)> done);
  // The user id of the signed-in user, if any (from the secret store).
  std::optional<std::string> CurrentUserId();
  // A new anonymous user, unless one is signed in already.
  void SignInAnonymously(std::function<void(IdentityResult)> done);
  // The user's ID token: the kept one while it is fresh, else a renewed one.
  void GetIdToken(bool forceRefresh, std::function<void(IdentityResult)> done);

  // Change listeners, called on the worker thread. A token listener added
  // while a user is signed in is called once soon after, as a sign-in would.
  int AddStateListener(Listener listener);
  int AddTokenListener(Listener listener);
  void RemoveListener(int id);

  // Ends the worker (pending calls complete as canceled).
  void Shutdown();

 private:
  using Task = std::function<void(bool canceled)>;
  void Post(Task task);
  void Run();
  using ExchangeDone = std::function<void(bool kept, std::string error)>;
  // Sends a form POST to an identity endpoint and keeps the answer's user
  // id, credential and ID token; `then` learns whether they were kept, and
  // why not. On the worker it returns after `then`; in the browser `then`
  // is called in a later frame, and no other call runs until it was.
  void Exchange(const std::string& path, const std::string& body, ExchangeDone then);
  std::shared_ptr<HttpTransfer> StartTokenRequest(HttpClient& client, const std::string& path, const std::string& body);
  bool KeepTokenAnswer(const std::string& path, const HttpTransfer& transfer, std::string& error);
  // The browser build's turn of the frame loop: ends the request in
  // flight, then runs calls until one sends a request.
  void Pump();
  void SchedulePump();
  void ScheduleRenewCheck();
  void RenewIfDue();
  // Drops the user and credentials the backend refused.
  void ForgetUser();
  void Notify(bool stateChanged);
  std::string Url(const std::string& path);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::thread worker_;
  bool stopping_ = false;
  std::string baseUrl_;
  int nextListener_ = 1;
  std::map<int, Listener> stateListeners_, tokenListeners_;
  // The browser build's request in flight and its turns of the frame loop.
  struct PendingExchange;
  std::unique_ptr<PendingExchange> exchange_;
  bool pumpPosted_ = false;
  bool renewScheduled_ = false;
};

}  // namespace platform
