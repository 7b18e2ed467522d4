#pragma once
// AchievementObserver: the local achievement counters and the journal of
// their changes waiting for the backend. The rest of the game calls it
// (through the links of game/core/seams.h) whenever something countable
// happens.
#include <string>

#include "engine/routine.h"
#include "game/achievements/achievement_data.h"
#include "game/core/mono_singleton.h"

namespace game {

class AchievementObserver : public MonoSingleton<AchievementObserver> {
 public:
  static constexpr const char* LOCAL_ACHIEVEMENTS_KEY = "LocalAchievementsToJson";
  static constexpr const char* RECORDS_KEY = "RecordsDB";

  // The counter asset (built-in content until a stored table replaces it
  // whole) and the journal asset.
  ::game::LocalAchievementsData LocalAchievementsData = BuiltInLocalAchievements();
  RecordsData RecordsDB;

  // Adds `value` to a counter; journals the change once progress is
  // synchronised (the amount for a cumulative counter, else the new total).
  void ChangeAchivementValue(int achId, int value);
  // Sets a counter and always journals the new value.
  void SetAchivementValue(int achId, int value);
  bool IsDataToSendExists() const { return !RecordsDB.RecordsList.empty(); }
  // Every counter to 0 (the coin balance to the start balance) and the
  // journal emptied; nothing is journaled.
  void ResetAllAchievements();
  // Journals the cumulative counters' values as amounts: when the first
  // synchronisation keeps the device's progress, what they gained before it
  // reaches the backend, once.
  void JournalGainsBeforeSync();
  // Writes both assets in one preference transaction, so that a counter and
  // the journal entry of its change are stored together or not at all.
  void SaveAchievementsData();
  // The counter's value, or 0 for an id the table does not hold.
  int GetValue(int achId) const;

  void Awake() override;

 private:
  void LoadAchievementsData();
  void Journal(int achId, int value);
  // Raises the sender's flag one frame after the journal was saved.
  engine::Routine SetServerFlag();
};

}  // namespace game
