// The request queue's walk with 100 looping requests waiting behind one in
// flight, and one progress upload from the change of the coin balance to
// the backend's answer, against the reference backend on loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/application.h"
#include "engine/game_object.h"
#include "game/backend/auth_manager.h"
#include "game/backend/server_reciever.h"
#include "game/config.h"
#include "game/core/players_manager.h"
#include "game/progress/progress_manager.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "server/service.h"

namespace {

// Times the walk over a waiting request queue without any server, and a coin change carried all
// the way to a backend running on a thread of this process. Both benchmarks plant a token in an
// AuthManager in place of a sign-in and drive the work by hand, through StepQueue or Step. This
// empty subclass gives the first one a receiver of its own, apart from the ProgressManager used by
// the second.
class BenchReciever : public game::ServerReciever<BenchReciever> {};

void Quiet() {
  platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
}

// Call it after Application's Reset, as both benchmarks do, so that the object belongs to the
// fresh application. The component is disabled to keep its own updates from running, and the token
// is set directly.
game::AuthManager* SignedIn(const std::string& token) {
  auto* object = engine::GameObject::Create("AuthManager");
  engine::DontDestroyOnLoad(object);
  auto* auth = object->AddComponent<game::AuthManager>();
  auth->SetEnabled(false);
  auth->BackToken = token;
  return auth;
}

void BM_QueueWalk100Waiting(benchmark::State& state) {
  Quiet();
  platform::PreferenceStore store;
  store.OpenInMemory();
  platform::PlayerPrefs::Bind(&store);
  platform::Device::SetNetworkOverride(true);
  engine::Application::Get().UseManualClock();
  engine::Application::Get().Reset();
  SignedIn("token");
  auto* queue = BenchReciever::Instance();
  for (int i = 0; i < 100; ++i)
    queue->AddRequest(game::ServerRequest::Build()
                          .URLRequest("http://127.0.0.1:9/a")
                          .MethodName("GET")
                          .ParametersForm({{"i", std::to_string(i)}}));
  // Set by hand, as nothing has been sent: the front request merely looks busy, so the walk is
  // timed without network work.
  queue->AllLoopingRequests.front()->GettingData = true;  // the one in flight
  for (auto _ : state) queue->StepQueue();
  engine::Application::Get().Reset();
  platform::PlayerPrefs::Bind(nullptr);
  platform::Device::SetNetworkOverride(std::nullopt);
}
BENCHMARK(BM_QueueWalk100Waiting)->Unit(benchmark::kMicrosecond);

void BM_ProgressUploadRoundTrip(benchmark::State& state) {
  Quiet();
  const auto root = std::filesystem::temp_directory_path() / ("pictora-bench-online-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "game");
  server::Options options;
  // Port 0 lets the system pick a free one, and Bind returns the port actually taken. Binding
  // before the thread starts makes it known to the client and to the game's base URL.
  options.listen_port = 0;
  options.data_dir = (root / "server").string();
  options.access_log = false;
  auto service = server::MakeService(options);
  const int port = service->Bind();
  std::thread serving([&] { service->Run(); });
  while (!service->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  httplib::Client client("127.0.0.1", port);
  // The token takes two requests: an anonymous identity first, then its idToken exchanged for the
  // access token the game will send.
  auto identity = nlohmann::json::parse(client.Post("/identity/anonymous")->body);
  auto token = nlohmann::json::parse(
      client
          .Post("/auth/token", httplib::Params{{"clientId", options.client_id},
                                               {"idToken", identity["idToken"].get<std::string>()},
                                               {"udid", "bench"}})
          ->body)["accessToken"];

  platform::DataFolder::SetRoot(root / "game");
  platform::PreferenceStore store;
  (void)store.Open(root / "game" / "prefs.sqlite");  // a file, as on a device
  platform::PlayerPrefs::Bind(&store);
  platform::PlayerPrefs::SetInt("IsSynchronized", 1);
  platform::Device::SetNetworkOverride(true);
  const std::string savedUrl = game::GameConfig::BackendBaseUrl;
  game::GameConfig::BackendBaseUrl = "http://127.0.0.1:" + std::to_string(port);
  engine::Application::Get().UseManualClock();
  engine::Application::Get().Reset();
  SignedIn(token.get<std::string>());
  auto* progress = game::ProgressManager::Instance();
  // Drops whatever is queued by now, so the first timed upload does not wait behind other
  // requests.
  progress->AllLoopingRequests.clear();

  for (auto _ : state) {
    game::PlayersManager::ChangeCoinsAmount(1);
    // At least one frame must run before the flags are tested, since the change may not have been
    // picked up yet. Both have to be down: data can change again while an earlier upload is still
    // under way.
    do {
      engine::Application::Get().Step(1.0 / 60);
    } while (progress->OperationIsSendingOnServer || progress->NewDataExists);
  }

  engine::Application::Get().Reset();
  game::GameConfig::BackendBaseUrl = savedUrl;
  platform::PlayerPrefs::Bind(nullptr);
  platform::Device::SetNetworkOverride(std::nullopt);
  platform::DataFolder::SetRoot({});
  // The serving thread stays inside Run until Stop is called, so the join has to come after it,
  // and the folder goes only once the backend has finished.
  service->Stop();
  serving.join();
  std::filesystem::remove_all(root);
}
// Much of the round trip is spent on the backend's thread or waiting for it, which the CPU time of
// the benchmark's thread would leave out.
BENCHMARK(BM_ProgressUploadRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
