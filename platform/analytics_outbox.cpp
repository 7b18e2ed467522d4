/*
 * Keeps a list of events in memory and mirrors it to a file, so that a sender can fetch a batch,
 * deliver it and then remove it. Add, Oldest, Size and Remove each call Load first, which reads
 * the file once; Add and Remove write the whole list back when it changes. Entries hold finished
 * JSON text, so batches and saves only join strings.
 */
#include "platform/analytics_outbox.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <unordered_set>

#include "platform/data_folder.h"
#include "platform/json_record.h"
#include "platform/log.h"

namespace platform {

namespace {
using Json = nlohmann::ordered_json;

// 128 random bits in hex: unique per device without a counter to keep.
std::string NewEventId() {
  static std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  // Two 64-bit numbers, each padded to 16 hex digits, make 32 characters plus the terminating
  // null.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return text;
}

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The first `count` events as one JSON array.
template <class Entries>
std::string JsonArray(const Entries& entries, std::size_t count) {
  // `count` must not exceed the number of entries; a count of 0 gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += entries[i].json;
  }
  text += ']';
  return text;
}
}  // namespace

AnalyticsOutbox& AnalyticsOutbox::Shared() {
  static AnalyticsOutbox outbox;
  return outbox;
}

void AnalyticsOutbox::Load() {
  if (loaded_) return;
  // Set before reading, so a failed read is not retried on each call; only Reset allows another.
  loaded_ = true;
  entries_.clear();
  if (!DataFolder::Exists(kFilePath)) return;
  std::string error;
  const auto text = DataFolder::ReadText(kFilePath, &error);
  const Json list = text ? ParseJson(*text) : Json();
  if (!list.is_array()) {
    // Kept aside rather than overwritten by the next event.
    Log::Warning(std::string("Analytics: the outbox ") + kFilePath + " is unreadable; it is kept as " + kFilePath +
                 ".unreadable and a new one started");
    if (const auto from = DataFolder::FullPath(kFilePath),
        to = DataFolder::FullPath(std::string(kFilePath) + ".unreadable");
        from && to) {
      std::error_code ec;
      std::filesystem::rename(*from, *to, ec);
    }
    return;
  }
  for (const auto& event : list) {
    // On a value that is not an object, find returns end(), so the test below is sound for any
    // element. Events without a text id are skipped, since Remove could never match them.
    const auto id = event.find("id");
    if (event.is_object() && id != event.end() && id->is_string())
      entries_.push_back({id->get<std::string>(), Dump(event)});
  }
}

// A failed write leaves entries_ as it is, and the next successful Save writes the full list,
// including what was missed.
void AnalyticsOutbox::Save() {
  std::string error;
  if (!DataFolder::WriteText(kFilePath, JsonArray(entries_, entries_.size()), &error))
    Log::Warning("Analytics: the outbox could not be written (" + error + "); its events wait in memory");
}

void AnalyticsOutbox::Add(std::string_view name, long long timeMillis,
                          const std::vector<AnalyticsParameter>& parameters, const AnalyticsContext& context) {
  Load();
  Json event;
  event["id"] = NewEventId();
  event["name"] = name;
  event["time"] = timeMillis;
  event["parameters"] = ParametersJson(parameters);
  if (!context.variant.empty()) event["variant"] = context.variant;
  if (!context.language.empty()) event["language"] = context.language;
  if (entries_.size() >= kMaxEvents) {
    // Makes room for the new event: at 5000 entries it erases 1, and if a longer file was loaded,
    // say 5003, it erases 4. Both leave 4999 before the push.
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(entries_.size() - kMaxEvents + 1));
    Log::Warning("Analytics: the outbox is full; its oldest event is dropped");
  }
  entries_.push_back({event["id"].get<std::string>(), Dump(event)});
  Save();
}

// Fetching takes nothing out, so the same events come back until Remove is called with the ids.
// With nothing waiting, the body is "[]" and ids is empty.
AnalyticsOutbox::Batch AnalyticsOutbox::Oldest(std::size_t maxEvents) {
  Load();
  const std::size_t count = std::min(maxEvents, entries_.size());
  Batch batch;
  batch.body = JsonArray(entries_, count);
  for (std::size_t i = 0; i < count; ++i) batch.ids.push_back(entries_[i].id);
  return batch;
}

std::size_t AnalyticsOutbox::Size() {
  Load();
  return entries_.size();
}

void AnalyticsOutbox::Remove(const std::vector<std::string>& ids) {
  Load();
  // Matching by id rather than position stays correct when Add has changed the list since the
  // batch was taken. Ids no longer present are ignored, and the file is rewritten only if
  // something went.
  const std::unordered_set<std::string> gone(ids.begin(), ids.end());
  const auto before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return gone.contains(e.id); });
  if (entries_.size() != before) Save();
}

// Does not save first: events that an earlier Save failed to write are lost here, while the file
// stays untouched.
void AnalyticsOutbox::Reset() {
  entries_.clear();
  loaded_ = false;
}

}  // namespace platform
