#include "engine/network/CurlWorker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"

namespace engine {
namespace {

// Parallel connections to one host. Enough to keep a local or CDN server busy; more requests
// than this wait inside libcurl, still counted as in flight.
constexpr long kMaxConnectionsPerHost = 16;
constexpr long kMaxRedirects = 5;
// The longest the worker sleeps; libcurl's own timers (timeouts, low-speed checks) wake it
// sooner.
constexpr int kPollMilliseconds = 1000;
// Transfers set up and started per pass of the worker's loop, between which libcurl moves the
// running ones on.
constexpr std::size_t kStartsPerPass = 8;
// Transfers running at once; each holds a socket and a file, so hundreds queued at once (a
// catalogue naming one archive for every level) wait here rather than open them all.
constexpr std::size_t kMaxActiveTransfers = 48;

std::atomic<bool> g_offline{false};

std::mutex g_limitsMutex;
TransferLimits g_limits;  // guarded by g_limitsMutex

// Progress hook of every transfer: gives up one that has run past its total deadline.
int checkDeadline(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                  curl_off_t) {
    const auto* transfer = static_cast<const CurlWorker::Transfer*>(user);
    const curl_off_t bytes = std::max(downloadTotal, downloadNow);
    return transfer->pastDeadline(static_cast<uint64_t>(std::max<curl_off_t>(bytes, 0))) ? 1 : 0;
}

curl_socket_t refuseSocket(void*, curlsocktype, curl_sockaddr*) {
    return CURL_SOCKET_BAD;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) {
            logError("network: curl_global_init failed: %s", curl_easy_strerror(rc));
        }
    });
}

std::mutex g_sharedMutex;
std::weak_ptr<CurlWorker> g_shared;  // guarded by g_sharedMutex

void stopSharedWorkerAtExit() {
    std::shared_ptr<CurlWorker> worker;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        worker = g_shared.lock();
    }
    if (worker) {
        worker->stop();
    }
}

}  // namespace

CurlWorker::Transfer::Transfer(uint64_t group) : _easy(curl_easy_init()), _group(group) {}

CurlWorker::Transfer::~Transfer() {
    curl_easy_cleanup(_easy);
}

void CurlWorker::Transfer::markStarted() {
    _startedAt = std::chrono::steady_clock::now();
}

bool CurlWorker::Transfer::pastDeadline(uint64_t bytes) const {
    const TransferLimits limits = transferLimits();
    const double allowed =
        limits.deadlineBaseSeconds + static_cast<double>(bytes) / limits.deadlineBytesPerSecond;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - _startedAt;
    return elapsed.count() > allowed;
}

TransferLimits CurlWorker::transferLimits() {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void CurlWorker::setTransferLimits(const TransferLimits& limits) {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

std::shared_ptr<CurlWorker> CurlWorker::shared() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    std::shared_ptr<CurlWorker> worker = g_shared.lock();
    Engine* engine = Engine::isRunning() ? Engine::getInstance() : nullptr;
    if (!engine || engine->isShuttingDown()) {
        // Work started while the stop drains the queue, or with no engine running, gets a
        // stopped worker: it is cancelled at once, and no network thread outlives the stop.
        if (!worker) {
            worker = std::make_shared<CurlWorker>();
            worker->stop();
            g_shared = worker;
        }
        return worker;
    }
    if (!worker || worker->isStopped()) {
        worker = std::make_shared<CurlWorker>();
        g_shared = worker;
        // Registered after curl_global_init, so it runs before the TLS library's exit cleanup.
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(stopSharedWorkerAtExit); });
        // The engine holds the worker until its shutdown, so the last owner to go never joins
        // the thread on the main thread.
        engine->addThreadOwner("network worker", [worker] { worker->stop(); });
    }
    return worker;
}

uint64_t CurlWorker::newGroup() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

CurlWorker::CurlWorker() {
    initialiseCurlOnce();
    _multi = curl_multi_init();
    curl_multi_setopt(_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    _thread = std::thread([this] { run(); });
}

CurlWorker::~CurlWorker() {
    stop();
    curl_multi_cleanup(_multi);
}

void CurlWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    curl_multi_wakeup(_multi);
    if (_thread.joinable()) {
        _thread.join();
    }
    std::vector<std::unique_ptr<Transfer>> unstarted;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        unstarted.swap(_incoming);
    }
    for (auto& transfer : unstarted) {
        transfer->onCancelled();
    }
}

bool CurlWorker::isStopped() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopping;
}

void CurlWorker::add(std::unique_ptr<Transfer> transfer) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_stopping) {
            ++_inFlight[transfer->group()];
            _incoming.push_back(std::move(transfer));
        }
    }
    if (transfer) {
        transfer->onCancelled();  // the worker has stopped
        return;
    }
    curl_multi_wakeup(_multi);
}

void CurlWorker::cancel(uint64_t group) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping || !_inFlight.count(group)) {
            return;
        }
        _cancelRequests.push_back(group);
    }
    curl_multi_wakeup(_multi);
}

void CurlWorker::retired(uint64_t group) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _inFlight.find(group);
    if (found != _inFlight.end() && --found->second == 0) {
        _inFlight.erase(found);
    }
}

void CurlWorker::applySafeOptions(CURL* easy, long connectTimeoutSeconds) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    const TransferLimits limits = transferLimits();
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.floorBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.floorSeconds);
    if (g_offline) {
        // Any host is "connected" to a numeric address, so no name is looked up, and the socket
        // is refused before it opens.
        static curl_slist* const anyHostToLoopback = curl_slist_append(nullptr, "::127.0.0.1:9");
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, anyHostToLoopback);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &refuseSocket);
    }
}

void CurlWorker::setOffline(bool offline) {
    if (offline && !g_offline.exchange(true)) {
        logInfo("network: offline; every request and download is refused without a try");
    }
    g_offline = offline;
}

std::string CurlWorker::describeFailure(CURLcode result, const char* errorBuffer) {
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        return "given up: not done within the deadline for its size";
    }
    return errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
}

bool CurlWorker::isOfflineRefusal(CURLcode result) {
    return g_offline && result == CURLE_COULDNT_CONNECT;
}

void CurlWorker::run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<std::unique_ptr<Transfer>> dropped;
        std::vector<uint64_t> cancelled;
        bool moreWaiting = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping) {
                break;
            }
            // Taken together: every transfer of a cancelled group was added before the cancel,
            // so it is in `active`, or still waiting and dropped here.
            cancelled.swap(_cancelRequests);
            for (auto& transfer : _incoming) {
                if (std::find(cancelled.begin(), cancelled.end(), transfer->group()) !=
                    cancelled.end()) {
                    dropped.push_back(std::move(transfer));
                }
            }
            _incoming.erase(std::remove(_incoming.begin(), _incoming.end(), nullptr),
                            _incoming.end());
            // A few at a time: each is set up (its file made) before it starts, and a burst of
            // hundreds would hold back the first bytes of all of them.
            const std::size_t room =
                active.size() < kMaxActiveTransfers ? kMaxActiveTransfers - active.size() : 0;
            const std::size_t taken = std::min({_incoming.size(), kStartsPerPass, room});
            std::move(_incoming.begin(), _incoming.begin() + static_cast<std::ptrdiff_t>(taken),
                      std::back_inserter(added));
            _incoming.erase(_incoming.begin(),
                            _incoming.begin() + static_cast<std::ptrdiff_t>(taken));
            moreWaiting = !_incoming.empty();
        }
        for (auto& transfer : dropped) {
            transfer->onCancelled();
            retired(transfer->group());
        }
        for (auto& transfer : added) {
            if (!transfer->prepare()) {
                retired(transfer->group());
                continue;
            }
            CURL* easy = transfer->easy();
            if (easy) {
                transfer->markStarted();
                curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &checkDeadline);
                curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
                curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            }
            CURLMcode rc = easy ? curl_multi_add_handle(_multi, easy) : CURLM_BAD_EASY_HANDLE;
            if (rc != CURLM_OK) {
                logError("network: cannot start a transfer: %s", curl_multi_strerror(rc));
                transfer->onDone(CURLE_FAILED_INIT);
                retired(transfer->group());
                continue;
            }
            active.emplace(easy, std::move(transfer));
        }
        if (!cancelled.empty()) {
            for (auto it = active.begin(); it != active.end();) {
                const uint64_t group = it->second->group();
                if (std::find(cancelled.begin(), cancelled.end(), group) == cancelled.end()) {
                    ++it;
                    continue;
                }
                curl_multi_remove_handle(_multi, it->first);
                it->second->onCancelled();
                it = active.erase(it);
                retired(group);
            }
        }

        int running = 0;
        curl_multi_perform(_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            curl_multi_remove_handle(_multi, easy);
            auto found = active.find(easy);
            if (found != active.end()) {
                std::unique_ptr<Transfer> transfer = std::move(found->second);
                active.erase(found);
                transfer->onDone(result);
                retired(transfer->group());
            }
        }
        // At the limit, waiting transfers start when a running one ends (which wakes the poll).
        const bool startMore = moreWaiting && active.size() < kMaxActiveTransfers;
        curl_multi_poll(_multi, nullptr, 0, startMore ? 0 : kPollMilliseconds, nullptr);
    }
    for (auto& [easy, transfer] : active) {
        curl_multi_remove_handle(_multi, easy);
        transfer->onCancelled();
    }
}

}  // namespace engine
