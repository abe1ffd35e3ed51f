#include "CommonModule/MoreApps/MoreAppsHandler.h"

#include <algorithm>

#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"
#include "Common/Utility.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "engine/storage/FileUtils.h"

namespace {
MoreAppsHandler* s_instance = nullptr;
}

MoreAppsHandler* MoreAppsHandler::getInstance() {
    if (!s_instance) {
        s_instance = new MoreAppsHandler();
        s_instance->init();
    }
    return s_instance;
}

MoreAppsHandler* MoreAppsHandler::existing() {
    return s_instance;
}

void MoreAppsHandler::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

MoreAppsHandler::MoreAppsHandler() = default;
MoreAppsHandler::~MoreAppsHandler() = default;

void MoreAppsHandler::applyList(const JsonReader& json, int tableSize) {
    if (!json.isParsed())
        return;
    const int records = json.recordCount(tableSize);
    // A list without records switches the promotion off, whatever the server's switch said before.
    if (records == 0)
        _promotionEnabled = false;
    for (int i = 1; i <= records; ++i) {
        const int enable = json.getRecordInt("Enable", i);
        // Only 0 leaves a record out. A value such as 2 is still listed, but with Enable false.
        if (enable == 0)
            continue;
        engine::RefPtr<MoreAppsModel> app = MoreAppsModel::create();
        app->Appname = json.getRecordString("Appname", i);
        app->Andpack = json.getRecordString("Andpack", i);
        app->Iospack = json.getRecordString("Iospack", i);
        app->Path = json.getRecordString("Path", i);
        app->Prority = json.getRecordInt("Prority", i);
        app->Enable = enable == 1;
        app->Ioslink = json.getRecordString("Ioslink", i);
        app->Andlink = json.getRecordString("Andlink", i);
        // The index comes from the record number, not the place in the list, so skipped records
        // and the sort do not shift it: record 3 keeps index 2 and the package More_2.zip.
        app->index = i - 1;
        app->installed = false;
        app->OpenAvailable = json.getRecordInt("OpenAvailable", i) == 1;
        _list.push_back(app);
        InstallationDetectionHandler::getInstance()->checkIsGameInstalled(app->Andpack);
    }
    // Priority 0 means "no priority" and goes last.
    std::stable_sort(
        _list.begin(), _list.end(),
        [](const engine::RefPtr<MoreAppsModel>& a, const engine::RefPtr<MoreAppsModel>& b) {
            // Priorities 0, 2, 1, 2 become 1, 2, 2, 0, with equal ones keeping their order. Two
            // zeros compare false both ways, as the sort requires.
            return a->Prority != 0 && (b->Prority == 0 || a->Prority < b->Prority);
        });
}

std::string MoreAppsHandler::packageUrl(int index, const std::string& resolution) {
    return Utility::serverUrl(CommonModuleUtils::getStdStringWithFormat(
        "/zelparse/parseweb/vornaweb/%s/MOREAPPS/More_%d/%s/More_%d.zip",
        Utility::dataFolderName.c_str(), index, resolution.c_str(), index));
}

std::string MoreAppsHandler::packageArchivePath(int index) {
    return engine::FileUtils::getInstance()->getWritablePath() +
           CommonModuleUtils::getStdStringWithFormat("More_%d.zip", index);
}

std::string MoreAppsHandler::packageFolder(int index) {
    return engine::FileUtils::getInstance()->getWritablePath() +
           CommonModuleUtils::getStdStringWithFormat("%s/MOREAPPS/More_%d/",
                                                     Utility::dataFolderName.c_str(), index);
}
