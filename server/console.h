#pragma once
// The maker's console: a web page on a listener of its own (never the game's
// routes), for operators made on the command line who sign in with a
// password. A session is a cookie (HttpOnly, SameSite=Strict, Secure under
// TLS) naming a row of the database that expires; every write carries the
// session's CSRF token; sign-in attempts are rate-limited per operator name
// and per client address; every change lands in the audit log it shows.
#include <functional>
#include <memory>

#include "server/clock.h"
#include "server/content.h"
#include "server/game_config.h"
#include "server/live.h"
#include "server/options.h"
#include "server/storage.h"

namespace server {

class Console {
 public:
  // All but `opts` outlive it; it replaces `config` (the prize tables page)
  // and `schedule` (the daily words page), and calls `reload` after a
  // publish of levels (the service then serves the database's content).
  Console(const Options& opts, Storage& db, const Live<Content>& content, LiveGameConfig& config,
          Live<DailySchedule>& schedule, Clock& clock, std::function<void()> reload);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Binds the listener; returns its port. Throws std::runtime_error.
  int Bind();
  // Serves until Stop(); call after Bind().
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
