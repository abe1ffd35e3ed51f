// The bridge contract is the one list of names: every message the game sends is in it, and the
// desktop platform side has a handler for every one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Common/BridgeContract.h"
#include "platform/desktop/DesktopPlatform.h"

namespace {

std::set<std::string> contractMessages() {
    std::set<std::string> names;
    for (const BridgeContract::Message& message : BridgeContract::kMessages)
        names.insert(message.name);
    return names;
}

TEST(BridgeContractTest, DesktopPlatformHandlesEveryMessageOfTheContract) {
    DesktopPlatform platform{DesktopSettings{}};
    for (const BridgeContract::Message& message : BridgeContract::kMessages)
        EXPECT_TRUE(platform.hasHandler(message.name)) << message.name;
    EXPECT_FALSE(platform.hasHandler("noSuchMessage"));
}

// A message sent under a name written in place (not a contract constant) would bypass the
// handler check above; so would a contract name missing from the message list.
TEST(BridgeContractTest, TheGameSendsOnlyContractMessages) {
    const std::regex send(R"((?:sendMessage|sendToPlatform)\(\s*([^,)]+)[,)])");
    const std::regex constant(R"(BridgeContract::(k\w+))");
    // Constant name -> value, from the header itself.
    std::ifstream headerFile(std::string(TANDORIX_SOURCE_DIR) + "/Classes/Common/BridgeContract.h");
    std::stringstream header;
    header << headerFile.rdbuf();
    std::map<std::string, std::string> values;
    const std::regex definition(R"re(constexpr const char\* (k\w+) = "([^"]*)")re");
    const std::string headerText = header.str();
    for (std::sregex_iterator it(headerText.begin(), headerText.end(), definition), end; it != end;
         ++it)
        values[(*it)[1]] = (*it)[2];
    ASSERT_FALSE(values.empty());

    const std::set<std::string> messages = contractMessages();
    int sends = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(TANDORIX_SOURCE_DIR) + "/Classes")) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), send), end; it != end; ++it) {
            const std::string argument = (*it)[1];
            // Forwarding helpers pass a parameter on; their callers are checked themselves.
            if (argument == "method" || argument.find("std::string") != std::string::npos)
                continue;
            ++sends;
            std::smatch name;
            ASSERT_TRUE(std::regex_search(argument, name, constant))
                << entry.path().filename() << ": sends " << argument
                << " (use a BridgeContract name)";
            ASSERT_TRUE(values.count(name[1])) << argument;
            EXPECT_TRUE(messages.count(values[name[1]]))
                << entry.path().filename() << ": " << argument << " is not in kMessages";
        }
    }
    EXPECT_GE(sends, static_cast<int>(messages.size()));
}

}  // namespace
