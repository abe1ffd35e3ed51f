#include "Levels/LevelDownloaderHandler.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Common/CommonModuleUtils.h"
#include "Common/FormBody.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/JsonCache.h"
#include "Common/JsonReader.h"

#include "Common/LevelProgressManager.h"
#include "Common/ServerRequest.h"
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
    // init() may already read the files or send the request, so name, kind and address have to be
    // set before it.
    if (!handler->init()) {
        delete handler;
        return nullptr;
    }
    handler->autorelease();
    return handler;
}

LevelDownloaderHandler::~LevelDownloaderHandler() {
    // The scheduled lambdas hold a plain this, so one left behind would run on a deleted object.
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
    const std::string cache = GameDataPaths::inDataFolder(m_kind + "/" + m_fileName);
    // The world catalogue always comes with the app; the level catalogue's cache is newer.
    std::vector<std::string> candidates = {cache, m_fileName};
    if (m_kind != "LEVELS")
        std::swap(candidates[0], candidates[1]);
    // Asked again only when the text it gave was refused.
    auto given = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::size_t>(0);
    readInBackground(
        Source::Local,
        [candidates, given, next]() -> std::optional<std::string> {
            auto* files = engine::FileUtils::getInstance();
            if (!files)
                return std::nullopt;  // the engine is stopping
            if (*given > 0)
                engine::logWarning("%s is damaged; the next local copy is used",
                                   candidates[*given - 1].c_str());
            while (*next < candidates.size()) {
                const std::string& path = candidates[(*next)++];
                if (files->isFileExist(path)) {
                    *given = *next;
                    return files->getStringFromFile(path, JsonReader::kPadding);
                }
            }
            return std::nullopt;
        },
        [candidates, given, packaged = m_fileName](Records& records) {
            if (*given > 0 && candidates[*given - 1] == packaged)
                moveOntoCurrentServer(records);
        });
}

// A server reply read on a file worker as soon as it lands, while the reply itself travels on
// to the main thread: the records are then often in place in the frame that delivers the
// reply instead of a frame later. Whichever of the two ends second hands the records over.
struct LevelDownloaderHandler::EarlyRead {
    std::mutex mutex;
    bool started = false;    // guarded: a worker reads the body (the callback sees none)
    bool finished = false;   // guarded: the worker's read has ended
    bool replySeen = false;  // guarded: the main thread counts the read in flight
    uint64_t read = 0;       // guarded: its number, given by the main thread
    std::shared_ptr<Records> records;
    std::shared_ptr<std::string> text;
};

void LevelDownloaderHandler::loadLevelsFrmServer(const std::string& url, const std::string&) {
    if (!Utility::isAppInForeGround) {
        return;
    }
    const std::string body = FormBody().add("gameId", Utility::gameId).add("type", "android").str();
    // The request keeps the handler alive until its reply has been handled, or until the
    // request is dropped unanswered (the client shutting down).
    engine::RefPtr<LevelDownloaderHandler> keepAlive(this);
    auto early = std::make_shared<EarlyRead>();
    // The table size in force when the request goes out: the hook runs on the network worker.
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().levelssize;
    std::weak_ptr<bool> alive = m_alive;
    ServerRequest::post(
        url,
        [this, keepAlive, early](engine::HttpClient* client, engine::HttpResponse* response) {
            (void)keepAlive;
            onServerReply(client, response, early);
        },
        body, "Levels",
        [this, early, tableSize, alive](long status, std::vector<char>& reply) {
            if (status != 200)
                return;
            auto taken = std::make_shared<std::vector<char>>(std::move(reply));
            auto* engine = engine::Engine::getInstance();
            const bool posted =
                engine && engine->fileWorkers().post([this, early, tableSize, alive, taken] {
                    std::string text;
                    text.reserve(taken->size() + JsonReader::kPadding);  // parsed where it lies
                    text.assign(taken->begin(), taken->end());
                    std::vector<char>().swap(*taken);
                    std::shared_ptr<Records> records;
                    auto found = CatalogueReader::read(text, tableSize, text.capacity());
                    if (found && CatalogueReader::isUsable(*found)) {
                        sortRecords(*found);
                        records = std::make_shared<Records>(std::move(*found));
                    }
                    std::lock_guard<std::mutex> lock(early->mutex);
                    early->finished = true;
                    early->records = records;
                    if (records)
                        early->text = std::make_shared<std::string>(std::move(text));
                    if (early->replySeen) {
                        engine::Engine::postToMainThread([this, alive, early] {
                            if (!alive.expired())
                                onRead(Source::Server, early->read, early->records, early->text);
                        });
                    }
                });
            if (posted) {
                std::lock_guard<std::mutex> lock(early->mutex);
                early->started = true;
            } else {
                reply = std::move(*taken);  // shutting down: the callback has it back
            }
        });
    // Start-up waits for records: past the deadline it goes on with the local copy while the
    // request (and its retries) carry on.
    runLater(UpdateVersion::kStartupDeadlineSeconds, "catalogue_deadline", [this](float) {
        if (m_records.empty() && !isReading()) {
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
    if (response->getResponseCode() != 200) {
        onServerFailed();
        return;
    }
    // The reply's bytes go to the worker as they are; the text is made there.
    auto body = std::make_shared<std::vector<char>>();
    body->swap(response->mutableData());
    readInBackground(Source::Server, [body]() -> std::optional<std::string> {
        if (body->empty() && body->capacity() == 0)
            return std::nullopt;  // given once
        std::string text;
        text.reserve(body->size() + JsonReader::kPadding);  // parsed where it lies
        text.assign(body->begin(), body->end());
        std::vector<char>().swap(*body);
        return text;
    });
}

void LevelDownloaderHandler::onServerReply(engine::HttpClient* client,
                                           engine::HttpResponse* response,
                                           const std::shared_ptr<EarlyRead>& early) {
    {
        std::unique_lock<std::mutex> lock(early->mutex);
        if (early->started && Utility::isAppInForeGround && response &&
            response->getResponseCode() == 200) {
            early->read = ++m_readsStarted;
            ++m_readsInFlight;
            early->replySeen = true;
            if (!early->finished)
                return;  // the worker hands the records over when it is done
            lock.unlock();
            onRead(Source::Server, early->read, early->records, early->text);
            return;
        }
    }
    onHttpRequestCompleted(client, response);
}

void LevelDownloaderHandler::onServerFailed() {
    // Failed: start from the local copy so the game can run, and ask again later while online.
    if (m_records.empty()) {
        loadLevelsFrmLocal();
    }
    if (CommonModuleUtils::isConnectedToNetwork()) {
        scheduleRetry();
    }
}

void LevelDownloaderHandler::readInBackground(Source source,
                                              std::function<std::optional<std::string>()> load,
                                              std::function<void(Records&)> adjust) {
    const uint64_t read = ++m_readsStarted;
    ++m_readsInFlight;
    const int tableSize = UpdateVersion::getInstance()->getTableSizes().levelssize;
    std::weak_ptr<bool> alive = m_alive;
    const bool posted = engine::Engine::getInstance()->fileWorkers().post(
        [this, alive, source, read, tableSize, load = std::move(load), adjust = std::move(adjust)] {
            std::shared_ptr<Records> records;
            std::shared_ptr<std::string> text;
            while (auto loaded = load()) {
                auto found = CatalogueReader::read(*loaded, tableSize, loaded->capacity());
                if (found && CatalogueReader::isUsable(*found)) {
                    if (adjust)
                        adjust(*found);
                    sortRecords(*found);
                    records = std::make_shared<Records>(std::move(*found));
                    // Only a reply is cached; a local text is freed here, not in a frame.
                    if (source == Source::Server)
                        text = std::make_shared<std::string>(std::move(*loaded));
                    break;
                }
            }
            // `this` is only looked at on the main thread, where it is destroyed, and only
            // while alive.
            engine::Engine::postToMainThread([this, alive, source, read, records, text] {
                if (!alive.expired())
                    onRead(source, read, records, text);
            });
        });
    if (!posted)
        --m_readsInFlight;  // shutting down: nothing more is read
}

void LevelDownloaderHandler::onRead(Source source, uint64_t read, std::shared_ptr<Records> records,
                                    std::shared_ptr<std::string> text) {
    --m_readsInFlight;
    if (source == Source::Server) {
        if (records) {
            // A later reply that was read first stays.
            if (read > m_serverReadApplied) {
                m_serverReadApplied = read;
                replaceRecords(std::move(*records));
            }
            JsonCache::cacheReplyInBackground(
                std::move(*text), GameDataPaths::inDataFolder(m_kind + "/"), m_fileName);
            m_retryDelay = kFirstRetryDelay;
        } else {
            onServerFailed();
        }
    } else if (records && m_records.empty()) {
        replaceRecords(std::move(*records));
    }
    if (m_readsInFlight == 0) {
        auto waiting = std::move(m_whenRead);
        m_whenRead.clear();
        for (auto& then : waiting)
            then();
    }
}

void LevelDownloaderHandler::replaceRecords(Records records) {
    // Freeing 10^4 records and their addresses takes milliseconds: the old ones go on a worker
    // (what still holds one, a queued fetch, keeps it).
    auto old = std::make_shared<Records>(std::move(m_records));
    m_records = std::move(records);
    if (m_kind == "WORLDS") {
        for (const auto& record : m_records)
            LevelParser::matchStoredWorldVersion(*record);
    }
    if (!old->empty())
        engine::Engine::getInstance()->fileWorkers().post([old] { old->clear(); });
}

void LevelDownloaderHandler::whenRead(std::function<void()> then) {
    if (isReading())
        m_whenRead.push_back(std::move(then));
    else
        then();
}

void LevelDownloaderHandler::scheduleRetry() {
    // The wait is taken before doubling: 2, 4, 8 and so on up to 256, then 300 s; a usable reply
    // sets it back to 2.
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
    // Replaced by hand: a server read still in flight is older than these records.
    m_serverReadApplied = m_readsStarted;
    return true;
}

void LevelDownloaderHandler::sortRecords(Records& records) {
    // Orders 0, 3, 1, 0 become 1, 3, 0, 0. Two zeros compare false both ways, which keeps the
    // ordering strict, and the stable sort leaves equal orders in catalogue order.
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
    if (m_records.empty() && isReading()) {
        whenRead([this] { loadALL_Levelimgs(0); });
        return;
    }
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
    if (m_records.empty() && isReading()) {
        whenRead([this] { loadALL_Levelzips(0); });
        return;
    }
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
    // A world archive that failed (a server briefly away at start) is asked for again in later
    // passes, as level archives are by the periodic pass; a current world starts no fetch, one
    // that failed waits out its back-off, and a refused one its next version.
    if (m_kind != "LEVELS")
        runLater(2, "world_archive_pass", [this](float dt) { loadALL_Levelzips(dt); });
}

void LevelDownloaderHandler::loadLevelimg(const std::shared_ptr<LevelDownloaderModel>& record) {
    // Starts at once, outside the queue and its frame budget; a null record is ignored.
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
    // The entry shares ownership, so its record survives a catalogue reload while it waits.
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
    // Worlds are taken to be numbered from 1 to the number of world records, so both catalogues
    // must be loaded first; until then the pass does nothing but come back in 2 s.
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
