/*
 * Lays a JSON document over the current settings, all or nothing. The whole file is read into
 * memory and its text parsed, then a copy of the settings is edited through small typed readers
 * and assigned back only after the last member has been accepted. The readers share one
 * convention: a missing member counts as success and leaves the value alone, while a wrong kind
 * writes a message naming the member and returns false. That lets calls be chained with && or ||
 * so that they stop at the first error. Unknown members cause a warning, not a failure.
 */
#include "platform/desktop/DesktopSettings.h"

#include "engine/base/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

namespace {

using rapidjson::Value;

// A misspelt member would otherwise be ignored without a word; "_" members are comments.
void warnUnknownMembers(const Value& object, std::initializer_list<const char*> known,
                        const std::string& where) {
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        const std::string name = member->name.GetString();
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
bool readBool(const Value& object, const char* name, bool& out, std::string& error,
              const std::string& where) {
    auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        return true;
    if (!found->value.IsBool()) {
        error = where + "\"" + name + "\" must be true or false";
        return false;
    }
    out = found->value.GetBool();
    return true;
}

// Takes integers and fractions alike as a double and converts to the type of the target: float for
// banner sizes, double for delays. 0 is accepted; -0.5 is refused and leaves `out` untouched.
template <typename Number>
bool readNumber(const Value& object, const char* name, Number& out, std::string& error,
                const std::string& where) {
    auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        return true;
    // The kind has to be tested first, because GetDouble may be called only on a number.
    if (!found->value.IsNumber() || found->value.GetDouble() < 0) {
        error = where + "\"" + name + "\" must be a number of at least 0";
        return false;
    }
    out = static_cast<Number>(found->value.GetDouble());
    return true;
}

bool readString(const Value& object, const char* name, std::string& out, std::string& error,
                const std::string& where) {
    auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        return true;
    if (!found->value.IsString()) {
        error = where + "\"" + name + "\" must be a text";
        return false;
    }
    out = found->value.GetString();
    return true;
}

// `where` is the entry's position, such as ads.networks[1]; with a dot appended it prefixes the
// messages about the entry's members. Only the name is required: an entry with nothing else keeps
// the struct's defaults and so has fill for all three ad types.
bool readNetwork(const Value& entry, SimulatedAdNetwork& network, std::string& error,
                 const std::string& where) {
    if (!entry.IsObject()) {
        error = where + " must be an object";
        return false;
    }
    const std::string at = where + ".";
    warnUnknownMembers(
        entry,
        {"name", "interstitial", "video", "banner", "bannerWidth", "bannerHeight", "showFails"},
        at);
    if (!readString(entry, "name", network.name, error, at))
        return false;
    // readString lets a missing name pass, so this one test catches both a missing and an empty
    // name.
    if (network.name.empty()) {
        error = where + " needs a \"name\"";
        return false;
    }
    // Folds A to Z only, independent of the locale, so "AdMob" is stored as "admob".
    for (char& c : network.name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return readBool(entry, "interstitial", network.interstitialFill, error, at) &&
           readBool(entry, "video", network.videoFill, error, at) &&
           readBool(entry, "banner", network.bannerFill, error, at) &&
           readNumber(entry, "bannerWidth", network.bannerWidth, error, at) &&
           readNumber(entry, "bannerHeight", network.bannerHeight, error, at) &&
           readBool(entry, "showFails", network.showFails, error, at);
}

}  // namespace

// Starts from the settings as they are now, so a second document overrides the first one member by
// member. serverUrl and processStartSeconds are not read from the document and keep their values.
bool DesktopSettings::applyJson(const std::string& text, std::string& error) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        error = std::string("not JSON at offset ") + std::to_string(document.GetErrorOffset()) +
                ": " + rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    if (!document.IsObject()) {
        error = "the document must be an object";
        return false;
    }
    warnUnknownMembers(document,
                       {"ads", "installedPackages", "storePagePrefix", "reviewUrl", "offline"}, "");
    // Changes go to this copy. If "ads" is fine but "offline" further down has the wrong kind, the
    // early return drops the ad values too and *this stays as it was.
    DesktopSettings result = *this;
    auto ads = document.FindMember("ads");
    if (ads != document.MemberEnd()) {
        if (!ads->value.IsObject()) {
            error = "\"ads\" must be an object";
            return false;
        }
        const Value& a = ads->value;
        const std::string at = "ads.";
        warnUnknownMembers(a,
                           {"networks", "cacheReportDelay", "startDelay", "closeCountdown",
                            "failureDelay", "refillDelay", "giveReward"},
                           at);
        if (!readNumber(a, "cacheReportDelay", result.cacheReportDelay, error, at) ||
            !readNumber(a, "startDelay", result.startDelay, error, at) ||
            !readNumber(a, "closeCountdown", result.closeCountdown, error, at) ||
            !readNumber(a, "failureDelay", result.failureDelay, error, at) ||
            !readNumber(a, "refillDelay", result.refillDelay, error, at) ||
            !readBool(a, "giveReward", result.giveReward, error, at))
            return false;
        auto networks = a.FindMember("networks");
        if (networks != a.MemberEnd()) {
            if (!networks->value.IsArray()) {
                error = "ads.\"networks\" must be a list";
                return false;
            }
            // A given list replaces the networks instead of adding to them: the two defaults
            // vanish, and an empty list leaves no network at all. Entries keep the order of the
            // document.
            result.networks.clear();
            for (rapidjson::SizeType i = 0; i < networks->value.Size(); ++i) {
                SimulatedAdNetwork network;
                if (!readNetwork(networks->value[i], network, error,
                                 "ads.networks[" + std::to_string(i) + "]"))
                    return false;
                result.networks.push_back(network);
            }
        }
    }
    auto installed = document.FindMember("installedPackages");
    if (installed != document.MemberEnd()) {
        if (!installed->value.IsArray()) {
            error = "\"installedPackages\" must be a list of texts";
            return false;
        }
        // As with the networks, a given list replaces the old one, while an absent member keeps
        // it.
        result.installedPackages.clear();
        for (const Value& entry : installed->value.GetArray()) {
            if (!entry.IsString()) {
                error = "\"installedPackages\" must be a list of texts";
                return false;
            }
            result.installedPackages.emplace_back(entry.GetString());
        }
    }
    if (!readString(document, "storePagePrefix", result.storePagePrefix, error, "") ||
        !readString(document, "reviewUrl", result.reviewUrl, error, "") ||
        !readBool(document, "offline", result.offline, error, ""))
        return false;
    *this = std::move(result);
    return true;
}

// Binary mode passes the bytes on without newline translation, so the offset in a parse error
// counts bytes of the file. An empty file opens normally and is then refused by applyJson as not
// JSON.
bool DesktopSettings::applyFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!applyJson(text.str(), error)) {
        // The path goes in front of the message from applyJson, giving for example: settings.json:
        // "offline" must be true or false.
        error = path + ": " + error;
        return false;
    }
    return true;
}
