#pragma once
// RetryPause: the wait of a request that keeps failing against a backend
// that is down or answers garbage. The first failures of a run are tried
// again at once; after that each failure pauses the next attempt, twice as
// long each time up to a cap, and a success ends the run. One log line says
// that a run of failures began, so a failing backend neither gets a request
// per frame nor fills the log. Not thread-safe: the main thread owns it.
#include <string>

namespace platform {
class HttpTransfer;
}

namespace game {

// What went wrong with a finished transfer, for a log line: the client's
// error text, or the response code.
std::string FailureText(const platform::HttpTransfer& transfer);

class RetryPause {
 public:
  struct Rule {
    int failuresBeforePause = 3;  // failures in a row tried again at once
    double firstPauseSeconds = 2;
    double maxPauseSeconds = 120;
  };

  // `what` names the request in the log line.
  explicit RetryPause(std::string what);
  RetryPause(std::string what, Rule rule);

  // No pause is running (engine real-time clock).
  bool Ready() const;
  // One more failure in a row; `reason` goes into the run's one log line.
  void Failed(const std::string& reason);
  // A success: the run ends.
  void Reset();
  // Something changed that is worth trying at once: the running pause ends,
  // the run goes on (its next failure pauses again, longer).
  void Wake();

  int FailuresInARow() const { return _failures; }
  // The pause the last failure started (0 while none is running).
  double PauseSeconds() const { return _pause; }

 private:
  std::string _what;
  Rule _rule;
  int _failures = 0;
  double _pause = 0;
  double _until = -1;
};

}  // namespace game
