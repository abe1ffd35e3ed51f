// CurlWorker: the one worker thread that drives a libcurl multi handle for the HTTP client and
// every downloader. Transfers are added from the main thread; their completion runs on the
// worker. Engine-internal: only engine/network and its tests include it.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class CurlWorker {
  public:
    // One transfer: owns its easy handle. Its hooks run on the worker thread.
    class Transfer {
      public:
        // group: the owner (client or downloader) whose cancel() stops this transfer.
        explicit Transfer(const void* group);
        virtual ~Transfer();
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

        CURL* easy() const { return _easy; }
        const void* group() const { return _group; }
        // The transfer ended with `result` (CURLE_OK when an HTTP answer came in whole).
        virtual void onDone(CURLcode result) = 0;
        // The transfer was stopped unfinished (its owner cancelled it, or the worker stops).
        virtual void onCancelled() {}

      private:
        CURL* _easy;
        const void* _group;
    };

    // The shared worker, started on first use; it stops when the last holder lets go, and at
    // the latest when the process exits (before libcurl's TLS library cleans up, and so that
    // unfinished downloads drop their temporary files).
    static std::shared_ptr<CurlWorker> shared();

    CurlWorker();
    // Stops the thread; unfinished transfers get onCancelled().
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    void add(std::unique_ptr<Transfer> transfer);
    // Stops the thread; unfinished transfers get onCancelled(). Later transfers are dropped.
    void stop();
    // Stops every transfer of `group` and returns once their onCancelled() has run, so the
    // caller may free what they point to. Never call it from a transfer's hook.
    void cancel(const void* group);

    // The options every transfer shares: http and https only (also after redirects, at most
    // 5), TLS peer and host verification, the connect timeout, and the abort of a transfer
    // under 1 byte/s for 60 s.
    // While offline every transfer fails at once as "could not connect" without a byte sent
    // or a name looked up, as on a device without a network.
    static void applySafeOptions(CURL* easy, long connectTimeoutSeconds);
    static void setOffline(bool offline);

  private:
    void run();

    CURLM* _multi;
    std::mutex _mutex;
    std::condition_variable _cancelDone;
    std::vector<std::unique_ptr<Transfer>> _incoming;  // guarded by _mutex
    std::vector<const void*> _cancelRequests;          // guarded by _mutex
    uint64_t _cancelsAsked = 0;                        // guarded by _mutex
    uint64_t _cancelsServed = 0;                       // guarded by _mutex
    bool _stopping = false;                            // guarded by _mutex
    std::thread _thread;
};

}  // namespace engine
