#include "Common/ServerRequest.h"

namespace ServerRequest {

void post(const std::string& url, const ResponseCallback& callback, const std::string& body,
          const std::string& tag) {
    send(engine::HttpRequest::Type::POST, url, callback, body.data(), body.size(), tag);
}

void send(engine::HttpRequest::Type type, const std::string& url, const ResponseCallback& callback,
          const char* data, std::size_t length, const std::string& tag) {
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

}  // namespace ServerRequest
