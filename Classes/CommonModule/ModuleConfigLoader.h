// ModuleConfigLoader: how the common module gets each server configuration: a form POST of the
// game id to the content server, a good reply cached before it is applied, and, offline, the
// cached copy or else the packaged one.
#pragma once

#include <functional>
#include <memory>
#include <string>

class HttpDownloader;

class ModuleConfigLoader {
  public:
    using Apply = std::function<void(const std::string& body)>;

    // POSTs "gameId=<id>" to `path` (tag "Levels"). A status-200 reply is cached as `fileName`
    // in the configuration cache folder when it is JSON, then handed to `apply`; any other
    // reply changes nothing.
    static void fetch(const std::shared_ptr<HttpDownloader>& downloader, const std::string& path,
                      const std::string& fileName, const Apply& apply);
    // The cached `fileName`, else the packaged "ModuleCommonResources/" + fileName; handed to
    // `apply` when one exists. False when neither does.
    static bool loadLocal(const std::string& fileName, const Apply& apply);
};
