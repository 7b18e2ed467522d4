/*
 * Each frame Update checks whether a batch may go out and, if so, starts SendBatch with a copy of
 * the oldest events. The events stay in the outbox during the transfer, so a lost answer leads to
 * another attempt, not to lost events.
 */
#include "game/analytics/analytics_sender.h"

#include "engine/debug.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/net_manager.h"
#include "game/core/seams.h"
#include "platform/analytics_outbox.h"
#include "platform/http.h"
#include "platform/json_record.h"

namespace game {

// The count must be an unsigned JSON number: for a batch of 3, {"received": 3} confirms, while
// "3", -3 or 2 does not.
bool AnalyticsSender::ConfirmsBatch(const std::string& answer, std::size_t count) {
  const auto json = platform::ParseJson(answer);
  if (!json.is_object()) return false;
  const auto received = json.find("received");
  return received != json.end() && received->is_number_unsigned() && received->get<std::size_t>() == count;
}

void AnalyticsSender::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  if (URLEvents.empty()) URLEvents = GameConfig::BackendBaseUrl + EVENTS_PATH;
}

void AnalyticsSender::Update() {
  const std::string token = CurrentBackToken();
  if (SendingData || token.empty() || !NetManager::IsConnectionOK() || !_retry.Ready() ||
      !seams::Ask(seams::progress.ProgressSynchronized, false) || platform::AnalyticsOutbox::Shared().Size() == 0)
    return;
  auto batch = platform::AnalyticsOutbox::Shared().Oldest(MAX_EVENTS_PER_BATCH);
  // Set before the coroutine starts: the batch is still in the outbox, so without this flag the
  // next frame would send it again.
  SendingData = true;
  StartCoroutine(SendBatch(std::move(batch.body), std::move(batch.ids)));
}

engine::Routine AnalyticsSender::SendBatch(std::string body, std::vector<std::string> ids) {
  // Kept for the whole transfer, so that a refusal is noted against the token that was sent, even
  // if the current one changes meanwhile.
  const std::string token = CurrentBackToken();
  auto request = platform::HttpRequest::Post(URLEvents, std::move(body), "application/json");
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  SendingData = false;
  const int code = transfer->IsNetworkError() ? 0 : transfer->ResponseCode();
  NoteRefusedToken(*transfer, token);
  if (code == 400) {
    // The backend will never take this batch; sending it again would hold
    // back every later event. The events stay in the local event file.
    engine::Debug::LogWarning("Analytics: the backend refused a batch of " + std::to_string(ids.size()) +
                              " events; they are dropped: " + transfer->Text());
    platform::AnalyticsOutbox::Shared().Remove(ids);
    _retry.Reset();
    co_return;
  }
  if (code != 200 || !ConfirmsBatch(transfer->Text(), ids.size())) {
    _retry.Failed(code == 200 ? "an answer that confirms nothing" : FailureText(*transfer));
    co_return;
  }
  // Removing by id leaves alone the events that joined the outbox during the transfer.
  platform::AnalyticsOutbox::Shared().Remove(ids);
  _retry.Reset();
}

}  // namespace game
