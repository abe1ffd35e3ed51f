// Writes the Java side's BridgeNames class from the bridge contract, so that both sides of the
// bridge read their names from one table: bridge_names_java <output file>.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "Common/BridgeContract.h"

namespace {

// "showVideoAd" -> "SHOW_VIDEO_AD", "initSDKs" -> "INIT_SDKS", "ndk-receiver-game" ->
// "NDK_RECEIVER_GAME".
std::string javaConstantName(const std::string& name) {
    std::string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool lowerBefore = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (std::isupper(c) && lowerBefore)
            result += '_';
        result += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    }
    return result;
}

std::string quoted(const char* text) {
    return text ? std::string("\"") + text + "\"" : "null";
}

void constant(std::ofstream& out, const std::string& name, const char* value) {
    out << "        public static final String " << javaConstantName(name) << " = " << quoted(value)
        << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bridge_names_java <output BridgeNames.java>\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "bridge_names_java: %s cannot be written\n", argv[1]);
        return 1;
    }
    namespace contract = BridgeContract;
    out << "// Generated from Classes/Common/BridgeContract.h by bridge_names_java; do not edit.\n"
           "package com.tandorix.common;\n\n"
           "/** The names both sides of the bridge agree on. */\n"
           "public final class BridgeNames {\n"
           "    private BridgeNames() {}\n\n";
    std::set<std::string> groups;
    out << "    /** Receiver groups of the platform side. */\n"
           "    public static final class Groups {\n";
    for (const contract::Message& message : contract::kMessages) {
        if (groups.insert(message.group).second)
            constant(out, message.group, message.group);
    }
    out << "    }\n\n    /** Messages to the platform side. */\n"
           "    public static final class Messages {\n";
    for (const contract::Message& message : contract::kMessages)
        constant(out, message.name, message.name);
    out << "    }\n\n    /** Callbacks to the native side. */\n"
           "    public static final class Callbacks {\n";
    for (const contract::Message& callback : contract::kCallbacks)
        constant(out, callback.name, callback.name);
    out << "    }\n\n    /** Payload keys. */\n"
           "    public static final class Keys {\n";
    for (const char* key : contract::kPayloadKeys)
        constant(out, key, key);
    out << "    }\n\n    /** Classes the native side calls directly, as JNI class paths. */\n"
           "    public static final class Classes {\n";
    for (const char* path : {contract::kCommonModuleUtilsClass, contract::kModuleAdsClass,
                             contract::kModuleInstallationDetectionClass}) {
        const std::string name(path);
        constant(out, name.substr(name.find_last_of('/') + 1), path);
    }
    constant(out, "initialize", contract::kInitializeMethod);
    constant(out, contract::kIsConnectedToInternetMethod, contract::kIsConnectedToInternetMethod);
    out << "    }\n\n"
           "    /** Cache-status keys per ad network: network, interstitial, video, banner (null: "
           "none). */\n"
           "    public static final String[][] AD_NETWORKS = {\n";
    for (const contract::AdNetworkStatusKeys& network : contract::kAdNetworks) {
        out << "        {" << quoted(network.network) << ", " << quoted(network.interstitial)
            << ", " << quoted(network.video) << ", " << quoted(network.banner) << "},\n";
    }
    out << "    };\n}\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "bridge_names_java: writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
