/*
 * Builds one JSON record per call and appends it to the file of the service that was called. The
 * services share the same path: Record stamps the time and kind, the method adds its own fields,
 * and Write serialises the result and hands it to JsonLinesFile::Append. They differ in their
 * gate: LogEvent needs collection switched on, progression and design events need Initialize
 * first, while user properties and custom events have no gate.
 */
#include "platform/analytics.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/main_thread.h"

namespace platform {

namespace {
using Json = nlohmann::ordered_json;

// UTC time of the record, in milliseconds since 1970.
long long NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The ordered JSON type keeps insertion order, so time and kind lead every line and the fields a
// caller adds follow.
Json Record(std::string_view kind) {
  Json j;
  j["time"] = NowMillis();
  j["kind"] = kind;
  return j;
}

// Indent -1 keeps the record on one line, and JSON escapes line breaks inside strings, so a value
// cannot split a record. A failed write loses the record with a warning; nothing is thrown to the
// game for it.
void Write(JsonLinesFile& file, const Json& record) {
  // Invalid UTF-8 in a name or value is replaced, never thrown.
  if (!file.Append(record.dump(-1, ' ', false, Json::error_handler_t::replace)))
    Log::Warning("Analytics: an event could not be written to " + file.path());
}
}  // namespace

// JsonLinesFile.

bool JsonLinesFile::Usable() const {
  auto full = DataFolder::FullPath(path_);
  if (!full) return false;
  std::error_code ec;
  std::filesystem::create_directories(full->parent_path(), ec);
  // Append mode creates a missing file but leaves existing records alone. A folder that could not
  // be created shows up here as a failed open, which is why ec is not checked.
  std::ofstream probe(*full, std::ios::app | std::ios::binary);
  return static_cast<bool>(probe);
}

bool JsonLinesFile::Append(std::string_view line) {
  std::string error;
  auto full = DataFolder::FullPath(path_, &error);
  if (!full) return false;
  std::error_code ec;
  std::filesystem::create_directories(full->parent_path(), ec);
  const auto size = std::filesystem::file_size(*full, ec);
  // The 1 is the newline. With the limit at 10485760 bytes and 10485700 in the file, a 59-byte
  // line still fits and a 60-byte line moves the file aside. A missing file sets ec, which skips
  // the move.
  if (!ec && size + line.size() + 1 > kMaxBytes) {
    std::filesystem::path old = *full;
    old += ".1";
    std::filesystem::rename(*full, old, ec);
    // After a failed move the line still goes to the old file, which then grows past the limit
    // rather than losing events.
    if (ec) Log::Warning("Analytics: cannot move " + path_ + " aside: " + ec.message());
  }
  std::ofstream out(*full, std::ios::app | std::ios::binary);
  if (!out) return false;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.put('\n');
  // Flushing before the state is read lets a write error that surfaces only then turn the result
  // false.
  out.flush();
  return static_cast<bool>(out);
}

// AnalyticsService.

AnalyticsService& AnalyticsService::Shared() {
  static AnalyticsService service;
  return service;
}

void AnalyticsService::CheckAndFixDependenciesAsync(std::function<void(bool available)> done) {
  MainThread::Post([this, done = std::move(done)] {
    // The probe runs inside the posted task and its result goes only to `done`; recording itself
    // is switched by SetAnalyticsCollectionEnabled.
    const bool usable = file_.Usable();
    if (!usable) Log::Warning(std::string("Analytics: cannot write ") + kFilePath + "; the service will not run");
    if (done) done(usable);
  });
}

void AnalyticsService::LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) {
  if (!collecting_) return;
  Json record = Record("event");
  record["name"] = name;
  // An array of pairs, unlike an object, keeps the order and any repeated name: level 3 then mode
  // "hard" gives [["level",3],["mode","hard"]].
  Json list = Json::array();
  for (const auto& p : parameters) {
    Json pair = Json::array();
    pair.push_back(p.name);
    std::visit([&pair](const auto& v) { pair.push_back(v); }, p.value);
    list.push_back(std::move(pair));
  }
  record["parameters"] = std::move(list);
  Write(file_, record);
}

void AnalyticsService::SetUserProperty(std::string_view name, std::string_view value) {
  Json record = Record("user_property");
  record["name"] = name;
  record["value"] = value;
  Write(file_, record);
}

// ProgressionAnalytics.

ProgressionAnalytics& ProgressionAnalytics::Shared() {
  static ProgressionAnalytics service;
  return service;
}

void ProgressionAnalytics::Initialize() { initialized_ = true; }

bool ProgressionAnalytics::Ready(std::string_view what) {
  if (initialized_) return true;
  Log::Warning("Analytics: " + std::string(what) + " sent before the progression service was initialised; dropped");
  return false;
}

void ProgressionAnalytics::NewProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                               std::string_view progression02) {
  if (!Ready("a progression event")) return;
  Json record = Record("progression");
  record["status"] = status == ProgressionStatus::Start      ? "Start"
                     : status == ProgressionStatus::Complete ? "Complete"
                                                             : "Fail";
  record["progression01"] = progression01;
  record["progression02"] = progression02;
  Write(file_, record);
}

void ProgressionAnalytics::NewDesignEvent(std::string_view eventId, std::optional<double> value) {
  if (!Ready("a design event")) return;
  Json record = Record("design");
  record["event"] = eventId;
  // Only an absent value is left out; a value of 0 is still written.
  if (value) record["value"] = *value;
  Write(file_, record);
}

// CustomAnalytics.

CustomAnalytics& CustomAnalytics::Shared() {
  static CustomAnalytics service;
  return service;
}

// The std::map hands its entries over sorted by key, so the values appear in key order, not in the
// order the caller added them.
void CustomAnalytics::CustomEvent(std::string_view name, const std::map<std::string, Value>& values) {
  Json record = Record("custom");
  record["name"] = name;
  Json map = Json::object();
  // No structured binding: clang 14 (the fuzz build) cannot capture one.
  for (const auto& entry : values) std::visit([&](const auto& v) { map[entry.first] = v; }, entry.second);
  record["values"] = std::move(map);
  Write(file_, record);
}

}  // namespace platform
