/*
 * Turns the command-line words into an Options struct and supplies the usage text. One pass walks
 * the arguments, with flags setting a bool and valued options pulling in the following word, which
 * is then checked or stored as it stands. The first bad argument ends the pass with false and a
 * message, while options read before it remain in the struct. A repeated valued option overwrites
 * the earlier value, so the last one wins.
 */
#include "game/app/options.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "engine/render/window_geometry.h"
#include "platform/ad_service.h"
#include "platform/notification_scheduler.h"
#include "platform/number_text.h"

namespace app {

namespace {
// The whole text has to be the number: for "12x" from_chars stops at the x, so ptr differs from
// end and the result is false. Out-of-range integers fail through ec. Floating types go through
// platform::ParseDouble instead, and leave `out` untouched on failure.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  if constexpr (std::is_floating_point_v<T>) {
    const auto value = platform::ParseDouble(text);
    if (value) out = static_cast<T>(*value);
    return value.has_value();
  } else {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
  }
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own i, captured by reference, so the value is not read again as an
    // option. The next word is taken whatever it looks like: "--script --mute" makes "--mute" the
    // script name.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--offline") {
      out.offline = true;
    } else if (a == "--mute") {
      out.mute = true;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(v)) return false;
      // from_chars accepts a minus sign for a signed type, hence the separate test for n < 0. Zero
      // passes.
      if (!ParseNumber(v, n) || n < 0) {
        error = "--frames needs a whole number of frames, got '" + v + "'";
        return false;
      }
      out.frames = n;
    } else if (a == "--fixed-dt") {
      double dt = 0;
      if (!value(v)) return false;
      // NaN compares false with everything and would slip through both range tests, so isfinite
      // has to come first.
      if (!ParseNumber(v, dt) || !std::isfinite(dt) || dt <= 0 || dt > 10) {
        error = "--fixed-dt needs seconds above 0 and at most 10, got '" + v + "'";
        return false;
      }
      out.fixedDt = dt;
    } else if (a == "--window-size") {
      if (!value(v)) return false;
      // Width and height go straight into `out`; windowSizeSet follows once they have parsed,
      // which tells a given 540x960 from the default one.
      if (!engine::ParseWindowSize(v, out.windowWidth, out.windowHeight)) {
        error = "--window-size needs WIDTHxHEIGHT (64 to 8192), got '" + v + "'";
        return false;
      }
      out.windowSizeSet = true;
    } else if (a == "--screenshot") {
      if (!value(out.screenshot)) return false;
    } else if (a == "--script") {
      if (!value(out.script)) return false;
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
    } else if (a == "--assets-dir") {
      if (!value(out.assetsDir)) return false;
    } else if (a == "--backend-url") {
      if (!value(out.backendUrl)) return false;
      if (out.backendUrl.rfind("http://", 0) != 0 && out.backendUrl.rfind("https://", 0) != 0) {
        error = "--backend-url needs an http:// or https:// address";
        return false;
      }
      while (!out.backendUrl.empty() && out.backendUrl.back() == '/') out.backendUrl.pop_back();
    } else if (a == "--notification-intent") {
      if (!value(out.notificationIntent)) return false;
    } else if (a == "--ads") {
      if (!value(out.ads)) return false;
      std::string why;
      // Parse serves as a check here, and its settings are dropped. `out.ads` keeps the text, to
      // be parsed again by whoever needs the settings.
      if (!platform::AdSettings::Parse(out.ads, &why)) {
        error = "--ads " + why;
        return false;
      }
    } else if (a == "--device-time") {
      if (!value(v)) return false;
      // Sixteen characters is the length of the form without seconds, so a time ending in "09:30"
      // becomes "09:30:00" before the check. The completed form is stored, while the error quotes
      // what was typed.
      const std::string withSeconds = v.size() == 16 ? v + ":00" : v;
      if (!platform::NotificationScheduler::ParseTime(withSeconds)) {
        error = "--device-time needs YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, got '" + v + "'";
        return false;
      }
      out.deviceTime = withSeconds;
    } else if (a == "--deliver-reminders") {
      out.deliverReminders = true;
    } else if (a == "--deliver-wait") {
      if (!value(v)) return false;
      // Parsed directly into the field, so a refused 90000 is still there when false is returned.
      // Zero is allowed, unlike for --fixed-dt.
      if (!ParseNumber(v, out.deliverWait) || !std::isfinite(out.deliverWait) || out.deliverWait < 0 ||
          out.deliverWait > 86400) {
        error = "--deliver-wait needs seconds from 0 to 86400, got '" + v + "'";
        return false;
      }
    } else {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  return true;
}

// A raw string keeps the line breaks and column alignment exactly as typed. The defaults named in
// it (540x960, 600 seconds, the backend address) repeat the initialisers in Options and have to be
// changed together with them.
std::string HelpText() {
  return R"(Usage: pictora [options]

Pictora Quest: four pictures, one word.

Options:
  --help                      show this help and exit
  --headless                  run without a window (drawing goes to an image)
  --frames N                  stop after N frames
  --fixed-dt SECONDS          every frame advances the clock by exactly SECONDS
                              (headless runs default to 1/60)
  --screenshot PATH           write the last frame as PNG to PATH
  --script FILE               run a script of commands, one per line:
                                wait SECONDS, wait-real SECONDS (real time;
                                frames go on), frames N, tap OBJECT/PATH,
                                tap-text OBJECT/PATH TEXT (the first button
                                below it whose label reads TEXT),
                                wait-until active|inactive OBJECT/PATH LIMIT,
                                wait-until interactable|not-interactable
                                  OBJECT/PATH LIMIT,
                                wait-until text OBJECT/PATH TEXT LIMIT,
                                wait-until pref KEY VALUE LIMIT,
                                wait-until network-idle LIMIT
                                (LIMIT in real seconds; a wait not met
                                in time exits 1),
                                key back, type TEXT, screenshot FILE,
                                expect-active OBJECT/PATH,
                                expect-inactive OBJECT/PATH,
                                expect-text OBJECT/PATH TEXT,
                                focus lost|gained, quit,
                                kill (ends the process at once, as
                                SIGKILL does)
                              (# starts a comment); a failed expect-* exits 1
  --window-size WxH           window size in pixels (default: the last run's, else 540x960)
  --data-dir DIR              persistent data folder (default: XDG data home)
  --assets-dir DIR            built resources folder (holds manifest.json; default:
                              ../share/pictora-quest beside the program, or the
                              build tree's when run from there)
  --backend-url URL           the game's backend (default http://127.0.0.1:8765)
  --notification-intent DATA  open as if through the daily reminder
  --deliver-reminders         show the reminders that are due through the
                              desktop's notification service and exit
  --deliver-wait SECONDS      how long --deliver-reminders waits for the
                              player to open a reminder (default 600)
  --ads off|always|RATE       the ad service's fill: no videos, always a
                              video (default), or a failure rate from 0 to 1
                              for loads and presentations
  --device-time TIME          run with the device clock set to the local
                              TIME (YYYY-MM-DDTHH:MM[:SS])
  --offline                   behave as if no network were reachable
  --mute                      no sound
)";
}

}  // namespace app
