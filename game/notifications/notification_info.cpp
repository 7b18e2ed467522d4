/*
 * Builds the reminder about the current level and chooses its time. The message and the time both
 * depend on the level having a word in the current language; without one the message is empty and
 * no time is given. The level number travels as the intent data, and a stored copy of it tells
 * whether the player has reached another level by the next opening through a notification.
 */
#include "game/notifications/notification_info.h"

#include "engine/debug.h"
#include "game/content/words_data_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/gameplay/text_case.h"
#include "game/localization/localization_manager.h"
#include "platform/preferences.h"

namespace game {

namespace {
// Returns 0 when there is no players manager, which GetNextPushTime treats as nothing to schedule.
int CurrentLevel() {
  auto* players = PlayersManager::Instance();
  return players ? players->GetCurrentLevel() : 0;
}

// The answer word of the level in the current language, or null.
const std::string* WordOf(int level) {
  auto* words = WordsDataManager::Instance();
  return words ? words->GetWord(level) : nullptr;
}

std::string Replace(std::string text, const std::string& token, const std::string& value) {
  // The search resumes after the inserted value, so a value that itself contains the token is not
  // replaced again and the loop ends.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}
}  // namespace

std::string DailyRegularNotification::Header() const { return LocalizationManager::GetTextByKey("push_header"); }

std::string DailyRegularNotification::Message() const {
  const int level = CurrentLevel();
  const std::string* word = WordOf(level);
  if (!word) return {};
  std::string text = LocalizationManager::GetTextByKey("push_message");
  text = Replace(std::move(text), "{0}", TextCase::ToUpper(*word));
  return Replace(std::move(text), "{1}", std::to_string(level));
}

std::string DailyRegularNotification::IntentData() const { return std::to_string(CurrentLevel()); }

DateTime DailyRegularNotification::NextPushTimeAfter(const DateTime& now) {
  // The hour is tested after the four hours are added. Leaving at 17:30 gives 21:30, so 10:00 the
  // next day; leaving at 23:00 gives 03:00, already the next date, so 10:00 of that date. 20:59
  // still passes, as its hour is 20.
  const DateTime t = now.AddSeconds(HOURS_AFTER_LEAVING * 3600.0);
  if (t.Hour() < FIRST_HOUR) return t.Date().AddSeconds(FIRST_HOUR * 3600.0);
  if (t.Hour() > LAST_HOUR) return t.Date().AddDays(1).AddSeconds(FIRST_HOUR * 3600.0);
  return t;
}

DateTime DailyRegularNotification::GetNextPushTime() const {
  const int level = CurrentLevel();
  if (level < 1 || !WordOf(level)) return DateTime();
  return NextPushTimeAfter(DateTime::Now());
}

void DailyRegularNotification::CheckIntentDataOnEnter(const std::optional<NotificationIntent>& intent) {
  if (!intent) return;
  SafetyAction::SafeInvoke(AppLaunchedFromNotification);
  engine::Debug::Log("Intent Check " + intent->Data + " " + intent->FireTime.ToString());
  // The comparison uses the level at the time of opening, not the data the notification carried.
  const std::string current = IntentData();
  if (platform::PlayerPrefs::GetString(LAST_INTENT_KEY) == current) return;
  SafetyAction::SafeInvoke(AppLaunchedFromNotificationWithNewLevel);
  platform::PlayerPrefs::SetString(LAST_INTENT_KEY, current);
}

}  // namespace game
