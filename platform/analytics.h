#pragma once
// The three analytics services, our own. Each writes what it is told, in
// order, as one JSON object per line to its file in the data folder's
// "analytics" folder; a file that would grow past 10 MB is moved aside to
// "<name>.1" (replacing an older one) and started afresh.
//   AnalyticsService     events with ordered parameters and user properties
//                        ("analytics/events.jsonl"); its events also go to
//                        the outbox for the backend (analytics_outbox.h)
//   ProgressionAnalytics progression and design events
//                        ("analytics/progression.jsonl")
//   CustomAnalytics      custom events with a map of values
//                        ("analytics/custom.jsonl")
// Not thread-safe: the main thread owns them.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Appends lines to one file of the data folder, with the size rule above.
class JsonLinesFile {
 public:
  static constexpr std::uint64_t kMaxBytes = 10ull * 1024 * 1024;

  explicit JsonLinesFile(std::string relativePath) : path_(std::move(relativePath)) {}
  // Appends one line (a newline is added) and flushes it to the file; false
  // (and a warning on the log) when it cannot be written.
  [[nodiscard]] bool Append(std::string_view line);
  // The folder holding the file can be written.
  bool Usable() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An event parameter: a name with a text or an integer value.
struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, long long> value;
};

// The parameters as a JSON array of [name, value] pairs, in their order.
nlohmann::ordered_json ParametersJson(const std::vector<AnalyticsParameter>& parameters);

// What the game knows about the player when an event happens, sent with the
// event to the backend; "" where it is not known.
struct AnalyticsContext {
  std::string variant;   // the stored reward variant's name
  std::string language;  // the language's enumerator name, "EN"
};

class AnalyticsService {
 public:
  static constexpr const char* kFilePath = "analytics/events.jsonl";
  static AnalyticsService& Shared();

  // Answers in a later frame through the main-thread queue: true when the
  // service can run (its file can be written).
  void CheckAndFixDependenciesAsync(std::function<void(bool available)> done);
  // Events are only recorded while collection is on (off at start): to the
  // event file, and to the outbox with `context`.
  void SetAnalyticsCollectionEnabled(bool enabled) { collecting_ = enabled; }
  bool collecting() const { return collecting_; }
  void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters,
                const AnalyticsContext& context = {});
  // User properties are recorded whether or not collection is on.
  void SetUserProperty(std::string_view name, std::string_view value);

  void Reset() { collecting_ = false; }

 private:
  JsonLinesFile file_{kFilePath};
  bool collecting_ = false;
};

enum class ProgressionStatus { Start, Complete, Fail };

class ProgressionAnalytics {
 public:
  static constexpr const char* kFilePath = "analytics/progression.jsonl";
  static ProgressionAnalytics& Shared();

  // Events sent before Initialize are dropped with a warning.
  void Initialize();
  bool initialized() const { return initialized_; }
  void NewProgressionEvent(ProgressionStatus status, std::string_view progression01, std::string_view progression02);
  void NewDesignEvent(std::string_view eventId, std::optional<double> value = std::nullopt);

  void Reset() { initialized_ = false; }

 private:
  bool Ready(std::string_view what);
  JsonLinesFile file_{kFilePath};
  bool initialized_ = false;
};

class CustomAnalytics {
 public:
  static constexpr const char* kFilePath = "analytics/custom.jsonl";
  static CustomAnalytics& Shared();

  using Value = std::variant<std::string, long long, double>;
  void CustomEvent(std::string_view name, const std::map<std::string, Value>& values);

 private:
  JsonLinesFile file_{kFilePath};
};

}  // namespace platform
