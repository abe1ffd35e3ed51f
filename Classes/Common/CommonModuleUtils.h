// CommonModuleUtils: direct calls into the platform side (module start-up, connectivity) and
// string and time helpers shared by the common module and the game.
#pragma once

#include <ctime>
#include <string>

#include "engine/base/Value.h"

class CommonModuleUtils {
  public:
    // ---- direct platform calls ----
    // Runs `methodName` "()V" of the platform class `className`. Static: true whether or not
    // the method exists. Instance: true only when the class, the method and an instance were
    // obtained. An empty class name returns false at once.
    static bool setupPlatformModule(const std::string& className, const std::string& methodName,
                                    bool isStatic);
    // The platform's "isConnectedToInternet" "()Z"; false when it cannot be reached.
    static bool isConnectedToNetwork();
    // The platform class path of this helper's platform twin.
    static const std::string platformClassPath;

    // ---- JSON ----
    // The value dictionary the HTTP front end's JSON conversion makes of `text`.
    static engine::ValueMap convertDocumentToCObject(const std::string& text);

    // ---- strings ----
    // printf-style into a 102,400-byte buffer; longer output is cut to 102,399 characters.
    static std::string getStdStringWithFormat(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    // Every byte lower-cased in the C locale.
    static std::string toLower(const std::string& text);
    // Same length and equal, or equal after lower-casing both.
    static bool strIcompare(const std::string& a, const std::string& b);

    // ---- time ----
    // Whole seconds since the epoch.
    static double getCurrentTimeInSeconds();
    // Today's UTC date as day_month0_yearsSince1900, e.g. 20 December 2024 -> "20_11_124".
    static std::string getCurrentDateString();
    static std::string getDateString(std::time_t time);
};
