#pragma once
// Device facts (identifier, model, locale, time zone, network) and the
// system requests the game makes (open an address, quit).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Facts about the machine and the install, and the few things the game asks
// of the system (open an address, quit).
class Device {
 public:
  // A random UUID made once per install and kept in the data folder.
  static std::string UniqueIdentifier();
  static std::string Model();
  static std::string OperatingSystem();
  static std::string AppVersion() { return "1.0"; }
  static std::string PackageIdentifier() { return "quest.pictora.game"; }
  // The locale's language and territory, e.g. "uk_UA", from LC_ALL,
  // LC_MESSAGES or LANG (the first that is set); "" for C/POSIX or none.
  static std::string SystemLocale();
  // Local time minus UTC, in minutes (e.g. 120 in Kyiv in winter).
  static int TimeZoneOffsetMinutes();

  // True when some interface other than loopback is up (looked up at most
  // once a second), or what the override says.
  static bool NetworkReachable();
  static void SetNetworkOverride(std::optional<bool> reachable);

  // Opens an http, https or market address with the system's opener
  // (xdg-open, started without a shell); anything else is refused.
  // "market://details?id=X" opens the store's web page for X.
  [[nodiscard]] static bool OpenUrl(std::string_view url, std::string* error = nullptr);
  // Replaces the system's opener (tests); nullptr restores it.
  static void SetUrlOpener(std::function<bool(const std::string& url)> opener);

  static void RequestQuit();
  static bool QuitRequested();
  static void ClearQuitRequest();
};

}  // namespace platform
