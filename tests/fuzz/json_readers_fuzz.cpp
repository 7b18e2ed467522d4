// Fuzz target for every reader of JSON the game stores itself: the
// notification file, the window file, the secret store and the records kept
// in the preferences. The first byte picks the reader, the rest is the file.
// Built for libFuzzer with -DPICTORA_FUZZ=ON and clang; the corpus test runs
// the same function over the kept inputs in every build. The first byte of
// each kept input is a digit: '0' notifications, '1' window, '2' secrets,
// '3' records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/render/window_geometry.h"
#include "game/achievements/achievement_data.h"
#include "game/achievements/pending_claim.h"
#include "game/content/image_entity.h"
#include "game/gameplay/repeat_level_provider.h"
#include "platform/data_folder.h"
#include "platform/json_record.h"
#include "platform/log.h"
#include "platform/notification_scheduler.h"
#include "platform/secret_store.h"

namespace {

// Every kind of field a record may have, for the records kept in
// source files of their own (the sessions list is one).
enum class Kind { First, Second };
struct Inner {
  int Number = 0;
  std::string Text;
};
PICTORA_JSON_RECORD(Inner, Number, Text)
struct Everything {
  int Int = 0;
  long long Long = 0;
  double Double = 0;
  float Float = 0;
  bool Bool = false;
  std::string Text;
  Kind Enum = Kind::First;
  Inner Nested;
  std::vector<int> Numbers;
  std::vector<std::string> Texts;
  std::vector<Inner> List;
  std::vector<std::vector<Inner>> Lists;
};
PICTORA_JSON_RECORD(Everything, Int, Long, Double, Float, Bool, Text, Enum, Nested, Numbers, Texts, List, Lists)

template <typename T>
void ReadRecord(std::string_view text) {
  T record{};
  if (platform::FromStoredJson(text, record, "fuzz")) static_cast<void>(platform::ToJson(record));
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("pictora-json-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    platform::DataFolder::SetRoot(path);
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return folder;
}

void Write(const std::string& relative, std::string_view text) {
  if (!platform::DataFolder::WriteText(relative, std::string(text))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Folder();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      Write(platform::NotificationScheduler::kFileName, text);
      auto& scheduler = platform::NotificationScheduler::Shared();
      scheduler.Reset();
      static_cast<void>(scheduler.Initialize());
      static_cast<void>(scheduler.Channels());
      // Far enough on for every stored time to be due, and the repeats moved.
      static_cast<void>(scheduler.TakeDue(400'000'000'000LL));
      break;
    }
    case 1:
      Write(engine::kWindowGeometryFile, text);
      static_cast<void>(engine::LoadWindowGeometry());
      break;
    case 2: {
      Write(std::string(platform::SecretStore::kFolderName) + "/" + platform::SecretStore::kFileName, text);
      platform::SecretStore store;
      static_cast<void>(store.Get("refreshToken"));
      break;
    }
    default:
      ReadRecord<Everything>(text);
      ReadRecord<game::LocalAchievementsData>(text);
      ReadRecord<game::RecordsData>(text);
      ReadRecord<game::PendingClaim>(text);
      ReadRecord<game::RecievedImagesData>(text);
      ReadRecord<game::GeneratedLevelHolder>(text);
      break;
  }
  return 0;
}
