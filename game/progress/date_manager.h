#pragma once
// Server time and the day change: the backend's clock, asked once after
// start and on every regain of focus, decides whether a new UTC day began;
// it then moves the two day counters of the achievements (days entered,
// days in a row) and stores the moment.
#include <optional>
#include <string>

#include "engine/routine.h"
#include "game/backend/retry_pause.h"
#include "game/core/mono_singleton.h"

namespace game {

class DateManager : public MonoSingleton<DateManager> {
 public:
  static constexpr const char* SAVE_ENTERED_IN_GAME_DAY_KEY = "SaveEnteredInGameDay";
  static constexpr int DAYS_TOTAL_ACHIEVEMENT = 2;   // ENTER_GAME_TOTAL_DAYS
  static constexpr int DAYS_IN_ROW_ACHIEVEMENT = 3;  // ENTER_GAME_TOTAL_DAYS_IN_ROW

  std::string BackToken;
  bool IsSynchronized = false;
  bool CurrentDayDataIsUpdated = false;
  bool IsSendingRequest = false;
  std::string URLGetTime;

  // The stored moment in Unix seconds, 0 if none. Stored exactly; a value
  // an older build stored as a 32-bit float reads back as it was.
  static double GetEnteredInGameDay();
  // Stores the moment and marks the progress record for upload.
  static void SaveEnteredInGameDay(double seconds);
  // The time in an answer of "/session/timestamp": the text after its
  // 13-character prefix, without the closing brace.
  static std::optional<double> ParseServerTime(const std::string& body);
  // The day check with the backend time `now`.
  static void CheckDay(double now);

  void Awake() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  engine::Routine RequestTime();

  RetryPause _retry{"Server time request"};
};

}  // namespace game
