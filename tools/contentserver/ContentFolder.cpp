/*
 * Answers requests from a folder on disk: protocol requests from replies/, other paths from
 * files/. A protocol path is matched against a fixed table, and its reply comes from a file or,
 * for flags, from a default, with the base URL filled in. A static path is checked as text first
 * and then again as a resolved path on disk. Replies and paths are not cached, so a change in the
 * folder shows on the next request.
 */
#include "ContentFolder.h"

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /srv/files2/a is not inside /srv/files although the text
// starts the same. Both paths must be canonical, and the root does not count as inside itself.
bool isInside(const fs::path& canonicalFile, const fs::path& canonicalRoot) {
    auto fileIt = canonicalFile.begin();
    for (const auto& part : canonicalRoot) {
        if (fileIt == canonicalFile.end() || *fileIt != part) {
            return false;
        }
        ++fileIt;
    }
    return fileIt != canonicalFile.end();
}

}  // namespace

std::string ProtocolRequest::path() const {
    return std::string(ContentFolder::kProtocolPrefix) + name + ".php";
}

ContentFolder::ContentFolder(fs::path root)
    : _root(std::move(root)), _replies(_root / "replies"), _files(_root / "files") {}

bool ContentFolder::check(std::string& error) const {
    std::error_code ec;
    if (!fs::is_directory(_root, ec)) {
        error = "content folder '" + _root.string() + "' is not a directory";
        return false;
    }
    // One of the two subfolders is enough; a folder with only files/ passes.
    if (!fs::is_directory(_replies, ec) && !fs::is_directory(_files, ec)) {
        error = "content folder '" + _root.string() + "' has neither replies/ nor files/";
        return false;
    }
    return true;
}

const std::vector<ProtocolRequest>& ContentFolder::protocolRequests() {
    // Reports whose replies the game does not read answer "1"; the store-update flag defaults to
    // "0" so that a folder without it does not show the update popup on every start.
    static const std::vector<ProtocolRequest> requests = {
        {"tablesizes", ReplyShape::Json, ""},
        {"andversion", ReplyShape::Flag, "0"},
        {"userinsert", ReplyShape::Flag, "1"},
        {"andgamedownloads", ReplyShape::Flag, "1"},
        {"andactiveusers", ReplyShape::Flag, "1"},
        {"anduserinactive", ReplyShape::Flag, "1"},
        {"andlevelupdate", ReplyShape::Json, ""},
        {"leveldownloadernew", ReplyShape::Json, ""},
        {"levelworldsdownloader", ReplyShape::Json, ""},
        {"moreapps", ReplyShape::Flag, "1"},
        {"moreappsdata", ReplyShape::Json, ""},
        {"ads", ReplyShape::Json, ""},
        {"adlimit", ReplyShape::Json, ""},
        {"placementsnew", ReplyShape::Json, ""},
        {"placementOrderConfig", ReplyShape::Json, ""},
        {"placementSettingsConfig", ReplyShape::Json, ""},
    };
    return requests;
}

bool ContentFolder::isProtocolPath(const std::string& requestPath) {
    const std::string prefix = kProtocolPrefix;
    const std::string suffix = ".php";
    // The strict comparison demands at least one character between prefix and suffix, and keeps
    // the subtraction below from wrapping around on short paths. Whether the name is a known one
    // is left to findProtocolRequest.
    return requestPath.size() > prefix.size() + suffix.size() &&
           requestPath.compare(0, prefix.size(), prefix) == 0 &&
           requestPath.compare(requestPath.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The match is exact and case-sensitive. The returned pointer refers to the static table, so it
// stays valid for the whole run.
const ProtocolRequest* ContentFolder::findProtocolRequest(const std::string& requestPath) {
    for (const ProtocolRequest& request : protocolRequests()) {
        if (request.path() == requestPath) {
            return &request;
        }
    }
    return nullptr;
}

// A .json file wins over a .txt file, and both win over the default. Without any file "andversion"
// answers "0", while "ads", a Json request, yields no reply.
std::optional<Reply> ContentFolder::reply(const ProtocolRequest& request,
                                          const std::string& baseUrl) const {
    Reply reply;
    if (readWholeFile(_replies / (request.name + ".json"), reply.body)) {
        reply.contentType = "application/json";
    } else if (readWholeFile(_replies / (request.name + ".txt"), reply.body)) {
        reply.contentType = "text/plain";
    } else if (request.shape == ReplyShape::Flag) {
        reply.body = request.defaultFlag;
        reply.contentType = "text/plain";
    } else {
        return std::nullopt;
    }
    reply.body = replaceBaseUrl(std::move(reply.body), baseUrl);
    return reply;
}

std::optional<fs::path> ContentFolder::staticFile(const std::string& requestPath) const {
    if (requestPath.empty() || requestPath.front() != '/' ||
        requestPath.find('\\') != std::string::npos ||
        requestPath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::istringstream segments(requestPath.substr(1));
    std::string segment;
    fs::path relative;
    while (std::getline(segments, segment, '/')) {
        if (segment == "..") {
            return std::nullopt;
        }
        // Empty and "." segments are dropped, so "/a//./b.png" becomes "a/b.png" and "/" ends up
        // empty and is refused.
        if (!segment.empty() && segment != ".") {
            relative /= segment;
        }
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    // The root is resolved too, since a symlink in its own path would otherwise make the component
    // comparison fail for every file.
    const fs::path root = fs::canonical(_files, ec);
    if (ec) {
        return std::nullopt;
    }
    // Resolving follows symlinks and fails for a missing file, so a link in files/ that leads
    // outside is caught by isInside even though its request path looks harmless.
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !isInside(file, root) || !fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    return file;
}

std::string replaceBaseUrl(std::string body, const std::string& baseUrl) {
    const std::string placeholder = ContentFolder::kBaseUrlPlaceholder;
    // The search resumes behind the inserted text, so a base URL that itself contained the
    // placeholder would not be expanded again and again.
    for (auto at = body.find(placeholder); at != std::string::npos;
         at = body.find(placeholder, at + baseUrl.size())) {
        body.replace(at, placeholder.size(), baseUrl);
    }
    return body;
}

std::string contentTypeForFile(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".zip", "application/zip"},   {".png", "image/png"},  {".json", "application/json"},
        {".plist", "application/xml"}, {".txt", "text/plain"}, {".jpg", "image/jpeg"},
        {".sha256", "text/plain"},
    };
    // Only the last extension counts, in exact case: "pack.zip.sha256" is text/plain, and "A.PNG"
    // falls back to application/octet-stream.
    const auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Assigns out only on success, which lets reply() try one file after another with the same body.
// An empty file counts as success: copying nothing sets the fail flag on content, not on in.
bool readWholeFile(const fs::path& file, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    out = std::move(content).str();
    return true;
}
