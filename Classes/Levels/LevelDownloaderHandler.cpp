#include "Levels/LevelDownloaderHandler.h"

#include <algorithm>
#include <chrono>

#include "Common/CommonModuleUtils.h"
#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"

#include "Common/LevelProgressManager.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"

namespace {
constexpr float kFirstRetryDelay = 2;
constexpr float kMaxRetryDelay = 300;
double g_startBudgetMillis = LevelDownloaderHandler::kStartBudgetMillis;

// The packaged catalogues name their files on the build's server; a run pointed at another
// server fetches them there.
void moveOntoCurrentServer(const LevelDownloaderHandler::Records& records) {
    for (const auto& record : records) {
        for (std::string* address : {&record->hdr_zip, &record->hd_zip, &record->sd_zip,
                                     &record->hdr_btn, &record->hd_btn, &record->sd_btn}) {
            *address = Utility::onCurrentServer(*address);
        }
    }
}
}  // namespace

void LevelDownloaderHandler::setStartBudgetMillis(double millis) {
    g_startBudgetMillis = millis;
}

LevelDownloaderHandler* LevelDownloaderHandler::create(const std::string& fileName,
                                                       const std::string& kind,
                                                       const std::string& url) {
    auto* handler = new LevelDownloaderHandler();
    handler->m_fileName = fileName;
    handler->m_kind = kind;
    handler->m_url = url;
    handler->m_downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    if (!handler->init()) {
        delete handler;
        return nullptr;
    }
    handler->autorelease();
    return handler;
}

LevelDownloaderHandler::~LevelDownloaderHandler() {
    engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

bool LevelDownloaderHandler::init() {
    if (!engine::Node::init()) {
        return false;
    }
    if (!CommonModuleUtils::isConnectedToNetwork() || m_kind == "WORLDS") {
        loadLevelsFrmLocal();
    } else {
        loadLevelsFrmServer(m_url, m_kind);
    }
    return true;
}

void LevelDownloaderHandler::loadLevelsFrmLocal() {
    auto* files = engine::FileUtils::getInstance();
    const std::string cache = GameDataPaths::inDataFolder(m_kind + "/" + m_fileName);
    // The world catalogue always comes with the app; the level catalogue's cache is newer.
    if (m_kind == "LEVELS" && files->isFileExist(cache)) {
        if (parseServeJson(files->getStringFromFile(cache))) {
            return;
        }
        engine::logWarning("%s is damaged; the packaged catalogue is used", cache.c_str());
    }
    if (files->isFileExist(m_fileName)) {
        if (parseServeJson(files->getStringFromFile(m_fileName))) {
            moveOntoCurrentServer(m_records);
        }
    } else if (m_kind != "LEVELS" && files->isFileExist(cache)) {
        parseServeJson(files->getStringFromFile(cache));
    }
}

void LevelDownloaderHandler::loadLevelsFrmServer(const std::string& url, const std::string&) {
    if (!Utility::isAppInForeGround) {
        return;
    }
    const std::string body = FormBody().add("gameId", Utility::gameId).add("type", "android").str();
    // The request keeps the handler alive until its reply has been handled, or until the
    // request is dropped unanswered (the client shutting down).
    engine::RefPtr<LevelDownloaderHandler> keepAlive(this);
    m_downloader->httpcallFun(
        url,
        [this, keepAlive](engine::HttpClient* client, engine::HttpResponse* response) {
            (void)keepAlive;
            onHttpRequestCompleted(client, response);
        },
        body, "Levels");
    // Start-up waits for records: past the deadline it goes on with the local copy while the
    // request (and its retries) carry on.
    runLater(UpdateVersion::kStartupDeadlineSeconds, "catalogue_deadline", [this](float) {
        if (m_records.empty()) {
            engine::logWarning(
                "%s catalogue: no usable reply within %.0f s; the local copy is used",
                m_kind.c_str(), UpdateVersion::kStartupDeadlineSeconds);
            loadLevelsFrmLocal();
        }
    });
}

void LevelDownloaderHandler::onHttpRequestCompleted(engine::HttpClient*,
                                                    engine::HttpResponse* response) {
    if (!Utility::isAppInForeGround || !response) {
        return;
    }
    if (response->getResponseCode() == 200) {
        const std::string body = response->getResponseDataString();
        if (parseServeJson(body)) {
            JsonCache::cacheReplyInBackground(body, GameDataPaths::inDataFolder(m_kind + "/"),
                                              m_fileName);
            m_retryDelay = kFirstRetryDelay;
            return;
        }
    }
    // Failed: start from the local copy so the game can run, and ask again later while online.
    if (m_records.empty()) {
        loadLevelsFrmLocal();
    }
    if (CommonModuleUtils::isConnectedToNetwork()) {
        scheduleRetry();
    }
}

void LevelDownloaderHandler::scheduleRetry() {
    const float delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, kMaxRetryDelay);
    runLater(delay, "catalogue_retry", [this](float) { loadLevelsFrmServer(m_url, m_kind); });
}

void LevelDownloaderHandler::runLater(float delay, const std::string& key,
                                      const std::function<void(float)>& callback) {
    // Never paused: the handler is not part of any scene.
    engine::Director::getInstance()->getScheduler()->schedule(callback, this, 0, 0, delay, false,
                                                              key);
}

bool LevelDownloaderHandler::parseServeJson(const std::string& text) {
    auto records =
        CatalogueReader::read(text, UpdateVersion::getInstance()->getTableSizes().levelssize);
    if (!records || !CatalogueReader::isUsable(*records)) {
        return false;
    }
    sortRecords(*records);
    m_records = std::move(*records);
    return true;
}

void LevelDownloaderHandler::sortRecords(Records& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a->orderno != 0 && (b->orderno == 0 || a->orderno < b->orderno);
    });
}

LevelDownloaderHandler::Records LevelDownloaderHandler::getByCategoryModels(int world) const {
    Records result;
    for (const auto& record : m_records) {
        if (record->categorynum == world) {
            result.push_back(record);
        }
    }
    return result;
}

void LevelDownloaderHandler::loadALL_Levelimgs(float) {
    if (m_records.empty()) {
        runLater(2, "load_all_images", [this](float dt) { loadALL_Levelimgs(dt); });
        return;
    }
    for (const auto& record : m_records) {
        if (record->status == 1) {
            queueStart(record, true, false);
        }
    }
    startQueued();
}

void LevelDownloaderHandler::loadALL_Levelzips(float) {
    if (m_records.empty()) {
        runLater(2, "load_all_archives", [this](float dt) { loadALL_Levelzips(dt); });
        return;
    }
    for (const auto& record : m_records) {
        if (record->status == 1) {
            queueStart(record, false, true);
        }
    }
    startQueued();
}

void LevelDownloaderHandler::loadLevelimg(const std::shared_ptr<LevelDownloaderModel>& record) {
    if (record) {
        LevelParser::create(record, true, false, m_kind, std::make_shared<LevelProgressManager>(),
                            {});
    }
}

void LevelDownloaderHandler::loadLevelzip(const std::shared_ptr<LevelDownloaderModel>& record) {
    if (record) {
        LevelParser::create(record, false, true, m_kind, std::make_shared<LevelProgressManager>(),
                            {});
    }
}

void LevelDownloaderHandler::queueStart(const std::shared_ptr<LevelDownloaderModel>& record,
                                        bool button, bool archive) {
    m_pendingStarts.push_back({record, button, archive});
}

void LevelDownloaderHandler::startQueued() {
    using Clock = std::chrono::steady_clock;
    // One budget a frame for every call (the image and archive passes often come together).
    const uint64_t frame = engine::Engine::getInstance()->mainThreadQueue().drainCount();
    if (frame != m_budgetFrame) {
        m_budgetFrame = frame;
        m_budgetSpent = Clock::duration::zero();
    }
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(g_startBudgetMillis));
    const auto start = Clock::now();
    bool first = m_budgetSpent == Clock::duration::zero();
    while (!m_pendingStarts.empty() && (first || m_budgetSpent + (Clock::now() - start) < budget)) {
        first = false;
        const PendingStart next = std::move(m_pendingStarts.front());
        m_pendingStarts.pop_front();
        // One download of an address a pass, however many records name it: the others
        // follow in later passes.
        const std::string url = next.archive ? LevelParser::zipUrlFor(*next.record) : "";
        if (!url.empty() && m_passAddresses.count(url)) {
            continue;
        }
        // Decided now, not when queued: an earlier start may have fetched it meanwhile.
        LevelParser::create(next.record, next.button, next.archive, m_kind,
                            std::make_shared<LevelProgressManager>(), {});
        if (!url.empty() && HttpDownloader::isFetchingAddress(url)) {
            m_passAddresses.insert(url);
        }
    }
    m_budgetSpent += Clock::now() - start;
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    if (m_pendingStarts.empty()) {
        m_passAddresses.clear();  // the pass is over
        scheduler->unschedule("queued_starts", this);
    } else if (!scheduler->isScheduled("queued_starts", this)) {
        scheduler->schedule([this](float) { startQueued(); }, this, 0, false, "queued_starts");
    }
}

void LevelDownloaderHandler::loadDataByCategory(float) {
    auto* worlds = LevelHandler::getInstance()->getWorldCatalogue();
    if (worlds && !worlds->getLevelModels().empty() && !m_records.empty()) {
        const int worldCount = static_cast<int>(worlds->getLevelModels().size());
        for (int w = 1; w <= worldCount; ++w) {
            downloadCatData(w);
        }
    }
    runLater(2, "periodic_archive_pass", [this](float dt) { loadDataByCategory(dt); });
}

void LevelDownloaderHandler::downloadCatData(int world) {
    for (const auto& record : getByCategoryModels(world)) {
        const std::string key = LevelParser::versionKey(m_kind, world, record->l_num);
        // A newer catalogue version reaches installed levels too, not only missing ones.
        if (Utility::getIntDefaults(key.c_str()) >= record->version &&
            Utility::getIntDefaults((key + "_btn").c_str()) >= record->version) {
            continue;
        }
        // Packaged levels show their packaged picture; only hosted ones need theirs fetched.
        queueStart(record, record->status != 0, true);
    }
    startQueued();
}
