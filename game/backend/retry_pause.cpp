/*
 * Keeps one deadline, _until, which Failed moves ahead of the real-time clock, Wake and Reset put
 * back, and Ready compares with the present time.
 */
#include "game/backend/retry_pause.h"

#include <algorithm>

#include "engine/debug.h"
#include "engine/time.h"
#include "platform/http.h"

namespace game {

std::string FailureText(const platform::HttpTransfer& transfer) {
  return transfer.IsNetworkError() ? transfer.Error() : "code " + std::to_string(transfer.ResponseCode());
}

RetryPause::RetryPause(std::string what) : RetryPause(std::move(what), Rule{}) {}

RetryPause::RetryPause(std::string what, Rule rule) : _what(std::move(what)), _rule(rule) {}

bool RetryPause::Ready() const { return engine::Time::realtimeSinceStartup() >= _until; }

void RetryPause::Failed(const std::string& reason) {
  ++_failures;
  if (_failures == 1) engine::Debug::LogWarning(_what + " failed (" + reason + "); retrying with growing pauses");
  if (_failures < _rule.failuresBeforePause) return;
  // With the default rule the first two failures return above, the third pauses 2 seconds, and
  // later ones 4, 8, 16, 32, 64 and then 120, the cap.
  _pause = _pause == 0 ? _rule.firstPauseSeconds : std::min(_pause * 2, _rule.maxPauseSeconds);
  _until = engine::Time::realtimeSinceStartup() + _pause;
}

void RetryPause::Wake() { _until = -1; }

void RetryPause::Reset() {
  _failures = 0;
  _pause = 0;
  _until = -1;
}

}  // namespace game
