#pragma once
// The records of downloaded level photos: `ImageEntity` (one photo),
// `RecievedImagesData` (every photo received so far, kept in the preference
// "RecievedImagesData") and the backend's catalogue and daily answers as
// they come over the wire (member names as the backend spells them).
#include <string>
#include <vector>

#include "platform/json_record.h"

namespace game {

struct ImageEntity {
  bool IsExist = false;
  std::string URL;
  int LevelNumber = 0;
  int ImageNumber = 0;
  std::string Language;  // lower-case code, as the catalogue answered it
  std::string UpdatedAt;
  std::string Name;  // "image_<level>_<index>.jpg"
  double Size = 0;   // bytes, as the catalogue reports them
};
PICTORA_JSON_RECORD(ImageEntity, IsExist, URL, LevelNumber, ImageNumber, Language, UpdatedAt, Name, Size)

struct RecievedImagesData {
  static constexpr const char* PREFERENCE_KEY = "RecievedImagesData";
  std::vector<ImageEntity> RecievedImages;
};
PICTORA_JSON_RECORD(RecievedImagesData, RecievedImages)

// The catalogue answer ("/pictoraQuest/update/get-list").
namespace image_json {

struct Image {
  std::string url;
  double size = 0;
  std::string updatedAt;
};
PICTORA_JSON_RECORD(Image, url, size, updatedAt)

struct Images {
  Image image_0, image_1, image_2, image_3;
};
PICTORA_JSON_RECORD(Images, image_0, image_1, image_2, image_3)

struct Update {
  int levelNumber = 0;
  Images images;
};
PICTORA_JSON_RECORD(Update, levelNumber, images)

struct Catalogue {
  int totalCount = 0;
  int pageSize = 0;
  int page = 0;
  std::vector<Update> updates;
  std::string language;
};
PICTORA_JSON_RECORD(Catalogue, totalCount, pageSize, page, updates, language)

// The daily answer ("/pictoraQuest/daily/get").
struct Daily {
  Images images;
};
PICTORA_JSON_RECORD(Daily, images)

}  // namespace image_json

}  // namespace game
