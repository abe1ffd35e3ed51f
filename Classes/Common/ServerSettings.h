// Settings of the content server and the store pages: build defaults, overridden at run time
// (environment, then command line) by the desktop game's wiring.
#pragma once

#include <string>

class ServerSettings {
public:
    // Scheme and host (and port) of the content server, without a trailing slash.
    static const std::string& serverBaseUrl();
    static void setServerBaseUrl(const std::string& url);
    // serverBaseUrl() + path; path starts with "/".
    static std::string urlFor(const std::string& path);

    static const std::string& storeUrl();
    static void setStoreUrl(const std::string& url);
    static const std::string& otherGameUrl();
    static void setOtherGameUrl(const std::string& url);

    // Build settings.
    static const char* gameId();      // "21"
    static const char* activeUsersGameId();  // "25"
    static const char* appVersion();  // "1.0.6"
};
