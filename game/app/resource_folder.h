#pragma once
// Where the program finds its built resources: beside an installed
// executable, or in the build tree the executable was built in.
#include <filesystem>
#include <vector>

namespace app {

// The folder of the running executable; empty when the system cannot say.
std::filesystem::path ExecutableFolder();

// The folders to look in, best first: `<exeFolder>/../share/pictora-quest`
// (the installed layout, under any prefix), then `buildAssets` only when
// `exeFolder` is `buildExeFolder`, the executable's own place in the build
// tree. A copied or moved executable never reaches into a build tree.
std::vector<std::filesystem::path> ResourceFolders(const std::filesystem::path& exeFolder,
                                                   const std::filesystem::path& buildExeFolder,
                                                   const std::filesystem::path& buildAssets);

// The first folder that holds a manifest.json; empty if none does.
std::filesystem::path FirstResourceFolder(const std::vector<std::filesystem::path>& folders);

}  // namespace app
