/*
 * Builds paths by plain concatenation, so the writable path has to end in a slash already.
 */
#include "Common/GameDataPaths.h"

#include "engine/storage/FileUtils.h"

namespace GameDataPaths {

std::string inDataFolder(const std::string& relative) {
    return engine::FileUtils::getInstance()->getWritablePath() + kDataFolder + "/" + relative;
}

std::string configCacheFolder() {
    return inDataFolder("ModuleCommonResources/");
}

}  // namespace GameDataPaths
