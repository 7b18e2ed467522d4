// Preference writes and a loopback HTTP transfer.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/preferences.h"

namespace {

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
  if (!store.Open(dir / "prefs.sqlite")) state.SkipWithError("the preference file cannot be opened");
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.SetInt("current_level", ++i));
  store.Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferenceWrite)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoopbackGet30KB(benchmark::State& state) {
  httplib::Server server;
  server.set_tcp_nodelay(true);  // as the reference backend does
  const std::string body(30 * 1024, 'x');
  server.Get("/blob", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "image/jpeg"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto& client = platform::HttpClient::Shared();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/blob";
  for (auto _ : state) {
    auto t = client.Send(platform::HttpRequest::Get(url));
    while (!t->IsDone()) client.Step();
    if (t->ResponseCode() != 200 || t->Text().size() != body.size()) state.SkipWithError("bad transfer");
  }
  server.stop();
  thread.join();
}
BENCHMARK(BM_LoopbackGet30KB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
