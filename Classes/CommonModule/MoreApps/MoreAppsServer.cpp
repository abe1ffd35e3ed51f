// MoreAppsHandler's requests: the promotion switch, the list (cached before it is applied),
// the local list, and the package downloads.
#include "Common/CommonModuleUtils.h"
#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"
#include "Common/JsonReader.h"
#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/ModuleConfigLoader.h"
#include "CommonModule/MoreApps/MoreAppParser.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"

namespace {

const ModuleConfigLoader::Shape& listShape() {
    // Built once, but the table size is read through the function at each check, so a size that
    // changes later is followed.
    static const ModuleConfigLoader::Shape shape{
        {"Appname", "Andpack", "Path", "Prority", "Enable"},
        [] { return UpdateVersion::getInstance()->getTableSizes().moreappssize; }};
    return shape;
}

void post(const std::shared_ptr<HttpDownloader>& downloader, const char* path,
          void (MoreAppsHandler::*onReply)(engine::HttpResponse*)) {
    downloader->httpcallFun(
        Utility::serverUrl(path),
        [onReply](engine::HttpClient*, engine::HttpResponse* response) {
            if (MoreAppsHandler::existing())
                (MoreAppsHandler::getInstance()->*onReply)(response);
        },
        FormBody().add("gameId", Utility::gameId).str(), "Levels");
}

}  // namespace

bool MoreAppsHandler::isUsableList(const JsonReader& json) {
    return listShape().fits(json);
}

void MoreAppsHandler::initializeMoreapps() {
    if (!Utility::isAppInForeGround)
        return;
    MoreAppsHandler* handler = getInstance();
    if (CommonModuleUtils::isConnectedToNetwork())
        handler->checkmoreappsenabled();
    else
        handler->loadlocalconfig();
}

void MoreAppsHandler::checkmoreappsenabled() {
    if (!Utility::isAppInForeGround)
        return;
    // One downloader is created on first need and shared by both requests. The blanks fill its
    // constructor's address and path arguments; each request passes its own address.
    if (!_downloader)
        _downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    post(_downloader, "/zelparse/parseweb/moreapps.php",
         &MoreAppsHandler::onmoreappsRequestCompleted);
}

void MoreAppsHandler::loadServerData() {
    if (!Utility::isAppInForeGround)
        return;
    if (!_downloader)
        _downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    post(_downloader, "/zelparse/parseweb/moreappsdata.php",
         &MoreAppsHandler::onHttpRequestCompleted);
}

void MoreAppsHandler::onmoreappsRequestCompleted(engine::HttpResponse* response) {
    // A failed request leaves the switch at its earlier value and asks for no list.
    if (!response || response->getResponseCode() != 200)
        return;
    _promotionEnabled = UpdateVersion::isFlagYes(response->getResponseDataString());
    // The list is requested only after a yes, so the two requests run one after the other.
    if (_promotionEnabled)
        loadServerData();
}

void MoreAppsHandler::onHttpRequestCompleted(engine::HttpResponse* response) {
    if (!Utility::isAppInForeGround || !response || response->getResponseCode() != 200)
        return;
    const std::string body = response->getResponseDataString();
    const JsonReader json(body);
    if (!isUsableList(json)) {
        engine::logWarning("more apps: the list reply is not usable; list and cache kept");
        return;
    }
    JsonCache::cacheReply(body, GameDataPaths::configCacheFolder(), kListFile);
    parseServeJson(json, UpdateVersion::getInstance()->getTableSizes().moreappssize);
}

void MoreAppsHandler::loadlocalconfig() {
    // loadLocal calls the function before it returns, so holding this is enough here, unlike in
    // the server replies, which look the instance up again.
    ModuleConfigLoader::loadLocal(kListFile, listShape(), [this](const std::string& text) {
        parseServeJson(JsonReader(text),
                       UpdateVersion::getInstance()->getTableSizes().moreappssize);
    });
}

void MoreAppsHandler::parseServeJson(const JsonReader& json, int tableSize) {
    if (!json.isParsed())
        return;
    // The list has to be filled first, since the download step walks _list and not the JSON.
    applyList(json, tableSize);
    fetchMissingPackages();
}

void MoreAppsHandler::fetchMissingPackages() {
    for (const auto& app : _list) {
        // The app's name is the key of its done flag; a true flag means no new download.
        if (Utility::getboolDefaults(app->Appname.c_str()))
            continue;
        // The returned parser is not kept, as the running download holds what it needs. An app
        // with index 2 fetches More_2.zip and unpacks it into its own More_2 folder, so packages
        // do not overwrite one another.
        MoreAppParser::create(packageUrl(app->index, ResolutionSelector::m_resolutionString),
                              packageArchivePath(app->index), packageFolder(app->index), app->index,
                              app->Appname);
    }
}
