// ServerRequest: one request to the server (a form POST or a GET), answered on the main thread
// through the engine's HTTP client. Stateless: nothing is kept between requests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/network/HttpClient.h"

namespace ServerRequest {

using ResponseCallback = std::function<void(engine::HttpClient*, engine::HttpResponse*)>;

// POST of `body` as given (form-encoded by the caller), tagged.
// `onArrival` (optional) runs on the network worker as the reply lands (see HttpRequest).
void post(const std::string& url, const ResponseCallback& callback, const std::string& body,
          const std::string& tag, engine::HttpRequest::ArrivalHook onArrival = {});
// A request of any type; `data` may be null for none.
void send(engine::HttpRequest::Type type, const std::string& url, const ResponseCallback& callback,
          const char* data, std::size_t length, const std::string& tag,
          engine::HttpRequest::ArrivalHook onArrival = {});

}  // namespace ServerRequest
