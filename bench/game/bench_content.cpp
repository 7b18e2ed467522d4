// The pack download: the 200 photos of levels 101 to 150 fetched over
// loopback one after the other, checked and stored, while frames go on.
// Reports the wall time of the whole pack and the longest frame. And the
// check of the stored photos a pack scan makes: the first one of a run
// (every photo decoded) and a later one (remembered).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "game/content/photo_store.h"
#include "game/content/updates_manager.h"
#include "game/content/updates_reciever.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"

#ifndef PICTORA_BENCH_CONTENT_DIR
// Times a pack of 200 photos in two ways: downloaded over HTTP, and checked as copies already on
// disk. For the download, PhotoServer answers from a thread of its own while the benchmark's
// thread steps the application until the receiver reports that loading has ended. Both benchmarks
// look for the pack's last photo first and skip without it, work in a temporary folder set as the
// DataFolder root, and put the process-wide settings back at the end.
#define PICTORA_BENCH_CONTENT_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

// The backend's photo folder served as plain files on a free loopback port.
struct PhotoServer {
  PhotoServer() {
    server.set_tcp_nodelay(true);  // as the reference backend serves
    // A request for /pictures/en/NAME is answered from images/en/NAME, which is the path the
    // download URLs below are built on.
    server.set_mount_point("/pictures", (fs::path(PICTORA_BENCH_CONTENT_DIR) / "images").string());
    // Binding happens before the thread starts, so the port is known as soon as the constructor
    // returns. The wait for is_running then keeps the first request from arriving before the
    // server listens.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PhotoServer() {
    // Stopping makes listen_after_bind return, which lets the join finish. Destroying a thread
    // that is still joinable would end the program.
    server.stop();
    thread.join();
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

void BM_DownloadPackOf50Levels(benchmark::State& state) {
  const fs::path photos = fs::path(PICTORA_BENCH_CONTENT_DIR) / "images" / "en";
  // The last photo of the last level stands for the whole pack, so a missing build is noticed
  // without looking at 200 files.
  if (!fs::exists(photos / "image_150_3.jpg")) {
    state.SkipWithError("no built content");
    return;
  }
  platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
  PhotoServer server;
  const fs::path dataDir = fs::temp_directory_path() / ("pictora-content-bench-" + std::to_string(::getpid()));
  platform::PreferenceStore store;
  store.OpenInMemory();
  platform::PlayerPrefs::Bind(&store);
  platform::Device::SetNetworkOverride(true);
  auto& app = engine::Application::Get();
  app.UseManualClock();

  double longestFrameMs = 0;
  long frames = 0;
  std::vector<double> frameTimes;
  for (auto _ : state) {
    // Emptying the folder and listing the photos is not timed. The folder must be emptied each
    // round, or photos stored by the round before would still be there.
    state.PauseTiming();
    app.Reset();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    platform::DataFolder::SetRoot(dataDir);
    platform::PlayerPrefs::SetInt("current_level", 101);
    // Looked up after the reset in every round, not kept from one round to the next.
    auto* reciever = game::UpdatesReciever::Instance();
    game::UpdatesManager::Instance()->IsDownloadInProcess = true;
    reciever->ImagesNeededToDownload.clear();
    for (int level = 101; level <= 150; ++level)
      for (int index = 0; index < 4; ++index) {
        game::ImageEntity e;
        e.LevelNumber = level;
        e.ImageNumber = index;
        e.Language = "en";
        e.Name = game::PhotoStore::PhotoFileName(level, index);
        e.URL = "http://127.0.0.1:" + std::to_string(server.port) + "/pictures/en/" + e.Name + "?v=1";
        e.Size = static_cast<double>(fs::file_size(photos / e.Name));
        reciever->ImagesNeededToDownload.push_back(e);
      }
    state.ResumeTiming();

    reciever->DownloadPack();
    // One pass is one frame, and the loop ends only when the receiver lowers its flag. The short
    // sleep gives other threads room; it lies outside the measured frame but inside the time of
    // the pack.
    while (reciever->loadingInProcess) {
      const auto start = std::chrono::steady_clock::now();
      app.Step(1.0 / 60);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // The maximum and the list of frame times run on over all iterations, so the counters
      // describe the whole benchmark and not its last pack.
      longestFrameMs = std::max(longestFrameMs, ms);
      frameTimes.push_back(ms);
      ++frames;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (reciever->ImagesData->RecievedImages.size() != 200) state.SkipWithError("the pack did not complete");
  }
  state.counters["longest_frame_ms"] = longestFrameMs;
  state.counters["frames"] = static_cast<double>(frames);
  std::sort(frameTimes.begin(), frameTimes.end());
  // Multiplying before dividing keeps the integer index exact enough: 2,000 frames give index
  // 1998, the second longest. The index is always below the size when the list is not empty.
  if (!frameTimes.empty()) state.counters["p999_frame_ms"] = frameTimes[frameTimes.size() * 999 / 1000];
  app.Reset();
  platform::DataFolder::SetRoot({});
  fs::remove_all(dataDir);
  platform::Device::SetNetworkOverride(std::nullopt);
  platform::PlayerPrefs::Bind(nullptr);
  platform::Log::SetSink(nullptr);
}
// The count is fixed because each iteration is a full pack; the library would otherwise choose it.
BENCHMARK(BM_DownloadPackOf50Levels)->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0): 1 when every photo is found whole for the first time in the run
// (its modification time moved, as for a new file), 0 when remembered.
void BM_CheckStoredPackOf50Levels(benchmark::State& state) {
  const fs::path photos = fs::path(PICTORA_BENCH_CONTENT_DIR) / "images" / "en";
  if (!fs::exists(photos / "image_150_3.jpg")) {
    state.SkipWithError("no built content");
    return;
  }
  platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
  const fs::path dataDir = fs::temp_directory_path() / ("pictora-check-bench-" + std::to_string(::getpid()));
  fs::remove_all(dataDir);
  fs::create_directories(dataDir / "en");
  for (int level = 101; level <= 150; ++level)
    for (int index = 0; index < 4; ++index) {
      const std::string name = game::PhotoStore::PhotoFileName(level, index);
      fs::copy_file(photos / name, dataDir / "en" / name);
    }
  platform::DataFolder::SetRoot(dataDir);
  const bool firstCheck = state.range(0) == 1;
  long round = 0;
  for (auto _ : state) {
    if (firstCheck) {
      state.PauseTiming();
      // The offset grows by a second each round, so a photo's time differs from that of the round
      // before even if the clock has hardly moved. An unchanged time would let the remembered
      // result answer.
      ++round;
      for (const auto& entry : fs::directory_iterator(dataDir / "en"))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() + std::chrono::seconds(round));
      state.ResumeTiming();
    }
    int whole = 0;
    for (int level = 101; level <= 150; ++level)
      for (int index = 0; index < 4; ++index) whole += game::PhotoStore::IsWhole("en", level, index) ? 1 : 0;
    if (whole != 200) state.SkipWithError("a photo was refused");
  }
  // Reports photos per second, at 200 photos a pass.
  state.SetItemsProcessed(state.iterations() * 200);
  platform::DataFolder::SetRoot({});
  fs::remove_all(dataDir);
  platform::Log::SetSink(nullptr);
}
BENCHMARK(BM_CheckStoredPackOf50Levels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
