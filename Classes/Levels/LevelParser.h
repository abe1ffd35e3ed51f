// LevelParser: brings one catalogue record's content up to date on the device: the button
// image, the archive, or both, when the stored version is older than the record's. A level's
// button image and archive of a new version are installed together, so its picture and content
// never disagree. Nothing is fetched offline; failed archive fetches back off (ArchiveBackoff),
// and only an archive that is unsafe or keeps failing its published hash is not fetched again
// until its version changes. Each installed folder's marker records the resolution class it was
// fetched for; content of another class stays in use until the current class's copy replaces
// it in the same place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Common/HttpDownloader.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine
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
    // The archive address of record for the current resolution class.
    static std::string zipUrlFor(const LevelDownloaderModel& record);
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
    // The version whose archive was refused for good: unsafe, or failing its published hash
    // again and again. (A key named "_refused" was once written for damage on the way too; it
    // is no longer read, so such levels are fetched again.)
    std::string refusedVersionKey() const { return m_contentKey + "_rejected"; }
    // At start-up: stores for each installed folder of kind the version its marker names (and
    // the button's, when the button came with the archive), so a kill between an install and
    // the store of its versions leaves no mismatch. A folder fetched for another resolution
    // class keeps its files but has its versions forgotten, so it is fetched again.
    static void matchStoredVersions(const std::string& kind);
    // The same for one world: its folder is named from the record (World_<l_num>), not from
    // the numbers its key is built from, so it is matched when the world catalogue arrives. A
    // world whose key a kill kept from being stored after its install is not fetched again.
    static void matchStoredWorldVersion(const LevelDownloaderModel& record);
    // Forgets the versions of installed levels whose marker names no resolution class (content
    // from before markers named one), keeping their files: they stay playable and are fetched
    // again into their places. The number of levels.
    static int forgetContentOfUnknownClass(const std::string& kind);
    // True when the folder's marker names a resolution class other than the current one.
    static bool fetchedForAnotherClass(const std::string& folder);
    // Marks a level's installed content as damaged (a sheet or texture that no longer loads):
    // its version is forgotten, so the next fetch pass installs it again.
    static void forgetInstalledContent(const std::string& kind, int world, int level);
    static std::string buttonVersionKey(const std::string& kind, int world, int level) {
        return versionKey(kind, world, level) + "_btn";
    }

  private:
    LevelParser() = default;
    static bool hasAddress(const std::string& url);
    void startArchiveFetch();
    void onArchiveOutcome(HttpDownloader::ArchiveOutcome outcome, bool withButton);

    std::shared_ptr<LevelDownloaderModel> m_record;
    bool m_fetchButton = false;
    bool m_fetchArchive = false;
    std::shared_ptr<HttpDownloader> m_downloader;
    std::shared_ptr<LevelProgressManager> m_progress;
    std::string m_kind;
    std::string m_buttonFile;
    std::string m_contentKey;
};
