/*
 * Reads settings from JSON, as text or from a file, and lays them over the values the object
 * already holds. applyFile() loads a bounded amount of text and passes it to applyJson(), which
 * takes the document apart with small typed readers. An absent member keeps its value, while one
 * of the wrong kind stops the work with an error that names its place. Changes gather in a copy
 * that replaces the object only at the end, so a failed call leaves the settings as they were.
 * Unknown members and oversized numbers merely log a warning.
 */
#include "platform/desktop/DesktopSettings.h"

#include "Common/JsonReader.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>

namespace {

using engine::Value;
using engine::ValueMap;

// Large enough for any simulation anyone means, small enough that every use of a value (timers,
// a countdown shown in whole seconds, a banner strip in pixels) stays in range.
constexpr double kMaxSeconds = 3600;
constexpr double kMaxBannerPixels = 8192;

// The pointer leads into `object` itself and is good only while that map lives unchanged;
// applyJson() keeps the root value until it returns.
const Value* findMember(const ValueMap& object, const char* name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &found->second;
}

// Whole numbers and fractions are separate kinds of Value, so both count. A text such as "5" does
// not.
bool isNumber(const Value& value) {
    return value.getType() == Value::Type::INTEGER || value.getType() == Value::Type::DOUBLE;
}

// A misspelt member would otherwise be ignored without a word; "_" members are comments.
void warnUnknownMembers(const ValueMap& object, std::initializer_list<const char*> known,
                        const std::string& where) {
    for (const auto& [name, value] : object) {
        (void)value;
        // Members with an empty name are passed over silently too.
        if (name.empty() || name[0] == '_')
            continue;
        bool found = false;
        for (const char* k : known)
            found = found || name == k;
        if (!found)
            engine::logWarning("platform settings: unknown member %s\"%s\" is ignored",
                               where.c_str(), name.c_str());
    }
}

// Each reader leaves `out` alone when the member is missing and fails on a wrong kind.
bool readBool(const ValueMap& object, const char* name, bool& out, std::string& error,
              const std::string& where) {
    // No conversion takes place: 1 or "true" is an error, not true.
    const Value* found = findMember(object, name);
    if (!found)
        return true;
    if (found->getType() != Value::Type::BOOLEAN) {
        error = where + "\"" + name + "\" must be true or false";
        return false;
    }
    out = found->asBool();
    return true;
}

// A number of at least 0; one above `most` is taken as `most`, with a warning.
template <typename Number>
bool readNumber(const ValueMap& object, const char* name, double most, Number& out,
                std::string& error, const std::string& where) {
    const Value* found = findMember(object, name);
    if (!found)
        return true;
    // The kind is tested first, so asDouble() is asked only of a number. A negative value is
    // refused, whereas one that is too large is merely lowered.
    if (!isNumber(*found) || found->asDouble() < 0) {
        error = where + "\"" + name + "\" must be a number of at least 0";
        return false;
    }
    double number = found->asDouble();
    // With a limit of 3600, a value of 7200 is logged and becomes 3600.
    if (number > most) {
        engine::logWarning("platform settings: %s\"%s\" %g is taken as %g", where.c_str(), name,
                           number, most);
        number = most;
    }
    // The limit has to be applied before this cast, because converting a double outside an integer
    // type's range is undefined. If Number is an integer type the fraction is cut off: 320.9
    // becomes 320.
    out = static_cast<Number>(number);
    return true;
}

// An empty text is accepted here; a caller that needs content checks for it, as readNetwork() does
// with the name.
bool readString(const ValueMap& object, const char* name, std::string& out, std::string& error,
                const std::string& where) {
    const Value* found = findMember(object, name);
    if (!found)
        return true;
    if (found->getType() != Value::Type::STRING) {
        error = where + "\"" + name + "\" must be a text";
        return false;
    }
    out = found->asString();
    return true;
}

// Fills `network` step by step, so after a failure it may be half filled and the caller must
// discard it.
bool readNetwork(const Value& entry, SimulatedAdNetwork& network, std::string& error,
                 const std::string& where) {
    if (entry.getType() != Value::Type::MAP) {
        error = where + " must be an object";
        return false;
    }
    const ValueMap& object = entry.asValueMap();
    // The dot joins the place to the member in messages: for the second list entry, a bad "video"
    // is reported as ads.networks[1]."video" must be true or false.
    const std::string at = where + ".";
    // This list has to match the reads below. A member read but not listed would take effect and
    // still be reported as ignored.
    warnUnknownMembers(
        object,
        {"name", "interstitial", "video", "banner", "bannerWidth", "bannerHeight", "showFails"},
        at);
    if (!readString(object, "name", network.name, error, at))
        return false;
    if (network.name.empty()) {
        error = where + " needs a \"name\"";
        return false;
    }
    // Names are stored in lower case, so "AdNet" becomes "adnet". Only A to Z change; other bytes,
    // such as those of UTF-8 letters, stay as they are.
    for (char& c : network.name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // && stops at the first failure, so `error` describes the first bad member in this order.
    return readBool(object, "interstitial", network.interstitialFill, error, at) &&
           readBool(object, "video", network.videoFill, error, at) &&
           readBool(object, "banner", network.bannerFill, error, at) &&
           readNumber(object, "bannerWidth", kMaxBannerPixels, network.bannerWidth, error, at) &&
           readNumber(object, "bannerHeight", kMaxBannerPixels, network.bannerHeight, error, at) &&
           readBool(object, "showFails", network.showFails, error, at);
}

}  // namespace

bool DesktopSettings::applyJson(const std::string& text, std::string& error) {
    // The shared reader: bounded in size and nesting, whatever the file holds.
    const Value root = JsonReader::toValue(text);
    if (root.isNull()) {
        // The shift by 20 turns bytes into whole megabytes: 4194304 would print as 4.
        error = "not JSON (or nested deeper than " + std::to_string(JsonReader::kMaxDepth) +
                " levels, or larger than " + std::to_string(JsonReader::kMaxTextBytes >> 20) +
                " MB)";
        return false;
    }
    if (root.getType() != Value::Type::MAP) {
        error = "the document must be an object";
        return false;
    }
    const ValueMap& document = root.asValueMap();
    warnUnknownMembers(document,
                       {"ads", "installedPackages", "storePagePrefix", "reviewUrl", "offline"}, "");
    // Every reader below must write to this copy. Writing to a field of *this would let a later
    // error leave a half-applied document behind.
    DesktopSettings result = *this;
    if (const Value* ads = findMember(document, "ads")) {
        if (ads->getType() != Value::Type::MAP) {
            error = "\"ads\" must be an object";
            return false;
        }
        const ValueMap& a = ads->asValueMap();
        const std::string at = "ads.";
        warnUnknownMembers(a,
                           {"networks", "cacheReportDelay", "startDelay", "closeCountdown",
                            "failureDelay", "refillDelay", "giveReward"},
                           at);
        if (!readNumber(a, "cacheReportDelay", kMaxSeconds, result.cacheReportDelay, error, at) ||
            !readNumber(a, "startDelay", kMaxSeconds, result.startDelay, error, at) ||
            !readNumber(a, "closeCountdown", kMaxSeconds, result.closeCountdown, error, at) ||
            !readNumber(a, "failureDelay", kMaxSeconds, result.failureDelay, error, at) ||
            !readNumber(a, "refillDelay", kMaxSeconds, result.refillDelay, error, at) ||
            !readBool(a, "giveReward", result.giveReward, error, at))
            return false;
        if (const Value* networks = findMember(a, "networks")) {
            if (networks->getType() != Value::Type::VECTOR) {
                error = "ads.\"networks\" must be a list";
                return false;
            }
            // A given list replaces the former one instead of adding to it, so an empty list
            // leaves no networks, while leaving "networks" out keeps them.
            result.networks.clear();
            const engine::ValueVector& list = networks->asValueVector();
            for (std::size_t i = 0; i < list.size(); ++i) {
                // A fresh entry each time: members left out take the defaults of
                // SimulatedAdNetwork, not values from the entry before or from an earlier
                // document.
                SimulatedAdNetwork network;
                if (!readNetwork(list[i], network, error,
                                 "ads.networks[" + std::to_string(i) + "]"))
                    return false;
                result.networks.push_back(network);
            }
        }
    }
    if (const Value* installed = findMember(document, "installedPackages")) {
        // The kind is tested before asValueVector() is called on the value. An empty list passes,
        // since all_of holds for no elements, and then clears the installed packages.
        const bool allTexts =
            installed->getType() == Value::Type::VECTOR &&
            std::all_of(installed->asValueVector().begin(), installed->asValueVector().end(),
                        [](const Value& entry) { return entry.getType() == Value::Type::STRING; });
        if (!allTexts) {
            error = "\"installedPackages\" must be a list of texts";
            return false;
        }
        result.installedPackages.clear();
        for (const Value& entry : installed->asValueVector())
            result.installedPackages.push_back(entry.asString());
    }
    if (!readString(document, "storePagePrefix", result.storePagePrefix, error, "") ||
        !readString(document, "reviewUrl", result.reviewUrl, error, "") ||
        !readBool(document, "offline", result.offline, error, ""))
        return false;
    *this = std::move(result);
    return true;
}

bool DesktopSettings::applyFile(const std::string& path, std::string& error) {
    // Binary mode hands the bytes over as stored, with no line-end translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    // One byte past the reader's cap is enough to have it refused; a huge file is not read.
    std::string text;
    char chunk[1 << 16];
    // gcount(), not the stream's state, decides whether to go on, because the last short read sets
    // the fail flag yet still delivers bytes. A file of 100000 bytes gives 65536, then 34464, then
    // 0, which ends the loop. The size is tested between chunks, so the text can pass the cap by
    // up to one chunk.
    while (text.size() <= JsonReader::kMaxTextBytes && file.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (!applyJson(text, error)) {
        // applyJson() does not know the path, so it is put in front here.
        error = path + ": " + error;
        return false;
    }
    return true;
}
