/*
 * Keeps the content server's base address and two store page addresses in function-local statics
 * that start from build macros. Getters and setters share those strings, so a value set at run
 * time is what later getters and urlFor see; a getter's reference also shows changes made after it
 * was taken. The game ids and the app version are fixed at compile time.
 */
#include "Common/ServerSettings.h"

#ifndef TANDORIX_DEFAULT_SERVER_URL
#define TANDORIX_DEFAULT_SERVER_URL "http://127.0.0.1:8765"
#endif
#ifndef TANDORIX_STORE_URL
#define TANDORIX_STORE_URL "market://details?id=com.tandorix.puzzle"
#endif
#ifndef TANDORIX_OTHER_GAME_URL
#define TANDORIX_OTHER_GAME_URL "market://details?id=com.tandorix.colouring"
#endif
#ifndef TANDORIX_GAME_ID
#define TANDORIX_GAME_ID "21"
#endif
#ifndef TANDORIX_APP_VERSION
#define TANDORIX_APP_VERSION "1.0.6"
#endif

namespace {
std::string& baseUrl() {
    static std::string value = TANDORIX_DEFAULT_SERVER_URL;
    return value;
}
std::string& store() {
    static std::string value = TANDORIX_STORE_URL;
    return value;
}
std::string& otherGame() {
    static std::string value = TANDORIX_OTHER_GAME_URL;
    return value;
}
}  // namespace

const std::string& ServerSettings::serverBaseUrl() { return baseUrl(); }

void ServerSettings::setServerBaseUrl(const std::string& url) {
    // Every trailing slash goes, because urlFor joins by plain appending: "host//" is kept as
    // "host", and "/game" then gives "host/game".
    std::string trimmed = url;
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    baseUrl() = trimmed;
}

std::string ServerSettings::urlFor(const std::string& path) { return baseUrl() + path; }

const std::string& ServerSettings::storeUrl() { return store(); }
void ServerSettings::setStoreUrl(const std::string& url) { store() = url; }
const std::string& ServerSettings::otherGameUrl() { return otherGame(); }
void ServerSettings::setOtherGameUrl(const std::string& url) { otherGame() = url; }

const char* ServerSettings::gameId() { return TANDORIX_GAME_ID; }
const char* ServerSettings::activeUsersGameId() { return "25"; }
const char* ServerSettings::appVersion() { return TANDORIX_APP_VERSION; }
