// HttpDownloader: the game's front end for server requests (form POSTs, GETs) and for archive
// downloads that are unpacked into a folder under the writable path.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/network/HttpClient.h"

namespace engine {
class Downloader;
}
class LevelProgressManager;

class HttpDownloader : public std::enable_shared_from_this<HttpDownloader> {
  public:
    using ResponseCallback = std::function<void(engine::HttpClient*, engine::HttpResponse*)>;
    using Completion = std::function<void(int, bool)>;

    HttpDownloader(std::string url, std::string archivePath, std::string destination);
    virtual ~HttpDownloader();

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
    // Unpacks the archive file (see ArchiveInstaller); on success calls completion(1, true) and
    // removes the archive. A corrupt archive stays in place and logs "zipss file corrupt".
    bool readZipandExtract(const std::string& archivePath, const std::string& destination,
                           const Completion& completion);

    static void mkDir(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Archive paths with a download in flight, across all downloaders.
    static bool isDownloading(const std::string& archivePath);

    const std::string& getUrl() const { return m_url; }

  private:
    void installInBackground();
    // Installs the archive; removes it unless it is corrupt. Safe off the main thread.
    static bool unpack(const std::string& archivePath, const std::string& destination);
    void finishDownload();

    std::string m_url;
    std::string m_archivePath;
    std::string m_destination;
    Completion m_completion;
    std::shared_ptr<LevelProgressManager> m_progress;
    std::unique_ptr<engine::Downloader> m_fileDownloader;
    bool m_inFlight = false;
    // Keeps this downloader alive while its archive download runs.
    std::shared_ptr<HttpDownloader> m_selfWhileDownloading;
};
