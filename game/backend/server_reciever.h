#pragma once
// The request queue every backend client shares: looping requests retried
// until they succeed (at most 21 attempts), single requests sent once,
// duplicates refused, the bearer token on every request, and only code 200
// counted as success. `ServerReciever<T>` makes a client a scene singleton.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "game/backend/server_request.h"
#include "game/core/mono_singleton.h"

namespace game {

class ServerRecieverCore {
 public:
  // The backend's answer when it holds no progress for the player.
  static constexpr const char* PROGRESS_NOT_FOUND = "Progress record not found";
  static constexpr const char* PROGRESS_NOT_FOUND_BODY = "{\"errors\":[\"Progress record not found\"]}";
  // Period of the stall check of a transfer in flight.
  static constexpr double STALL_CHECK_SECONDS = 20;

  std::string BackToken;
  std::vector<std::shared_ptr<ServerRequest>> AllLoopingRequests;
  std::vector<std::shared_ptr<ServerRequest>> SingleSendingRequests;
  int _maxRequestsCount = 20;
  std::map<const platform::HttpTransfer*, engine::Coroutine> _delayResponceRoutines;
  int delaysCount = 0;

  virtual ~ServerRecieverCore() = default;

  // Queues a looping request; one equal to a queued one is refused.
  virtual void AddRequest(ServerRequest request);
  // Sends one request now, once. Without network or token its error
  // callback runs before this returns.
  void MakeSingleRequest(ServerRequest request);
  // The per-frame walk that starts looping requests.
  void StepQueue();
  void DestroyTimer(const platform::HttpTransfer* transfer);

 protected:
  virtual engine::Behaviour& RoutineOwner() = 0;

 private:
  engine::Routine SendServerRequest(std::shared_ptr<ServerRequest> request);
  engine::Routine StallCheck(std::shared_ptr<platform::HttpTransfer> transfer);
  void OnError(const std::shared_ptr<ServerRequest>& request);
  void RefreshToken();
};

template <class T>
class ServerReciever : public MonoSingleton<T>, public ServerRecieverCore {
 public:
  void Update() override { StepQueue(); }

 protected:
  engine::Behaviour& RoutineOwner() override { return *this; }
};

}  // namespace game
