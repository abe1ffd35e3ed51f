// ModuleConfigLoader: how the common module gets each server configuration: a form POST of the
// game id to the content server, a good reply cached before it is applied, and, offline, the
// cached copy or else the packaged one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HttpDownloader;
class JsonReader;

class ModuleConfigLoader {
  public:
    using Apply = std::function<void(const std::string& body)>;

    // What a configuration must hold to be applied: a JSON object whose members "FIELD_i" of
    // the listed fields are strings wherever present, i counting the records of `tableSize`.
    struct Shape {
        std::vector<std::string> fields;
        std::function<int()> tableSize;
        bool fits(const JsonReader& json) const;
    };

    // POSTs "gameId=<id>" to `path` (tag "Levels"). A status-200 reply that fits `shape` is
    // cached as `fileName` in the configuration cache folder, then handed to `apply`; any other
    // reply is a failed request and changes nothing.
    static void fetch(const std::shared_ptr<HttpDownloader>& downloader, const std::string& path,
                      const std::string& fileName, const Shape& shape, const Apply& apply);
    // The cached `fileName` when it fits `shape`, else the packaged "ModuleCommonResources/" +
    // fileName; handed to `apply` when one exists. False when neither does. A damaged cache is
    // named in one log line.
    static bool loadLocal(const std::string& fileName, const Shape& shape, const Apply& apply);
};
