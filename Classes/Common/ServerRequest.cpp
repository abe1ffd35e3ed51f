/*
 * Builds an engine HTTP request from plain arguments and hands it to the shared client, with post
 * being send fixed to the POST type.
 */
#include "Common/ServerRequest.h"

#include <utility>

namespace ServerRequest {

void post(const std::string& url, const ResponseCallback& callback, const std::string& body,
          const std::string& tag, engine::HttpRequest::ArrivalHook onArrival) {
    send(engine::HttpRequest::Type::POST, url, callback, body.data(), body.size(), tag,
         std::move(onArrival));
}

void send(engine::HttpRequest::Type type, const std::string& url, const ResponseCallback& callback,
          const char* data, std::size_t length, const std::string& tag,
          engine::HttpRequest::ArrivalHook onArrival) {
    auto* request = new engine::HttpRequest();
    request->setRequestType(type);
    request->setUrl(url);
    // A null pointer or a zero length skips setRequestData, so an empty body counts as none.
    if (data && length > 0) {
        request->setRequestData(data, length);
    }
    request->setTag(tag);
    request->setResponseCallback(callback);
    request->setArrivalHook(std::move(onArrival));
    engine::HttpClient::getInstance()->send(request);
    // Gives up the reference that came with new; the pointer must not be used here afterwards.
    request->release();
}

}  // namespace ServerRequest
