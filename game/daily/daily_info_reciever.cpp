/*
 * Builds and sends the requests of the daily features and hands the answers to the callers'
 * callbacks. GetInitialState goes through AddRequest without an error action, while the other
 * requests share Single, which ties failures to HandleDataRequestError. Both state requests wrap
 * their callback in SettlingChestClaim, so a lost chest claim is paid before the caller reads the
 * state. The URLs are filled in by Awake, which has to run before a request is made.
 */
#include "game/daily/daily_info_reciever.h"

#include "engine/debug.h"
#include "game/config.h"
#include "game/core/indicator_handler.h"
#include "game/core/players_manager.h"
#include "game/core/transition_panels_manager.h"
#include "game/daily/chest_claim.h"
#include "game/daily/daily_quest_manager.h"
#include "game/daily/daily_records.h"
#include "game/daily/dayly_rewards_manager.h"
#include "game/gameplay/game_play_manager.h"

namespace game {

void DailyInfoReciever::Awake() {
  URLGetState = GameConfig::BackendBaseUrl + "/pictoraQuest/chest/get-state";
  URLClaimReward = GameConfig::BackendBaseUrl + "/pictoraQuest/chest/claim-reward";
  WordsData = GameConfig::BackendBaseUrl + "/localization/get-list";
  URLTimestamp = GameConfig::BackendBaseUrl + "/session/timestamp";
}

void DailyInfoReciever::HandleDataRequestError() {
  engine::Debug::Log("HandleDataRequestError");
  if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowServerProblem();
  // Without this the opening routine would go on waiting and could start the level after the
  // problem window was shown.
  if (auto* quest = DailyQuestManager::Existing()) quest->StopAllCoroutines();
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
}

namespace {
// Every daily state settles a chest claim whose answer was lost before its
// reader sees it.
DailyInfoReciever::OnSuccess SettlingChestClaim(DailyInfoReciever::OnSuccess then) {
  // The ticket is taken while the request is being built, not when the answer arrives, so a claim
  // sent in between makes it stale.
  return
      [then = std::move(then), ticket = chest_claim::TicketForStateRequest()](const std::vector<std::string>& answer) {
        daily_json::RootResponce root;
        // A body that does not parse skips the settling but still reaches `then`, which has its
        // own handling for a bad answer.
        if (!answer.empty() && FromJson(answer[0], root)) {
          const auto* rewards = DaylyRewardsManager::Existing();
          // Without a rewards manager testing mode counts as off, so the rule of one claim per UTC
          // day applies.
          if (chest_claim::Settle(root.state, ticket, rewards && rewards->IsTestingMode))
            if (auto* gameplay = GamePlayManager::Existing()) gameplay->AnimateCoinsAmount();
        }
        if (then) then(answer);
      };
}
}  // namespace

void DailyInfoReciever::GetInitialState(OnSuccess onSuccess) {
  AddRequest(ServerRequest::Build()
                 .URLRequest(URLGetState)
                 .MethodName("GET")
                 .OnSuccessAction(SettlingChestClaim(std::move(onSuccess))));
}

void DailyInfoReciever::Single(const std::string& url, const char* method, std::map<std::string, std::string> form,
                               OnSuccess onSuccess, bool csv, std::vector<std::string> passOn,
                               std::function<void()> onFailed) {
  ServerRequestBuilder builder = ServerRequest::Build();
  builder.URLRequest(url)
      .MethodName(method)
      .ParametersForm(std::move(form))
      .OnSuccessAction(std::move(onSuccess))
      .OnServerErrorAction([onFailed] {
        // The shared handling runs first, so `onFailed` finds the window shown and the indicator
        // already stopped.
        HandleDataRequestError();
        if (onFailed) onFailed();
      });
  if (csv) builder.SetNeedCSVResponce();
  if (!passOn.empty()) builder.RecievedResponces(std::move(passOn));
  MakeSingleRequest(builder);
}

void DailyInfoReciever::GetCurrentState(OnSuccess onSuccess) {
  Single(URLGetState, "GET", {}, SettlingChestClaim(std::move(onSuccess)));
}

// This just carries the request: the pending note is not written here, so NoteSent has to come
// before the call.
void DailyInfoReciever::ClaimReward(OnSuccess onSuccess, int dayNumber, std::function<void()> onFailed) {
  Single(URLClaimReward, "POST", {{"dayNumber", std::to_string(dayNumber)}}, std::move(onSuccess), false, {},
         std::move(onFailed));
}

void DailyInfoReciever::GetCurrentTime(OnSuccess onSuccess) { Single(URLTimestamp, "GET", {}, std::move(onSuccess)); }

void DailyInfoReciever::GetDailyAnswer(const std::string& date, OnSuccess onSuccess) {
  auto* players = PlayersManager::Instance();
  const Language language = players ? players->GetCurrentLanguage() : Language::EN;
  // The date travels with the request and comes back behind the CSV text, so the word is looked up
  // for the same server time that was asked for.
  Single(WordsData, "GET", {{"category", "dailyWords"}, {"language", Languages::Code(language)}}, std::move(onSuccess),
         true, {date});
}

}  // namespace game
