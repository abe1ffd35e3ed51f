// Fuzzes the more-apps list as the promotion applies a reply or cache the game accepts, with the
// table size applied as the game applies it, after the installation module has started (without
// fetching the packages). Checks that every listed app is the record it came from, that the
// list is in priority order, that each listed app was asked about once, and that an installed
// app is marked or dropped as its record says.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/BridgeContract.h"
#include "Common/JsonReader.h"
#include "Common/NativeBridge.h"
#include "Common/UpdateVersion.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "FuzzSupport.h"

namespace {

// The platform side as far as installation checks go: the packages asked about.
class InstallationChecks : public IBridgeTransport {
  public:
    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string&) override {
        if (method != BridgeContract::kIsGameInstalled)
            return;
        auto package = parameters.find(BridgeContract::kPackageNameKey);
        asked.push_back(package == parameters.end() ? "" : package->second.asString());
    }
    std::vector<std::string> asked;
};

InstallationChecks& startPlatform() {
    static InstallationChecks checks;
    static const bool started = [] {
        fuzzsupport::startHeadlessEngine();
        NativeBridge::setTransport(&checks);
        InstallationDetectionHandler::initialize();  // as start-up does, once per process
        return true;
    }();
    (void)started;
    return checks;
}

bool goesBefore(const MoreAppsModel& a, const MoreAppsModel& b) {
    return a.Prority != 0 && (b.Prority == 0 || a.Prority < b.Prority);
}

void checkList(const JsonReader& json, int tableSize, std::vector<std::string> asked) {
    auto& list = MoreAppsHandler::getInstance()->getList();
    const int records = json.recordCount(tableSize);
    if (records == 0 && MoreAppsHandler::getInstance()->isPromotionEnabled())
        fuzzsupport::fail("more_apps: a list without records left the promotion on");
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MoreAppsModel& app = *list[i];
        const int record = app.index + 1;
        if (app.index < 0 || record > records)
            fuzzsupport::fail("more_apps: index %d outside the %d records", app.index, records);
        if (app.Appname != json.getRecordString("Appname", record) ||
            app.Andpack != json.getRecordString("Andpack", record) ||
            app.Prority != json.getRecordInt("Prority", record) ||
            json.getRecordInt("Enable", record) == 0)
            fuzzsupport::fail("more_apps: app %d is not the record it came from", app.index);
        if (i > 0 && goesBefore(app, *list[i - 1]))
            fuzzsupport::fail("more_apps: priority %d listed after %d", app.Prority,
                              list[i - 1]->Prority);
        listed.push_back(app.Andpack);
    }
    std::sort(listed.begin(), listed.end());
    std::sort(asked.begin(), asked.end());
    if (listed != asked)
        fuzzsupport::fail("more_apps: %zu apps listed, %zu installation checks sent", listed.size(),
                          asked.size());
}

// The platform answers that the first listed app is installed.
void checkInstalledAnswer() {
    auto& list = MoreAppsHandler::getInstance()->getList();
    if (list.empty())
        return;
    const std::string package = list.front()->Andpack;
    std::size_t kept = 0;
    for (const auto& app : list)
        kept += app->Andpack != package || app->OpenAvailable;
    NativeBridge::deliverCallback(BridgeContract::kIsGameInstalledStatus,
                                  {{BridgeContract::kIsInstalledKey, engine::Value(true)},
                                   {BridgeContract::kPackageNameKey, engine::Value(package)}});
    if (list.size() != kept)
        fuzzsupport::fail("more_apps: %zu apps left after an installed answer, %zu expected",
                          list.size(), kept);
    for (const auto& app : list) {
        if (app->Andpack == package && !app->installed)
            fuzzsupport::fail("more_apps: an installed app to be opened is not marked");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    InstallationChecks& checks = startPlatform();
    fuzzsupport::Input input(data, size);
    fuzzsupport::applyTableSizes({{"moreappssize", input.takeTableSize()}});
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().moreappssize;
    const JsonReader json(input.rest());
    if (MoreAppsHandler::isUsableList(json)) {
        checks.asked.clear();
        MoreAppsHandler* apps = MoreAppsHandler::getInstance();
        apps->setPromotionEnabled(true);  // as the server's switch leaves it
        apps->applyList(json, tableSize);
        checkList(json, tableSize, checks.asked);
        checkInstalledAnswer();
    }
    MoreAppsHandler::destroyInstance();
    fuzzsupport::endFrame();
    return 0;
}
