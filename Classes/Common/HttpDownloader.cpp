#include "Common/HttpDownloader.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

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

// One archive fetch's parts as the network worker sees them land. The last part to settle hands
// the fetch over: to the install workers straight from the network thread when all arrived, so
// an install never waits for a main-thread frame, or back to the main thread as a failure.
struct HttpDownloader::Handoff {
    // Set before the first transfer starts, then only read.
    std::weak_ptr<HttpDownloader> owner;
    uint64_t generation = 0;
    std::string url;
    std::string archivePath;
    std::string destination;
    std::string buttonPath;  // empty: no button image with this archive
    ArchiveInstaller::Options options;

    std::mutex mutex;
    Part archive = Part::Pending;  // guarded by mutex
    Part hash = Part::Pending;     // guarded by mutex
    Part button = Part::Pending;   // guarded by mutex
    bool handedOver = false;       // guarded by mutex

    // Any thread: the part of `task` ended with `code` (a Downloader error code).
    static void settle(const std::shared_ptr<Handoff>& handoff, const engine::DownloadTask& task,
                       int code, int internal) {
        bool install = false;
        {
            std::lock_guard<std::mutex> lock(handoff->mutex);
            Part& part = task.identifier == kHashTask     ? handoff->hash
                         : task.identifier == kButtonTask ? handoff->button
                                                          : handoff->archive;
            if (code == engine::Downloader::ERROR_NO_ERROR) {
                part = Part::Arrived;
            } else if (&part == &handoff->hash && code == engine::Downloader::ERROR_HTTP &&
                       internal == 404) {
                part = Part::NotPublished;  // an older server: no hash published
            } else {
                part = Part::Failed;
                if (&part == &handoff->hash) {
                    // Unverifiable now (network, server error): tried again later. A server
                    // answering wrongly is worth an error; no connection (offline) is not.
                    const bool answered = code == engine::Downloader::ERROR_HTTP;
                    engine::log(
                        answered ? engine::LogLevel::Error : engine::LogLevel::Warning,
                        "HttpDownloader: %s%s: no usable hash (%s); not installed",
                        handoff->url.c_str(), kHashSuffix,
                        answered
                            ? ("HTTP " + std::to_string(internal)).c_str()
                            : ("not fetched, network error " + std::to_string(internal)).c_str());
                }
            }
            if (handoff->handedOver || handoff->archive == Part::Pending ||
                handoff->hash == Part::Pending || handoff->button == Part::Pending) {
                return;
            }
            handoff->handedOver = true;
            install = handoff->archive == Part::Arrived && handoff->hash != Part::Failed &&
                      handoff->button == Part::Arrived;
        }
        if (install) {
            installInBackground(handoff);
        } else {
            fail(handoff);
        }
    }

    // Any thread: drops what arrived and reports the failure on the main thread.
    static void fail(const std::shared_ptr<Handoff>& handoff) {
        std::error_code ec;
        std::filesystem::remove(handoff->archivePath + kHashSuffix, ec);
        std::filesystem::remove(handoff->archivePath, ec);
        if (!handoff->buttonPath.empty()) {
            std::filesystem::remove(handoff->buttonPath, ec);
        }
        finishOnMainThread(handoff, ArchiveOutcome::DownloadFailed);
    }

    static void finishOnMainThread(const std::shared_ptr<Handoff>& handoff,
                                   ArchiveOutcome outcome) {
        engine::Engine::postToMainThread(
            [owner = handoff->owner, generation = handoff->generation, outcome] {
                if (auto downloader = owner.lock();
                    downloader && downloader->m_generation == generation) {
                    downloader->finishDownload(outcome);
                }
            });
    }

    static void installInBackground(const std::shared_ptr<Handoff>& handoff);
};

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
    archivesInFlight().insert(m_archivePath);
    m_inFlight = true;
    ++m_generation;
    m_selfWhileDownloading = shared_from_this();

    auto handoff = std::make_shared<Handoff>();
    handoff->owner = m_selfWhileDownloading;
    handoff->generation = m_generation;
    handoff->url = m_url;
    handoff->archivePath = m_archivePath;
    handoff->destination = m_destination;
    handoff->options.version = request.version;
    handoff->options.resolutionClass = request.resolutionClass;
    if (request.buttonUrl.empty()) {
        handoff->button = Part::Arrived;
    } else {
        handoff->buttonPath = m_archivePath + kButtonSuffix;
        handoff->options.movedFiles.emplace_back(request.buttonFile, handoff->buttonPath);
    }
    startDownload(handoff);
    return true;
}

void HttpDownloader::startDownload(const std::shared_ptr<Handoff>& handoff) {
    m_fileDownloader = std::make_unique<engine::Downloader>();
    // The archive is unpacked and deleted at once; a power cut only means fetching it again.
    m_fileDownloader->flushFilesToDisk = false;
    m_fileDownloader->onTaskProgress = [this](const engine::DownloadTask& task, int64_t,
                                              int64_t received, int64_t expected) {
        if (task.identifier.empty() && m_inFlight) {
            onProgress(received, expected);
        }
    };
    m_fileDownloader->onFileTaskSuccess = [this](const engine::DownloadTask& task) {
        if (task.identifier.empty()) {
            partialDownloads().erase(m_archivePath);
        }
    };
    // Holds the hand-off, never this downloader: it may run after this downloader is gone.
    m_fileDownloader->onTaskFinishedOnWorker = [handoff](const engine::DownloadTask& task, int code,
                                                         int internal) {
        Handoff::settle(handoff, task, code, internal);
    };
    // The button image, the archive and its hash are independent requests: all three go out at
    // once, so a level costs one round trip instead of three in a row. All go through this one
    // engine downloader: a shutdown mid-fetch reaches each as a cancel, so the fetch lets go of
    // itself like after a cut archive.
    if (!handoff->buttonPath.empty()) {
        m_fileDownloader->createDownloadFileTask(m_request.buttonUrl, handoff->buttonPath,
                                                 kButtonTask, kMaxButtonBytes);
    }
    // A phone loses its connection often; a cut archive continues where it stopped.
    m_fileDownloader->resumeCutDownloads = true;
    m_fileDownloader->createDownloadFileTask(m_url, m_archivePath, "", kArchiveMaxBytes);
    // A few bytes: fetched whole again.
    m_fileDownloader->resumeCutDownloads = false;
    m_fileDownloader->createDownloadFileTask(m_url + kHashSuffix, m_archivePath + kHashSuffix,
                                             kHashTask, kMaxHashText);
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
    m_progress.reset();
    if (onOutcome) {
        onOutcome(outcome);
    }
    // Released on a later tick: this runs inside the engine downloader's own callback.
    auto self = std::move(m_selfWhileDownloading);
    engine::Engine::postToMainThread([self]() mutable { self.reset(); });
}

void HttpDownloader::Handoff::installInBackground(const std::shared_ptr<Handoff>& handoff) {
    // The archive stays "downloading" until it is installed, so no second fetch races the
    // unpack; the downloader stays alive through m_selfWhileDownloading until then, and the
    // job holds only the hand-off.
    const bool queued = engine::Engine::getInstance()->fileWorkers().post([handoff] {
        const std::string& archivePath = handoff->archivePath;
        const std::string& url = handoff->url;
        std::error_code ec;
        if (handoff->hash == Part::Arrived) {
            const std::string hashPath = archivePath + kHashSuffix;
            const std::vector<uint8_t> text =
                engine::FileUtils::getInstance()->getDataFromFile(hashPath);
            const std::string expectedHash =
                engine::Sha256::parseHashText(std::string(text.begin(), text.end()));
            std::filesystem::remove(hashPath, ec);
            const std::string actual =
                expectedHash.empty() ? std::string() : engine::Sha256::ofFile(archivePath);
            if (expectedHash.empty()) {
                // Unverifiable now (an unreadable hash): tried again later.
                engine::logError(
                    "HttpDownloader: %s%s: no usable hash (not a SHA-256); not installed",
                    url.c_str(), kHashSuffix);
            } else if (actual != expectedHash) {
                // Swapped or damaged on the way: the installed version stays, and like a
                // failed download it is fetched again after the back-off.
                engine::logError("HttpDownloader: %s refused: SHA-256 %s, its hash file says %s",
                                 url.c_str(), actual.c_str(), expectedHash.c_str());
            }
            if (expectedHash.empty() || actual != expectedHash) {
                fail(handoff);
                return;
            }
        }
        ArchiveInstaller::Result result;
        {
            const auto folderLock = FolderLock::lock(handoff->destination);
            result = ArchiveInstaller::install(archivePath, handoff->destination, handoff->options);
        }
        // A refused or damaged archive is not kept either: it is not fetched again until its
        // version changes, so it would only take room.
        std::filesystem::remove(archivePath, ec);
        if (!handoff->buttonPath.empty()) {
            std::filesystem::remove(handoff->buttonPath, ec);  // left when the install failed
        }
        ArchiveOutcome outcome = ArchiveOutcome::Installed;
        if (result == ArchiveInstaller::Result::Corrupt ||
            result == ArchiveInstaller::Result::Refused) {
            outcome = ArchiveOutcome::Refused;
        } else if (result == ArchiveInstaller::Result::WriteFailed) {
            outcome = ArchiveOutcome::WriteFailed;
        }
        finishOnMainThread(handoff, outcome);
    });
    if (!queued) {
        // Shutting down: the archive stays and is installed at the next start.
        finishOnMainThread(handoff, ArchiveOutcome::DownloadFailed);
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
