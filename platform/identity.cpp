/*
 * Keeps one anonymous user signed in by running queued calls one at a time and storing what the
 * backend answers. Public calls wrap their work in a task for Post; a task that needs the backend
 * calls Exchange, whose answer KeepTokenAnswer checks and writes to the secret store before the
 * callback runs. On the desktop a worker thread runs the tasks and blocks during an exchange,
 * while in the browser Pump does this in turns of the main-thread queue. The user and tokens live
 * in the secret store, not in members; on the desktop mutex_ guards the queue, the listeners and
 * the stop flag.
 */
#include "platform/identity.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/data_folder.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/number_text.h"
#include "platform/secret_store.h"

namespace platform {

namespace {

constexpr auto kTransferLimit = std::chrono::seconds(15);
constexpr const char* kRefreshPath = "/identity/refresh";
// How often the worker looks whether the ID token is due for renewal.
constexpr auto kRenewCheckPeriod = std::chrono::seconds(30);

// Wall-clock time, because the expiry is stored and compared again in a later run, where a steady
// clock's values would mean nothing.
long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An absent secret reads as an empty string, which the callers treat as not signed in or no token.
std::string Secret(const char* key) { return SecretStore::Shared().Get(key).value_or(""); }

// The ID token kept, when it has more than the renewal margin left.
std::optional<std::string> FreshIdToken() {
  const std::string token = Secret(IdentityService::kIdTokenKey);
  const std::string expiry = Secret(IdentityService::kIdTokenExpiryKey);
  // An expiry that is absent or unreadable counts as 0, long past, so the token is renewed. With
  // 300 seconds of margin and the time at 1000, an end of 1300 is already too close and 1301 still
  // passes.
  const long long end = ParseNumber<long long>(expiry).value_or(0);
  if (token.empty() || end - NowSeconds() <= IdentityService::kRenewMarginSeconds) return std::nullopt;
  return token;
}

}  // namespace

IdentityService& IdentityService::Default() {
  static IdentityService service;
  return service;
}

IdentityService::~IdentityService() { Shutdown(); }

void IdentityService::SetBaseUrl(std::string url) {
  std::lock_guard lock(mutex_);
  baseUrl_ = std::move(url);
}

std::string IdentityService::Url(const std::string& path) {
  // Takes the mutex itself, so it must not be called with mutex_ held; the mutex is not recursive.
  std::lock_guard lock(mutex_);
  return baseUrl_ + path;
}

struct IdentityService::PendingExchange {
  std::string path;
  std::shared_ptr<HttpTransfer> transfer;
  ExchangeDone then;
};

#ifdef __EMSCRIPTEN__

void IdentityService::Post(Task task) {
  // During Shutdown a new call is canceled on the spot instead of being queued where nothing would
  // run it.
  if (stopping_) return task(true);
  tasks_.push_back(std::move(task));
  SchedulePump();
  ScheduleRenewCheck();
}

void IdentityService::Exchange(const std::string& path, const std::string& body, ExchangeDone then) {
  // The shared client is stepped by the frame loop.
  exchange_ = std::make_unique<PendingExchange>(
      PendingExchange{path, StartTokenRequest(HttpClient::Shared(), path, body), std::move(then)});
  // The answer is picked up by a later Pump. Until then exchange_ stays set and holds back the
  // other tasks, so there is one request at a time.
  SchedulePump();
}

void IdentityService::SchedulePump() {
  // At most one turn is waiting in the main-thread queue, however many calls ask for one.
  if (pumpPosted_) return;
  pumpPosted_ = true;
  // Due a moment from now: the queue runs what is due at once, and a turn
  // that posts the next one would otherwise never let the frame go on.
  constexpr double kNextFrame = 0.001;
  MainThread::Post(
      [this] {
        pumpPosted_ = false;
        Pump();
      },
      kNextFrame);
}

void IdentityService::Pump() {
  if (exchange_) {
    if (!exchange_->transfer->IsDone()) return SchedulePump();
    // Moved out before `then` runs, so exchange_ is empty again and a callback's follow-up does
    // not meet the old request.
    std::unique_ptr<PendingExchange> ended = std::move(exchange_);
    std::string error;
    const bool kept = KeepTokenAnswer(ended->path, *ended->transfer, error);
    ended->then(kept, std::move(error));
  }
  // Tasks run in order until one starts an exchange. Each is taken off the queue before it runs,
  // since it may post further tasks.
  while (!exchange_ && !tasks_.empty()) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    task(false);
  }
  if (exchange_ || !tasks_.empty()) SchedulePump();
}

void IdentityService::ScheduleRenewCheck() {
  if (renewScheduled_) return;
  renewScheduled_ = true;
  MainThread::Post(
      [this] {
        renewScheduled_ = false;
        // Goes through Post so that a renewal waits its turn behind a running exchange. Post also
        // schedules the next check, which keeps the checks repeating.
        Post([this](bool canceled) {
          if (!canceled) RenewIfDue();
        });
      },
      std::chrono::duration<double>(kRenewCheckPeriod).count());
}

void IdentityService::Shutdown() {
  std::deque<Task> left;
  // The queue is emptied first and stopping_ set before any callback runs, so calls made from
  // those callbacks are canceled at once and not added to a queue being cleared.
  left.swap(tasks_);
  stopping_ = true;
  if (std::unique_ptr<PendingExchange> ended = std::move(exchange_)) {
    ended->transfer->Abort();
    ended->then(false, "canceled");
  }
  for (auto& task : left) task(true);
  stopping_ = false;
  stateListeners_.clear();
  tokenListeners_.clear();
}

#else

void IdentityService::Post(Task task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    // The lock is released first, because the task runs a caller's callback, which may call back
    // into the service and take the mutex.
    lock.unlock();
    task(true);
    return;
  }
  tasks_.push_back(std::move(task));
  // The worker starts with the first task. After a Shutdown it is no longer joinable, so a later
  // call starts a new one.
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

// Must not be called from a callback or listener on the worker, since a thread cannot join itself.
// Tasks not yet begun are canceled on the calling thread, not on the worker.
void IdentityService::Shutdown() {
  std::deque<Task> left;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    left.swap(tasks_);
    wake_.notify_all();
  }
  // Joined without the lock, because the worker needs the mutex to see stopping_ and leave. An
  // exchange under way looks at the flag between polls, so this does not wait for its whole time
  // limit.
  if (worker_.joinable()) worker_.join();
  for (auto& task : left) task(true);
  std::lock_guard lock(mutex_);
  // Cleared only after the canceled tasks have run, so whatever they post is canceled too. From
  // here on the service can be used again.
  stopping_ = false;
  stateListeners_.clear();
  tokenListeners_.clear();
}

// The lock is held while the queue and the flag are looked at and released around each task or
// renewal, so other threads can post meanwhile.
void IdentityService::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      // A wake-up without a task, by timeout or by chance, just leads to a renewal check. That
      // does no harm, since RenewIfDue sends nothing while the token is fresh.
      wake_.wait_for(lock, kRenewCheckPeriod);
      if (stopping_) break;
      if (tasks_.empty()) {
        lock.unlock();
        RenewIfDue();
        lock.lock();
        // The queue and stopping_ may have changed while the lock was open, so both are looked at
        // afresh.
        continue;
      }
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task(false);
    lock.lock();
  }
}

#endif

std::shared_ptr<HttpTransfer> IdentityService::StartTokenRequest(HttpClient& client, const std::string& path,
                                                                 const std::string& body) {
  HttpRequest request = HttpRequest::Post(Url(path), body, "application/x-www-form-urlencoded");
  // Limits the whole transfer, as requests have no limit by default and one that hangs would hold
  // up the calls queued behind it.
  request.timeout = kTransferLimit;
  return client.Send(std::move(request));
}

bool IdentityService::KeepTokenAnswer(const std::string& path, const HttpTransfer& transfer, std::string& error) {
  // Only 200 counts as success; another 2xx code is reported as "code 204" and the like.
  if (transfer.IsNetworkError() || transfer.ResponseCode() != 200) {
    error = transfer.IsNetworkError() ? transfer.Error() : "code " + std::to_string(transfer.ResponseCode());
    // The backend no longer knows the credential (unused too long, or
    // replaced by a copy's use): kept, it would be refused at every start
    // and the game would never sign in again. Forgotten, the next set-up
    // signs in anew.
    if (!transfer.IsNetworkError() && transfer.ResponseCode() == 401 && path == kRefreshPath) ForgetUser();
    return false;
  }
  // Parsing without exceptions turns broken text into a value that is not an object. That test
  // comes first because value() throws on anything else; an absent field reads as null and fails
  // its type check. The error does not quote the answer, which may hold credentials.
  auto answer = nlohmann::json::parse(transfer.Text(), nullptr, false);
  if (!answer.is_object() || !answer.value("uid", nlohmann::json()).is_string() ||
      !answer.value("idToken", nlohmann::json()).is_string() ||
      !answer.value("expiresIn", nlohmann::json()).is_number_integer()) {
    error = "an answer without uid, idToken and expiresIn";
    return false;
  }
  auto& secrets = SecretStore::Shared();
  // The expiry is stored as an absolute time: an expiresIn of 3600 received at 1000 is kept as
  // 4600, and FreshIdToken hands the token out up to 4299. The chain stops at the first write that
  // fails.
  bool stored = secrets.Set(kUserIdKey, answer["uid"].get<std::string>()) &&
                secrets.Set(kIdTokenKey, answer["idToken"].get<std::string>()) &&
                secrets.Set(kIdTokenExpiryKey, std::to_string(NowSeconds() + answer["expiresIn"].get<long long>()));
  // A new refresh credential replaces the old one; an answer without it leaves the stored one in
  // use.
  if (stored && answer.value("refreshToken", nlohmann::json()).is_string())
    stored = secrets.Set(kRefreshKey, answer["refreshToken"].get<std::string>());
  if (!stored) {
    error = "the secret store cannot be written";
    return false;
  }
  return true;
}

#ifndef __EMSCRIPTEN__
// On the worker thread: the request runs to its end before `then` is called.
void IdentityService::Exchange(const std::string& path, const std::string& body, ExchangeDone then) {
  constexpr auto kPollPeriod = std::chrono::milliseconds(2);
  // A client of its own, stepped only by this thread, because HttpClient has no lock and the
  // shared one belongs to the frame loop.
  HttpClient client;
  auto transfer = StartTokenRequest(client, path, body);
  while (!transfer->IsDone()) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        transfer->Abort();
        return then(false, "canceled");
      }
    }
    client.Step();
    // The short sleep keeps the loop from using a whole core; Step() itself does not wait.
    if (!transfer->IsDone()) std::this_thread::sleep_for(kPollPeriod);
  }
  std::string error;
  const bool kept = KeepTokenAnswer(path, *transfer, error);
  then(kept, std::move(error));
}
#endif

void IdentityService::ForgetUser() {
  auto& secrets = SecretStore::Shared();
  bool forgotten = true;
  for (const char* key : {kRefreshKey, kUserIdKey, kIdTokenKey, kIdTokenExpiryKey}) {
    // Delete stands before && so that each key is tried even after one has failed. The refresh
    // credential goes first, and without it CurrentUserId already reports no user.
    forgotten = secrets.Delete(key) && forgotten;
  }
  Log::Warning(forgotten ? "Identity: the backend refused the refresh credential; signed out"
                         : "Identity: the backend refused the refresh credential; the secret store cannot be written");
}

void IdentityService::RenewIfDue() {
  const std::string refresh = Secret(kRefreshKey);
  // Without a refresh credential there is nobody to renew for. The request goes out in the last
  // five minutes of the token or after its end.
  if (refresh.empty() || FreshIdToken()) return;
  Exchange(kRefreshPath, FormBody({{"refreshToken", refresh}}), [this](bool kept, std::string error) {
    if (kept)
      Notify(false);
    else
      Log::Warning("Identity: renewing the ID token failed: " + error);
  });
}

void IdentityService::Notify(bool stateChanged) {
  // The listeners are copied under the lock and called without it, so they may add or remove
  // listeners. One removed meanwhile can still get this one call. The maps are ordered by id, so
  // listeners are called in the order they were added, those for state before those for tokens.
  std::map<int, Listener> state, token;
  {
    std::lock_guard lock(mutex_);
    state = stateListeners_;
    token = tokenListeners_;
  }
  if (stateChanged)
    for (auto& [id, listener] : state) listener(*this);
  for (auto& [id, listener] : token) listener(*this);
}

void IdentityService::CheckReadiness(std::function<void(bool, std::string)> done) {
  Post([done = std::move(done)](bool canceled) {
    if (canceled) return done(false, "canceled");
    std::string error;
    if (!DataFolder::EnsureWritable(&error)) return done(false, "the data folder cannot be used: " + error);
    done(true, "available");
  });
}

std::optional<std::string> IdentityService::CurrentUserId() {
  std::string uid = Secret(kUserIdKey);
  // A user id without its refresh credential counts as signed out, because no ID token could be
  // renewed for it. The store is read directly on the caller's thread, without the queue.
  if (uid.empty() || Secret(kRefreshKey).empty()) return std::nullopt;
  return uid;
}

void IdentityService::SignInAnonymously(std::function<void(IdentityResult)> done) {
  Post([this, done = std::move(done)](bool canceled) {
    IdentityResult result;
    if (canceled) {
      result.outcome = IdentityOutcome::Canceled;
      return done(result);
    }
    // Looked up when the task runs, not when the call is made: of two sign-ins in a row, the
    // second finds the first one's user and does not create another.
    if (CurrentUserId()) {
      result.outcome = IdentityOutcome::Completed;
      return done(result);
    }
    Exchange("/identity/anonymous", "", [this, done](bool kept, std::string error) {
      IdentityResult result;
      if (!kept) {
        result.error = std::move(error);
        return done(result);
      }
      result.outcome = IdentityOutcome::Completed;
      // The caller gets its result before the listeners hear of the new user.
      done(result);
      Notify(true);
    });
  });
}

void IdentityService::GetIdToken(bool forceRefresh, std::function<void(IdentityResult)> done) {
  Post([this, forceRefresh, done = std::move(done)](bool canceled) {
    IdentityResult result;
    if (canceled) {
      result.outcome = IdentityOutcome::Canceled;
      return done(result);
    }
    if (!CurrentUserId()) {
      result.error = "no signed-in user";
      return done(result);
    }
    // A forced refresh skips the kept token even when it is fresh.
    if (std::optional<std::string> token = forceRefresh ? std::nullopt : FreshIdToken()) {
      result.outcome = IdentityOutcome::Completed;
      result.value = *token;
      return done(result);
    }
    Exchange(kRefreshPath, FormBody({{"refreshToken", Secret(kRefreshKey)}}), [done](bool kept, std::string error) {
      IdentityResult result;
      if (!kept) {
        result.error = std::move(error);
        return done(result);
      }
      result.outcome = IdentityOutcome::Completed;
      // KeepTokenAnswer has stored the new token before this runs, so it is read back from the
      // store.
      result.value = Secret(kIdTokenKey);
      done(result);
    });
  });
}

int IdentityService::AddStateListener(Listener listener) {
  std::lock_guard lock(mutex_);
  stateListeners_[nextListener_] = std::move(listener);
  // Both kinds of listener draw ids from one counter, so an id belongs to one listener and
  // RemoveListener need not be told its kind.
  return nextListener_++;
}

int IdentityService::AddTokenListener(Listener listener) {
  int id = 0;
  {
    // The lock ends before Post, which takes the same mutex on the desktop.
    std::lock_guard lock(mutex_);
    id = nextListener_++;
    tokenListeners_[id] = listener;
  }
  // As the identity service of a phone does: a listener learns of the user
  // already signed in.
  Post([this, id](bool canceled) {
    if (canceled || !CurrentUserId()) return;
    Listener call;
    {
      std::lock_guard lock(mutex_);
      // Looked up again by id, because the listener may have been removed before this task's turn.
      // The copy is then called without the lock, so it may use the service.
      auto found = tokenListeners_.find(id);
      if (found == tokenListeners_.end()) return;
      call = found->second;
    }
    call(*this);
  });
  return id;
}

// The id is in one of the maps at most, and an unknown id does nothing. A call that has already
// copied the listener may still reach it after this returns.
void IdentityService::RemoveListener(int id) {
  std::lock_guard lock(mutex_);
  stateListeners_.erase(id);
  tokenListeners_.erase(id);
}

}  // namespace platform
