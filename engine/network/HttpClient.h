// HttpClient: GET and POST requests over libcurl's multi interface on one worker thread (shared
// with the downloaders; at most 16 connections per host, more requests wait their turn); every
// response is delivered on the main thread, in a frame of the director's loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/network/TransferLimits.h"

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
  public:
    enum class Type { GET, POST };
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;
    // Runs on the network worker as the reply lands, before the reply goes to the main thread,
    // with its status (0: no HTTP answer) and body; what it moves out of the body the callback
    // does not see. For work that may start off the main thread at once.
    using ArrivalHook = std::function<void(long status, std::vector<char>& body)>;

    HttpRequest() = default;
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }
    void setRequestData(const char* data, std::size_t size) { _data.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return _data; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }
    void setResponseCallback(const Callback& callback) { _callback = callback; }
    const Callback& getCallback() const { return _callback; }
    void setArrivalHook(ArrivalHook hook) { _arrivalHook = std::move(hook); }
    const ArrivalHook& getArrivalHook() const { return _arrivalHook; }
    // Bodies larger than this are aborted (status 0, error text). Default 8 MiB.
    void setMaxResponseBytes(uint64_t bytes) { _maxBytes = bytes; }
    uint64_t getMaxResponseBytes() const { return _maxBytes; }

  private:
    std::string _url;
    Type _type = Type::GET;
    std::vector<char> _data;
    std::string _tag;
    std::vector<std::string> _headers;
    Callback _callback;
    ArrivalHook _arrivalHook;
    uint64_t _maxBytes = 8ull << 20;
};

class HttpResponse : public Ref {
  public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;
    HttpRequest* getHttpRequest() const { return _request; }
    // The HTTP status, or 0 when no HTTP answer came (then the error text says why).
    long getResponseCode() const { return _code; }
    bool isSucceed() const { return _code >= 200 && _code < 300; }
    const std::vector<char>* getResponseData() const { return &_data; }
    std::string getResponseDataString() const { return std::string(_data.begin(), _data.end()); }
    const std::string& getErrorBuffer() const { return _error; }

    void setResponseCode(long code) { _code = code; }
    std::vector<char>& mutableData() { return _data; }
    void setErrorBuffer(const std::string& error) { _error = error; }

  private:
    HttpRequest* _request;
    long _code = 0;
    std::vector<char> _data;
    std::string _error;
};

class HttpClient {
  public:
    // The running engine's client; nullptr (one log line) outside a started engine.
    // Requests stopped by the engine's stop are answered with status 0, "URL: cancelled", as
    // the stop drains the main-thread queue; the client itself goes right after.
    static HttpClient* getInstance();

    // Retains the request until its callback has run on the main thread. http and https
    // only (also after redirects, at most 5); TLS verification on; connect timeout 30 s; a
    // transfer below the floor speed or past its deadline (TransferLimits) is aborted. No headers
    // are added to form posts: a body goes with libcurl's form content type
    // (application/x-www-form-urlencoded).
    void send(HttpRequest* request);
    void setTimeoutForConnect(int seconds);
    // Makes every later request and download fail at once with nothing sent (status 0), as
    // they would on a device without a network. The engine's stop turns it off again.
    static void setOffline(bool offline);
    // The floor speed and deadline of every later request and download (see TransferLimits);
    // tests shorten them.
    static void setTransferLimits(const TransferLimits& limits);
    static TransferLimits transferLimits();
    // Observer of every finished request (the game's --trace uses it).
    void setTraceHook(std::function<void(const HttpRequest&, long status)> hook);

    ~HttpClient();

  private:
    friend class Engine;
    static void create();
    // Requests in flight are dropped without callbacks; returns without waiting for them.
    static void destroyInstance();
    HttpClient();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
