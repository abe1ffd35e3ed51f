/*
 * Keeps the process-wide flags, counters and server settings in static members and wraps the
 * engine's key-value store and level file reading. The addresses start from build macros;
 * serverBaseUrl can change at run time, while buildServerBaseUrl keeps the built-in value so that
 * onCurrentServer can recognise addresses made for it. serverUrl does the joining for both cases.
 */
#include "Common/Utility.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

#ifndef TANDORIX_DEFAULT_SERVER_URL
#define TANDORIX_DEFAULT_SERVER_URL "http://127.0.0.1:8765"
#endif
#ifndef TANDORIX_STORE_URL
#define TANDORIX_STORE_URL ""
#endif
#ifndef TANDORIX_OTHER_GAME_URL
#define TANDORIX_OTHER_GAME_URL ""
#endif
#ifndef TANDORIX_GAME_ID
#define TANDORIX_GAME_ID "21"
#endif
#ifndef TANDORIX_APP_VERSION
#define TANDORIX_APP_VERSION "1.0.6"
#endif

bool Utility::isSoundEable = true;
bool Utility::isAppInForeGround = true;
bool Utility::isNotified = false;
bool Utility::m_isfirstload = true;
int Utility::callCount = 0;
int Utility::screensChangedCount = 0;
bool Utility::isReviewPopupShown = false;
const std::string Utility::popupLayerName = "PopupLayer";
const std::string Utility::dataFolderName = "QX7";

std::string Utility::serverBaseUrl = TANDORIX_DEFAULT_SERVER_URL;
const std::string Utility::buildServerBaseUrl = TANDORIX_DEFAULT_SERVER_URL;
std::string Utility::storeUrl = TANDORIX_STORE_URL;
std::string Utility::otherGameUrl = TANDORIX_OTHER_GAME_URL;
const std::string Utility::gameId = TANDORIX_GAME_ID;
const std::string Utility::appVersion = TANDORIX_APP_VERSION;

// Leaves exactly one slash at the join when the path starts with at most one: base "host/" with
// path "a" or "/a" gives "host/a". An empty path gives the base without its trailing slashes.
std::string Utility::serverUrl(const std::string& path) {
    std::string base = serverBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (!path.empty() && path.front() != '/')
        base += '/';
    return base + path;
}

// Moves an address from the built-in server to the current one and returns any other address
// unchanged. The match is an exact, case-sensitive prefix that includes the scheme.
std::string Utility::onCurrentServer(const std::string& address) {
    std::string build = buildServerBaseUrl;
    while (!build.empty() && build.back() == '/')
        build.pop_back();
    // Only the whole host part: "http://127.0.0.1:87650/..." is another server.
    if (build.empty() || address.compare(0, build.size(), build) != 0 ||
        (address.size() > build.size() && address[build.size()] != '/'))
        return address;
    // What is left is empty or starts with a slash, so serverUrl adds none of its own.
    return serverUrl(address.substr(build.size()));
}

// A null key is treated as the empty key, here and in the accessors below. A key that was never
// stored reads as false, 0 or an empty string, so callers cannot tell it from a stored value of
// that kind.
bool Utility::getboolDefaults(const char* key) {
    return engine::UserDefault::getInstance()->getBoolForKey(key ? key : "", false);
}

void Utility::setboolDefaults(const char* key, bool value) {
    engine::UserDefault::getInstance()->setBoolForKey(key ? key : "", value);
}

int Utility::getIntDefaults(const char* key) {
    return engine::UserDefault::getInstance()->getIntegerForKey(key ? key : "", 0);
}

bool Utility::setIntDefaults(const char* key, int value) {
    return engine::UserDefault::getInstance()->setIntegerForKey(key ? key : "", value);
}

std::string Utility::getstringDefaults(const char* key) {
    return engine::UserDefault::getInstance()->getStringForKey(key ? key : "", "");
}

void Utility::setstringDefaults(const char* key, const std::string& value) {
    engine::UserDefault::getInstance()->setStringForKey(key ? key : "", value);
}

bool Utility::getSoundEnable() {
    return isSoundEable;
}

std::string Utility::getCachepath() {
    return "";
}

engine::ValueVector Utility::getLevelData(const std::string& path) {
    engine::ValueMap root = engine::FileUtils::getInstance()->getValueMapFromFile(path);
    auto level = root.find("Level");
    // The type is tested before asValueMap is called, so a "Level" entry of another kind ends in
    // the log and an empty list.
    if (level == root.end() || level->second.getType() != engine::Value::Type::MAP) {
        engine::logError("Utility::getLevelData: %s has no \"Level\" dictionary", path.c_str());
        return {};
    }
    const engine::ValueMap& levelMap = level->second.asValueMap();
    auto positions = levelMap.find("PosData");
    if (positions == levelMap.end() || positions->second.getType() != engine::Value::Type::VECTOR) {
        engine::logError("Utility::getLevelData: %s has no \"Level\"/\"PosData\" list",
                         path.c_str());
        return {};
    }
    // Returned by value, because the list belongs to root, which is destroyed on return.
    return positions->second.asValueVector();
}

// Restores the flags and counters to their initial values above; a new one has to be added in both
// places. The server and store addresses keep whatever was set at run time.
void Utility::reset() {
    isSoundEable = true;
    isAppInForeGround = true;
    isNotified = false;
    m_isfirstload = true;
    callCount = 0;
    screensChangedCount = 0;
    isReviewPopupShown = false;
}
