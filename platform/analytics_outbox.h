#pragma once
// AnalyticsOutbox: the analytics events waiting for the backend. Kept in the
// data folder as "analytics-outbox.json", one JSON array replaced whole on
// every change (a crash leaves the old list or the new one, never a torn
// one), so that events recorded offline or before a crash are delivered
// later. Each event gets an id of its own, which the backend stores once:
// a batch sent again after a lost answer counts nothing twice. Events leave
// only when the backend confirmed them. Holds at most kMaxEvents; when full,
// the oldest goes (it is still in the local event file).
// Not thread-safe: the main thread owns it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"

namespace platform {

class AnalyticsOutbox {
 public:
  static constexpr const char* kFilePath = "analytics-outbox.json";
  static constexpr std::size_t kMaxEvents = 5000;
  static AnalyticsOutbox& Shared();

  // Adds an event with a new id.
  void Add(std::string_view name, long long timeMillis, const std::vector<AnalyticsParameter>& parameters,
           const AnalyticsContext& context);

  // The oldest `maxEvents` events as the JSON array the backend takes, with
  // their ids.
  struct Batch {
    std::string body;
    std::vector<std::string> ids;
  };
  Batch Oldest(std::size_t maxEvents);
  std::size_t Size();
  // Drops the events with these ids (the backend has them).
  void Remove(const std::vector<std::string>& ids);

  // Forgets what was read; the file is read again on the next use (a new run).
  void Reset();

 private:
  struct Entry {
    std::string id;
    std::string json;  // the event object as sent
  };
  void Load();
  void Save();
  std::vector<Entry> entries_;
  bool loaded_ = false;
};

}  // namespace platform
