#pragma once
// Copies the built-in tables into the persistent data folder at start (an
// existing copy, such as a downloaded one, is never replaced) and stores
// downloaded tables there.
#include <string>
#include <vector>

#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace game {

class FilesLocalizationManager : public MonoSingleton<FilesLocalizationManager> {
 public:
  // Languages whose interface tables are copied at start (set by the scene).
  std::vector<SystemLanguage> Languages;

  void Awake() override;
  // Copies the resource "Localization/" + name to name + ".csv" unless that
  // file exists. False when nothing could be written.
  bool CopyFileToPersistent(const std::string& name);
  // Writes the text as the file name + ".csv", each line followed by a line
  // feed, replacing the file whole (a failed write leaves the old one).
  // False, with a log line, when it could not be written.
  bool OverwriteFileInPersistent(const std::string& name, const std::string& text);
};

}  // namespace game
