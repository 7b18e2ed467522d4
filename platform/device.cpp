/*
 * Answers questions about the machine and install, and carries out requests to open an address or
 * quit. Facts come from the environment, system files and system calls, with plain fallbacks when
 * a source is missing. The identifier is the exception: it is read from the data folder, or made
 * and stored there, so the root should be set before it is first asked for. One mutex guards the
 * identifier cache, the network state and the replaceable opener, while the quit flag is atomic.
 * Browser builds swap in their own network probe and address opener.
 */
#include "platform/device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/data_folder.h"
#include "platform/log.h"

// Programs must declare this POSIX variable themselves. It is handed to posix_spawnp so that the
// opener inherits our environment, including the desktop session's variables.
extern char** environ;

#ifdef __EMSCRIPTEN__
extern "C" {  // platform/web/pictora_library.js
int pictora_online();
int pictora_open_url(const char* url);
}
#endif

namespace platform {
namespace {

constexpr const char* kDeviceIdFile = "device_id";

// Not recursive: code holding it must not call back into UniqueIdentifier, NetworkReachable,
// OpenUrl or the setters.
std::mutex& DeviceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string TrimText(std::string text) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  while (!text.empty() && !notSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && !notSpace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// An unreadable file and a blank one both give "", which Model() treats as unknown.
std::string ReadSmallFile(const char* path) {
  auto text = ReadWholeFile(path);
  return text ? TrimText(*text) : std::string();
}

// Checks the shape only: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere. The version and variant digits are not examined.
bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string NewUuid() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  if (getentropy(bytes, sizeof bytes) == 0) got = sizeof bytes;
  if (got < sizeof bytes) {  // no kernel randomness: fall back to the clock and address mix
    auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                reinterpret_cast<std::uintptr_t>(&got);
    for (auto& byte : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  // The mask keeps the low four bits and sets the high ones: 0xAB becomes 0x4B, so the third group
  // of the text starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char* HEX = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Two digits per byte put these dashes at text offsets 8, 13, 18 and 23, the places IsUuid
    // expects when the file is read back.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 0x0f];
  }
  return text;
}

// Three states: nullopt means probe the system, true or false is returned as it is.
std::optional<bool>& NetworkOverride() {
  static std::optional<bool> value;
  return value;
}

std::function<bool(const std::string&)>& UrlOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

std::atomic<bool>& QuitFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

#ifdef __EMSCRIPTEN__
// The browser knows whether it is online; it has no interfaces to list.
bool ProbeNetwork() { return pictora_online() != 0; }

bool SpawnOpener(const std::string& url, std::string* error) {
  if (pictora_open_url(url.c_str())) return true;
  if (error) *error = "The browser refused to open a new tab";
  return false;
}
#else
bool ProbeNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool reachable = false;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Entries without an address have a null pointer here, so this test must come before the
    // family is read.
    if (!entry->ifa_addr) continue;
    int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
      reachable = true;
      // Leaves the loop rather than the function, so that the list is still freed below.
      break;
    }
  }
  freeifaddrs(list);
  return reachable;
}

bool SpawnOpener(const std::string& url, std::string* error) {
  char program[] = "xdg-open";
  // argv needs writable characters, so the address is copied. It travels as one argument and is
  // not split or expanded.
  std::string argument = url;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  // The error is the return value; errno is not the place to look. Success means the opener was
  // started, not that it managed to open the address.
  int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    if (error) *error = std::string("Cannot start xdg-open: ") + std::strerror(rc);
    return false;
  }
  // Reap the opener when it ends so that no zombie is left behind.
  std::thread([pid] {
    // The pid is captured by value because the calling function may have returned by now. The loop
    // repeats a wait that a signal interrupted.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}
#endif

}  // namespace

// The lock is held from the cache check to the store, so two threads cannot make two different
// identifiers. The cache remembers its root: after SetRoot the next call reads or creates the
// identifier of the new folder.
std::string Device::UniqueIdentifier() {
  std::lock_guard lock(DeviceMutex());
  static std::string cachedRoot;
  static std::string cachedId;
  std::string root = DataFolder::Root().string();
  if (!cachedId.empty() && cachedRoot == root) return cachedId;

  std::string id;
  if (auto text = DataFolder::ReadText(kDeviceIdFile)) {
    std::string stored = TrimText(*text);
    // A damaged file counts as a missing one and is overwritten with a new identifier.
    if (IsUuid(stored)) id = stored;
  }
  if (id.empty()) {
    id = NewUuid();
    std::string error;
    // A failed write is only logged; the identifier is still cached and stays the same for this
    // run.
    if (!DataFolder::WriteText(kDeviceIdFile, id + "\n", &error))
      Log::Warning("The device identifier cannot be kept for the next run: " + error);
  }
  cachedRoot = root;
  cachedId = id;
  return id;
}

std::string Device::Model() {
  std::string vendor = ReadSmallFile("/sys/devices/virtual/dmi/id/sys_vendor");
  std::string product = ReadSmallFile("/sys/devices/virtual/dmi/id/product_name");
  if (!product.empty()) {
    // Avoids naming the vendor twice: "Acme" with "Acme Book" gives "Acme Book", while "Acme" with
    // "Book" gives "Acme Book" too.
    if (vendor.empty() || product.rfind(vendor, 0) == 0) return product;
    return vendor + " " + product;
  }
  utsname names{};
  if (uname(&names) == 0) return std::string("PC ") + names.machine;
  return "PC";
}

std::string Device::OperatingSystem() {
  std::string system = "Linux";
  utsname names{};
  if (uname(&names) == 0) system = std::string(names.sysname) + " " + names.release;
  if (auto release = ReadWholeFile("/etc/os-release")) {
    std::string_view text = *release;
    constexpr std::string_view kPrettyNameKey = "PRETTY_NAME=";
    // The newline in the search ties the key to the start of a line, so a longer key that ends the
    // same way does not match. The offset found is that of the newline, hence the step forward
    // below; a key at the very start of the file has no newline and is tested separately.
    std::size_t at = text.rfind(std::string("\n").append(kPrettyNameKey));
    if (text.rfind(kPrettyNameKey, 0) == 0)
      at = 0;
    else if (at != std::string_view::npos)
      ++at;
    if (at != std::string_view::npos) {
      std::string_view value = text.substr(at + kPrettyNameKey.size());
      value = value.substr(0, value.find('\n'));
      // Drops one character from each end, so a quoted "Some OS" is appended as (Some OS).
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      if (!value.empty()) system += " (" + std::string(value) + ")";
    }
  }
  return system;
}

std::string Device::SystemLocale() {
  const char* chosen = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) {
      chosen = value;
      break;
    }
  }
  if (!chosen) return {};
  std::string locale = chosen;
  // "uk_UA.UTF-8" becomes "uk_UA", and "C.UTF-8" becomes "C", which the next test turns into "".
  // LC_ALL=C therefore gives "" even when LANG names a language.
  locale = locale.substr(0, locale.find_first_of(".@"));  // drop encoding and modifier
  if (locale == "C" || locale == "POSIX") return {};
  return locale;
}

int Device::TimeZoneOffsetMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  // tm_gmtoff is in seconds east of UTC with daylight saving included: 7200 gives 120, and -12600
  // gives -210.
  return static_cast<int>(local.tm_gmtoff / 60);
}

bool Device::NetworkReachable() {
  std::lock_guard lock(DeviceMutex());
  if (NetworkOverride()) return *NetworkOverride();
  using Clock = std::chrono::steady_clock;
  static Clock::time_point checkedAt;
  static bool checked = false;
  static bool reachable = false;
  Clock::time_point now = Clock::now();
  // The flag forces the first probe, since checkedAt holds no real time yet. The steady clock
  // keeps the one-second limit unaffected by changes to the system time.
  if (!checked || now - checkedAt >= std::chrono::seconds(1)) {
    reachable = ProbeNetwork();
    checked = true;
    checkedAt = now;
  }
  return reachable;
}

void Device::SetNetworkOverride(std::optional<bool> reachable) {
  std::lock_guard lock(DeviceMutex());
  NetworkOverride() = reachable;
}

bool Device::OpenUrl(std::string_view url, std::string* error) {
  auto refuse = [&](const char* why) {
    if (error) *error = why;
    Log::Warning(std::string("OpenUrl refused: ") + why);
    return false;
  };
  // Works on unsigned values so that bytes above 0x7f, as in UTF-8 text, are not mistaken for
  // control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return refuse("the address contains spaces or control characters");
  std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 9)));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string target;
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
    // Character 4 tells the schemes apart, with prefixes of 8 and 7 characters. An address no
    // longer than its prefix names no host.
    if (url.size() <= (lower[4] == 's' ? 8u : 7u)) return refuse("the address has no host");
    target = std::string(url);
  } else if (lower.rfind("market://", 0) == 0) {
    std::string_view rest = url.substr(9);
    if (rest.empty()) return refuse("the address has no target");
    target = "https://play.google.com/store/apps/" + std::string(rest);
  } else {
    return refuse("only http, https and market addresses are opened");
  }
  // Copied under the lock and called after its release, so that an opener may use Device itself
  // without deadlock.
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard lock(DeviceMutex());
    opener = UrlOpener();
  }
  if (opener) return opener(target);
  return SpawnOpener(target, error);
}

void Device::SetUrlOpener(std::function<bool(const std::string& url)> opener) {
  std::lock_guard lock(DeviceMutex());
  UrlOpener() = std::move(opener);
}

// Only raises a flag; nothing is stopped here. It stays raised until ClearQuitRequest, so code
// that polls QuitRequested sees it even if it looks late.
void Device::RequestQuit() { QuitFlag() = true; }
bool Device::QuitRequested() { return QuitFlag(); }
void Device::ClearQuitRequest() { QuitFlag() = false; }

}  // namespace platform
