/*
 * Backs the local counters and the journal with linear look-ups, the built-in counter table and
 * the making of new journal entries. A counter is found by id or kind and changed in place through
 * the returned pointer; the change then becomes a RecordAchievement, whose constructor draws the
 * operation id by which it is later found again.
 */
#include "game/achievements/achievement_data.h"

#include <cstdint>
#include <random>

namespace game {

// The pointer refers to an element of the vector, so adding or removing counters can leave it
// dangling; use it before the list changes.
LocalAchievementInfo* LocalAchievementsData::FindAchievementInfoByID(int id) {
  for (auto& a : LocalAchieveInfoList)
    if (a.ID == id) return &a;
  return nullptr;
}

LocalAchievementInfo* LocalAchievementsData::FindAchievementInfoByType(AchievementType type) {
  for (auto& a : LocalAchieveInfoList)
    if (a.Type == type) return &a;
  return nullptr;
}

LocalAchievementsData BuiltInLocalAchievements() {
  using T = AchievementType;
  LocalAchievementsData data;
  // The id is the enumerator's number, so CURRENT_COINS_AMOUNT gets id 11. With the flag true,
  // adding 5 to a counter at 20 journals 5; with it false, 25.
  auto add = [&](T type, bool cumulative) {
    data.LocalAchieveInfoList.push_back({type, static_cast<int>(type), 0, cumulative});
  };
  add(T::ENTER_GAME_TOTAL_DAYS, true);
  add(T::ENTER_GAME_TOTAL_DAYS_IN_ROW, false);
  add(T::TOTAL_LEVELS_PASSED, true);
  add(T::LEVELS_NO_HINTS_PASSED, true);
  add(T::TOTAL_HINTS_USED, true);
  add(T::HINTS_REVEAL_LETTER_USED, true);
  add(T::HINTS_REMOVE_LETTERS_USED, true);
  add(T::TOTAL_COINS_COLLECTED, true);
  add(T::CURRENT_COINS_AMOUNT, false);
  return data;
}

RecordAchievement::RecordAchievement(int achievementId, int value)
    : Type(static_cast<AchievementType>(achievementId)),
      AchievementID(achievementId),
      Value(value),
      OperationId(NewOperationId()) {}

std::string RecordAchievement::NewOperationId() {
  // Seeded once, on the first call; later ids continue the same sequence.
  static std::mt19937_64 generator{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::uint64_t high = generator(), low = generator();
  // Bits 12 to 15 of the high half are hex digit 12, which opens the third group.
  high = (high & ~0xF000ull) | 0x4000ull;                // version 4
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  auto put = [&](std::uint64_t bits, int from, int count) {
    // Digit 0 is the top four bits (shift 60) and digit 15 the lowest (shift 0).
    for (int i = from; i < from + count; ++i) text += kDigits[(bits >> (60 - 4 * i)) & 0xF];
  };
  put(high, 0, 8);
  text += '-';
  put(high, 8, 4);
  text += '-';
  put(high, 12, 4);
  text += '-';
  put(low, 0, 4);
  text += '-';
  put(low, 4, 12);
  return text;
}

RecordAchievement* RecordsData::FindRecordByID(std::string_view operationId) {
  for (auto& r : RecordsList)
    if (r.OperationId == operationId) return &r;
  return nullptr;
}

}  // namespace game
