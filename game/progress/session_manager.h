#pragma once
// Play sessions: a record per session (start, duration, device, language,
// levels solved, hints used, balance) kept in "SessionsJson"; a pause of
// more than 600 s closes the session and opens the next. `SessionSender`
// uploads the records of finished sessions.
#include <string>
#include <vector>

#include "engine/routine.h"
#include "game/core/date_time.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Text;
}

namespace game {

struct SessionInfo {
  int id = 0;
  int clientVersion = 0;
  std::string deviceInfo;
  std::string osInfo;
  long long sessionStartDate = 0;
  int sessionDuration = 0;
  std::string timeZoneUTC;
  std::vector<int> completedLevels;
  std::vector<int> hintsRevealOnLevels;
  std::vector<int> hintsRemoveOnLevels;
  int hintsRevealCount = 0;
  int hintsRemoveCount = 0;
  int balance = 0;
  std::string language;
};

struct SessionsData {
  std::vector<SessionInfo> AllSessionsInfo;
  int LastSessionId = 0;
};

std::string SessionsToJson(const std::vector<SessionInfo>& sessions);

class SessionManager : public MonoSingleton<SessionManager> {
 public:
  static constexpr const char* SESSIONS_JSON_KEY = "SessionsJson";

  static inline engine::Handle<SessionManager> I;

  SessionsData SessionsDB;
  double _mainTimer = 0;
  double _savePeriod = 30;
  int _maxPauseTime = 600;
  DateTime _startTime;
  DateTime _startPauseTime;
  double _timeFull = 0, _timePauses = 0;
  engine::Handle<engine::Text> LogText;
  int CurrentSessionId = 0;
  bool IsSessionStarted = false;

  // The open session's record (the last one), or none.
  SessionInfo* CurrentSessionInfo();

  void SaveSessionsData();
  void LoadSessionsData();
  void StartSession();
  void EndSession();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnDestroy() override;

  // The record's forms of the app version and of the time zone.
  static int ClientVersion(const std::string& appVersion);
  static std::string TimeZoneText(int standardOffsetMinutes);
  // The device time zone's offset from UTC without daylight saving.
  static int StandardOffsetMinutes();

 private:
  void SessionState();  // one save period
};

class SessionSender : public MonoSingleton<SessionSender> {
 public:
  std::string BackToken;
  bool SendingData = false;
  std::string URLSessions;

  void Awake() override;
  void Update() override;

 private:
  engine::Routine Upload(std::string body, size_t count);
};

}  // namespace game
