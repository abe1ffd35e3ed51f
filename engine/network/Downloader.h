// Downloader: downloads URLs into files on the network worker thread. Each file is written
// as a temporary sibling (".NAME.download-XXXXXX") and renamed into place only when complete,
// so a failed download leaves no file; siblings left by a run that ended mid-download are
// removed when the next task for the same file starts. Progress (at most once a frame per
// task), success and errors are delivered on the main thread. A resumable task instead keeps
// what a cut transfer received (".NAME.partial", with the server's validator beside it in
// ".NAME.partial-validator") and continues it with a Range request next time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class DownloadBudget;

struct DownloadTask {
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    uint64_t maxBytes = 256ull << 20;
    // Flush the file to disk before it is renamed into place. Off for files that are used once
    // and thrown away (an archive that is unpacked at once): the flush costs a disk round trip
    // on the transfer thread.
    bool flushToDisk = true;
    // Keep the bytes of a transfer cut part-way and ask only for the rest next time (Range
    // with If-Range). The server's answer decides: 206 from the same version appends, 200
    // starts over in the same transfer, a 206 of a changed version drops the partial file and
    // starts over at once. Only for servers that name a validator (ETag or Last-Modified).
    bool resume = false;
    // Off: a failure reaches onTaskError without a log line of its own (the owner says what it
    // means, e.g. a file that is allowed to be missing).
    bool logFailures = true;
    // Shared by downloads that are capped together; every byte received (and a resumed
    // partial file's bytes) counts until the task ends. Null: no common cap.
    std::shared_ptr<DownloadBudget> budget;
    // See Downloader::onTaskFinishedOnWorker.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal)>
        finishedOnWorker;
};

class Downloader {
  public:
    enum ErrorCode {
        ERROR_NO_ERROR = 0,
        ERROR_NETWORK = -1,
        ERROR_FILE = -2,
        ERROR_TOO_LARGE = -3,
        ERROR_HTTP = -4,
        ERROR_SCHEME = -5,
        // The task's DownloadBudget was spent: it stopped before holding more.
        ERROR_OVER_BUDGET = -6
    };

    Downloader();
    // Cancels tasks in flight without waiting for the network worker (free with none in
    // flight); no callbacks run after destruction, and the worker drops the tasks' temporary
    // files soon after. Tasks stopped by the engine's shutdown report ERROR_NETWORK
    // ("URL: cancelled") to a downloader still alive, while the shutdown drains the queue.
    ~Downloader();

    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& url,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "",
                                                               uint64_t maxBytes = 256ull << 20);

    // Copied into each task created afterwards (see DownloadTask::flushToDisk).
    bool flushFilesToDisk = true;
    // Copied into each task created afterwards (see DownloadTask::resume).
    bool resumeCutDownloads = false;
    // Copied into each task created afterwards (see DownloadTask::logFailures, ::budget).
    bool logFailures = true;
    std::shared_ptr<DownloadBudget> budget;
    // Copied into each task created afterwards. Runs once per task on the network worker as
    // soon as the task ends: its file in place (ERROR_NO_ERROR), failed or cancelled (the codes
    // of onTaskError), before the main thread hears of it; a task refused before it starts
    // calls it at once on the calling thread. It may run after this downloader is gone, so it
    // must be quick and thread-safe and own what it uses. For work that need not wait for the
    // main thread (handing a finished file to a worker pool); the callbacks below still run.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal)>
        onTaskFinishedOnWorker;

    // totalBytesExpected is 0 while the server has announced no length (chunked replies).
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    // errorCode is one of ErrorCode; errorCodeInternal the curl code or HTTP status.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                       const std::string& errorText)>
        onTaskError;

    // Observer of every finished task of every downloader, on the main thread (the game's
    // --trace uses it): errorCode as for onTaskError, ERROR_NO_ERROR on success; httpStatus
    // the server's status when it answered the transfer (200, 206, 404 ...), else 0.
    using TraceHook = std::function<void(const DownloadTask& task, int errorCode, long httpStatus)>;
    static void setTraceHook(TraceHook hook);

  private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace engine
