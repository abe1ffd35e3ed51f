#include "Common/HttpDownloader.h"

#include <filesystem>

#include "Common/ArchiveInstaller.h"
#include "Common/FolderLock.h"
#include "Common/LevelProgressManager.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "engine/storage/FileUtils.h"

namespace {
std::set<std::string>& archivesInFlight() {
    static std::set<std::string> paths;
    return paths;
}
}  // namespace

HttpDownloader::HttpDownloader(std::string url, std::string archivePath, std::string destination)
    : m_url(std::move(url)),
      m_archivePath(std::move(archivePath)),
      m_destination(std::move(destination)) {}

HttpDownloader::~HttpDownloader() {
    if (m_inFlight) {
        archivesInFlight().erase(m_archivePath);
    }
}

void HttpDownloader::httpcallFun(const std::string& url, const ResponseCallback& callback,
                                 const std::string& postData, const std::string& tag) {
    httprequest(engine::HttpRequest::Type::POST, url, callback, postData.data(), postData.size(),
                tag);
}

void HttpDownloader::httprequest(engine::HttpRequest::Type type, const std::string& url,
                                 const ResponseCallback& callback, const char* data,
                                 std::size_t length, const std::string& tag) {
    auto* request = new engine::HttpRequest();
    request->setRequestType(type);
    request->setUrl(url);
    if (data && length > 0) {
        request->setRequestData(data, length);
    }
    request->setTag(tag);
    request->setResponseCallback(callback);
    engine::HttpClient::getInstance()->send(request);
    request->release();
}

void HttpDownloader::httprequest(engine::HttpRequest::Type type, const std::string& url,
                                 const ResponseCallback& callback, const std::string& tag) {
    httprequest(type, url, callback, nullptr, 0, tag);
}

bool HttpDownloader::getzipdata(const std::string& url, const std::string& archivePath,
                                const std::string& destination, const Completion& completion,
                                const std::shared_ptr<LevelProgressManager>& progress) {
    if (isDownloading(archivePath)) {
        return false;
    }
    m_url = url;
    m_archivePath = archivePath;
    m_destination = destination;
    m_completion = completion;
    m_progress = progress;
    archivesInFlight().insert(archivePath);
    m_inFlight = true;
    m_selfWhileDownloading = shared_from_this();

    m_fileDownloader = std::make_unique<engine::Downloader>();
    // The archive is unpacked and deleted at once; a power cut only means fetching it again.
    m_fileDownloader->flushFilesToDisk = false;
    m_fileDownloader->onTaskProgress = [this](const engine::DownloadTask&, int64_t,
                                              int64_t received, int64_t expected) {
        if (!m_progress) {
            return;
        }
        if (expected > 0) {
            m_progress->percent = static_cast<int>(static_cast<float>(received) * 100 / expected);
        }
        m_progress->totalBytes = static_cast<int>(expected);
        m_progress->receivedBytes = static_cast<int>(received);
    };
    m_fileDownloader->onFileTaskSuccess = [this](const engine::DownloadTask&) {
        installInBackground();
    };
    m_fileDownloader->onTaskError = [this](const engine::DownloadTask&, int, int,
                                           const std::string&) { finishDownload(); };
    m_fileDownloader->createDownloadFileTask(url, archivePath, "");
    return true;
}

void HttpDownloader::finishDownload() {
    archivesInFlight().erase(m_archivePath);
    m_inFlight = false;
    // The completion usually holds its owner, which holds this downloader: drop it, or the two
    // would keep each other alive.
    m_completion = nullptr;
    m_progress.reset();
    // Released on a later tick: this runs inside the engine downloader's own callback.
    auto self = std::move(m_selfWhileDownloading);
    engine::Engine::postToMainThread([self]() mutable { self.reset(); });
}

void HttpDownloader::installInBackground() {
    // The archive stays "downloading" until it is installed, so no second fetch races the
    // unpack; this downloader stays alive through m_selfWhileDownloading until then.
    auto self = m_selfWhileDownloading;
    engine::Engine::getInstance()->fileWorkers().post([self] {
        const bool installed = unpack(self->m_archivePath, self->m_destination);
        engine::Engine::postToMainThread([self, installed] {
            if (installed && self->m_completion) {
                self->m_completion(1, true);
            }
            self->finishDownload();
        });
    });
}

bool HttpDownloader::unpack(const std::string& archivePath, const std::string& destination) {
    const auto folderLock = FolderLock::lock(destination);
    const auto result = ArchiveInstaller::install(archivePath, destination);
    if (result == ArchiveInstaller::Result::Corrupt) {
        return false;  // the archive stays; it is removed before the next download starts
    }
    std::error_code ec;
    std::filesystem::remove(archivePath, ec);
    return result == ArchiveInstaller::Result::Installed;
}

bool HttpDownloader::readZipandExtract(const std::string& archivePath,
                                       const std::string& destination,
                                       const Completion& completion) {
    const bool installed = unpack(archivePath, destination);
    if (installed && completion) {
        completion(1, true);
    }
    return installed;
}

void HttpDownloader::mkDir(const std::string& path) {
    auto* files = engine::FileUtils::getInstance();
    if (!files->isDirectoryExist(path)) {
        files->createDirectory(path);
    }
}

bool HttpDownloader::isDirectory(const std::string& path) {
    return ArchiveInstaller::isDirectory(path);
}

bool HttpDownloader::isDownloading(const std::string& archivePath) {
    return archivesInFlight().count(archivePath) > 0;
}
