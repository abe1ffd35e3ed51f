#include "ContentServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "ConnectionDropper.h"
#include "ListeningSocket.h"

namespace {

constexpr const char* kHost = "127.0.0.1";
// Form bodies of the protocol are a few dozen bytes.
constexpr size_t kMaxRequestBody = 64 * 1024;
// Keep-alive connections hold a thread each; enough for parallel downloads in benchmarks.
constexpr size_t kThreads = 64;

// Protocol replies change whenever the catalogue does; a cache may keep them only briefly.
constexpr const char* kReplyCacheControl = "public, max-age=60";
// Addresses with a version segment ("/v3/") never change content: cache them for good.
constexpr const char* kVersionedCacheControl = "public, max-age=31536000, immutable";
constexpr const char* kStaticCacheControl = "public, max-age=300";

bool hasVersionSegment(const std::string& path) {
    for (size_t at = path.find("/v"); at != std::string::npos; at = path.find("/v", at + 1)) {
        size_t end = at + 2;
        while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) {
            ++end;
        }
        if (end > at + 2 && end < path.size() && path[end] == '/') {
            return true;
        }
    }
    return false;
}

// A strong validator from size and modification time, as web servers make them.
std::string entityTag(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    const auto changed = std::filesystem::last_write_time(file, ec).time_since_epoch().count();
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(changed));
    return tag;
}

// What a range answer sends of a body of `size` bytes.
size_t rangeBytes(const httplib::Ranges& ranges, size_t size) {
    const long long whole = static_cast<long long>(size);
    size_t total = 0;
    for (const auto& [first, last] : ranges) {
        const long long begin = first < 0 ? whole - last : first;
        const long long end = (first < 0 || last < 0 || last >= whole) ? whole - 1 : last;
        if (begin >= 0 && end >= begin) {
            total += static_cast<size_t>(end - begin + 1);
        }
    }
    return total;
}

void setText(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain");
}

}  // namespace

ContentServer::ContentServer(const ContentFolder& content, const FaultOptions& faults,
                             RequestLog& log)
    : _content(content), _faults(faults), _log(log) {
    _server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    _server.set_payload_max_length(kMaxRequestBody);
    _server.set_keep_alive_max_count(1000);
    // Without it, a reply's last small segment waits for the client's delayed ACK (about 40 ms
    // per request on a reused connection).
    _server.set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    _server.Get(".*", handler);
    _server.Post(".*", handler);
    _server.Put(".*", handler);
    _server.Patch(".*", handler);
    _server.Delete(".*", handler);
    _server.Options(".*", handler);
}

bool ContentServer::run(int port, std::ostream& announce, std::string& error) {
    ListeningSocket socket;
    if (!socket.open(kHost, port, error))
        return false;
    _port = socket.port();
    _baseUrl = "http://" + std::string(kHost) + ":" + std::to_string(_port);
    announce << "listening on " << _baseUrl << std::endl;
    if (!_server.serve(socket.release())) {
        error = "server on " + _baseUrl + " stopped with an error";
        return false;
    }
    return true;
}

void ContentServer::handle(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    std::string note;
    if (const auto delay = _faults.find(FaultKind::Delay, path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay->value));
        note = "fault delay " + std::to_string(delay->value);
    }
    auto addNote = [&note](const std::string& more) { note += (note.empty() ? "" : ", ") + more; };

    if (_faults.find(FaultKind::Drop, path)) {
        const bool dropped = dropConnection(request.remote_addr, request.remote_port, _port);
        addNote(dropped ? "fault drop" : "fault drop: connection not found");
        _log.write(request.method, path, 0, 0, request.params, note);
        setText(response, 500, "dropped");
        return;
    }
    if (const auto status = _faults.find(FaultKind::Status, path)) {
        setText(response, static_cast<int>(status->value),
                "fault: status " + std::to_string(status->value));
        addNote("fault status " + std::to_string(status->value));
        _log.write(request.method, path, response.status, response.body.size(), request.params,
                   note);
        return;
    }

    answer(request, response);
    const size_t fullSize = response.body.size();
    // A range answer's status is left for the library to make 206 as it cuts the body.
    const bool rangeAnswer = response.status == -1;
    // Error and range answers stay intact so a test sees the status it expects and a resumed
    // download completes.
    const std::string bodyNote =
        response.status == 200 ? applyBodyFaults(request, response) : std::string();
    if (!bodyNote.empty()) {
        addNote(bodyNote);
    }
    if (rangeAnswer) {
        addNote("range " + request.get_header_value("Range"));
    }
    _log.write(request.method, path, rangeAnswer ? 206 : response.status,
               rangeAnswer ? rangeBytes(request.ranges, fullSize) : fullSize, request.params, note);
}

void ContentServer::answer(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    const bool isGet = request.method == "GET" || request.method == "HEAD";

    if (ContentFolder::isProtocolPath(path)) {
        const ProtocolRequest* protocol = ContentFolder::findProtocolRequest(path);
        if (protocol == nullptr) {
            setText(response, 404, "not found");
            return;
        }
        if (request.method != "POST") {
            response.set_header("Allow", "POST");
            setText(response, 405, "method not allowed");
            return;
        }
        const auto reply = _content.reply(*protocol, _baseUrl);
        if (!reply) {
            setText(response, 404, "no reply file for " + protocol->name);
            return;
        }
        response.status = 200;
        response.set_content(reply->body, reply->contentType);
        response.set_header("Cache-Control", kReplyCacheControl);
        return;
    }

    const auto file = _content.staticFile(path);
    if (!file) {
        setText(response, 404, "not found");
        return;
    }
    if (!isGet) {
        response.set_header("Allow", "GET, HEAD");
        setText(response, 405, "method not allowed");
        return;
    }
    std::string body;
    if (!readWholeFile(*file, body)) {
        setText(response, 500, "cannot read " + path);
        return;
    }
    const std::string tag = entityTag(*file);
    response.set_content(std::move(body), contentTypeForFile(*file));
    response.set_header("ETag", tag);
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Cache-Control",
                        hasVersionSegment(path) ? kVersionedCacheControl : kStaticCacheControl);
    if (request.ranges.empty()) {
        response.status = 200;
        return;
    }
    const std::string ifRange = request.get_header_value("If-Range");
    if (!ifRange.empty() && ifRange != tag) {
        // The client holds part of another version: it needs the whole file. This httplib does
        // not read If-Range itself, and it cuts the body to the request's ranges when it
        // writes the answer.
        const_cast<httplib::Request&>(request).ranges.clear();
        response.status = 200;
        return;
    }
    response.status = -1;  // the library answers 206 with the requested part
}

std::string ContentServer::applyBodyFaults(const httplib::Request& request,
                                           httplib::Response& response) {
    std::string note;
    if (_faults.find(FaultKind::Corrupt, request.path) && !response.body.empty()) {
        // Invert a span in the middle: the length stays right, the CRC of any entry there fails.
        std::string& body = response.body;
        const size_t span = std::max<size_t>(1, std::min<size_t>(64, body.size() / 4));
        const size_t start = (body.size() - span) / 2;
        for (size_t i = start; i < start + span; ++i) {
            body[i] = static_cast<char>(~static_cast<unsigned char>(body[i]));
        }
        note = "fault corrupt";
    }
    std::optional<Fault> truncate = _faults.find(FaultKind::Truncate, request.path);
    if (!truncate) {
        if (const auto cut = _faults.find(FaultKind::Cut, request.path)) {
            truncate = Fault{
                FaultKind::Truncate, cut->path,
                static_cast<long>(response.body.size() * static_cast<size_t>(cut->value) / 100)};
        }
    }
    if (truncate) {
        // Announce the whole length, send the first bytes, then fail the provider so the
        // library closes the connection.
        auto body = std::make_shared<std::string>(std::move(response.body));
        const std::string type = response.get_header_value("Content-Type");
        const size_t sent = std::min<size_t>(static_cast<size_t>(truncate->value), body->size());
        response.body.clear();
        response.headers.erase("Content-Type");  // the provider sets it again
        response.set_content_provider(
            body->size(), type,
            [body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= sent) {
                    return false;
                }
                sink.write(body->data() + offset, std::min(length, sent - offset));
                return true;
            });
        note += (note.empty() ? "" : ", ") + ("fault truncate " + std::to_string(sent));
    } else if (const auto trickle = _faults.find(FaultKind::Trickle, request.path)) {
        // The whole length is announced, then VALUE bytes go out each second.
        auto body = std::make_shared<std::string>(std::move(response.body));
        const std::string type = response.get_header_value("Content-Type");
        const size_t perSecond = static_cast<size_t>(trickle->value);
        response.body.clear();
        response.set_content_provider(
            body->size(), type,
            [body, perSecond, stopping = _stopping](size_t offset, size_t length,
                                                    httplib::DataSink& sink) {
                for (int slice = 0; slice < 10; ++slice) {
                    if (*stopping || !sink.is_writable()) {
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                sink.write(body->data() + offset, std::min(length, perSecond));
                return true;
            });
        note += (note.empty() ? "" : ", ") + ("fault trickle " + std::to_string(perSecond));
    }
    return note;
}
