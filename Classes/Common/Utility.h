// Utility: the process-wide flags, counters and settings that several parts of the game share,
// and thin helpers over the persisted key-value store.
#pragma once

#include <string>

#include "engine/base/Value.h"

class Utility {
  public:
    // ---- process-wide values (set at load, never persisted) ----
    // Nothing clears the sound flag; the scenes' effects always play.
    static bool isSoundEable;
    // Server requests, ads start-up and placements skip their work while this is false.
    static bool isAppInForeGround;
    // Set by the table-size parse once sizes are applied; the game factory waits for it.
    static bool isNotified;
    // Cleared by the main menu and the update alert.
    static bool m_isfirstload;
    // The game factory's count of 2-second waits for the catalogues; the loading scene resets it.
    static int callCount;
    // Owned by the placement engine.
    static int screensChangedCount;
    // Owned by the parental gate.
    static bool isReviewPopupShown;
    // Name of the empty layer every scene adds for its popups and placements.
    static const std::string popupLayerName;
    // The game's own folder under the writable path.
    static const std::string dataFolderName;  // "QX7"

    // ---- settings: build defaults, overridden by environment and flags before launch ----
    static std::string serverBaseUrl;     // e.g. "http://127.0.0.1:8765", no trailing slash
    static std::string storeUrl;          // this game's store page
    static std::string otherGameUrl;      // the maker's other game's store page
    static const std::string gameId;      // "21"
    static const std::string appVersion;  // "1.0.6"
    // The base address followed by `path` ("/zelparse/parseweb/tablesizes.php").
    static std::string serverUrl(const std::string& path);
    // The base address the game was built with: the packaged catalogues name their files on it.
    static const std::string buildServerBaseUrl;
    // An address on the build's server moved onto the server in use (a desktop run pointed
    // elsewhere); any other address as it is.
    static std::string onCurrentServer(const std::string& address);

    // ---- persisted values; none of them flushes the store ----
    static bool getboolDefaults(const char* key);  // false when absent
    static void setboolDefaults(const char* key, bool value);
    static int getIntDefaults(const char* key);  // 0 when absent
    // False when the value did not reach the store's file (a disk that refuses writes); it reads
    // back as set for the rest of the run either way.
    static bool setIntDefaults(const char* key, int value);
    static std::string getstringDefaults(const char* key);  // empty when absent
    static void setstringDefaults(const char* key, const std::string& value);
    static bool getSoundEnable();

    // ---- resources ----
    // Empty: resource names prefixed with it resolve through the search paths.
    static std::string getCachepath();
    // The list under "Level" / "PosData" of the property list at `path`; empty (with a log
    // line) when the file, the dictionary or the list is missing.
    static engine::ValueVector getLevelData(const std::string& path);

    // Puts every process-wide flag back to its first start's value (the game's shutdown); the
    // addresses the host sets before each start stay.
    static void reset();
};
