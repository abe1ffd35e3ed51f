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
#include <optional>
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

    // Reads the cached, else the packaged catalogue on a worker; its records replace none that
    // are already in place (a server reply that landed first wins).
    void loadLevelsFrmLocal();
    void loadLevelsFrmServer(const std::string& url, const std::string& kind);
    // A 200 reply is read on a worker; its records replace the current ones once read.
    void onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    // Replaces the records with those of a catalogue text, on the calling thread; a text that
    // is not a usable catalogue (see CatalogueReader) changes nothing and answers false.
    bool parseServeJson(const std::string& text);
    // A catalogue is being read on a worker: its records are not in place yet. Reading 10^4
    // records takes several milliseconds, so it never runs in a frame.
    bool isReading() const { return m_readsInFlight > 0; }
    // Runs `then` on the main thread once no read is in flight (at once when none is).
    void whenRead(std::function<void()> then);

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
    // Where a read's text came from: a server reply replaces the records, a local copy only
    // fills an empty catalogue.
    enum class Source { Server, Local };
    struct EarlyRead;
    // The reply of a request whose body a worker already reads (see loadLevelsFrmServer).
    void onServerReply(engine::HttpClient* client, engine::HttpResponse* response,
                       const std::shared_ptr<EarlyRead>& early);
    // Reads on a worker the first usable catalogue `load` gives (it is asked again until it
    // gives nothing), `adjust` applied to its records there, then hands them to onRead on the
    // main thread.
    void readInBackground(Source source, std::function<std::optional<std::string>()> load,
                          std::function<void(Records&)> adjust = {});
    void onRead(Source source, uint64_t read, std::shared_ptr<Records> records,
                std::shared_ptr<std::string> text);
    // In place of the current records, which are freed off the main thread.
    void replaceRecords(Records records);
    // A server reply was refused or failed: the local copy, and a later retry while online.
    void onServerFailed();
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
    int m_readsInFlight = 0;
    uint64_t m_readsStarted = 0;
    uint64_t m_serverReadApplied = 0;  // the newest server read whose records are in place
    std::vector<std::function<void()>> m_whenRead;
    // Results of reads land on the main thread only while the handler lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
