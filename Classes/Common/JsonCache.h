// Writing parsed server replies back to their cache files as compact JSON.
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace JsonCache {

// The document serialised compactly (no blanks or line breaks).
std::string JsonToString(const rapidjson::Document& document);
// Replaces the file atomically, so a reader never sees half a cache; false when it could not be
// written (the previous file then stays as it was).
bool JsonToFile(const rapidjson::Document& document, const std::string& path);
// Caches a status-200 reply body under folder + fileName when it is a JSON object. A body that is
// not valid JSON is not cached, so the previous cache stays readable. Creates the folder.
bool cacheReply(const std::string& body, const std::string& folder, const std::string& fileName);
// cacheReply on the storage worker: the write (with its flush to disk) never holds up a frame.
// Writes of one file land in the order they were asked for.
void cacheReplyInBackground(std::string body, std::string folder, std::string fileName);
// The cached file when it exists, else the packaged one found through the search paths, else "".
std::string readCachedOrPackaged(const std::string& cachePath, const std::string& packagedName);

}  // namespace JsonCache
