/*
 * Lists the folders that may hold the built resources and picks the first with a manifest.json; an
 * empty path means "not known" or "not found".
 */
#include "game/app/resource_folder.h"

#include <system_error>

namespace app {
namespace fs = std::filesystem;

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> ResourceFolders(const fs::path& exeFolder, const fs::path& buildExeFolder,
                                      const fs::path& buildAssets) {
  std::vector<fs::path> folders;
  if (exeFolder.empty()) return folders;
  folders.push_back((exeFolder / ".." / "share" / "pictora-quest").lexically_normal());
  std::error_code ec;
  // Compares the folders themselves, not their spelling, so a path through a symlink matches too.
  // A folder that does not exist sets `ec` and counts as no match.
  if (!buildExeFolder.empty() && !buildAssets.empty() && fs::equivalent(exeFolder, buildExeFolder, ec))
    folders.push_back(buildAssets);
  return folders;
}

fs::path FirstResourceFolder(const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    std::error_code ec;
    if (fs::is_regular_file(folder / "manifest.json", ec)) return folder;
  }
  return {};
}

}  // namespace app
