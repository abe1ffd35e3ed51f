/*
 * Moves JSON between server replies, cache files and packaged defaults. A reply is parsed and
 * compacted before the disk is touched, so a bad one leaves the previous cache alone; the
 * background form runs that same path on the engine's ordered worker. Reading prefers the cache
 * file over the packaged one.
 */
#include "Common/JsonCache.h"

#include "Common/JsonReader.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/storage/FileUtils.h"

namespace JsonCache {

std::string JsonToString(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool JsonToFile(const rapidjson::Document& document, const std::string& path) {
    return engine::FileUtils::getInstance()->writeStringToFile(JsonToString(document), path);
}

bool cacheReply(const std::string& body, const std::string& folder, const std::string& fileName) {
    const std::optional<std::string> compact = JsonReader::compactObject(body);
    if (!compact) {
        engine::logWarning("server reply for %s is not a JSON object; the cache is kept",
                           fileName.c_str());
        return false;
    }
    auto* files = engine::FileUtils::getInstance();
    if (!files->isDirectoryExist(folder)) {
        files->createDirectory(folder);
    }
    // The two parts are joined as they are, so folder has to end in a slash.
    return files->writeStringToFile(*compact, folder + fileName);
}

void cacheReplyInBackground(std::string body, std::string folder, std::string fileName) {
    // The job owns its strings, because it may run after the caller has returned.
    engine::Engine::getInstance()->orderedWorker().post(
        [body = std::move(body), folder = std::move(folder), fileName = std::move(fileName)] {
            cacheReply(body, folder, fileName);
        });
}

std::string readCachedOrPackaged(const std::string& cachePath, const std::string& packagedName) {
    auto* files = engine::FileUtils::getInstance();
    // Existence alone decides: a cache file that is there is used even when its content is
    // unusable.
    if (files->isFileExist(cachePath)) {
        return files->getStringFromFile(cachePath);
    }
    if (files->isFileExist(packagedName)) {
        return files->getStringFromFile(packagedName);
    }
    return std::string();
}

}  // namespace JsonCache
