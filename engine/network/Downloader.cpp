#include "engine/network/Downloader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/network/CurlWorker.h"
#include "engine/network/DownloadBudget.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// What queued callbacks need of the downloader; they hold it weakly.
struct DownloaderState {
    Downloader* owner = nullptr;  // main thread only; cleared when the downloader goes
    const uint64_t group = CurlWorker::newGroup();
};

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kReceiveBufferBytes = 128 * 1024;

// Main thread only, like the callbacks it observes.
Downloader::TraceHook& traceHook() {
    static Downloader::TraceHook hook;
    return hook;
}

void trace(const DownloadTask& task, int errorCode, long httpStatus) {
    if (traceHook())
        traceHook()(task, errorCode, httpStatus);
}

// Posts `function` to the main thread, to run only while the downloader still exists.
void postToOwner(const std::weak_ptr<DownloaderState>& weak,
                 std::function<void(Downloader&)> function) {
    Engine::postToMainThread([weak, function = std::move(function)] {
        std::shared_ptr<DownloaderState> impl = weak.lock();
        if (impl && impl->owner) {
            function(*impl->owner);
        }
    });
}

bool hasWebScheme(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// The temporary files of this process's tasks in flight. Any other file of the same pattern
// beside a target was left by a run that ended mid-download (killed or crashed: common for a
// phone app sent to the background) and would otherwise take up space for good.
class TemporaryFiles {
  public:
    // Never destroyed: the worker may still release files while the process exits.
    static TemporaryFiles& instance() {
        static TemporaryFiles* files = new TemporaryFiles();
        return *files;
    }

    // Removes stale siblings of target, then makes this task's own file (fd open for writing).
    // Empty with errno set on failure.
    std::string create(const fs::path& target, int& fd) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const std::string prefix = "." + target.filename().string() + ".download-";
        std::lock_guard<std::mutex> lock(_mutex);
        std::error_code ec;
        // Once per target and process: later stale siblings could only come from this process,
        // which removes its own. A sync of hundreds of files into one folder would otherwise
        // list that folder once per file.
        if (_swept.insert(target.string()).second) {
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.rfind(prefix, 0) == 0 && !_active.count(it->path().string())) {
                    std::error_code removeError;
                    fs::remove(it->path(), removeError);
                    logInfo("Downloader: removed %s, left by an unfinished download",
                            it->path().c_str());
                }
            }
        }
        std::string path = (folder / (prefix + "XXXXXX")).string();
        fd = ::mkstemp(path.data());
        if (fd < 0) {
            return {};
        }
        _active.insert(path);
        return path;
    }

    void release(const std::string& path) {
        std::lock_guard<std::mutex> lock(_mutex);
        _active.erase(path);
    }

  private:
    std::mutex _mutex;
    std::set<std::string> _active;  // guarded by _mutex
    std::set<std::string> _swept;   // targets whose stale siblings are gone; guarded by _mutex
};

// Where a resumable task keeps what it has received, and the validator of the version it is.
// Hidden like the temporary files, but kept across runs so a later task can continue.
struct PartialFiles {
    fs::path data;
    fs::path validator;
};

PartialFiles partialFilesFor(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = "." + target.filename().string() + ".partial";
    return {folder / name, folder / (name + "-validator")};
}

constexpr std::size_t kMaxValidatorBytes = 256;

std::string readValidator(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    char buffer[kMaxValidatorBytes + 1];
    const std::size_t length = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    std::string text(buffer, length);
    // Overlong or multi-line: not one we wrote, so not one to send back.
    if (length > kMaxValidatorBytes || text.find_first_of("\r\n") != std::string::npos) {
        return {};
    }
    return text;
}

std::string trimmed(std::string text) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
    text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
    return text;
}

// Bytes counted on the worker, reported on the main thread. At most one report is queued at
// a time, and work posted during a drain of the main-thread queue waits for the next drain,
// so a task reports at most once a frame.
struct ProgressState {
    std::mutex mutex;
    int64_t received = 0;
    int64_t expected = 0;
    int64_t delivered = 0;  // main thread
    bool queued = false;
    uint64_t lastDrain = UINT64_MAX;  // main thread
};

void reportProgress(Downloader& downloader, const DownloadTask& task, ProgressState& state) {
    int64_t step, total, expected;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queued = false;
        total = state.received;
        expected = state.expected;
        step = total - state.delivered;
        state.delivered = total;
    }
    if (step <= 0) {
        return;
    }
    state.lastDrain = Engine::getInstance()->mainThreadQueue().drainCount();
    // A copy: the handler may destroy the downloader that holds it.
    if (auto handler = downloader.onTaskProgress) {
        handler(task, step, total, expected);
    }
}

class DownloadTransfer : public CurlWorker::Transfer {
  public:
    // The file is made on the network worker (prepare), so starting a task costs the main
    // thread no disk access.
    DownloadTransfer(std::shared_ptr<const DownloadTask> task,
                     const std::shared_ptr<DownloaderState>& owner)
        : Transfer(owner->group),
          _task(std::move(task)),
          _file(nullptr),
          _owner(owner),
          _progress(std::make_shared<ProgressState>()) {
        CURL* curl = easy();
        if (!curl) {
            return;
        }
        _errorBuffer[0] = '\0';
        CurlWorker::applySafeOptions(curl, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_URL, _task->requestURL.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_task->maxBytes));
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // Larger reads than libcurl's 16 KiB: fewer receives and file writes per file.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        if (_task->resume) {
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &DownloadTransfer::onHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        }
    }

    // Makes the file the body goes to: a hidden sibling of the target (so the final rename
    // stays on one file system), or for a resumable task its partial file, continued with a
    // Range request when its version is known.
    bool prepare() override {
        const fs::path target(_task->storagePath);
        std::error_code ec;
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path(), ec);
        }
        if (_task->resume) {
            return openPartialFile(target);
        }
        int fd = -1;
        std::string temp = TemporaryFiles::instance().create(target, fd);
        FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file) {
            const std::string why = std::strerror(errno);
            if (fd >= 0) {
                ::close(fd);
                ::unlink(temp.c_str());
            }
            if (!temp.empty()) {
                TemporaryFiles::instance().release(temp);
            }
            postError(Downloader::ERROR_FILE, 0,
                      "cannot create a file beside " + _task->storagePath + ": " + why);
            return false;
        }
        ::fchmod(fd, 0644);
        _tempPath = std::move(temp);
        _file = file;
        return true;
    }

    ~DownloadTransfer() override {
        discardFile();
        if (_headers) {
            curl_slist_free_all(_headers);
        }
    }

    void onDone(CURLcode result) override {
        long status = 0;
        curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
        if (_owner.expired()) {
            // The downloader went while the cancel was on its way: nobody takes the file.
            discardFile();
            notifyWorkerHook(Downloader::ERROR_NETWORK, 0);
            return;
        }
        if (_restart) {
            discardFile();
            logInfo(
                "Downloader: %s changed on the server since part of it was fetched; starting "
                "over",
                _task->requestURL.c_str());
            postToOwner(_owner, [task = _task](Downloader& downloader) {
                downloader.createDownloadFileTask(task->requestURL, task->storagePath,
                                                  task->identifier, task->maxBytes);
            });
            return;
        }
        if (result == CURLE_OK && status >= 200 && status < 300 && !_writeFailed) {
            finishFile(status);
            return;
        }
        const bool cut = result != CURLE_OK && !_tooLarge && !_writeFailed && !_overBudget &&
                         result != CURLE_FILESIZE_EXCEEDED && result != CURLE_UNSUPPORTED_PROTOCOL;
        // Named before the file is let go, which forgets its path.
        const std::string writtenPath = _tempPath.empty() ? _task->storagePath : _tempPath;
        if (_task->resume && cut && _bodyIs2xx && _offset + _received > 0 &&
            !responseValidator().empty()) {
            keepPartialFile();
        } else {
            discardFile();
        }
        int code = Downloader::ERROR_NETWORK;
        int internal = static_cast<int>(result);
        std::string text;
        const std::string& url = _task->requestURL;
        if (_overBudget) {
            code = Downloader::ERROR_OVER_BUDGET;
            text = url + ": stopped: unfinished downloads would hold more than " +
                   std::to_string(_task->budget->cap()) + " bytes";
        } else if (_tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            code = Downloader::ERROR_TOO_LARGE;
            text = url + ": larger than " + std::to_string(_task->maxBytes) + " bytes";
        } else if (_writeFailed) {
            code = Downloader::ERROR_FILE;
            text = "cannot write " + writtenPath + ": " + _writeError;
        } else if (result == CURLE_UNSUPPORTED_PROTOCOL) {
            code = Downloader::ERROR_SCHEME;
            text = url + ": " + CurlWorker::describeFailure(result, _errorBuffer);
        } else if (result == CURLE_OK) {
            code = Downloader::ERROR_HTTP;
            internal = static_cast<int>(status);
            text = url + ": HTTP status " + std::to_string(status);
        } else {
            text = url + ": " + CurlWorker::describeFailure(result, _errorBuffer);
        }
        postError(code, internal, text, !CurlWorker::isOfflineRefusal(result));
    }

    // The owner went (nothing to tell) or the engine is shutting down: the owner hears of it
    // while the shutdown drains the main-thread queue, so it can let go of what it holds.
    // Resumable tasks drop their partial file too: a cancel is the owner giving the download
    // up (or a cap stopping it).
    void onCancelled() override {
        discardFile();
        postError(Downloader::ERROR_NETWORK, 0, _task->requestURL + ": cancelled", false);
    }

    bool openPartialFile(const fs::path& target) {
        // Continue only a partial file whose version is known; anything else starts afresh.
        const PartialFiles partial = partialFilesFor(target);
        std::error_code sizeError;
        const uint64_t size = fs::file_size(partial.data, sizeError);
        if (!sizeError && size > 0 && size < _task->maxBytes) {
            _validator = readValidator(partial.validator);
        }
        _offset = _validator.empty() ? 0 : size;
        if (_offset > 0 && !takeBudget(_offset)) {
            _offset = 0;  // no room to continue it: the partial file starts over
            _validator.clear();
        }
        _file = std::fopen(partial.data.c_str(), _offset > 0 ? "ab" : "wb");
        if (!_file) {
            postError(Downloader::ERROR_FILE, 0,
                      "cannot create " + partial.data.string() + ": " + std::strerror(errno));
            return false;
        }
        _tempPath = partial.data.string();
        if (_offset == 0) {
            std::error_code ec;
            fs::remove(partial.validator, ec);
            return true;
        }
        // CURLOPT_RANGE rather than RESUME_FROM: libcurl fails a 200 answer to the latter, and a
        // 200 is a whole file this transfer can take instead.
        _range = std::to_string(_offset) + "-";
        curl_easy_setopt(easy(), CURLOPT_RANGE, _range.c_str());
        _headers = curl_slist_append(nullptr, ("If-Range: " + _validator).c_str());
        curl_easy_setopt(easy(), CURLOPT_HTTPHEADER, _headers);
        return true;
    }

    void notifyWorkerHook(int code, int internal) {
        if (_task->finishedOnWorker) {
            _task->finishedOnWorker(*_task, code, internal);
        }
    }

    void postError(int code, int internal, const std::string& text, bool logIt = true) {
        releaseBudget();
        if (logIt && _task->logFailures) {
            logWarning("Downloader: %s", text.c_str());
        }
        notifyWorkerHook(code, internal);
        postToOwner(_owner, [task = _task, code, internal, text](Downloader& downloader) {
            trace(*task, code, code == Downloader::ERROR_HTTP ? internal : 0);
            if (auto handler = downloader.onTaskError) {
                handler(*task, code, internal, text);
            }
        });
    }

  private:
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<DownloadTransfer*>(user);
        size_t bytes = size * count;
        if (!self->_bodyStarted) {
            self->_bodyStarted = true;
            if (self->_task->resume && !self->beginResumableBody()) {
                return 0;
            }
        }
        if (self->_task->resume && !self->_bodyIs2xx) {
            return bytes;  // an error page: never part of the file; onDone reports the status
        }
        if (self->_offset + self->_received + bytes > self->_task->maxBytes) {
            self->_tooLarge = true;
            return 0;
        }
        if (!self->takeBudget(bytes)) {
            self->_overBudget = true;
            return 0;
        }
        if (std::fwrite(data, 1, bytes, self->_file) != bytes) {
            self->_writeFailed = true;
            self->_writeError = std::strerror(errno);
            return 0;
        }
        self->_received += bytes;
        self->noteProgress();
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<DownloadTransfer*>(user);
        const std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new answer (after a redirect, or a 100): only the last one's headers count.
            self->_etag.clear();
            self->_lastModified.clear();
            self->_rangeStart = -1;
            return size * count;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return size * count;
        }
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string value = trimmed(line.substr(colon + 1));
        if (value.size() > kMaxValidatorBytes) {
            return size * count;
        }
        if (name == "etag") {
            self->_etag = value;
        } else if (name == "last-modified") {
            self->_lastModified = value;
        } else if (name == "content-range" && value.rfind("bytes ", 0) == 0) {
            self->_rangeStart = std::strtoll(value.c_str() + 6, nullptr, 10);
        }
        return size * count;
    }

    // A weak ETag cannot stand in If-Range; Last-Modified then serves.
    std::string responseValidator() const {
        if (!_etag.empty() && _etag.rfind("W/", 0) != 0) {
            return _etag;
        }
        return _lastModified;
    }

    // The answer's first body bytes arrived: decide whether they continue the partial file.
    // False stops the transfer (a changed version; onDone starts over).
    bool beginResumableBody() {
        long status = 0;
        curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
        _bodyIs2xx = status >= 200 && status < 300;
        if (!_bodyIs2xx) {
            return true;
        }
        if (_offset > 0 && status == 206) {
            const std::string now = responseValidator();
            if (_rangeStart != static_cast<int64_t>(_offset) ||
                (!now.empty() && now != _validator)) {
                _restart = true;
                return false;
            }
        } else if (_offset > 0) {
            // The whole file (the server ignored the range, or If-Range named an old version).
            std::fflush(_file);
            if (::ftruncate(::fileno(_file), 0) != 0) {
                _writeFailed = true;
                _writeError = std::strerror(errno);
                return false;
            }
            _offset = 0;
        }
        const std::string validator = responseValidator();
        const PartialFiles partial = partialFilesFor(_task->storagePath);
        std::error_code ec;
        if (validator.empty()) {
            fs::remove(partial.validator, ec);  // nothing to resume against
        } else if (std::FILE* file = std::fopen(partial.validator.c_str(), "wb")) {
            std::fwrite(validator.data(), 1, validator.size(), file);
            std::fclose(file);
        }
        return true;
    }

    void keepPartialFile() {
        if (_file) {
            std::fclose(std::exchange(_file, nullptr));
        }
        _tempPath.clear();
        releaseBudget();
    }

    bool takeBudget(uint64_t bytes) {
        if (!_task->budget) {
            return true;
        }
        if (!_task->budget->take(bytes)) {
            return false;
        }
        _budgetHeld += bytes;
        return true;
    }

    // Any end of the task: what it held no longer counts as unfinished.
    void releaseBudget() {
        if (_task->budget && _budgetHeld > 0) {
            _task->budget->give(std::exchange(_budgetHeld, 0));
        }
    }

    void noteProgress() {
        curl_off_t length = -1;
        curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(_progress->mutex);
            _progress->received = static_cast<int64_t>(_offset + _received);
            _progress->expected = length > 0 ? static_cast<int64_t>(_offset + length) : 0;
            post = !_progress->queued;
            _progress->queued = true;
        }
        if (post) {
            postToOwner(_owner, [task = _task, progress = _progress](Downloader& downloader) {
                reportProgress(downloader, *task, *progress);
            });
        }
    }

    void finishFile(long status) {
        FILE* file = std::exchange(_file, nullptr);
        bool ok = std::fflush(file) == 0 && (!_task->flushToDisk || ::fsync(::fileno(file)) == 0);
        ok = (std::fclose(file) == 0) && ok;
        std::error_code ec;
        if (ok) {
            fs::rename(_tempPath, _task->storagePath, ec);
        }
        if (!ok || ec) {
            std::string why = ec ? ec.message() : std::strerror(errno);
            discardFile();
            postError(Downloader::ERROR_FILE, 0, "cannot store " + _task->storagePath + ": " + why);
            return;
        }
        TemporaryFiles::instance().release(_tempPath);
        _tempPath.clear();
        releaseBudget();
        if (_task->resume) {
            std::error_code validatorError;
            fs::remove(partialFilesFor(_task->storagePath).validator, validatorError);
        }
        notifyWorkerHook(Downloader::ERROR_NO_ERROR, 0);
        // A last report for bytes not yet shown, unless this frame already had one.
        std::weak_ptr<DownloaderState> owner = _owner;
        postToOwner(
            _owner, [task = _task, progress = _progress, owner, status](Downloader& downloader) {
                bool reportedThisFrame =
                    progress->lastDrain == Engine::getInstance()->mainThreadQueue().drainCount();
                if (!reportedThisFrame) {
                    reportProgress(downloader, *task, *progress);
                }
                // The progress handler may have destroyed the downloader.
                std::shared_ptr<DownloaderState> alive = owner.lock();
                if (alive && alive->owner) {
                    trace(*task, Downloader::ERROR_NO_ERROR, status);
                    if (auto handler = downloader.onFileTaskSuccess) {
                        handler(*task);
                    }
                }
            });
    }

    void discardFile() {
        releaseBudget();
        if (_file) {
            std::fclose(std::exchange(_file, nullptr));
        }
        if (!_tempPath.empty()) {
            std::error_code ec;
            fs::remove(_tempPath, ec);
            TemporaryFiles::instance().release(_tempPath);
            _tempPath.clear();
            if (_task->resume) {
                fs::remove(partialFilesFor(_task->storagePath).validator, ec);
            }
        }
    }

    std::shared_ptr<const DownloadTask> _task;
    std::string _tempPath;
    FILE* _file;
    std::weak_ptr<DownloaderState> _owner;
    std::shared_ptr<ProgressState> _progress;
    uint64_t _received = 0;
    bool _tooLarge = false;
    bool _overBudget = false;
    uint64_t _budgetHeld = 0;
    bool _writeFailed = false;
    std::string _writeError;
    char _errorBuffer[CURL_ERROR_SIZE];
    // Resume state: bytes already in the partial file, the version they belong to, and what
    // the answer says (written by the header callback, read on the same worker thread).
    uint64_t _offset = 0;
    std::string _validator;
    std::string _range;
    curl_slist* _headers = nullptr;
    std::string _etag;
    std::string _lastModified;
    int64_t _rangeStart = -1;
    bool _bodyStarted = false;
    bool _bodyIs2xx = true;
    bool _restart = false;
};

}  // namespace

struct Downloader::Impl : DownloaderState {
    std::shared_ptr<CurlWorker> worker = CurlWorker::shared();
};

Downloader::Downloader() : _impl(std::make_shared<Impl>()) {
    _impl->owner = this;
}

Downloader::~Downloader() {
    _impl->owner = nullptr;
    // Never waits: the worker stops this downloader's tasks and drops their temporary files
    // soon after; what they post finds the state gone.
    _impl->worker->cancel(_impl->group);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(
    const std::string& url, const std::string& storagePath, const std::string& identifier,
    uint64_t maxBytes) {
    auto task = std::make_shared<DownloadTask>();
    task->identifier = identifier;
    task->requestURL = url;
    task->storagePath = storagePath;
    task->maxBytes = maxBytes;
    task->flushToDisk = flushFilesToDisk;
    task->resume = resumeCutDownloads;
    task->logFailures = logFailures;
    task->budget = budget;
    task->finishedOnWorker = onTaskFinishedOnWorker;
    std::shared_ptr<DownloaderState> state = _impl;
    std::weak_ptr<DownloaderState> weak = state;
    auto fail = [&](int code, const std::string& text) {
        logError("Downloader: %s", text.c_str());
        if (task->finishedOnWorker) {
            task->finishedOnWorker(*task, code, 0);
        }
        postToOwner(weak, [task, code, text](Downloader& downloader) {
            trace(*task, code, 0);
            if (auto handler = downloader.onTaskError) {
                handler(*task, code, 0, text);
            }
        });
        return task;
    };
    if (!hasWebScheme(url)) {
        return fail(ERROR_SCHEME, url + ": only http and https addresses are downloaded");
    }
    fs::path target(storagePath);
    if (storagePath.empty() || !target.has_filename()) {
        return fail(ERROR_FILE, "'" + storagePath + "' is not a file path");
    }
    auto transfer = std::make_unique<DownloadTransfer>(task, state);
    if (!transfer->easy()) {
        return fail(ERROR_NETWORK, url + ": cannot create a transfer");
    }
    _impl->worker->add(std::move(transfer));
    return task;
}

void Downloader::setTraceHook(TraceHook hook) {
    traceHook() = std::move(hook);
}

}  // namespace engine
