/*
 * Polls each frame for the moment when the backend can be asked for its time, then turns the
 * answer into day counter changes. Update starts RequestTime once there is a token, a connection
 * and a finished first sync; RequestTime reads the number with ParseServerTime and hands it to
 * CheckDay. CurrentDayDataIsUpdated stops further requests until the focus returns, and
 * IsSendingRequest keeps a second one from starting meanwhile. The first sync must come first
 * because it writes the stored day and may reset the counters that CheckDay changes.
 */
#include "game/progress/date_manager.h"

#include <cmath>

#include "engine/debug.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/net_manager.h"
#include "game/core/seams.h"
#include "game/progress/progress_manager.h"
#include "platform/http.h"
#include "platform/number_text.h"
#include "platform/preferences.h"

namespace game {

namespace {
constexpr double kSecondsPerDay = 86400;
constexpr size_t kTimePrefixLength = 13;  // {"timestamp":

// The UTC calendar day of a Unix time, as a day number.
long long UtcDay(double seconds) { return static_cast<long long>(std::floor(seconds / kSecondsPerDay)); }
}  // namespace

double DateManager::GetEnteredInGameDay() {
  return platform::PlayerPrefs::Store().GetDouble(SAVE_ENTERED_IN_GAME_DAY_KEY, 0);
}

void DateManager::SaveEnteredInGameDay(double seconds) {
  if (!platform::PlayerPrefs::Store().SetDouble(SAVE_ENTERED_IN_GAME_DAY_KEY, seconds))
    engine::Debug::LogError("The entered-in-game moment could not be stored");
  if (auto* progress = ProgressManager::Instance()) progress->SetDataIsNeedToSend(true);
}

// The prefix is skipped by length, not compared. `{"timestamp":1700000000}` has 24 characters: 13
// are skipped, the last is dropped and 1700000000 is left. At least 15 characters are needed for
// one digit to remain.
std::optional<double> DateManager::ParseServerTime(const std::string& body) {
  if (body.size() <= kTimePrefixLength + 1) return std::nullopt;
  const char* begin = body.data() + kTimePrefixLength;
  const char* end = body.data() + body.size() - 1;
  const auto value = platform::ParseDouble(std::string_view(begin, static_cast<size_t>(end - begin)));
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return value;
}

// Both moments are reduced to day numbers and compared. From 172790 (day 1) to 172810 (day 2) is
// one day, though only 20 seconds passed, so the row grows by 1. From day 1 to day 4 the row
// restarts at 1. The total grows by 1 in both cases.
void DateManager::CheckDay(double now) {
  long long lastDay = 0;
  if (platform::PlayerPrefs::HasKey(SAVE_ENTERED_IN_GAME_DAY_KEY)) {
    lastDay = UtcDay(GetEnteredInGameDay());
  } else {
    SaveEnteredInGameDay(now);
    if (seams::achievements.SetAchivementValue) {
      seams::achievements.SetAchivementValue(DAYS_IN_ROW_ACHIEVEMENT, 1);
      seams::achievements.SetAchivementValue(DAYS_TOTAL_ACHIEVEMENT, 1);
    }
    // Makes the first entry count as today, so the check below returns and the counters stay at 1.
    lastDay = UtcDay(now);
  }
  const long long today = UtcDay(now);
  if (today == lastDay) return;
  if (today - lastDay == 1) {
    if (seams::achievements.ChangeAchivementValue)
      seams::achievements.ChangeAchivementValue(DAYS_IN_ROW_ACHIEVEMENT, 1);
  } else if (seams::achievements.SetAchivementValue) {
    seams::achievements.SetAchivementValue(DAYS_IN_ROW_ACHIEVEMENT, 1);
  }
  if (seams::achievements.ChangeAchivementValue) seams::achievements.ChangeAchivementValue(DAYS_TOTAL_ACHIEVEMENT, 1);
  SaveEnteredInGameDay(now);
}

void DateManager::Awake() {
  if (URLGetTime.empty()) URLGetTime = GameConfig::BackendBaseUrl + "/session/timestamp";
}

void DateManager::Update() {
  if (AuthManager::I) BackToken = AuthManager::I->BackToken;
  IsSynchronized = ProgressManager::IsSynchronized();
  if (!IsSendingRequest && NetManager::IsConnectionOK() && !BackToken.empty() && !CurrentDayDataIsUpdated &&
      IsSynchronized && _retry.Ready()) {
    // Raised before the routine starts, because RequestTime lowers it on its early exit and a
    // later write could undo that.
    IsSendingRequest = true;
    StartCoroutine(RequestTime());
  }
}

void DateManager::OnApplicationFocus(bool hasFocus) {
  if (hasFocus) CurrentDayDataIsUpdated = false;
}

engine::Routine DateManager::RequestTime() {
  // The copy outlives the wait, so a refusal is noted against the token that was sent.
  const std::string token = CurrentBackToken();
  if (token.empty() || !NetManager::IsConnectionOK()) {
    IsSendingRequest = false;
    co_return;
  }
  auto request = platform::HttpRequest::Get(URLGetTime);
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  IsSendingRequest = false;
  if (transfer->IsNetworkError() || transfer->IsHttpError() || transfer->ResponseCode() != 200) {
    _retry.Failed(FailureText(*transfer));
    NoteRefusedToken(*transfer, token);
    co_return;
  }
  // An answer that holds no time is a failure too: it is asked for again.
  auto now = ParseServerTime(transfer->Text());
  if (!now) {
    _retry.Failed("an answer without a time");
    co_return;
  }
  _retry.Reset();
  CurrentDayDataIsUpdated = true;
  CheckDay(*now);
}

}  // namespace game
