#pragma once
// Command-line options of the `pictora` program.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool help = false;
  bool headless = false;
  std::optional<long> frames;     // stop after this many frames
  std::optional<double> fixedDt;  // every frame advances the clock by exactly this
  std::string screenshot;         // written after the last frame
  std::string script;             // a script of taps, waits and checks
  std::string dataDir;            // persistent data folder
  std::string assetsDir;          // built resources (manifest.json)
  std::string backendUrl = "http://127.0.0.1:8765";
  std::string notificationIntent;  // as if opened through a reminder
  std::string ads = "always";      // the ad service's fill: off, always or a failure rate
  std::string deviceTime;          // the device clock's local time at start, "YYYY-MM-DDTHH:MM[:SS]"
  bool deliverReminders = false;   // show the due reminders and exit
  double deliverWait = 600;        // seconds to wait for the player's answer to them
  int windowWidth = 540;
  int windowHeight = 960;
  bool windowSizeSet = false;  // --window-size given: it wins over the remembered size
  bool offline = false;        // report no network
  bool mute = false;
};

// Fills `out`; on a bad argument returns false with a message in `error`.
[[nodiscard]] bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string HelpText();

}  // namespace app
