// The Pictora Quest program: sets up the device services, the engine and
// the scenes, then runs the frame loop in a window or headless.
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/render/window.h"
#include "engine/render/window_geometry.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui/interface.h"
#include "engine/world.h"
#include "game/app/options.h"
#include "game/app/resource_folder.h"
#include "game/app/script.h"
#include "game/app/web_page.h"
#include "game/config.h"
#include "game/core/date_time.h"
#include "game/core/screen_shape.h"
#include "game/scenes/links.h"
#include "game/scenes/scenes.h"
#include "platform/ad_service.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/identity.h"
#include "platform/notification_scheduler.h"
#include "platform/preferences.h"
#include "platform/reminder_delivery.h"

// Where the build tree keeps this executable and its resources.
#ifndef PICTORA_BUILD_EXE_DIR
#define PICTORA_BUILD_EXE_DIR ""
#endif
#ifndef PICTORA_BUILD_ASSETS_DIR
#define PICTORA_BUILD_ASSETS_DIR ""
#endif

namespace {

constexpr double kHeadlessDt = 1.0 / 60.0;

// The host of an http(s) address ("127.0.0.1" of "http://127.0.0.1:8765").
std::string HostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return {};
  std::string rest = url.substr(start + 3, url.find('/', start + 3) - start - 3);
  // A bracketed IPv6 host contains colons itself, so it is cut after the bracket: "[::1]:8765"
  // gives "[::1]".
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

// An empty optional means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shows the reminders that are due. A reminder's action starts this program
// again with the arguments it was given here (the data folder made absolute,
// the deliverer's own flags left out) and the reminder's intent.
int DeliverReminders(const app::Options& o, const std::vector<std::string>& args) {
  platform::ReminderDelivery delivery;
  std::error_code ec;
  // The error code form does not throw; if the link cannot be read, the program path is empty.
  delivery.programPath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--deliver-reminders") continue;
    // These flags are followed by a value, so the extra step skips both words. "--deliver-wait 5
    // --assets-dir a" leaves "--assets-dir a".
    if (args[i] == "--deliver-wait" || args[i] == "--data-dir" || args[i] == "--notification-intent") {
      ++i;
      continue;
    }
    delivery.programArguments.push_back(args[i]);
  }
  // The folder in use is passed even when it was not given as an argument, and as an absolute
  // path, because the action may start the program from another working directory.
  delivery.programArguments.insert(delivery.programArguments.end(),
                                   {"--data-dir", std::filesystem::absolute(platform::DataFolder::Root()).string()});
  delivery.waitSeconds = o.deliverWait;
  std::string message;
  const auto now = static_cast<long long>(game::TimeConverter::DateTimeToDouble(game::DateTime::Now()));
  const int status = platform::DeliverDueReminders(delivery, now, message);
  std::fprintf(status == 0 ? stdout : stderr, "pictora: %s\n", message.c_str());
  return status;
}

// Points the engine at the built resources: --assets-dir, else the
// installed folder beside the executable, else the build tree's.
void OpenResources(const std::string& assetsDir) {
  if (!assetsDir.empty()) {
    // A folder named by the user has no fallback: if it cannot be used, the run goes on with the
    // message alone.
    if (!engine::Resources::SetRoot(assetsDir))
      std::fprintf(stderr, "pictora: no built resources in %s (build the project, or pass --assets-dir)\n",
                   assetsDir.c_str());
    return;
  }
  const auto folders = app::ResourceFolders(app::ExecutableFolder(), PICTORA_BUILD_EXE_DIR, PICTORA_BUILD_ASSETS_DIR);
  const auto found = app::FirstResourceFolder(folders);
  if (!found.empty()) {
    if (!engine::Resources::SetRoot(found.string()))
      std::fprintf(stderr, "pictora: the resources in %s cannot be read\n", found.string().c_str());
    return;
  }
  std::string looked;
  for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder.string();
  if (looked.empty()) looked = "nowhere: the executable's folder is unknown";
  std::fprintf(stderr,
               "pictora: no built resources found (looked in %s); install the game, build it, or pass --assets-dir\n",
               looked.c_str());
}

// What the frame loop needs, alive for the whole run (in the browser the
// loop runs from the browser's frame callback after Run has returned).
struct Session {
  app::Options options;
  platform::PreferenceStore prefs;
  std::unique_ptr<engine::Renderer> renderer;
  engine::WindowRenderer* window = nullptr;
  std::unique_ptr<app::ScriptRunner> runner;
  bool manualClock = false;
  double dt = kHeadlessDt;
  long frameLimit = -1;
  long frames = 0;
  int status = 0;
  uint64_t frameStart = 0;

  // One frame; false once the run is over.
  bool Frame();
  // Ends the run: keeps what must be kept and closes the services.
  int Finish();
};

bool Session::Frame() {
  auto& application = engine::Application::Get();
  if (application.quitRequested() || platform::Device::QuitRequested()) return false;
  if (frameLimit >= 0 && frames >= frameLimit) return false;
  app::StepPage();
  if (window) window->PumpEvents();
  if (runner) {
    auto s = runner->BeforeFrame();
    if (s == app::ScriptRunner::Status::Failed) {
      std::fprintf(stderr, "pictora: %s: %s\n", options.script.c_str(), runner->failure().c_str());
      status = 1;
      return false;
    }
    if (s == app::ScriptRunner::Status::Quit) return false;
    if (s == app::ScriptRunner::Status::Finished) {
      runner.reset();
      if (options.headless && !options.frames) return false;
    }
  }
  application.Step(manualClock ? dt : 0);
  app::EndPageFrame();
  ++frames;
  if (window && engine::Input::GetKeyDown(engine::Key::Fullscreen)) window->SetFullscreen(!window->fullscreen());
  if (!manualClock && !app::kBrowserPacesFrames) {
    // Pace the window to the target frame rate.
    const int fps = engine::Time::targetFrameRate() > 0 ? engine::Time::targetFrameRate() : 60;
    const uint64_t budget = 1000 / static_cast<uint64_t>(fps);
    const uint64_t spent = SDL_GetTicks64() - frameStart;
    if (spent < budget) SDL_Delay(static_cast<uint32_t>(budget - spent));
    frameStart = SDL_GetTicks64();
  }
  return true;
}

int Session::Finish() {
  engine::World::Get().SendQuit();
  // On false the store has logged why; the next run opens at the default size.
  if (window) static_cast<void>(engine::SaveWindowGeometry(window->geometry()));
  platform::IdentityService::Default().Shutdown();
  if (!options.screenshot.empty() && !renderer->SaveScreenshot(options.screenshot)) {
    std::fprintf(stderr, "pictora: cannot write the screenshot %s\n", options.screenshot.c_str());
    if (status == 0) status = 1;
  }
  engine::Application::Get().Reset();
  engine::Renderer::SetCurrent(nullptr);
  renderer.reset();
  engine::Resources::Clear();
  engine::Audio::Shutdown();
  platform::PlayerPrefs::Bind(nullptr);
  return status;
}

int Run(const app::Options& o, const std::vector<std::string>& args) {
  auto session = std::make_unique<Session>();
  session->options = o;
  // Device services.
  if (!o.dataDir.empty()) platform::DataFolder::SetRoot(o.dataDir);
  if (!o.deviceTime.empty())
    if (auto local = platform::NotificationScheduler::ParseTime(o.deviceTime))
      game::DateTime::SetDeviceClock(game::TimeConverter::SecondsToDateTime(static_cast<double>(*local)));
  if (o.deliverReminders) return DeliverReminders(o, args);
  std::string error;
  if (!platform::DataFolder::EnsureWritable(&error))
    std::fprintf(stderr, "pictora: the data folder %s cannot be used (%s); this run keeps nothing\n",
                 platform::DataFolder::Root().string().c_str(), error.c_str());
  // On false the store has logged why; it serves this run from memory.
  static_cast<void>(session->prefs.OpenInDataFolder());
  platform::PlayerPrefs::Bind(&session->prefs);
  if (o.offline)
    platform::Device::SetNetworkOverride(false);
  else if (platform::IsLoopbackHost(HostOf(o.backendUrl)))
    platform::Device::SetNetworkOverride(true);  // a backend on this machine is always in reach
  game::GameConfig::BackendBaseUrl = o.backendUrl;
  if (!o.notificationIntent.empty()) platform::NotificationScheduler::Shared().SetLaunchIntent(o.notificationIntent);
  if (auto ads = platform::AdSettings::Parse(o.ads)) platform::AdService::Shared().Configure(*ads);

  std::optional<std::vector<app::ScriptCommand>> script;
  if (!o.script.empty()) {
    auto text = ReadFile(o.script);
    if (!text) {
      std::fprintf(stderr, "pictora: cannot read the script %s\n", o.script.c_str());
      return 2;
    }
    script = app::ParseScript(*text, error);
    if (!script) {
      std::fprintf(stderr, "pictora: %s: %s\n", o.script.c_str(), error.c_str());
      return 2;
    }
  }

  // Engine.
  OpenResources(o.assetsDir);
  // Without a sound device the game plays silently; Init has logged why.
  static_cast<void>(engine::Audio::Init(!o.headless && !o.mute));

  engine::Renderer::SetAspectRange(game::NARROWEST_ASPECT, game::WIDEST_ASPECT);
  if (o.headless) {
    session->renderer = std::make_unique<engine::HeadlessRenderer>(o.windowWidth, o.windowHeight);
  } else {
    std::optional<engine::WindowGeometry> remembered = engine::LoadWindowGeometry();
    if (remembered && o.windowSizeSet) {
      remembered->width = o.windowWidth;
      remembered->height = o.windowHeight;
    }
    auto w = engine::WindowRenderer::Create(remembered, o.windowWidth, o.windowHeight);
    if (!w) {
      std::fprintf(stderr, "pictora: cannot open a window (%s); use --headless on a machine without a display\n",
                   SDL_GetError());
      return 1;
    }
    session->window = w.get();
    session->renderer = std::move(w);
  }
  engine::Renderer::SetCurrent(session->renderer.get());
  engine::InstallInterface();

  auto& application = engine::Application::Get();
  session->manualClock = o.headless || o.fixedDt.has_value();
  session->dt = o.fixedDt.value_or(kHeadlessDt);
  if (session->manualClock)
    application.UseManualClock();
  else
    application.UseRealClock();

  game::RegisterScenes();
  if (const std::vector<std::string> missing = game::InstallLinks(); !missing.empty()) {
    for (const std::string& name : missing)
      std::fprintf(stderr, "pictora: no subsystem answers the link %s\n", name.c_str());
    return 1;
  }
  if (!engine::SceneManager::LoadScene("Splash")) {
    // Logged by the scene manager; without its first scene the game would
    // show nothing and never end.
    std::fprintf(stderr, "pictora: the first scene is not registered\n");
    return 1;
  }

  if (script) {
    app::ScriptRunner::Hooks hooks;
    Session* s = session.get();
    hooks.saveScreenshot = [s](const std::string& path) { return s->renderer->SaveScreenshot(path); };
    hooks.resizeWindow = [s](int width, int height) {
      if (s->window) return s->window->Resize(width, height);
      static_cast<engine::HeadlessRenderer*>(s->renderer.get())->Resize(width, height);
      return true;
    };
    session->runner = std::make_unique<app::ScriptRunner>(std::move(*script), std::move(hooks));
  }

  // A headless run without frames or a script draws one frame.
  session->frameLimit = o.frames ? *o.frames : (o.headless && !session->runner ? 1 : -1);
  session->frameStart = SDL_GetTicks64();
#ifdef __EMSCRIPTEN__
  // The browser calls every frame (at its display's rate) once this returns;
  // the session lives as long as the page.
  emscripten_set_main_loop_arg(
      [](void* running) {
        auto* s = static_cast<Session*>(running);
        if (s->Frame()) return;
        emscripten_cancel_main_loop();
        s->Finish();
      },
      session.release(), 0, false);
  return 0;
#else
  while (session->Frame()) {}
  return session->Finish();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::Options options;
  std::string error;
  // Parsing comes before the help test, so bad arguments given along with a help request end with
  // status 2.
  if (!app::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "pictora: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(app::HelpText().c_str(), stdout);
    return 0;
  }
  return Run(options, args);
}
