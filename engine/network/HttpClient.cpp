#include "engine/network/HttpClient.h"

#include <atomic>
#include <utility>

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/network/CurlWorker.h"

namespace engine {
namespace {

HttpClient* g_instance = nullptr;

}  // namespace

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    if (_request) {
        _request->retain();
    }
}

HttpResponse::~HttpResponse() {
    if (_request) {
        _request->release();
    }
}

// What the main thread needs of the client. Transfers and responses on the main-thread queue
// hold it weakly, so a destroyed client delivers nothing.
struct HttpClientShared {
    HttpClient* client = nullptr;
    std::function<void(const HttpRequest&, long status)> traceHook;
    const uint64_t group = CurlWorker::newGroup();
};

namespace {

// A finished request on its way to the main thread. The last handle to it is dropped when the
// main-thread queue runs or discards its work, so the request is released on the main thread.
struct HttpCompletion {
    HttpRequest* request = nullptr;
    long status = 0;
    std::vector<char> body;
    std::string error;
    ~HttpCompletion() {
        if (request) {
            request->release();
        }
    }
};

class HttpTransfer : public CurlWorker::Transfer {
  public:
    HttpTransfer(HttpRequest* request, const std::shared_ptr<HttpClientShared>& shared,
                 long connectTimeout)
        : Transfer(shared->group),
          _request(request),
          _shared(shared),
          _url(request->getUrl()),
          _arrivalHook(request->getArrivalHook()),
          _body(request->getRequestData()),
          _cap(request->getMaxResponseBytes()) {
        CURL* curl = easy();
        if (!curl) {
            return;
        }
        _errorBuffer[0] = '\0';
        CurlWorker::applySafeOptions(curl, connectTimeout);
        curl_easy_setopt(curl, CURLOPT_URL, _url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_cap));
        for (const std::string& header : request->getHeaders()) {
            _headers = curl_slist_append(_headers, header.c_str());
        }
        if (request->getRequestType() == HttpRequest::Type::POST) {
            // The body goes as given, with libcurl's default form content type. libcurl asks
            // for "100-continue" on large bodies; that round trip is switched off.
            _headers = curl_slist_append(_headers, "Expect:");
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // Never a null body: libcurl would then read the body from standard input.
            static const char kEmptyBody[] = "";
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(_body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, _body.empty() ? kEmptyBody : _body.data());
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        if (_headers) {
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, _headers);
        }
    }

    ~HttpTransfer() override { curl_slist_free_all(_headers); }

    void onDone(CURLcode result) override {
        auto completion = std::make_shared<HttpCompletion>();
        completion->request = _request;
        _request = nullptr;
        if (result == CURLE_OK) {
            curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &completion->status);
            completion->body = std::move(_received);
        } else {
            completion->status = 0;
            if (_tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                completion->error =
                    _url + ": the response is larger than " + std::to_string(_cap) + " bytes";
            } else {
                completion->error = _url + ": " + CurlWorker::describeFailure(result, _errorBuffer);
            }
        }
        if (completion->status == 0 && !CurlWorker::isOfflineRefusal(result)) {
            logWarning("HttpClient: %s", completion->error.c_str());
        }
        if (_arrivalHook) {
            _arrivalHook(completion->status, completion->body);
        }
        deliver(std::move(completion));
    }

    void onCancelled() override {
        if (!_shared.expired()) {
            // The client is still there, so the engine is shutting down: the caller hears
            // status 0 while the shutdown drains the queue, and can let go of what it holds.
            auto completion = std::make_shared<HttpCompletion>();
            completion->request = std::exchange(_request, nullptr);
            completion->error = _url + ": cancelled";
            deliver(std::move(completion));
            return;
        }
        // Retained on the main thread, so released there; once the engine has shut down no
        // main thread uses it any more.
        HttpRequest* request = std::exchange(_request, nullptr);
        if (request && !Engine::postToMainThread([request] { request->release(); })) {
            request->release();
        }
    }

  private:
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<HttpTransfer*>(user);
        size_t bytes = size * count;
        // Counted here because libcurl cannot cap a body whose length it is not told.
        if (self->_received.size() + bytes > self->_cap) {
            self->_tooLarge = true;
            return 0;
        }
        if (self->_received.empty()) {
            curl_off_t length = -1;
            curl_easy_getinfo(self->easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0 && static_cast<uint64_t>(length) <= self->_cap) {
                self->_received.reserve(static_cast<size_t>(length));
            }
        }
        self->_received.insert(self->_received.end(), data, data + bytes);
        return bytes;
    }

    void deliver(std::shared_ptr<HttpCompletion> completion) {
        Engine::postToMainThread([completion = std::move(completion), weak = _shared] {
            std::shared_ptr<HttpClientShared> target = weak.lock();
            if (!target) {
                return;  // the client is gone; the completion still releases the request
            }
            auto* response = new HttpResponse(completion->request);
            response->setResponseCode(completion->status);
            response->mutableData() = std::move(completion->body);
            response->setErrorBuffer(completion->error);
            HttpRequest* request = completion->request;
            if (target->traceHook) {
                target->traceHook(*request, completion->status);
            }
            if (request->getCallback()) {
                request->getCallback()(target->client, response);
            }
            response->release();
        });
    }

    HttpRequest* _request;  // retained by send(); only handed back, never used here
    std::weak_ptr<HttpClientShared> _shared;
    std::string _url;
    HttpRequest::ArrivalHook _arrivalHook;  // a copy: the request is never used here
    std::vector<char> _body;
    uint64_t _cap;
    std::vector<char> _received;
    bool _tooLarge = false;
    curl_slist* _headers = nullptr;
    char _errorBuffer[CURL_ERROR_SIZE];
};

}  // namespace

struct HttpClient::Impl {
    std::shared_ptr<HttpClientShared> shared = std::make_shared<HttpClientShared>();
    std::atomic<long> connectTimeout{30};
    std::shared_ptr<CurlWorker> worker = CurlWorker::shared();
};

HttpClient* HttpClient::getInstance() {
    if (!g_instance)
        logError("HttpClient::getInstance: no engine is running (Engine::start)");
    return g_instance;
}

void HttpClient::create() {
    if (!g_instance)
        g_instance = new HttpClient();
}

void HttpClient::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

HttpClient::HttpClient() : _impl(std::make_unique<Impl>()) {
    _impl->shared->client = this;
}

HttpClient::~HttpClient() {
    // Never waits: the worker drops the transfers soon after, and what they hand back finds
    // the shared state gone.
    _impl->worker->cancel(_impl->shared->group);
}

void HttpClient::send(HttpRequest* request) {
    if (!request) {
        return;
    }
    request->retain();
    auto transfer =
        std::make_unique<HttpTransfer>(request, _impl->shared, _impl->connectTimeout.load());
    if (!transfer->easy()) {
        logError("HttpClient: cannot create a transfer for %s", request->getUrl().c_str());
    }
    _impl->worker->add(std::move(transfer));
}

void HttpClient::setOffline(bool offline) {
    CurlWorker::setOffline(offline);
}

void HttpClient::setTransferLimits(const TransferLimits& limits) {
    CurlWorker::setTransferLimits(limits);
}

TransferLimits HttpClient::transferLimits() {
    return CurlWorker::transferLimits();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    _impl->connectTimeout = seconds > 0 ? seconds : 30;
}

void HttpClient::setTraceHook(std::function<void(const HttpRequest&, long status)> hook) {
    _impl->shared->traceHook = std::move(hook);
}

}  // namespace engine
