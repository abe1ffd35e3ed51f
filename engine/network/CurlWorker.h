// CurlWorker: the one worker thread that drives a libcurl multi handle for the HTTP client and
// every downloader. Transfers are added from the main thread; their completion runs on the
// worker. Nothing here ever waits for the worker on the main thread except stop(), which the
// engine's shutdown calls. Engine-internal: only engine/network and its tests include it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/network/TransferLimits.h"

namespace engine {

class CurlWorker {
  public:
    // One transfer: owns its easy handle. Its hooks run on the worker thread.
    class Transfer {
      public:
        // group: the owner (client or downloader) whose cancel() stops this transfer, from
        // newGroup().
        explicit Transfer(uint64_t group);
        virtual ~Transfer();
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

        CURL* easy() const { return _easy; }
        uint64_t group() const { return _group; }
        // On the worker, just before the transfer starts: the place for set-up that touches the
        // disk, kept off the thread that added it. False: the transfer reported its own failure
        // and is dropped unstarted.
        virtual bool prepare() { return true; }
        // The transfer ended with `result` (CURLE_OK when an HTTP answer came in whole).
        virtual void onDone(CURLcode result) = 0;
        // The transfer was stopped unfinished (its owner cancelled it, or the worker stops).
        virtual void onCancelled() {}

        // True once the transfer has run past its total deadline for `bytes` (the announced
        // length, or what has arrived when none was announced).
        bool pastDeadline(uint64_t bytes) const;
        // Stamped by the worker when the transfer starts.
        void markStarted();

      private:
        CURL* _easy;
        uint64_t _group;
        std::chrono::steady_clock::time_point _startedAt;
    };

    static TransferLimits transferLimits();
    // Tests shorten the limits to reach them in a second or two. Applies to later transfers.
    static void setTransferLimits(const TransferLimits& limits);

    // The shared worker, started on first use and held by the Engine, whose shutdown stops it
    // (or, where no engine shuts down, at process exit: before libcurl's TLS library cleans up,
    // and so that unfinished downloads drop their temporary files). A stopped worker is
    // replaced by a new one at the next call.
    static std::shared_ptr<CurlWorker> shared();
    // A group number no other owner has had in this process: a cancel for a destroyed owner
    // can never reach the transfers of a new one.
    static uint64_t newGroup();

    CurlWorker();
    // Stops the thread; unfinished transfers get onCancelled().
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    void add(std::unique_ptr<Transfer> transfer);
    // Stops the thread; unfinished transfers get onCancelled(). Later transfers are dropped.
    void stop();
    bool isStopped() const;
    // Asks the worker to stop every transfer of `group` and returns at once; their
    // onCancelled() runs on the worker soon after. With nothing of the group in flight it only
    // takes the lock. Owners therefore make their transfers hold them weakly: a transfer that
    // completes before the cancel is served must find its owner gone.
    void cancel(uint64_t group);

    // The options every transfer shares: http and https only (also after redirects, at most
    // 5), TLS peer and host verification, the connect timeout, and the floor speed of
    // transferLimits() (the total deadline is checked by the worker).
    // While offline every transfer fails at once as "could not connect" without a byte sent
    // or a name looked up, as on a device without a network; that is said once, and the
    // transfers' owners do not log each refusal.
    static void applySafeOptions(CURL* easy, long connectTimeoutSeconds);
    static void setOffline(bool offline);
    // True when `result` is the refusal of an offline run, which needs no log line of its own.
    static bool isOfflineRefusal(CURLcode result);
    // What went wrong, for a log line: libcurl's own words, or the deadline's.
    static std::string describeFailure(CURLcode result, const char* errorBuffer);

  private:
    void run();

    // The worker dropped a transfer of `group` (finished or cancelled).
    void retired(uint64_t group);

    CURLM* _multi;
    mutable std::mutex _mutex;
    std::vector<std::unique_ptr<Transfer>> _incoming;     // guarded by _mutex
    std::vector<uint64_t> _cancelRequests;                // guarded by _mutex
    std::unordered_map<uint64_t, std::size_t> _inFlight;  // per group; guarded by _mutex
    bool _stopping = false;                               // guarded by _mutex
    std::thread _thread;
};

}  // namespace engine
