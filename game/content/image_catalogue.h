#pragma once
// The rules of the photo catalogue, free of requests and windows: how many
// levels a catalogue request asks for, the entities of an answer, which of
// them are missing or outdated on the device, and the received-photos
// record's bookkeeping. `UpdatesReciever` and `UpdatesManager` apply them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/content/image_entity.h"

namespace game {

struct ImageCatalogue {
  // Levels of a pack (1-50, 51-100, 101-150, ...).
  static constexpr int PackCount = 50;
  // The first level whose photos come from the backend.
  static int FirstDownloadedLevel();

  // Levels from `current` to the last level of its pack (157 gives 44).
  static int GetCountLevelsToDownloadFullPack(int current);
  // The background stock: levels from max(current, 101) to
  // current - current % 10 + 50, or 0 when the record already holds every
  // photo of them (in any language).
  static int GetCountLevelsToDownloadMinPackInbackground(int current, const RecievedImagesData& record);
  // The count a catalogue request asks for: the background stock or the
  // full pack, and one level only while the player repeats levels (the
  // saved level above the table's last level).
  static int CountLevelsToRequest(bool background, int current, int savedLevel, int totalLevels,
                                  const RecievedImagesData& record);
  // "startLevelToDownload": the larger of the current level and 101.
  static int StartLevelToDownload(int current);

  // The answer's photos, update by update, index 0 to 3 each.
  static std::vector<ImageEntity> FillEntitiesData(const image_json::Catalogue& answer);
  // Reads a catalogue answer; nullopt when it is not one.
  static std::optional<image_json::Catalogue> ReadCatalogue(std::string_view body);

  // The record holds an entry with the same name and language but another
  // version stamp.
  static bool IsOutdated(const ImageEntity& entity, const RecievedImagesData& record);

  using OnDisk = std::function<bool(const ImageEntity&)>;
  // The player's pack: the answer's photos that are among `missing` (same
  // language, level and index), behind the outdated ones on the device,
  // which come first. `outdatedCount` gets how many were put in front.
  static std::vector<ImageEntity> SelectForPack(const std::vector<ImageEntity>& fromResponse,
                                                const std::vector<ImageEntity>& missing,
                                                const RecievedImagesData& record, const OnDisk& onDisk,
                                                int* outdatedCount = nullptr);
  // Photos not on the device, or on it and outdated, in answer order (the
  // language-change offer and the background download).
  static std::vector<ImageEntity> SelectMissingOrOutdated(const std::vector<ImageEntity>& fromResponse,
                                                          const RecievedImagesData& record, const OnDisk& onDisk);

  // Puts a stored photo in the record: replaces the entry of the same
  // level, index and language, or appends one.
  static void RecordReceived(RecievedImagesData& record, const ImageEntity& entity);
};

}  // namespace game
