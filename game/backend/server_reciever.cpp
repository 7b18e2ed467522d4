/*
 * Sends backend requests as coroutines and decides from each answer whether a request is finished
 * or tried again. Looping requests wait in AllLoopingRequests until StepQueue starts them, while
 * single ones start straight from MakeSingleRequest; both then run SendServerRequest. That
 * coroutine pairs its transfer with a StallCheck, waits for the end, and leaves through the
 * success callback or through OnError. GettingData marks a looping request in flight, and OnError
 * clears it so that a later walk can start the request again.
 */
#include "game/backend/server_reciever.h"

#include <algorithm>
#include <utility>

#include "engine/debug.h"
#include "game/backend/auth_manager.h"
#include "game/core/net_manager.h"
#include "game/core/safety_action.h"
#include "platform/http.h"

namespace game {

namespace {

using RequestList = std::vector<std::shared_ptr<ServerRequest>>;

void Remove(RequestList& list, const std::shared_ptr<ServerRequest>& request) {
  list.erase(std::remove(list.begin(), list.end(), request), list.end());
}

bool HoldsEqual(const RequestList& list, const ServerRequest& request) {
  return std::any_of(list.begin(), list.end(), [&](const auto& queued) { return queued->SameAs(request); });
}

std::string CurrentToken() { return CurrentBackToken(); }

// Enough of a body for the log; answers can be large.
std::string Excerpt(const std::string& body) { return body.size() <= 300 ? body : body.substr(0, 300) + "..."; }

}  // namespace

void ServerRecieverCore::RefreshToken() {
  if (AuthManager::I) BackToken = AuthManager::I->BackToken;
}

void ServerRecieverCore::AddRequest(ServerRequest request) {
  // A refused duplicate is dropped whole: none of its callbacks runs.
  if (HoldsEqual(AllLoopingRequests, request)) {
    engine::Debug::Log("same request is sending");
    return;
  }
  AllLoopingRequests.push_back(std::make_shared<ServerRequest>(std::move(request)));
}

void ServerRecieverCore::MakeSingleRequest(ServerRequest request) {
  if (HoldsEqual(SingleSendingRequests, request)) {
    engine::Debug::Log("same request is sending");
    return;
  }
  RefreshToken();
  if (!NetManager::IsConnectionOK() || BackToken.empty()) {
    SafetyAction::SafeInvoke(request.OnServerErrorAction);
    return;
  }
  auto queued = std::make_shared<ServerRequest>(std::move(request));
  // Listed before its coroutine starts, so that the removals inside SendServerRequest find it.
  SingleSendingRequests.push_back(queued);
  RoutineOwner().StartCoroutine(SendServerRequest(queued));
}

void ServerRecieverCore::StepQueue() {
  RefreshToken();
  if (!NetManager::IsConnectionOK() || BackToken.empty()) return;
  // By index: a callback run inside the walk may append to the list.
  for (size_t i = 0; i < AllLoopingRequests.size(); ++i) {
    // This copy of the pointer keeps the request alive if the list reallocates or drops it
    // meanwhile.
    std::shared_ptr<ServerRequest> request = AllLoopingRequests[i];
    // A request in flight ends the walk, so those behind it wait. If A and B are idle, both start
    // in one frame; a C queued after that starts once neither A nor B is in flight ahead of it.
    if (request->GettingData) break;
    request->GettingData = true;
    RoutineOwner().StartCoroutine(SendServerRequest(request));
  }
}

engine::Routine ServerRecieverCore::SendServerRequest(std::shared_ptr<ServerRequest> request) {
  // Kept for the whole coroutine, so that NoteRefusedToken gets the token this transfer carried
  // even if the current one changes during the wait.
  const std::string token = CurrentToken();
  if (token.empty()) {
    // Clearing the flag lets a later walk retry a looping request; this exit bypasses OnError, so
    // it does not count as an error.
    request->GettingData = false;
    Remove(SingleSendingRequests, request);
    SafetyAction::SafeInvoke(request->OnServerErrorAction);
    co_return;
  }
  SafetyAction::SafeInvoke(request->OnStartRequestAction);
  auto transfer = platform::HttpClient::Shared().Send(request->CreateRequest(token));
  _delayResponceRoutines[transfer.get()] = RoutineOwner().StartCoroutine(StallCheck(transfer));
  co_await engine::WaitFor(transfer);
  // Leaves the list before any callback runs, so a callback may send an equal single request
  // again.
  Remove(SingleSendingRequests, request);
  DestroyTimer(transfer.get());

  if (transfer->IsNetworkError() || transfer->IsHttpError() || transfer->ResponseCode() != 200) {
    engine::Debug::LogWarning("Request " + request->URLRequest + " failed: code " +
                              std::to_string(transfer->ResponseCode()) + " " + transfer->Error() + " " +
                              Excerpt(transfer->Text()));
    NoteRefusedToken(*transfer, token);
    // This answer is final: the request is not retried, and the success callback gets the marker
    // text before the error callback runs as well.
    if (transfer->Text() == PROGRESS_NOT_FOUND_BODY) {
      Remove(AllLoopingRequests, request);
      if (request->OnSuccessAction) request->OnSuccessAction({PROGRESS_NOT_FOUND});
    }
    // Runs before OnError, so a request due for a retry is still listed and an equal AddRequest
    // made from the callback is refused.
    SafetyAction::SafeInvoke(request->OnServerErrorAction);
    OnError(request);
    co_return;
  }

  Remove(AllLoopingRequests, request);
  // The request's own text comes first, followed by the texts carried over from earlier requests.
  std::vector<std::string> answer{transfer->Text()};
  if (request->RecievedResponcesFromPrevious)
    answer.insert(answer.end(), request->RecievedResponcesFromPrevious->begin(),
                  request->RecievedResponcesFromPrevious->end());
  if (request->OnSuccessAction) request->OnSuccessAction(answer);
}

// A transfer that moved no byte for a whole period is stopped; it then
// ends as a network error and takes the failure path like any other.
engine::Routine ServerRecieverCore::StallCheck(std::shared_ptr<platform::HttpTransfer> transfer) {
  auto seen = std::make_pair(transfer->UploadProgress() + transfer->DownloadProgress(), transfer->Text().size());
  while (!transfer->IsDone()) {
    co_await engine::WaitForSecondsRealtime(STALL_CHECK_SECONDS);
    if (transfer->IsDone()) break;
    // Compared with the previous reading: if the last byte came 5 seconds after the start, the
    // check at 20 still sees a change and the one at 40 stops the transfer.
    auto now = std::make_pair(transfer->UploadProgress() + transfer->DownloadProgress(), transfer->Text().size());
    if (now == seen) {
      engine::Debug::LogWarning("Request " + transfer->Request().url + " stalled; stopped");
      transfer->Abort();
      break;
    }
    seen = now;
    ++delaysCount;
  }
}

void ServerRecieverCore::OnError(const std::shared_ptr<ServerRequest>& request) {
  request->GettingData = false;
  request->ErrorsCount++;
  // With the limit at 20, the 21st error removes the request.
  if (request->ErrorsCount > _maxRequestsCount) Remove(AllLoopingRequests, request);
  Remove(SingleSendingRequests, request);
}

void ServerRecieverCore::DestroyTimer(const platform::HttpTransfer* transfer) {
  auto found = _delayResponceRoutines.find(transfer);
  if (found == _delayResponceRoutines.end()) return;
  RoutineOwner().StopCoroutine(found->second);
  _delayResponceRoutines.erase(found);
}

}  // namespace game
