#include "game/content/content_links.h"

#include "game/content/updates_manager.h"
#include "game/content/words_data_manager.h"
#include "game/core/seams.h"

namespace game {

void InstallContentLinks() {
  // The photo checks of the screens and of the level session.
  seams::content.CheckImagesAndShowDownloadNeed = [] {
    auto* updates = UpdatesManager::Instance();
    return !updates || updates->CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed();
  };
  seams::content.CheckImagesOnEnterLevel = [] {
    auto* updates = UpdatesManager::Instance();
    return !updates || updates->CheckIfImagesDataExistsOnEnterLevel();
  };
  // The core's players manager reads a level's word.
  seams::content.LevelAnswer = [](int level) {
    const std::string* word = WordsDataManager::Instance() ? WordsDataManager::Instance()->GetWord(level) : nullptr;
    return word ? *word : std::string();
  };
}

}  // namespace game
