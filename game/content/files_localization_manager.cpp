/*
 * Keeps csv tables in the persistent data folder. Awake seeds it from built-in resources, skipping
 * files already there, while OverwriteFileInPersistent stores a newer text under the same naming.
 * Awake ignores the results, so one table that fails to copy does not hold up the others.
 */
#include "game/content/files_localization_manager.h"

#include "engine/debug.h"
#include "engine/resources.h"
#include "platform/data_folder.h"

namespace game {

void FilesLocalizationManager::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  CopyFileToPersistent("WordsLocalization");
  for (SystemLanguage language : Languages) CopyFileToPersistent(std::string(EnumUtil::ToString(language)));
}

bool FilesLocalizationManager::CopyFileToPersistent(const std::string& name) {
  const std::string fileName = name + ".csv";
  if (platform::DataFolder::Exists(fileName)) return true;
  // A language without a built-in table is no error: its caller falls back.
  const std::string path = "Localization/" + name;
  if (!engine::Resources::Exists(path)) return false;
  const auto text = engine::Resources::LoadText(path);
  if (!text) return false;
  std::string error;
  if (!platform::DataFolder::WriteText(fileName, *text, &error)) {
    engine::Debug::LogError("CopyFileToPersistent " + fileName + ": " + error);
    return false;
  }
  return true;
}

// The text is cut at its line feeds and each piece gets one back, so the file is one byte longer
// than the text: "a" becomes "a\n", and a text already ending in a line feed ends in two.
bool FilesLocalizationManager::OverwriteFileInPersistent(const std::string& name, const std::string& text) {
  std::string content;
  content.reserve(text.size() + 1);
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    content.append(text, start, nl == std::string::npos ? std::string::npos : nl - start);
    content += '\n';
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::string error;
  if (!platform::DataFolder::WriteText(name + ".csv", content, &error)) {
    engine::Debug::LogError("OverwriteFileInPersistent " + name + ".csv: " + error);
    return false;
  }
  return true;
}

}  // namespace game
