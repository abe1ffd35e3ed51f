/*
 * Posts the housekeeping requests to the content server and keeps the table sizes that come back.
 * The sizes travel from loadTablesData through onTableSizesReply to parseServeJson, with
 * loadlocalconfig as the fallback after a bad reply or a missed deadline. parseServeJson raises
 * Utility::isNotified, the flag the deadline timer tests. Replies that act on the object find it
 * through g_instance, so they do nothing once it has been destroyed. The remaining requests only
 * log a failure, show a popup or clear a stored flag.
 */
#include "Common/UpdateVersion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Common/CommonModuleUtils.h"
#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"
#include "Common/JsonReader.h"

#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"

namespace {
UpdateVersion* g_instance = nullptr;

// The presenter sits in a function-local static, created on first use and independent of the
// UpdateVersion object, so it can be installed before the instance exists and survives
// destroyInstance.
std::function<bool()>& updateAlertPresenter() {
    static std::function<bool()> presenter;
    return presenter;
}
constexpr const char* kTableSizesFile = "tableSizes.json";
// The active-user report names the game by its own id.
constexpr const char* kActiveUsersGameId = "25";
// The two timers need separate keys: loadTablesData renews the deadline by its key and must not
// cancel a pending retry with it.
constexpr const char* kTableSizesDeadlineKey = "table_sizes_deadline";
constexpr const char* kTableSizesRetryKey = "table_sizes_retry";
// Successive failures wait 2, 4, 8, 16, 32, 64, 128 and 256 seconds, then 300 each time. The first
// value has to agree with the initialiser of m_retryDelay in the header.
constexpr float kFirstRetryDelay = 2;
constexpr float kMaxRetryDelay = 300;

// The sizes of the tables the game reads records from, each a number (as text) no larger than
// kMaxTableSize: a huge size is no table the game knows. The level table needs at least 1: with
// 0 no level is ever read and start-up waits for good. The others may be 0, which reads no
// record and so switches that feature off (no promotion, no ads, no placements).
struct RequiredSize {
    const char* name;
    int least;
};
constexpr RequiredSize kRequiredSizes[] = {
    {"levelssize", 1},           {"adssize", 0},
    {"moreappssize", 0},         {"placementssize", 0},
    {"placementorderconfig", 0}, {"placementsettingconfig", 0}};
constexpr int kMaxTableSize = 1000;
}  // namespace

// Accepts a reply only if each required size is present as a JSON string and in range. For
// example, "levelssize_1": "0" is refused because its least value is 1, "adssize_1": "0" passes,
// and "1001" fails for any of them. A bare JSON number is refused too, since its kind is not
// String.
bool UpdateVersion::areTableSizesUsable(const JsonReader& json) {
    if (!json.isParsed()) {
        return false;
    }
    for (const RequiredSize& required : kRequiredSizes) {
        const JsonReader::Member* member = json.find(std::string(required.name) + "_1");
        if (!member || member->kind != JsonReader::Kind::String) {
            return false;
        }
        const int size = JsonReader::readInt(member->text);
        if (size < required.least || size > kMaxTableSize) {
            return false;
        }
    }
    return true;
}

UpdateVersion* UpdateVersion::getInstance() {
    if (!g_instance) {
        g_instance = new UpdateVersion();
    }
    return g_instance;
}

// The pointer must be cleared as well as deleted: late replies test it, and getInstance builds a
// new object only when it is null.
void UpdateVersion::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

UpdateVersion::UpdateVersion()
    : m_downloader(std::make_shared<HttpDownloader>(" ", " ", " ")),
      m_tableSizes(std::make_unique<TableSizes>()) {}

UpdateVersion::~UpdateVersion() {
    // Both timers capture this, so they have to be cancelled before the object goes away. The
    // scheduler is reached only through a running director.
    if (engine::Director::ifRunning()) {
        engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    }
}

std::string UpdateVersion::JsonToString(const rapidjson::Document& document) {
    return JsonCache::JsonToString(document);
}

bool UpdateVersion::JsonToFile(const rapidjson::Document& document, const std::string& path) {
    return JsonCache::JsonToFile(document, path);
}

bool UpdateVersion::isFlagYes(const std::string& body) {
    return !body.empty() && body[0] == '1';
}

void UpdateVersion::post(const std::string& path, const std::string& body, const std::string& tag,
                         const std::function<void(engine::HttpResponse*)>& onReply) {
    // onReply is copied into the lambda because the caller's function object may be gone by the
    // time the reply arrives.
    m_downloader->httpcallFun(
        Utility::serverUrl(path),
        [onReply](engine::HttpClient*, engine::HttpResponse* response) { onReply(response); }, body,
        tag);
}

bool UpdateVersion::loadTablesData() {
    if (!Utility::isAppInForeGround) {
        return false;
    }
    post("/zelparse/parseweb/tablesizes.php", FormBody().add("gameId", Utility::gameId).str(),
         "Levels", [](engine::HttpResponse* response) {
             // The lambda does not capture this, since the object may be destroyed while the
             // request is under way; the reply is then dropped.
             if (g_instance)
                 g_instance->onTableSizesReply(response);
         });
    // Start-up waits for the sizes: past the deadline it goes on with the local copy, and a
    // reply that comes later still replaces it.
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    // Removes the deadline of an earlier call, so that the ten seconds count from this request.
    scheduler->unschedule(kTableSizesDeadlineKey, this);
    scheduler->schedule(
        [this](float) {
            // isNotified stays true once sizes have been applied, so the deadline of a later retry
            // does nothing unless Utility::reset has cleared the flag.
            if (!Utility::isNotified) {
                engine::logWarning("table sizes: no reply within %.0f s; the local copy is used",
                                   kStartupDeadlineSeconds);
                loadlocalconfig();
            }
        },
        this, 0, 0, kStartupDeadlineSeconds, false, kTableSizesDeadlineKey);
    return true;
}

void UpdateVersion::onTableSizesReply(engine::HttpResponse* response) {
    if (response && response->getResponseCode() == 200) {
        const std::string body = response->getResponseDataString();
        JsonReader json;
        if (json.parse(body) && areTableSizesUsable(json)) {
            // The body is cached only after it has passed the check, so an unusable reply cannot
            // replace a good local copy.
            JsonCache::cacheReplyInBackground(body, GameDataPaths::configCacheFolder(),
                                              kTableSizesFile);
            parseServeJson(json);
            // A success starts the back-off over, so the next failure waits 2 seconds again.
            m_retryDelay = kFirstRetryDelay;
            return;
        }
        engine::logWarning("table sizes: the reply is not usable; the local copy is used");
    }
    // Ask again later while online, waiting twice as long each time.
    if (CommonModuleUtils::isConnectedToNetwork()) {
        // The current delay is saved before doubling: the first failure schedules a repeat after 2
        // seconds and leaves 4 for the next.
        const float delay = m_retryDelay;
        m_retryDelay = std::min(m_retryDelay * 2, kMaxRetryDelay);
        engine::Director::getInstance()->getScheduler()->schedule(
            [this](float) { loadTablesData(); }, this, 0, 0, delay, false, kTableSizesRetryKey);
    }
    // Runs whether or not a repeat was scheduled, so start-up need not sit out the deadline after
    // a failed reply. A later good reply replaces these sizes.
    loadlocalconfig();
}

void UpdateVersion::loadlocalconfig() {
    auto* files = engine::FileUtils::getInstance();
    // The two parts are joined without a separator, so the folder has to end with its own slash.
    const std::string cache = GameDataPaths::configCacheFolder() + kTableSizesFile;
    JsonReader json;
    if (files->isFileExist(cache)) {
        if (json.parse(files->getStringFromFile(cache)) && areTableSizesUsable(json)) {
            parseServeJson(json);
            return;
        }
        engine::logWarning("%s is damaged; the packaged copy is used", cache.c_str());
    }
    const std::string packaged = std::string("ModuleCommonResources/") + kTableSizesFile;
    if (!files->isFileExist(packaged)) {
        return;
    }
    // The packaged copy does not go through areTableSizesUsable. If it fails to parse,
    // parseServeJson keeps the sizes in force and still ends the wait.
    json.parse(files->getStringFromFile(packaged));
    parseServeJson(json);
}

void UpdateVersion::parseServeJson(const JsonReader& json) {
    if (json.isParsed()) {
        // The new sizes are collected in a separate object and put in place only when complete.
        auto sizes = std::make_unique<TableSizes>();
        sizes->versionNo = json.getRecordInt("versionNo", 1);
        sizes->adssize = json.getRecordInt("adssize", 1);
        sizes->gamenewlevelssize = json.getRecordInt("gamenewlevelssize", 1);
        sizes->gameupdatessize = json.getRecordInt("gameupdatessize", 1);
        sizes->levelcategorysize = json.getRecordInt("levelcategorysize", 1);
        sizes->levelssize = json.getRecordInt("levelssize", 1);
        sizes->moreappssize = json.getRecordInt("moreappssize", 1);
        sizes->placementssize = json.getRecordInt("placementssize", 1);
        sizes->storelinkssize = json.getRecordInt("storelinkssize", 1);
        sizes->usersize = json.getRecordInt("usersize", 1);
        sizes->versionssize = json.getRecordInt("versionssize", 1);
        sizes->placementorderconfig = json.getRecordInt("placementorderconfig", 1);
        sizes->placementsettingconfig = json.getRecordInt("placementsettingconfig", 1);
        sizes->gameCommonSettings = json.getRecordInt("gameCommonSettings", 1);
        // This frees the previous object, so a reference obtained from getTableSizes must not be
        // kept across this call.
        m_tableSizes = std::move(sizes);
    }
    // Set even when the JSON was not parsed: the flag says that the wait is over, not that new
    // sizes arrived.
    Utility::isNotified = true;
}

bool UpdateVersion::checkStoreUpdateNeeded() {
    if (!Utility::isAppInForeGround) {
        return false;
    }
    post("/zelparse/parseweb/andversion.php",
         FormBody().add("gameId", Utility::gameId).add("versionNo", Utility::appVersion).str(),
         "Levels", [](engine::HttpResponse* response) {
             if (g_instance && response && response->getResponseCode() == 200 &&
                 isFlagYes(response->getResponseDataString())) {
                 g_instance->showUpdateAlert();
             }
         });
    return true;
}

// Passing an empty function removes the presenter, and showUpdateAlert then behaves as if the
// popup had been refused.
void UpdateVersion::setUpdateAlertPresenter(std::function<bool()> presenter) {
    updateAlertPresenter() = std::move(presenter);
}

void UpdateVersion::showUpdateAlert() {
    // The popup belongs to the main menu; anywhere else the menu asks again when it is built.
    const auto& presenter = updateAlertPresenter();
    // A missing presenter and one that answers false are treated alike: m_isfirstload stays true
    // so that the check is repeated. It becomes false only once a popup has been shown.
    if (!presenter || !presenter()) {
        Utility::m_isfirstload = true;
        return;
    }
    Utility::m_isfirstload = false;
}

bool UpdateVersion::userupdate() {
    if (!Utility::isAppInForeGround) {
        return false;
    }
    // Captures nothing, so it can serve both requests below and may run after this object is gone.
    const auto reportFailure = [](engine::HttpResponse* response) {
        if (!response || response->getResponseCode() != 200) {
            std::puts("User Update Failed Response");
        }
    };
    post("/zelparse/parseweb/userinsert.php",
         FormBody()
             .add("gameId", Utility::gameId)
             .add("usrname", "QX7")
             .add("gender", "Unknown")
             .str(),
         "Levels", reportFailure);
    post("/zelparse/parseweb/andgamedownloads.php", FormBody().add("gameId", Utility::gameId).str(),
         "Levels", reportFailure);
    return true;
}

bool UpdateVersion::useractive() {
    if (!Utility::isAppInForeGround) {
        return false;
    }
    post("/zelparse/parseweb/andactiveusers.php",
         FormBody().add("gameId", kActiveUsersGameId).str(), "Level",
         [](engine::HttpResponse* response) {
             if (!response || response->getResponseCode() != 200) {
                 std::puts("User Update Failed Response");
             }
         });
    return true;
}

// Does not test isAppInForeGround as the other requests do, so the report can still go out when
// the app is in the background, and the result is always true.
bool UpdateVersion::userinactive() {
    post("/zelparse/parseweb/anduserinactive.php", FormBody().add("gameId", Utility::gameId).str(),
         "Levels", [](engine::HttpResponse* response) {
             if (!response || response->getResponseCode() != 200) {
                 std::puts("User inactive Failed Response");
             }
         });
    return true;
}

bool UpdateVersion::checkLevelUpdateNeeded() {
    if (!Utility::isAppInForeGround) {
        return false;
    }
    // The version is captured by value below, so the reply is compared with the version that was
    // sent, even if the stored one changes meanwhile.
    const std::string localVersion = Utility::getstringDefaults("localVesrionNo");
    post("/zelparse/parseweb/andlevelupdate.php",
         FormBody()
             .add("gameId", Utility::gameId)
             .add("versionNo", localVersion)
             .add("levelNo", 1)
             .str(),
         "Levels", [localVersion](engine::HttpResponse* response) {
             if (!response || response->getResponseCode() != 200) {
                 std::puts("LEVEL UPDATE Failed Response");
                 return;
             }
             JsonReader json;
             json.parse(response->getResponseDataString());
             const std::string serverVersion = json.getString("version", "Unknown");
             const float stored = static_cast<float>(std::atof(localVersion.c_str()));
             const float offered = static_cast<float>(std::atof(serverVersion.c_str()));
             // With "1.2" stored and "1.3" offered the flag is cleared; equal versions leave it
             // alone. An empty stored version counts as 0, so any positive offer clears it. A
             // reply without a version reads as "Unknown", which atof also turns into 0, so it
             // does not clear the flag for a stored version of 0 or more.
             if (stored < offered) {
                 Utility::setboolDefaults("isDownloadsuccess", false);
             }
         });
    return true;
}
