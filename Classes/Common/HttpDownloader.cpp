#include "Common/HttpDownloader.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "Common/ArchiveInstaller.h"
#include "Common/FolderLock.h"
#include "Common/LevelProgressManager.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Sha256.h"

namespace {
std::set<std::string>& archivesInFlight() {
    static std::set<std::string> paths;
    return paths;
}
int64_t g_partialDownloadsCap = HttpDownloader::kPartialDownloadsCap;

// Bytes received so far by each unfinished archive download (main thread only).
std::map<std::string, int64_t>& partialDownloads() {
    static std::map<std::string, int64_t> bytes;
    return bytes;
}
}  // namespace

HttpDownloader::HttpDownloader(std::string url, std::string archivePath, std::string destination)
    : m_url(std::move(url)),
      m_archivePath(std::move(archivePath)),
      m_destination(std::move(destination)) {}

HttpDownloader::~HttpDownloader() {
    if (m_inFlight) {
        archivesInFlight().erase(m_archivePath);
        partialDownloads().erase(m_archivePath);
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
    ArchiveRequest request;
    request.url = url;
    request.archivePath = archivePath;
    request.destination = destination;
    request.onOutcome = [completion](ArchiveOutcome outcome) {
        if (outcome == ArchiveOutcome::Installed && completion) {
            completion(1, true);
        }
    };
    return fetchArchive(request, progress);
}

bool HttpDownloader::fetchArchive(const ArchiveRequest& request,
                                  const std::shared_ptr<LevelProgressManager>& progress) {
    if (isDownloading(request.archivePath)) {
        return false;
    }
    m_request = request;
    m_url = request.url;
    m_archivePath = request.archivePath;
    m_destination = request.destination;
    m_progress = progress;
    m_extraFiles.clear();
    archivesInFlight().insert(m_archivePath);
    m_inFlight = true;
    ++m_generation;
    m_archive = Part::Pending;
    m_hash = Part::Pending;
    m_button = request.buttonUrl.empty() ? Part::Arrived : Part::Pending;
    m_selfWhileDownloading = shared_from_this();
    // The button image, the archive and its hash are independent requests: all three go out at
    // once, so a level costs one round trip (and one frame) instead of three in a row. The
    // outcome waits for all three, so nothing they write is left behind by a failed fetch.
    startDownload();
    if (request.buttonUrl.empty()) {
        return true;
    }
    auto self = m_selfWhileDownloading;
    const uint64_t generation = m_generation;
    httprequest(
        engine::HttpRequest::Type::GET, request.buttonUrl,
        [self, generation](engine::HttpClient*, engine::HttpResponse* response) {
            if (!self->m_inFlight || self->m_generation != generation) {
                return;
            }
            if (!Utility::isAppInForeGround || !response || response->getResponseCode() != 200) {
                self->m_button = Part::Failed;
            } else {
                const auto* body = response->getResponseData();
                self->m_extraFiles.emplace_back(self->m_request.buttonFile,
                                                std::vector<uint8_t>(body->begin(), body->end()));
                self->m_button = Part::Arrived;
            }
            self->installWhenComplete();
        },
        "levels");
    return true;
}

void HttpDownloader::startDownload() {
    m_fileDownloader = std::make_unique<engine::Downloader>();
    // The archive is unpacked and deleted at once; a power cut only means fetching it again.
    m_fileDownloader->flushFilesToDisk = false;
    m_fileDownloader->onTaskProgress = [this](const engine::DownloadTask& task, int64_t,
                                              int64_t received, int64_t expected) {
        if (task.identifier != kHashTask && m_inFlight) {
            onProgress(received, expected);
        }
    };
    m_fileDownloader->onFileTaskSuccess = [this](const engine::DownloadTask& task) {
        if (!m_inFlight) {
            return;
        }
        if (task.identifier == kHashTask) {
            m_hash = Part::Arrived;
        } else {
            partialDownloads().erase(m_archivePath);
            m_archive = Part::Arrived;
        }
        installWhenComplete();
    };
    m_fileDownloader->onTaskError = [this](const engine::DownloadTask& task, int code, int internal,
                                           const std::string&) {
        if (!m_inFlight) {
            return;
        }
        if (task.identifier != kHashTask) {
            m_archive = Part::Failed;
            installWhenComplete();
            return;
        }
        const int httpStatus = code == engine::Downloader::ERROR_HTTP ? internal : 0;
        if (httpStatus == 404) {
            m_hash = Part::NotPublished;  // an older server: no hash published
        } else {
            // Unverifiable now (network, server error): tried again later.
            const std::string why =
                httpStatus ? "HTTP " + std::to_string(httpStatus) : std::string("not fetched");
            engine::logError("HttpDownloader: %s%s: no usable hash (%s); not installed",
                             m_url.c_str(), kHashSuffix, why.c_str());
            m_hash = Part::Failed;
        }
        installWhenComplete();
    };
    // A phone loses its connection often; a cut archive continues where it stopped.
    m_fileDownloader->resumeCutDownloads = true;
    m_fileDownloader->createDownloadFileTask(m_url, m_archivePath, "", kArchiveMaxBytes);
    // Through the same engine downloader as the archive: a shutdown mid-fetch then reaches this
    // downloader as an error, so it lets go of itself like after a cut archive. A few bytes:
    // fetched whole again.
    m_fileDownloader->resumeCutDownloads = false;
    m_fileDownloader->createDownloadFileTask(m_url + kHashSuffix, m_archivePath + kHashSuffix,
                                             kHashTask, kMaxHashText);
}

void HttpDownloader::installWhenComplete() {
    if (!m_inFlight || m_archive == Part::Pending || m_button == Part::Pending ||
        m_hash == Part::Pending) {
        return;
    }
    if (m_archive == Part::Failed || m_button == Part::Failed || m_hash == Part::Failed) {
        std::error_code ec;
        std::filesystem::remove(m_archivePath + kHashSuffix, ec);
        if (m_archive == Part::Arrived) {
            std::filesystem::remove(m_archivePath, ec);
        }
        finishDownload(ArchiveOutcome::DownloadFailed);
        return;
    }
    installInBackground(m_hash == Part::Arrived);
}

void HttpDownloader::onProgress(int64_t received, int64_t expected) {
    if (m_progress) {
        if (expected > 0) {
            m_progress->percent = static_cast<int>(static_cast<float>(received) * 100 / expected);
        }
        m_progress->totalBytes = static_cast<int>(expected);
        m_progress->receivedBytes = static_cast<int>(received);
    }
    auto& partial = partialDownloads();
    partial[m_archivePath] = received;
    int64_t total = 0;
    for (const auto& [path, bytes] : partial) {
        total += bytes;
    }
    if (total <= g_partialDownloadsCap || !m_inFlight) {
        return;
    }
    engine::logError("HttpDownloader: %s stopped: unfinished downloads hold %lld bytes, over %lld",
                     m_url.c_str(), static_cast<long long>(total),
                     static_cast<long long>(g_partialDownloadsCap));
    partial.erase(m_archivePath);
    // Destroying the engine downloader inside its own callback is not allowed: next tick.
    auto self = m_selfWhileDownloading;
    engine::Engine::postToMainThread([self] {
        self->m_fileDownloader.reset();
        self->finishDownload(ArchiveOutcome::DownloadFailed);
    });
}

void HttpDownloader::setPartialDownloadsCap(int64_t bytes) {
    g_partialDownloadsCap = bytes;
}

void HttpDownloader::finishDownload(ArchiveOutcome outcome) {
    if (!m_inFlight) {
        return;
    }
    archivesInFlight().erase(m_archivePath);
    partialDownloads().erase(m_archivePath);
    m_inFlight = false;
    // The outcome callback usually holds its owner, which holds this downloader: drop it, or
    // the two would keep each other alive.
    auto onOutcome = std::move(m_request.onOutcome);
    m_request = ArchiveRequest();
    m_extraFiles.clear();
    m_progress.reset();
    if (onOutcome) {
        onOutcome(outcome);
    }
    // Released on a later tick: this runs inside the engine downloader's own callback.
    auto self = std::move(m_selfWhileDownloading);
    engine::Engine::postToMainThread([self]() mutable { self.reset(); });
}

void HttpDownloader::installInBackground(bool checkHash) {
    // The archive stays "downloading" until it is installed, so no second fetch races the
    // unpack; this downloader stays alive through m_selfWhileDownloading until then.
    auto self = m_selfWhileDownloading;
    ArchiveInstaller::Options options;
    options.extraFiles = std::move(m_extraFiles);
    options.version = m_request.version;
    const std::string url = m_url;
    const bool queued = engine::Engine::getInstance()->fileWorkers().post(
        [self, options = std::move(options), checkHash, url] {
            if (checkHash) {
                const std::string hashPath = self->m_archivePath + kHashSuffix;
                const std::vector<uint8_t> text =
                    engine::FileUtils::getInstance()->getDataFromFile(hashPath);
                const std::string expectedHash =
                    engine::Sha256::parseHashText(std::string(text.begin(), text.end()));
                std::error_code ec;
                std::filesystem::remove(hashPath, ec);
                if (expectedHash.empty()) {
                    // Unverifiable now (an unreadable hash): tried again later.
                    engine::logError(
                        "HttpDownloader: %s%s: no usable hash (not a SHA-256); not installed",
                        url.c_str(), kHashSuffix);
                    std::filesystem::remove(self->m_archivePath, ec);
                    engine::Engine::postToMainThread(
                        [self] { self->finishDownload(ArchiveOutcome::DownloadFailed); });
                    return;
                }
                const std::string actual = engine::Sha256::ofFile(self->m_archivePath);
                if (actual != expectedHash) {
                    // Swapped or damaged on the way: the installed version stays, and like a
                    // failed download it is fetched again after the back-off.
                    engine::logError(
                        "HttpDownloader: %s refused: SHA-256 %s, its hash file says %s",
                        url.c_str(), actual.c_str(), expectedHash.c_str());
                    std::error_code ec;
                    std::filesystem::remove(self->m_archivePath, ec);
                    engine::Engine::postToMainThread(
                        [self] { self->finishDownload(ArchiveOutcome::DownloadFailed); });
                    return;
                }
            }
            ArchiveInstaller::Result result;
            {
                const auto folderLock = FolderLock::lock(self->m_destination);
                result =
                    ArchiveInstaller::install(self->m_archivePath, self->m_destination, options);
            }
            // A refused or damaged archive is not kept either: it is not fetched again until its
            // version changes, so it would only take room.
            std::error_code ec;
            std::filesystem::remove(self->m_archivePath, ec);
            ArchiveOutcome outcome = ArchiveOutcome::Installed;
            if (result == ArchiveInstaller::Result::Corrupt ||
                result == ArchiveInstaller::Result::Refused) {
                outcome = ArchiveOutcome::Refused;
            } else if (result == ArchiveInstaller::Result::WriteFailed) {
                outcome = ArchiveOutcome::WriteFailed;
            }
            engine::Engine::postToMainThread([self, outcome] { self->finishDownload(outcome); });
        });
    if (!queued) {
        // Shutting down: the archive stays and is installed at the next start.
        finishDownload(ArchiveOutcome::DownloadFailed);
    }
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
