// The content folder the server answers from: protocol replies under replies/, static files
// under files/. Knows the protocol's request names and their reply shapes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class ReplyShape { Json, Flag };

struct ProtocolRequest {
    std::string name;  // "leveldownloadernew" answers "/zelparse/parseweb/leveldownloadernew.php"
    ReplyShape shape;
    std::string defaultFlag;  // flag answered when no reply file exists (flags only)

    std::string path() const;
};

struct Reply {
    std::string body;
    std::string contentType;
};

class ContentFolder {
  public:
    static constexpr const char* kProtocolPrefix = "/zelparse/parseweb/";
    static constexpr const char* kBaseUrlPlaceholder = "{{BASE_URL}}";

    explicit ContentFolder(std::filesystem::path root);

    // False with a reason when the folder cannot serve (missing, or neither replies/ nor files/).
    bool check(std::string& error) const;

    static const std::vector<ProtocolRequest>& protocolRequests();
    // The protocol request answered at this path, or nullptr.
    static const ProtocolRequest* findProtocolRequest(const std::string& requestPath);
    // True for paths that look like a protocol request ("/zelparse/parseweb/NAME.php").
    static bool isProtocolPath(const std::string& requestPath);

    // The reply with the base address filled in; nullopt for a JSON request without reply file.
    std::optional<Reply> reply(const ProtocolRequest& request, const std::string& baseUrl) const;

    // The file under files/ served at this path, or nullopt when there is none or the path is
    // unsafe (".." segments, backslashes, NUL, or resolving outside files/).
    std::optional<std::filesystem::path> staticFile(const std::string& requestPath) const;

    const std::filesystem::path& filesRoot() const { return _files; }

  private:
    std::filesystem::path _root;
    std::filesystem::path _replies;
    std::filesystem::path _files;
};

std::string replaceBaseUrl(std::string body, const std::string& baseUrl);
std::string contentTypeForFile(const std::filesystem::path& file);
bool readWholeFile(const std::filesystem::path& file, std::string& out);
