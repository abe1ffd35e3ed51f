// PlacementHandler's start-up: the three placement configurations from the server when online,
// else from the cached or packaged files.
#include <memory>
#include <string>
#include <vector>

#include "Common/CommonModuleUtils.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/ModuleConfigLoader.h"
#include "CommonModule/Placements/PlacementHandler.h"

namespace {

using Parse = void (PlacementHandler::*)(const JsonReader*, int);

// Loads one configuration and parses it with the table size in force when it arrives.
void load(const char* path, const char* fileName, Parse parse, int TableSizes::*size,
          std::vector<std::string> fields) {
    // In the background nothing is requested and the handler's tables stay as they are.
    if (!Utility::isAppInForeGround)
        return;
    // The shape takes a function for the table size, not a number, so the size is looked up when
    // the loader asks for it.
    const ModuleConfigLoader::Shape shape{
        std::move(fields), [size] { return UpdateVersion::getInstance()->getTableSizes().*size; }};
    // This captures only two member pointers, by value, so it can outlive this call. The handler
    // is looked up again on arrival, since it may have been destroyed in the meantime and must not
    // be created anew by a late reply.
    auto apply = [parse, size](const std::string& body) {
        if (!PlacementHandler::existing())
            return;
        const JsonReader json(body);
        const int tableSize = UpdateVersion::getInstance()->getTableSizes().*size;
        (PlacementHandler::getInstance()->*parse)(&json, tableSize);
    };
    // Both branches pass the same shape and the same apply, so a body is parsed alike wherever it
    // came from.
    if (CommonModuleUtils::isConnectedToNetwork())
        ModuleConfigLoader::fetch(std::make_shared<HttpDownloader>(" ", " ", " "), path, fileName,
                                  shape, apply);
    else
        ModuleConfigLoader::loadLocal(fileName, shape, apply);
}

}  // namespace

// Creates the handler before any load starts, because apply drops a body that finds no instance. A
// placement requested while the placements or the order are still absent simply ends at once, see
// runPlacement.
void PlacementHandler::initializePlacement() {
    PlacementHandler* handler = getInstance();
    handler->loadPlacementConfig();
    handler->loadPlacementOrderConfig();
    handler->loadPlacementSettingsConfig();
}

void PlacementHandler::loadPlacementConfig() {
    load("/zelparse/parseweb/placementsnew.php", kPlacementsFile,
         &PlacementHandler::parseServeJsonPlacementConfig, &TableSizes::placementssize,
         {"Placement", "ScreenCount", "Interstitial", "VideoAd", "Banner"});
}

void PlacementHandler::loadPlacementOrderConfig() {
    load("/zelparse/parseweb/placementOrderConfig.php", kOrderFile,
         &PlacementHandler::parseServeJsonPlacementOrderConfig, &TableSizes::placementorderconfig,
         {"alldata", "placement"});
}

void PlacementHandler::loadPlacementSettingsConfig() {
    load("/zelparse/parseweb/placementSettingsConfig.php", kSettingsFile,
         &PlacementHandler::parseServeJsonPlacementSettingsConfig,
         &TableSizes::placementsettingconfig, {"popupsPerPlacement"});
}
