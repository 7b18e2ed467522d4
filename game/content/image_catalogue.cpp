/*
 * Decides which level photos to ask for and which of the answered ones to fetch. A request's start
 * level and count come from the player's level, the answer is parsed by ReadCatalogue and
 * flattened by FillEntitiesData, and the Select methods compare those entities with the record and
 * the disk. RecordReceived then stores the new version stamp, which is what later outdated checks
 * compare against. Nothing is kept between calls; the record and the disk test are passed in.
 */
#include "game/content/image_catalogue.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

#include "game/content/photo_store.h"
#include "game/core/game_constants.h"

namespace game {

int ImageCatalogue::FirstDownloadedLevel() { return GameConstants::LEVELS_AT_START_COUNT + 1; }

int ImageCatalogue::GetCountLevelsToDownloadFullPack(int current) {
  // Subtracting 1 before dividing keeps a pack's last level in its own pack. For 157, 156 / 50 is
  // 3, so the pack ends at 50 + 150 = 200 and 200 - 157 + 1 = 44 levels remain; for 150 the result
  // is 1.
  return PackCount + ((current - 1) / PackCount) * PackCount - current + 1;
}

int ImageCatalogue::GetCountLevelsToDownloadMinPackInbackground(int current, const RecievedImagesData& record) {
  const int from = std::max(current, FirstDownloadedLevel());
  // The end moves in steps of ten levels: 157 gives 200 and 163 gives 210. For a low level such as
  // 40 the end is 90, below the first downloaded level, so the loop never runs and the result is
  // 0.
  const int to = current - (current % 10) + 50;
  std::set<std::pair<int, int>> received;
  for (const auto& image : record.RecievedImages) received.emplace(image.LevelNumber, image.ImageNumber);
  // One missing photo is enough to ask for the whole range, including levels already received.
  for (int level = from; level <= to; ++level)
    for (int index = 0; index < 4; ++index)
      if (!received.count({level, index})) return to - from + 1;
  return 0;
}

int ImageCatalogue::CountLevelsToRequest(bool background, int current, int savedLevel, int totalLevels,
                                         const RecievedImagesData& record) {
  if (savedLevel > totalLevels) return 1;
  return background ? GetCountLevelsToDownloadMinPackInbackground(current, record)
                    : GetCountLevelsToDownloadFullPack(current);
}

int ImageCatalogue::StartLevelToDownload(int current) { return std::max(current, FirstDownloadedLevel()); }

std::vector<ImageEntity> ImageCatalogue::FillEntitiesData(const image_json::Catalogue& answer) {
  std::vector<ImageEntity> entities;
  entities.reserve(answer.updates.size() * 4);
  for (const auto& update : answer.updates) {
    const image_json::Image* images[4] = {&update.images.image_0, &update.images.image_1, &update.images.image_2,
                                          &update.images.image_3};
    for (int index = 0; index < 4; ++index) {
      ImageEntity e;
      e.URL = images[index]->url;
      e.UpdatedAt = images[index]->updatedAt;
      e.Size = images[index]->size;
      e.LevelNumber = update.levelNumber;
      e.ImageNumber = index;
      e.Language = answer.language;
      // The name is built from level and index, not taken from the address, so it equals the file
      // name PhotoStore uses and serves as the key in RecordIndex.
      e.Name = PhotoStore::PhotoFileName(update.levelNumber, index);
      entities.push_back(std::move(e));
    }
  }
  return entities;
}

std::optional<image_json::Catalogue> ImageCatalogue::ReadCatalogue(std::string_view body) {
  image_json::Catalogue answer;
  if (!FromJson(body, answer)) return std::nullopt;
  return answer;
}

namespace {

// The record's version stamps by name and language, looked up once per
// answer entity instead of walking the whole record each time.
class RecordIndex {
 public:
  explicit RecordIndex(const RecievedImagesData& record) {
    for (const auto& r : record.RecievedImages) _stamps.emplace(Key(r), r.UpdatedAt);
  }
  // A photo without an entry in the record is not outdated. If several entries share its name and
  // language, one differing stamp is enough.
  bool IsOutdated(const ImageEntity& e) const {
    auto [from, to] = _stamps.equal_range(Key(e));
    for (auto it = from; it != to; ++it)
      if (it->second != e.UpdatedAt) return true;
    return false;
  }

 private:
  // The line feed keeps the name and the language apart in the joined key.
  static std::string Key(const ImageEntity& e) { return e.Name + '\n' + e.Language; }
  std::unordered_multimap<std::string, std::string> _stamps;
};

}  // namespace

bool ImageCatalogue::IsOutdated(const ImageEntity& entity, const RecievedImagesData& record) {
  // Indexes the whole record for a single question; for a list, build one RecordIndex and reuse
  // it, as the Select methods do.
  return RecordIndex(record).IsOutdated(entity);
}

std::vector<ImageEntity> ImageCatalogue::SelectForPack(const std::vector<ImageEntity>& fromResponse,
                                                       const std::vector<ImageEntity>& missing,
                                                       const RecievedImagesData& record, const OnDisk& onDisk,
                                                       int* outdatedCount) {
  // Entries are matched by language, level and index, and the result takes the answer's entities,
  // which carry the address, size and stamp that a missing entry may lack.
  std::set<std::tuple<std::string, int, int>> missingKeys;
  for (const auto& m : missing) missingKeys.emplace(m.Language, m.LevelNumber, m.ImageNumber);
  const RecordIndex index(record);
  std::vector<ImageEntity> outdated, result;
  for (const auto& e : fromResponse) {
    if (missingKeys.count({e.Language, e.LevelNumber, e.ImageNumber})) result.push_back(e);
    if (index.IsOutdated(e) && onDisk(e)) outdated.push_back(e);
  }
  if (outdatedCount) *outdatedCount = static_cast<int>(outdated.size());
  outdated.insert(outdated.end(), result.begin(), result.end());
  return outdated;
}

std::vector<ImageEntity> ImageCatalogue::SelectMissingOrOutdated(const std::vector<ImageEntity>& fromResponse,
                                                                 const RecievedImagesData& record,
                                                                 const OnDisk& onDisk) {
  const RecordIndex index(record);
  std::vector<ImageEntity> result;
  for (const auto& e : fromResponse)
    if (!onDisk(e) || index.IsOutdated(e)) result.push_back(e);
  return result;
}

void ImageCatalogue::RecordReceived(RecievedImagesData& record, const ImageEntity& entity) {
  // The scan stops at the first match, so replacing a photo's entry does not lengthen the record.
  for (auto& r : record.RecievedImages) {
    if (r.LevelNumber == entity.LevelNumber && r.ImageNumber == entity.ImageNumber && r.Language == entity.Language) {
      r = entity;
      return;
    }
  }
  record.RecievedImages.push_back(entity);
}

}  // namespace game
