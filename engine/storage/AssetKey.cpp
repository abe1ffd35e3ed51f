/*
 * Resolves a name through FileUtils, then tidies the path by text alone, so symbolic links are not
 * followed.
 */
#include "engine/storage/AssetKey.h"

#include <filesystem>

#include "engine/storage/FileUtils.h"

namespace engine {

std::string assetKeyFor(const std::string& filename) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(filename);
    return full.empty() ? full : std::filesystem::path(full).lexically_normal().string();
}

}  // namespace engine
