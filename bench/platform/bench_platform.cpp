// Preference writes, a loopback HTTP transfer, an analytics event and a
// reminder scheduled.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/analytics.h"
#include "platform/data_folder.h"
#include "platform/http.h"
#include "platform/notification_scheduler.h"
#include "platform/preferences.h"

namespace {

// The process id keeps folders of concurrent runs apart: "prefs" in process 4242 gives
// "pictora-bench-prefs-4242". Anything left under that name is deleted first, so each caller
// starts with an empty folder, which it must remove itself.
std::filesystem::path TempDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("pictora-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_PreferenceWrite(benchmark::State& state) {
  auto dir = TempDir("prefs");
  platform::PreferenceStore store;
  // The error is recorded before the loop, and a skipped state makes the loop below run zero
  // times, so no write is timed on a store that failed to open.
  if (!store.Open(dir / "prefs.sqlite")) state.SkipWithError("the preference file cannot be opened");
  int i = 0;
  // The counter makes each write store a different value from the one before.
  for (auto _ : state) benchmark::DoNotOptimize(store.SetInt("current_level", ++i));
  // The store has its file inside the folder, so it is closed before the folder is deleted.
  store.Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferenceWrite)->Repetitions(5)->ReportAggregatesOnly(true);

// Server and client share this process: the server answers on its own thread, while the client
// moves forward only on this one, through Step. The measured time therefore holds the work of both
// ends.
void BM_LoopbackGet30KB(benchmark::State& state) {
  httplib::Server server;
  server.set_tcp_nodelay(true);  // as the reference backend does
  const std::string body(30 * 1024, 'x');
  // The handler refers to the local body, which stays alive long enough because the server thread
  // is joined before the function returns.
  server.Get("/blob", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "image/jpeg"); });
  // Binding before the thread starts makes the port the system picked known here, in time for the
  // URL.
  const int port = server.bind_to_any_port("127.0.0.1");
  // Listening blocks its thread until stop is called. The wait after it keeps the server's start
  // out of the timed loop.
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto& client = platform::HttpClient::Shared();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/blob";
  for (auto _ : state) {
    auto t = client.Send(platform::HttpRequest::Get(url));
    while (!t->IsDone()) client.Step();
    if (t->ResponseCode() != 200 || t->Text().size() != body.size()) state.SkipWithError("bad transfer");
  }
  // Stopping ends the listening call; without it the join would wait forever.
  server.stop();
  thread.join();
}
BENCHMARK(BM_LoopbackGet30KB)->Unit(benchmark::kMicrosecond);

}  // namespace

// One level-finish event with its nine parameters, appended and flushed to
// the analytics file.
void BM_AnalyticsEvent(benchmark::State& state) {
  auto dir = TempDir("analytics");
  // The service is shared by the whole process, so the root is moved to the temporary folder
  // before it is used, and the service is reset before the root is put back and the folder
  // deleted.
  platform::DataFolder::SetRoot(dir);
  auto& analytics = platform::AnalyticsService::Shared();
  analytics.SetAnalyticsCollectionEnabled(true);
  // Built once outside the loop, so only the logging is timed.
  const std::vector<platform::AnalyticsParameter> parameters = {{"level_id", std::string("12")},
                                                                {"days", std::string("3")},
                                                                {"localization", std::string("EN")},
                                                                {"hint_clear", std::string("1")},
                                                                {"hint_letter", std::string("2")},
                                                                {"kvr_balance", 916LL},
                                                                {"kvr_balance_mod", -196LL},
                                                                {"kvr_time", 12LL},
                                                                {"kvr_level_repeat", std::string("new")}};
  for (auto _ : state) analytics.LogEvent("KVR_FINISH", parameters);
  analytics.Reset();
  platform::DataFolder::SetRoot({});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AnalyticsEvent)->Unit(benchmark::kMicrosecond);

// The reminder scheduled when the game loses focus: the schedule file read,
// changed and replaced atomically.
void BM_ScheduleReminder(benchmark::State& state) {
  auto dir = TempDir("reminder");
  platform::DataFolder::SetRoot(dir);
  auto& scheduler = platform::NotificationScheduler::Shared();
  // The channel is registered only if Initialize succeeded; either failure leaves the timed loop
  // with no passes.
  if (!scheduler.Initialize() || !scheduler.RegisterNotificationChannel({"channel_id", "Notifications Channel", "", 4}))
    state.SkipWithError("the schedule cannot be written");
  platform::LocalNotification n;
  n.title = "Pictora Quest";
  n.text = "Level 12 is waiting for you. Is the answer HOUSE? Come and find out!";
  n.fireTime = 1'798'059'540;
  n.intentData = "12";
  // The channel must be the one registered above. Each pass sends the same reminder under the same
  // id, 1.
  for (auto _ : state) benchmark::DoNotOptimize(scheduler.SendNotificationWithExplicitID(n, "channel_id", 1));
  scheduler.Reset();
  platform::DataFolder::SetRoot({});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScheduleReminder)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
