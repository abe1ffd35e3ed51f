/*
 * Reads the flags left to right into the fields, so a repeated flag keeps its last value and a
 * field that no flag names keeps its default. Parsing stops at the first bad flag with the reason
 * in error; fields set before it stay changed, so the result counts only when parse returns true.
 */
#include "platform/android/app/DeviceOptions.h"

#include <cstdio>

bool DeviceOptions::parse(const std::vector<std::string>& args, std::string& error) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = flag + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (flag == "--data-dir") {
            if (!value(dataFolder))
                return false;
        } else if (flag == "--resources") {
            if (!value(resources))
                return false;
        } else if (flag == "--server") {
            if (!value(serverUrl))
                return false;
        } else if (flag == "--language") {
            if (!value(language))
                return false;
        } else if (flag == "--window") {
            std::string size;
            if (!value(size))
                return false;
            int w = 0, h = 0;
            char tail = 0;
            // The %c catches trailing text: "1280x720" converts 2 items and passes, "1280x720p"
            // converts 3 and "1280" only 1, so both are refused. width and height change only once
            // both numbers lie in 16 to 16384.
            if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 ||
                w > 16384 || h > 16384) {
                error = "--window wants WIDTHxHEIGHT, got '" + size + "'";
                return false;
            }
            width = w;
            height = h;
        } else if (flag == "--offline") {
            offline = true;
        } else if (flag == "--trace") {
            trace = true;
        } else if (flag == "--no-real-time") {
            fixedClock = true;
        } else if (flag == "--gated-frames") {
            gatedFrames = true;
            fixedClock = true;
        } else {
            error = "unknown flag '" + flag + "'";
            return false;
        }
    }
    return true;
}
