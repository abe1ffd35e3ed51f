// LevelParser: brings one catalogue record's content up to date on the device: the button
// image, the archive, or both, when the stored version is older than the record's.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine
class HttpDownloader;
class LevelDownloaderModel;
class LevelProgressManager;

class LevelParser : public std::enable_shared_from_this<LevelParser> {
  public:
    // Decides and starts the fetches. The completion argument is not used (the parser
    // completes through onLevelDataDownloaded); callers pass an empty callable.
    static std::shared_ptr<LevelParser> create(
        const std::shared_ptr<LevelDownloaderModel>& record, bool fetchButton, bool fetchArchive,
        const std::string& kind, const std::shared_ptr<LevelProgressManager>& progress,
        const std::function<void(int, bool)>& completion);
    virtual ~LevelParser() = default;
    virtual bool init();

    std::string getBtnUrl() const;
    std::string getZipUrl() const;
    std::string getZipPath() const;
    std::string getUnlinkpath() const;
    // Removes a stale archive file at getZipPath().
    void isZipExits() const;
    void parseBtnImage();
    void parseLevelZips();
    void onRequestImgCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void onLevelDataDownloaded();

    // "%s_Version_%d_%d" with kind, world and level number.
    static std::string versionKey(const std::string& kind, int world, int level);
    static std::string buttonVersionKey(const std::string& kind, int world, int level) {
        return versionKey(kind, world, level) + "_btn";
    }

  private:
    LevelParser() = default;

    std::shared_ptr<LevelDownloaderModel> m_record;
    bool m_fetchButton = false;
    bool m_fetchArchive = false;
    std::shared_ptr<HttpDownloader> m_downloader;
    std::shared_ptr<LevelProgressManager> m_progress;
    std::string m_kind;
    std::string m_buttonFile;
    std::string m_contentKey;
};
