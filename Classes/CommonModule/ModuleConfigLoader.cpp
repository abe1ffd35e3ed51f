#include "CommonModule/ModuleConfigLoader.h"

#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"
#include "Common/JsonReader.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"

bool ModuleConfigLoader::Shape::fits(const JsonReader& json) const {
    return json.isParsed() && json.recordFieldsAreStrings(fields, tableSize ? tableSize() : 0);
}

void ModuleConfigLoader::fetch(const std::shared_ptr<HttpDownloader>& downloader,
                               const std::string& path, const std::string& fileName,
                               const Shape& shape, const Apply& apply) {
    if (!downloader)
        return;
    downloader->httpcallFun(
        Utility::serverUrl(path),
        [path, fileName, shape, apply](engine::HttpClient*, engine::HttpResponse* response) {
            if (!response || response->getResponseCode() != 200) {
                engine::logWarning("%s: status %ld, configuration kept", path.c_str(),
                                   response ? response->getResponseCode() : 0L);
                return;
            }
            const std::string body = response->getResponseDataString();
            if (!shape.fits(JsonReader(body))) {
                engine::logWarning(
                    "%s: the reply is not a usable configuration; configuration "
                    "and cache kept",
                    path.c_str());
                return;
            }
            JsonCache::cacheReplyInBackground(body, GameDataPaths::configCacheFolder(), fileName);
            if (apply)
                apply(body);
        },
        FormBody().add("gameId", Utility::gameId).str(), "Levels");
}

bool ModuleConfigLoader::loadLocal(const std::string& fileName, const Shape& shape,
                                   const Apply& apply) {
    auto* files = engine::FileUtils::getInstance();
    const std::string cache = GameDataPaths::configCacheFolder() + fileName;
    std::string text;
    if (files->isFileExist(cache)) {
        text = files->getStringFromFile(cache);
        if (!shape.fits(JsonReader(text))) {
            engine::logWarning("%s is damaged; the packaged copy is used", cache.c_str());
            // Emptying the text is what leads on to the packaged copy below, which is read only
            // when no cached text is left.
            text.clear();
        }
    }
    const std::string packaged = "ModuleCommonResources/" + fileName;
    if (text.empty() && files->isFileExist(packaged))
        text = files->getStringFromFile(packaged);
    if (text.empty())
        return false;
    // A null apply still gives true: the result says that a text was found, not that it was used.
    if (apply)
        apply(text);
    return true;
}
