#include "Common/HttpDownloader.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "Common/ArchiveInstaller.h"
#include "Common/FolderLock.h"
#include "Common/LevelProgressManager.h"
#include "Common/ServerRequest.h"
#include "Common/Utility.h"
#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/network/DownloadBudget.h"
#include "engine/network/Downloader.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Sha256.h"

namespace {
std::set<std::string>& archivesInFlight() {
    static std::set<std::string> paths;
    return paths;
}

// Addresses of those downloads, one entry per download (several may fetch one address).
std::multiset<std::string>& addressesInFlight() {
    static std::multiset<std::string> urls;
    return urls;
}

void forgetAddress(const std::string& url) {
    auto& urls = addressesInFlight();
    if (const auto found = urls.find(url); found != urls.end()) {
        urls.erase(found);
    }
}

// Every unfinished archive download counts against it, byte by byte as they arrive.
const std::shared_ptr<engine::DownloadBudget>& partialDownloadsBudget() {
    static const auto budget =
        std::make_shared<engine::DownloadBudget>(HttpDownloader::kPartialDownloadsCap);
    return budget;
}

// Statuses of hosts that keep no file at an address: nothing is published there.
bool meansNotPublished(int status) {
    return status == 404 || status == 403 || status == 410;
}

std::atomic<bool> g_saidHashNotPublished{false};
}  // namespace

HttpDownloader::HttpDownloader(std::string url, std::string archivePath, std::string destination) {
    m_request.url = std::move(url);
    m_request.archivePath = std::move(archivePath);
    m_request.destination = std::move(destination);
}

HttpDownloader::~HttpDownloader() {
    if (m_inFlight) {
        archivesInFlight().erase(m_request.archivePath);
        forgetAddress(m_request.url);
    }
}

void HttpDownloader::httpcallFun(const std::string& url, const ResponseCallback& callback,
                                 const std::string& postData, const std::string& tag) {
    ServerRequest::post(url, callback, postData, tag);
}

void HttpDownloader::httprequest(engine::HttpRequest::Type type, const std::string& url,
                                 const ResponseCallback& callback, const char* data,
                                 std::size_t length, const std::string& tag) {
    ServerRequest::send(type, url, callback, data, length, tag);
}

void HttpDownloader::httprequest(engine::HttpRequest::Type type, const std::string& url,
                                 const ResponseCallback& callback, const std::string& tag) {
    ServerRequest::send(type, url, callback, nullptr, 0, tag);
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
    bool hashAnswered = false;     // guarded by mutex: the hash failed with an HTTP status
    int hashStatus = 0;            // guarded by mutex

    // Any thread: the part of `task` ended with `code` (a Downloader error code).
    static void settle(const std::shared_ptr<Handoff>& handoff, const engine::DownloadTask& task,
                       int code, int internal) {
        bool install = false;
        {
            std::lock_guard<std::mutex> lock(handoff->mutex);
            Part& part = task.identifier == kHashTask     ? handoff->hash
                         : task.identifier == kButtonTask ? handoff->button
                                                          : handoff->archive;
            const bool isHash = &part == &handoff->hash;
            if (code == engine::Downloader::ERROR_NO_ERROR) {
                part = Part::Arrived;
            } else if (isHash && code == engine::Downloader::ERROR_HTTP &&
                       meansNotPublished(internal)) {
                part = Part::NotPublished;
                noteHashNotPublished(handoff->url, "HTTP " + std::to_string(internal));
            } else if (isHash && code == engine::Downloader::ERROR_TOO_LARGE) {
                part = Part::NotPublished;  // a page, not a hash line
                noteHashNotPublished(handoff->url, "larger than a hash file");
            } else {
                part = Part::Failed;
                if (isHash) {
                    handoff->hashAnswered = code == engine::Downloader::ERROR_HTTP;
                    handoff->hashStatus = internal;
                }
            }
            if (handoff->handedOver || handoff->archive == Part::Pending ||
                handoff->hash == Part::Pending || handoff->button == Part::Pending) {
                return;
            }
            handoff->handedOver = true;
            install = handoff->archive == Part::Arrived && handoff->hash != Part::Failed &&
                      handoff->button == Part::Arrived;
            if (handoff->archive == Part::Arrived && handoff->hash == Part::Failed) {
                // Unverifiable now (network, server error): tried again after the back-off. A
                // server answering wrongly is worth an error, a lost connection a warning; a
                // failed archive has said so itself.
                engine::log(
                    handoff->hashAnswered ? engine::LogLevel::Error : engine::LogLevel::Warning,
                    "HttpDownloader: %s%s: no usable hash (%s); not installed",
                    handoff->url.c_str(), kHashSuffix,
                    handoff->hashAnswered ? ("HTTP " + std::to_string(handoff->hashStatus)).c_str()
                                          : "not fetched: the connection failed");
            }
        }
        if (install) {
            installInBackground(handoff);
        } else {
            fail(handoff);
        }
    }

    // Any thread: drops what arrived and reports the failure on the main thread.
    static void fail(const std::shared_ptr<Handoff>& handoff,
                     ArchiveOutcome outcome = ArchiveOutcome::DownloadFailed) {
        std::error_code ec;
        std::filesystem::remove(handoff->archivePath + kHashSuffix, ec);
        std::filesystem::remove(handoff->archivePath, ec);
        if (!handoff->buttonPath.empty()) {
            std::filesystem::remove(handoff->buttonPath, ec);
        }
        finishOnMainThread(handoff, outcome);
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
    m_progress = progress;
    archivesInFlight().insert(m_request.archivePath);
    addressesInFlight().insert(m_request.url);
    m_inFlight = true;
    ++m_generation;
    m_selfWhileDownloading = shared_from_this();

    auto handoff = std::make_shared<Handoff>();
    handoff->owner = m_selfWhileDownloading;
    handoff->generation = m_generation;
    handoff->url = m_request.url;
    handoff->archivePath = m_request.archivePath;
    handoff->destination = m_request.destination;
    handoff->options.version = request.version;
    handoff->options.resolutionClass = request.resolutionClass;
    if (request.buttonUrl.empty()) {
        handoff->button = Part::Arrived;
    } else {
        handoff->buttonPath = m_request.archivePath + kButtonSuffix;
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
    m_fileDownloader->budget = partialDownloadsBudget();
    m_fileDownloader->createDownloadFileTask(m_request.url, m_request.archivePath, "",
                                             kArchiveMaxBytes);
    // A few bytes: fetched whole again. Whether a failure matters is decided in settle(),
    // which logs it: a missing hash is expected of many servers.
    m_fileDownloader->resumeCutDownloads = false;
    m_fileDownloader->budget = nullptr;
    m_fileDownloader->logFailures = false;
    m_fileDownloader->createDownloadFileTask(
        m_request.url + kHashSuffix, m_request.archivePath + kHashSuffix, kHashTask, kMaxHashText);
}

void HttpDownloader::onProgress(int64_t received, int64_t expected) {
    if (m_progress) {
        if (expected > 0) {
            m_progress->percent = static_cast<int>(static_cast<float>(received) * 100 / expected);
        }
        m_progress->totalBytes = static_cast<int>(expected);
        m_progress->receivedBytes = static_cast<int>(received);
    }
}

void HttpDownloader::setPartialDownloadsCap(int64_t bytes) {
    partialDownloadsBudget()->setCap(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
}

void HttpDownloader::noteHashNotPublished(const std::string& url, const std::string& why) {
    if (!g_saidHashNotPublished.exchange(true)) {
        engine::logInfo(
            "HttpDownloader: the server publishes no SHA-256 beside its archives (%s%s: %s); "
            "archives install unchecked",
            url.c_str(), kHashSuffix, why.c_str());
    }
}

void HttpDownloader::finishDownload(ArchiveOutcome outcome) {
    if (!m_inFlight) {
        return;
    }
    archivesInFlight().erase(m_request.archivePath);
    forgetAddress(m_request.url);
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
        if (!std::filesystem::exists(archivePath, ec)) {
            // Gone before it could be read (removed by someone else): a failed download, not a
            // property of the archive.
            engine::logWarning("HttpDownloader: %s vanished before its install; fetched again",
                               archivePath.c_str());
            fail(handoff);
            return;
        }
        bool verified = false;
        if (handoff->hash == Part::Arrived) {
            const std::string hashPath = archivePath + kHashSuffix;
            const std::vector<uint8_t> text =
                engine::FileUtils::getInstance()->getDataFromFile(hashPath);
            const std::string expectedHash =
                engine::Sha256::parseHashText(std::string(text.begin(), text.end()));
            std::filesystem::remove(hashPath, ec);
            if (expectedHash.empty()) {
                // A host's page for a missing file (200 with HTML), not a hash line.
                noteHashNotPublished(url, "not a hash line");
            } else if (const std::string actual = engine::Sha256::ofFile(archivePath);
                       actual != expectedHash) {
                // Swapped or damaged on the way: the installed version stays, and it is
                // fetched again after the back-off (refused for good only when it keeps
                // failing, see LevelParser).
                engine::logError("HttpDownloader: %s refused: SHA-256 %s, its hash file says %s",
                                 url.c_str(), actual.c_str(), expectedHash.c_str());
                fail(handoff, ArchiveOutcome::Mismatched);
                return;
            } else {
                verified = true;
            }
        }
        // The folder stays locked from its staging until its shared flush has swapped it in;
        // the worker goes on to the next install meanwhile.
        auto folderLock =
            std::make_shared<FolderLock::Holder>(FolderLock::lock(handoff->destination));
        ArchiveInstaller::installGrouped(
            archivePath, handoff->destination, handoff->options,
            [handoff, verified, folderLock](ArchiveInstaller::Result result) mutable {
                folderLock.reset();
                std::error_code removeError;
                // A refused or damaged archive is not kept either: a new try downloads it
                // afresh.
                std::filesystem::remove(handoff->archivePath, removeError);
                if (!handoff->buttonPath.empty()) {
                    // left when the install failed
                    std::filesystem::remove(handoff->buttonPath, removeError);
                }
                ArchiveOutcome outcome = ArchiveOutcome::Installed;
                if (result == ArchiveInstaller::Result::Refused) {
                    outcome = ArchiveOutcome::Refused;
                } else if (result == ArchiveInstaller::Result::Corrupt) {
                    // Unchecked bytes may have been damaged on the way; checked ones are what
                    // the server publishes, and keep failing like a wrong hash.
                    outcome = verified ? ArchiveOutcome::Mismatched : ArchiveOutcome::Unreadable;
                } else if (result == ArchiveInstaller::Result::WriteFailed) {
                    outcome = ArchiveOutcome::WriteFailed;
                }
                finishOnMainThread(handoff, outcome);
            });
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

bool HttpDownloader::isFetchingAddress(const std::string& url) {
    return addressesInFlight().count(url) > 0;
}
