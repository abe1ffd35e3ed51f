// LevelDownloaderHandler: one content catalogue ("LEVELS" or "WORLDS"): loads it from the
// content server, the cache or the package, keeps the records sorted, answers queries by world
// and schedules the fetches of button images and archives. A node only so that it can be the
// target of scheduled callbacks; it is never added to a scene.
#pragma once

#include <functional>
#include <memory>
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
    const std::string& getFileName() const { return m_fileName; }
    // The wait before the next repeat of a failed catalogue request: 2 s doubling to 5 minutes.
    float getRetryDelay() const { return m_retryDelay; }

    // ordered records first by increasing orderno, orderno 0 last.
    static void sortRecords(Records& records);

  private:
    LevelDownloaderHandler() = default;
    void scheduleRetry();
    void runLater(float delay, const std::string& key, const std::function<void(float)>& callback);

    std::string m_fileName;
    std::string m_kind;
    std::string m_url;
    std::shared_ptr<HttpDownloader> m_downloader;
    Records m_records;
    float m_retryDelay = 2;
};
