/*
 * Keeps a saved list of play sessions and uploads the finished ones. The manager loads the list
 * when it wakes, appends a record for the open session and lengthens that record by one save
 * period at a time while the game has the focus. Coming back after a long loss of focus closes the
 * record and opens another. The sender looks at the same list each frame, posts all records but
 * the last and erases them once the server answers 200. Both sides rely on one order: finished
 * sessions in front, the open one at the back.
 */
#include "game/progress/session_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/time.h"
#include "engine/ui/text.h"
#include "game/backend/auth_manager.h"
#include "game/backend/retry_pause.h"
#include "game/config.h"
#include "game/core/enum_util.h"
#include "game/core/language.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/progress/language_sender.h"
#include "game/progress/progress_manager.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/json_record.h"
#include "platform/preferences.h"

namespace game {

PICTORA_JSON_RECORD(SessionInfo, id, clientVersion, deviceInfo, osInfo, sessionStartDate, sessionDuration, timeZoneUTC,
                    completedLevels, hintsRevealOnLevels, hintsRemoveOnLevels, hintsRevealCount, hintsRemoveCount,
                    balance, language)
PICTORA_JSON_RECORD(SessionsData, AllSessionsInfo, LastSessionId)

using platform::PlayerPrefs;

std::string SessionsToJson(const std::vector<SessionInfo>& sessions) {
  std::string json = "[";
  // The text holds just "[" before the first record, so a size above 1 means a comma is due. An
  // empty list gives "[]".
  for (const auto& session : sessions) json += (json.size() > 1 ? "," : "") + ToJson(session);
  return json + "]";
}

// SessionManager.

SessionInfo* SessionManager::CurrentSessionInfo() {
  // The pointer goes into the vector, so it must not be kept across StartSession or an upload's
  // erase, which can move or remove records.
  if (!IsSessionStarted || SessionsDB.AllSessionsInfo.empty()) return nullptr;
  return &SessionsDB.AllSessionsInfo.back();
}

void SessionManager::SaveSessionsData() { PlayerPrefs::SetString(SESSIONS_JSON_KEY, ToJson(SessionsDB)); }

void SessionManager::LoadSessionsData() {
  // On a first run the current list is written first, so the read below finds a readable record
  // and gives no warning.
  if (!PlayerPrefs::HasKey(SESSIONS_JSON_KEY)) SaveSessionsData();
  SessionsData stored;
  if (platform::FromStoredJson(PlayerPrefs::GetString(SESSIONS_JSON_KEY), stored, "Sessions"))
    SessionsDB = std::move(stored);
  else
    engine::Debug::LogWarning("Sessions: the stored records are unreadable; starting a new list");
}

int SessionManager::ClientVersion(const std::string& appVersion) {
  double version = 0;
  // Reads only the leading number: "1.25" gives 125, and "2.3.1" stops at the second dot and gives
  // 230. Text that does not start with a number gives 0.
  if (std::sscanf(appVersion.c_str(), "%lf", &version) != 1) return 0;
  return static_cast<int>(std::nearbyint(version * 100));  // halves to even
}

std::string SessionManager::TimeZoneText(int minutes) {
  char text[16];
  // The sign is printed apart from the size, as dividing a negative offset would put a minus in
  // both parts: -210 becomes "-03:30", 330 becomes "+05:30".
  const int size = std::abs(minutes);
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

int SessionManager::StandardOffsetMinutes() {
  // Daylight saving only ever moves the clock ahead: the smaller of the
  // offsets of January and July is the standard one.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int offsets[2];
  for (int i = 0; i < 2; ++i) {
    std::tm probe{};
    probe.tm_year = local.tm_year;
    probe.tm_mon = i == 0 ? 0 : 6;
    probe.tm_mday = 1;
    probe.tm_hour = 12;
    // -1 lets mktime work out whether daylight saving applies on the probe day; a fixed 0 or 1
    // would force the answer.
    probe.tm_isdst = -1;
    std::time_t t = std::mktime(&probe);
    std::tm back{};
    localtime_r(&t, &back);
    offsets[i] = static_cast<int>(back.tm_gmtoff / 60);
  }
  return std::min(offsets[0], offsets[1]);
}

void SessionManager::StartSession() {
  if (!IsSessionStarted) {
    _startTime = _startPauseTime = DateTime::UtcNow();
    // LastSessionId is stored with the list, so ids go on rising after uploaded records are
    // erased.
    CurrentSessionId = ++SessionsDB.LastSessionId;
    SessionInfo record;
    record.id = CurrentSessionId;
    // The duration starts at 1 and grows by whole save periods of 30: 1, 31, 61.
    record.sessionDuration = 1;
    record.balance = PlayersManager::GetCoinsAmount();
    record.hintsRevealCount = PlayersManager::GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL);
    record.hintsRemoveCount = PlayersManager::GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE);
    record.language = BackendLanguageName(PlayersManager::GetCurrentLanguage());
    record.clientVersion = ClientVersion(platform::Device::AppVersion());
    record.deviceInfo = platform::Device::Model();
    record.osInfo = platform::Device::OperatingSystem() + " | Linux";
    record.sessionStartDate = static_cast<long long>(std::floor(_startTime.SecondsSince(DateTime::UnixEpoch())));
    record.timeZoneUTC = TimeZoneText(StandardOffsetMinutes());
    SessionsDB.AllSessionsInfo.push_back(std::move(record));
    IsSessionStarted = true;
  }
  // Outside the condition: a call while a session is open adds no record and just saves.
  SaveSessionsData();
}

void SessionManager::EndSession() {
  // Has to run before the flag drops, because CurrentSessionInfo returns none once it is false.
  if (CurrentSessionInfo()) SessionState();
  IsSessionStarted = false;
}

void SessionManager::SessionState() {
  if (SessionInfo* record = CurrentSessionInfo()) record->sessionDuration += static_cast<int>(_savePeriod);
  SaveSessionsData();
  _timeFull = DateTime::UtcNow().SecondsSince(_startTime);
  if (LogText)
    LogText->text += "full " + std::to_string(_timeFull) + " pauses " + std::to_string(_timePauses) + " active " +
                     std::to_string(_timeFull - _timePauses) + "\n";
}

void SessionManager::Awake() {
  I = this;
  engine::DontDestroyOnLoad(gameObject());
  // Loading replaces the whole list, so it must come before StartSession appends to it and takes
  // the next id.
  LoadSessionsData();
  StartSession();
}

// A default DateTime means "no pause measured": it keeps the first focus event from counting the
// launch as a pause.
void SessionManager::Start() { _startPauseTime = DateTime(); }

void SessionManager::Update() {
  // Only time in the foreground counts: frames go on without the focus on
  // the desktop (the pause is measured from the focus events).
  if (!engine::Application::Get().hasFocus()) return;
  _mainTimer += engine::Time::deltaTime();
  if (_mainTimer > _savePeriod) {
    _mainTimer = 0;
    SessionState();
  }
}

void SessionManager::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus) {
    _startPauseTime = DateTime::UtcNow();
    return;
  }
  const double pause = DateTime::UtcNow().SecondsSince(_startPauseTime);
  // Whole seconds decide: a pause of 600 s and a few microseconds is 600.
  if (std::floor(pause) > _maxPauseTime && _startPauseTime != DateTime()) {
    // The old session must end first, since StartSession opens no record while one is still marked
    // as started.
    EndSession();
    SaveSessionsData();
    StartSession();
  } else if (_startPauseTime != DateTime()) {
    _timePauses += pause;
  }
}

void SessionManager::OnDestroy() {
  // Clears the shared pointer only if it is this object, so destroying another copy leaves the
  // live one reachable.
  if (I.get() == this) I = nullptr;
  SingletonCleanUp();
}

// SessionSender.

void SessionSender::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  if (URLSessions.empty()) URLSessions = GameConfig::BackendBaseUrl + "/pictoraQuest/session/add";
}

void SessionSender::Update() {
  if (AuthManager::I) BackToken = AuthManager::I->BackToken;
  auto* sessions = SessionManager::I.get();
  // With one record there is only the open session and nothing to send. IsSessionStarted makes
  // sure that the last record really is the open one.
  if (BackToken.empty() || !NetManager::IsConnectionOK() || !sessions ||
      sessions->SessionsDB.AllSessionsInfo.size() <= 1 || SendingData || !sessions->IsSessionStarted ||
      !ProgressManager::IsSynchronized())
    return;
  SendingData = true;
  const auto& all = sessions->SessionsDB.AllSessionsInfo;
  // A copy of all but the last record. Its size goes along with the body, as the live list may
  // grow during the transfer.
  std::vector<SessionInfo> finished(all.begin(), all.end() - 1);
  StartCoroutine(Upload(SessionsToJson(finished), finished.size()));
}

engine::Routine SessionSender::Upload(std::string body, size_t count) {
  const std::string token = CurrentBackToken();
  if (token.empty()) {
    // Nothing was sent, so the flag is released and Update may try again.
    SendingData = false;
    co_return;
  }
  auto request = platform::HttpRequest::Post(URLSessions, std::move(body), "application/json");
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  if (transfer->IsNetworkError() || transfer->IsHttpError() || transfer->ResponseCode() != 200) {
    // Uploads stop for this run; the records wait for the next start.
    engine::Debug::LogWarning("Sessions upload failed: " + FailureText(*transfer));
    co_return;
  }
  if (auto* sessions = SessionManager::I.get()) {
    auto& all = sessions->SessionsDB.AllSessionsInfo;
    const size_t sent = std::min(count, all.empty() ? 0 : all.size() - 1);  // never the open one
    // New sessions join at the back, so the sent ones are still the first. With 2 of 3 sent and
    // one opened meanwhile, 4 records shrink to 2.
    all.erase(all.begin(), all.begin() + static_cast<long>(sent));
    // Saved at once, or a restart would load the sent records and upload them again.
    sessions->SaveSessionsData();
  }
  SendingData = false;
}

}  // namespace game
