// HttpDownloader: the game's front end for server requests (form POSTs, GETs) and for archive
// downloads that are unpacked into a folder under the writable path. Archive downloads are
// capped each (kArchiveMaxBytes) and together (kPartialDownloadsCap, the bytes of every
// unfinished download in the data folder at once): the download that passes the total stops.
// The total is counted as the bytes arrive. An archive is installed only when it matches the
// SHA-256 its server publishes beside it (URL + ".sha256"); a server that answers there with
// 404, 403 or 410, or with a body that is no hash line (a host's HTML page), publishes none,
// and the archive installs unchecked (said once per run).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/HttpClient.h"

namespace engine {
class Downloader;
}
class LevelProgressManager;

class HttpDownloader : public std::enable_shared_from_this<HttpDownloader> {
  public:
    using ResponseCallback = std::function<void(engine::HttpClient*, engine::HttpResponse*)>;
    using Completion = std::function<void(int, bool)>;

    static constexpr uint64_t kArchiveMaxBytes = 64ull << 20;
    static constexpr int64_t kPartialDownloadsCap = 256ll << 20;
    static constexpr const char* kHashSuffix = ".sha256";
    // A hash file is one line; a longer one is refused.
    static constexpr std::size_t kMaxHashText = 4096;
    static constexpr const char* kHashTask = "sha256";
    // A level's button image is fetched beside its archive into the archive's path + this, and
    // moved into the installed folder.
    static constexpr const char* kButtonSuffix = ".button";
    static constexpr const char* kButtonTask = "button";
    static constexpr uint64_t kMaxButtonBytes = 8ull << 20;
    // Tests lower the total cap to reach it with small transfers.
    static void setPartialDownloadsCap(int64_t bytes);

    // Refused: unsafe (a name outside its folder, a link) or over a cap, whatever the network
    // did; Mismatched: not the bytes its published hash names; Unreadable: not a readable zip,
    // unchecked (no hash published), so possibly damaged on the way.
    enum class ArchiveOutcome {
        Installed,
        DownloadFailed,
        Refused,
        WriteFailed,
        Mismatched,
        Unreadable
    };
    struct ArchiveRequest {
        std::string url;
        std::string archivePath;
        std::string destination;
        // Fetched beside the archive and installed together with it, so a level's picture and
        // content change in one step; empty for none.
        std::string buttonUrl;
        std::string buttonFile;
        // Written into the installed folder's version marker.
        int version = 0;
        std::string resolutionClass;
        // On the main thread, once, whatever happened.
        std::function<void(ArchiveOutcome)> onOutcome;
    };

    HttpDownloader(std::string url, std::string archivePath, std::string destination);
    virtual ~HttpDownloader();

    // The requests carry no state of the downloader: one-line forwards to ServerRequest.
    // POST of postData as given (form-encoded by the caller), tagged.
    void httpcallFun(const std::string& url, const ResponseCallback& callback,
                     const std::string& postData, const std::string& tag);
    void httprequest(engine::HttpRequest::Type type, const std::string& url,
                     const ResponseCallback& callback, const char* data, std::size_t length,
                     const std::string& tag);
    void httprequest(engine::HttpRequest::Type type, const std::string& url,
                     const ResponseCallback& callback, const std::string& tag);

    // Downloads url into archivePath, unpacks it into destination on the install worker (never
    // on the main thread) and then calls completion(1, true) on the main thread.
    // A download into an archive path that is already downloading is not started again; returns
    // false then. Failures are silent: no completion, nothing stored.
    bool getzipdata(const std::string& url, const std::string& archivePath,
                    const std::string& destination, const Completion& completion,
                    const std::shared_ptr<LevelProgressManager>& progress);
    // The general form of getzipdata: false when that archive path is already being fetched.
    bool fetchArchive(const ArchiveRequest& request,
                      const std::shared_ptr<LevelProgressManager>& progress);
    // Unpacks the archive file (see ArchiveInstaller); on success calls completion(1, true) and
    // removes the archive. A corrupt archive stays in place and logs "zipss file corrupt".
    bool readZipandExtract(const std::string& archivePath, const std::string& destination,
                           const Completion& completion);

    static void mkDir(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Archive paths with a download in flight, across all downloaders.
    static bool isDownloading(const std::string& archivePath);
    // True while an archive download from url runs (for any archive path).
    static bool isFetchingAddress(const std::string& url);

    const std::string& getUrl() const { return m_request.url; }

  private:
    // Where each of an archive fetch's requests stands; NotPublished: the server has no hash.
    enum class Part { Pending, Arrived, NotPublished, Failed };
    struct Handoff;

    // Starts the button image's, the archive's and its hash's downloads, all at once.
    void startDownload(const std::shared_ptr<Handoff>& handoff);
    void onProgress(int64_t received, int64_t expected);
    // The hash of url + kHashSuffix is not published; said once per run.
    static void noteHashNotPublished(const std::string& url, const std::string& why);
    // Installs the archive; removes it unless it is corrupt. Safe off the main thread.
    static bool unpack(const std::string& archivePath, const std::string& destination);
    void finishDownload(ArchiveOutcome outcome);

    // The archive fetched (its address, file and destination), also as constructed.
    ArchiveRequest m_request;
    std::shared_ptr<LevelProgressManager> m_progress;
    std::unique_ptr<engine::Downloader> m_fileDownloader;
    bool m_inFlight = false;
    // Counts fetches, so an outcome of an earlier fetch of this downloader is ignored.
    uint64_t m_generation = 0;
    // Keeps this downloader alive while its archive download runs.
    std::shared_ptr<HttpDownloader> m_selfWhileDownloading;
};
