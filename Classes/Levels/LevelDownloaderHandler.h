// LevelDownloaderHandler: one content catalogue ("LEVELS" or "WORLDS"): loads it from the
// content server, the cache or the package, keeps the records sorted, answers queries by world
// and schedules the fetches of button images and archives. A node only so that it can be the
// target of scheduled callbacks; it is never added to a scene.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine
class HttpDownloader;
class LevelDownloaderModel;

class LevelDownloaderHandler : public engine::Node {
  public:
    using Records = std::vector<std::shared_ptr<LevelDownloaderModel>>;

    static LevelDownloaderHandler* create(const std::string& fileName, const std::string& kind,
                                          const std::string& url);
    bool init() override;
    ~LevelDownloaderHandler() override;

    void loadLevelsFrmLocal();
    void loadLevelsFrmServer(const std::string& url, const std::string& kind);
    void onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    // Replaces the records with those of a catalogue text; a text that is not a usable
    // catalogue (see CatalogueReader) changes nothing and answers false.
    bool parseServeJson(const std::string& text);

    Records getLevelModels() const { return m_records; }
    Records getByCategoryModels(int world) const;

    void loadALL_Levelimgs(float dt);
    void loadALL_Levelzips(float dt);
    void loadLevelimg(const std::shared_ptr<LevelDownloaderModel>& record);
    void loadLevelzip(const std::shared_ptr<LevelDownloaderModel>& record);
    void loadDataByCategory(float dt);
    void downloadCatData(int world);

    const std::string& getKind() const { return m_kind; }

    // ordered records first by increasing orderno, orderno 0 last.
    static void sortRecords(Records& records);

    // The main-thread time a frame spends starting queued fetches; the rest follow, in order,
    // in later frames (at least one a frame). Starting an archive fetch costs tens of
    // microseconds, so a catalogue of hundreds of levels would otherwise take one long frame,
    // while the network serves only a few transfers at a time anyway.
    static constexpr double kStartBudgetMillis = 4;
    // Tests set a budget of 0 (one start a frame) to see the queue at work.
    static void setStartBudgetMillis(double millis);
    // Records waiting for a later frame to start their fetches.
    std::size_t pendingStarts() const { return m_pendingStarts.size(); }

  private:
    struct PendingStart {
        std::shared_ptr<LevelDownloaderModel> record;
        bool button = false;
        bool archive = false;
    };

    LevelDownloaderHandler() = default;
    void queueStart(const std::shared_ptr<LevelDownloaderModel>& record, bool button, bool archive);
    // Starts queued fetches for the frame's budget; schedules itself for the next frame while
    // any are left.
    void startQueued();
    void scheduleRetry();
    void runLater(float delay, const std::string& key, const std::function<void(float)>& callback);

    std::string m_fileName;
    std::string m_kind;
    std::string m_url;
    std::shared_ptr<HttpDownloader> m_downloader;
    Records m_records;
    std::deque<PendingStart> m_pendingStarts;
    // Archive addresses whose download this pass started (a pass: the queued starts of one
    // burst, spread over frames until the queue is empty).
    std::set<std::string> m_passAddresses;
    // Main-thread queue drains count frames; the time spent starting fetches in this one.
    uint64_t m_budgetFrame = UINT64_MAX;
    std::chrono::steady_clock::duration m_budgetSpent{};
    float m_retryDelay = 2;
};
