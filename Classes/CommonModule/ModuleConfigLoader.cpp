#include "CommonModule/ModuleConfigLoader.h"

#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"

void ModuleConfigLoader::fetch(const std::shared_ptr<HttpDownloader>& downloader,
                               const std::string& path, const std::string& fileName,
                               const Apply& apply) {
    if (!downloader)
        return;
    downloader->httpcallFun(
        Utility::serverUrl(path),
        [path, fileName, apply](engine::HttpClient*, engine::HttpResponse* response) {
            if (!response || response->getResponseCode() != 200) {
                engine::logWarning("%s: status %ld, configuration kept", path.c_str(),
                                   response ? response->getResponseCode() : 0L);
                return;
            }
            const std::string body = response->getResponseDataString();
            JsonCache::cacheReply(body, GameDataPaths::configCacheFolder(), fileName);
            if (apply)
                apply(body);
        },
        FormBody().add("gameId", Utility::gameId).str(), "Levels");
}

bool ModuleConfigLoader::loadLocal(const std::string& fileName, const Apply& apply) {
    const std::string text = JsonCache::readCachedOrPackaged(
        GameDataPaths::configCacheFolder() + fileName, "ModuleCommonResources/" + fileName);
    if (text.empty())
        return false;
    if (apply)
        apply(text);
    return true;
}
