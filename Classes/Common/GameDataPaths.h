// Names of the game's own folders under the writable path.
#pragma once

#include <string>

namespace GameDataPaths {

// The game's data folder under the writable path W.
inline constexpr const char* kDataFolder = "QX7";  // Utility::dataFolderName

// W + "QX7/" + relative.
std::string inDataFolder(const std::string& relative);
// W + "QX7/ModuleCommonResources/" (the folder of cached server configurations).
std::string configCacheFolder();

}  // namespace GameDataPaths
