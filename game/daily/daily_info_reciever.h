#pragma once
// DailyInfoReciever: the backend client of the daily features: the daily
// state (chest and server time), the chest claim, the server's time and the
// daily word list. Its failures all end in `HandleDataRequestError`.
#include <functional>
#include <string>
#include <vector>

#include "game/backend/server_reciever.h"

namespace game {

class DailyInfoReciever : public ServerReciever<DailyInfoReciever> {
 public:
  using OnSuccess = ServerRequest::SuccessCallback;

  std::string URLGetState;     // BackendBaseUrl + "/pictoraQuest/chest/get-state"
  std::string URLClaimReward;  // BackendBaseUrl + "/pictoraQuest/chest/claim-reward"
  std::string WordsData;       // BackendBaseUrl + "/localization/get-list"
  std::string URLTimestamp;    // BackendBaseUrl + "/session/timestamp"

  // Queued and retried; its failures show nothing.
  void GetInitialState(OnSuccess onSuccess);
  void GetCurrentState(OnSuccess onSuccess);
  // `onFailed` runs after the error handling when the claim fails.
  void ClaimReward(OnSuccess onSuccess, int dayNumber, std::function<void()> onFailed = {});
  void GetCurrentTime(OnSuccess onSuccess);
  // The daily word list of the current language; `date` (the seconds text
  // of the server time) follows the CSV text in the answer.
  void GetDailyAnswer(const std::string& date, OnSuccess onSuccess);

  // A failed request of the daily features: the server-problem window, the
  // daily quest's routines stopped (a pending opening is abandoned) and the
  // busy indicator stopped.
  static void HandleDataRequestError();

  void Awake() override;

 private:
  void Single(const std::string& url, const char* method, std::map<std::string, std::string> form, OnSuccess onSuccess,
              bool csv = false, std::vector<std::string> passOn = {}, std::function<void()> onFailed = {});
};

}  // namespace game
