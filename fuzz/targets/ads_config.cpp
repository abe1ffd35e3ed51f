// Fuzzes the ad network configuration and the ad limit configuration as an offline start reads
// them: the cached file and the ads table size as the game applies them, through the handler's
// start-up. Checks that the lists hold exactly the records with a priority, in ascending
// order, that a limit read back is the last record of its type, and that the limit checks
// answer no ad for a kind without a record.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/GameDataPaths.h"
#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/ModuleConfigLoader.h"
#include "FuzzSupport.h"
#include "engine/storage/FileUtils.h"

namespace {

// `most` is an upper bound, not the expected size. Equal priorities may stand side by side: 1, 1,
// 3 passes, while 3, 1 fails at index 1 and a 0 fails anywhere.
void checkList(const std::vector<AdNetworkModels>& list, const std::set<std::string>& active,
               std::size_t most) {
    if (list.size() > most)
        fuzzsupport::fail("ads_config: %zu networks listed from %zu records", list.size(), most);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].priority == 0 || (i > 0 && list[i].priority < list[i - 1].priority))
            fuzzsupport::fail("ads_config: priority %d listed at %zu", list[i].priority, i);
        if (active.count(list[i].name) == 0)
            fuzzsupport::fail("ads_config: listed network '%s' is not active",
                              list[i].name.c_str());
    }
}

// Works out the expected count from the JSON itself: "android" values 2, 0, 1 over three records
// give two networks. Interstitials and videos must match that count exactly, whereas banners may
// be fewer.
void checkNetworks(AdsHandler& ads, const JsonReader& json, int tableSize) {
    std::size_t withPriority = 0;
    // Records are numbered from 1, and each comparison adds 0 or 1, so two records with the same
    // network name count twice.
    for (int i = 1; i <= json.recordCount(tableSize); ++i)
        withPriority += json.getRecordInt("android", i) != 0;
    const AdNetworkLists& lists = ads.networks();
    if (lists.interstitials().size() != withPriority || lists.videos().size() != withPriority)
        fuzzsupport::fail("ads_config: %zu interstitial and %zu video networks from %zu records",
                          lists.interstitials().size(), lists.videos().size(), withPriority);
    checkList(lists.interstitials(), lists.activeNetworkNames(), withPriority);
    checkList(lists.videos(), lists.activeNetworkNames(), withPriority);
    checkList(lists.banners(), lists.activeNetworkNames(), withPriority);
}

// Rebuilds the expected limits independently of the handler, then compares them field by field.
void checkLimits(AdsHandler& ads, const JsonReader& json, int tableSize) {
    std::map<std::string, int> last;  // type -> its last record
    for (int i = 1; i <= json.recordCount(tableSize); ++i)
        last[json.getRecordString("Type", i)] = i;
    // A later record has overwritten an earlier one of its type: with the same "Type" in records 1
    // and 3, only record 3 is compared.
    for (const auto& [type, record] : last) {
        const AdsLimitModel* read = ads.limits().find(type);
        if (!read || read->getDaysWait() != json.getRecordInt("DaysWait", record) ||
            read->getLimitSession() != json.getRecordInt("LimitSession", record) ||
            read->getLimitDay() != json.getRecordInt("LimitDay", record))
            fuzzsupport::fail("ads_config: the limit of '%s' is not its record %d", type.c_str(),
                              record);
    }
    // Checked only when the type is absent, since with a record the answer may be either way.
    if (!last.count(AdsLimits::kPlacementAds) && ads.isPlacementAdsValidForDayLimit())
        fuzzsupport::fail("ads_config: placement ads allowed without a limit record");
    if (!last.count(AdsLimits::kRewardedVideo) && ads.isRewardedVideoValidForDayLimit())
        fuzzsupport::fail("ads_config: rewarded videos allowed without a limit record");
    (void)ads.isBannerAdsValidForDayToShow();
}

}  // namespace

// The input's first byte picks the configuration by its lowest bit, the second is the table size,
// and the rest becomes the cached file. Bytes 01 FF thus start a limits run with a table size of
// -1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::startHeadlessEngine();
    fuzzsupport::Input input(data, size);
    const bool limits = input.takeByte() & 1;
    fuzzsupport::applyTableSizes({{"adssize", input.takeTableSize()}});
    // Read back from UpdateVersion rather than taken from the input, so the checks use the size
    // the parser stored.
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().adssize;
    const std::string folder = GameDataPaths::configCacheFolder();
    static const bool made = engine::FileUtils::getInstance()->createDirectory(folder);
    if (!made)
        fuzzsupport::fail("ads_config: cannot make %s", folder.c_str());
    const std::string cache =
        folder + (limits ? AdsHandler::kLimitConfigFile : AdsHandler::kNetworkConfigFile);
    if (!fuzzsupport::writeFile(cache, input.rest()))
        return 0;

    // The table size and the cache file must be in place by now, because this start-up is what
    // reads them.
    AdsHandler* ads = AdsHandler::getInstance();
    ads->initializeAds();  // offline: the cached configurations
    const JsonReader json(input.rest());
    const std::vector<std::string> fields =
        limits ? std::vector<std::string>{"Type", "DaysWait", "LimitSession", "LimitDay"}
               : std::vector<std::string>{"network", "android"};
    // The checks run only for JSON that fits these fields and the table size; other inputs still
    // exercise the start-up above.
    const ModuleConfigLoader::Shape shape{fields, [tableSize] { return tableSize; }};
    if (shape.fits(json)) {
        if (limits)
            checkLimits(*ads, json, tableSize);
        else
            checkNetworks(*ads, json, tableSize);
    }
    // The handler and its cache file go before the next input, which may pick the other
    // configuration and must not meet this one's leftovers.
    AdsHandler::destroyInstance();
    engine::FileUtils::getInstance()->removeFile(cache);
    fuzzsupport::endFrame();
    return 0;
}
