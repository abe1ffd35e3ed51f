/*
 * List replies are turned into promoted apps, which are then checked against what is installed on
 * the device. applyList() builds the sorted list and asks the platform about each enabled app; the
 * answers come back through NativeBridge callbacks and mark or drop entries. The questions wait
 * until the detection module has been initialised, so the order of list and initialisation matters
 * in several tests. The promotion switch is separate state, changed by a table size of 0 or by a
 * server reply.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/GameDataPaths.h"
#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/MoreApps/InstallationDetectionHandler.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"
#include "CommonModuleFixture.h"
#include "LoadingTasks.h"
#include "engine/network/HttpClient.h"

namespace {

using commontest::CommonModuleFixture;
using engine::Value;

// The values of a record that the tests vary; listReply() fills in the rest.
struct App {
    std::string name;
    std::string package;
    int priority;
    int enable;
    int openAvailable;
};

// A list reply with the ten members per record that the server sends.
std::string listReply(const std::vector<App>& apps) {
    std::string text = "{";
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // Members are numbered from 1, while the vector counts from 0.
        const std::string n = std::to_string(i + 1);
        const App& app = apps[i];
        if (i)
            text += ",";
        // The names must match what the handler looks up, including the spelling "Prority". The
        // extra member is there to bring the record to ten, since the record count is the number
        // of members divided by the table size.
        text += "\"Appname_" + n + "\":\"" + app.name + "\",\"Andpack_" + n + "\":\"" +
                app.package + "\",\"Iospack_" + n + "\":\"ios." + app.name + "\",\"Path_" + n +
                "\":\"p\",\"Prority_" + n + "\":\"" + std::to_string(app.priority) +
                "\",\"Enable_" + n + "\":\"" + std::to_string(app.enable) + "\",\"Ioslink_" + n +
                "\":\"x\",\"Andlink_" + n + "\":\"market://details?id=" + app.package +
                "\",\"OpenAvailable_" + n + "\":\"" + std::to_string(app.openAvailable) +
                "\",\"extra_" + n + "\":\"\"";
    }
    return text + "}";
}

struct MoreAppsTest : CommonModuleFixture {
    MoreAppsHandler* handler() { return MoreAppsHandler::getInstance(); }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& app : handler()->getList())
            names.push_back(app->Appname);
        return names;
    }
    // Collects the packages asked about in the order sent, and checks on the way that each
    // question went to the detection receiver.
    std::vector<std::string> asked() const {
        std::vector<std::string> packages;
        for (const auto& message : platform.messages("isGameInstalled")) {
            EXPECT_EQ(message.receiverGroup, "ndk-receiver-insDetection-module");
            packages.push_back(message.parameters.at("packageName").asString());
        }
        return packages;
    }
    // Plays the platform's part: the answer names a package, not a list entry, so it can concern
    // several apps or none.
    void answer(const std::string& package, bool installed) {
        NativeBridge::deliverCallback("isGameInstalledStatus", {{"isInstalled", Value(installed)},
                                                                {"packageName", Value(package)}});
    }
};

TEST_F(MoreAppsTest, EnabledAppsAreListedByPriorityAndChecked) {
    handler()->setPromotionEnabled(true);
    // 40 members with a size of 10 give four records. The list is ordered by priority with 0 at
    // the end, and the disabled app is left out although its priority is 1.
    handler()->applyList(JsonReader(listReply({{"Two", "com.two", 2, 1, 0},
                                               {"Off", "com.off", 1, 0, 0},
                                               {"Zero", "com.zero", 0, 1, 0},
                                               {"One", "com.one", 1, 1, 1}})),
                         10);
    EXPECT_EQ(listed(), (std::vector<std::string>{"One", "Two", "Zero"}));
    // A list applied before the platform module is initialised (the local list of an
    // offline start) is checked once it is, in the order asked.
    EXPECT_TRUE(asked().empty());
    InstallationDetectionHandler::initialize();
    // The questions follow the order of the reply and not that of the sorted list, where One comes
    // first.
    EXPECT_EQ(asked(), (std::vector<std::string>{"com.two", "com.zero", "com.one"}))
        << "a disabled app gets no check";
    const MoreAppsModel& one = *handler()->getList()[0];
    // The index is the place in the reply counted from 0: One is the fourth record but the first
    // in the list. Package names depend on that place, so sorting must not change it.
    EXPECT_EQ(one.index, 3);
    EXPECT_TRUE(one.OpenAvailable);
    EXPECT_TRUE(one.Enable);
    // Being openable says nothing about being installed; that needs a positive answer from the
    // platform.
    EXPECT_FALSE(one.installed);
    EXPECT_EQ(one.Andlink, "market://details?id=com.one");
    EXPECT_TRUE(handler()->isPromotionEnabled());

    // A table size of 0 reads no record and switches the promotion off.
    handler()->applyList(JsonReader(listReply({{"Late", "com.late", 5, 1, 0}})), 0);
    EXPECT_FALSE(handler()->isPromotionEnabled());
    // The three apps from the first list remain, so the switch, and not an empty list, is what
    // hides the promotion.
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(MoreAppsTest, PackagesAreNamedByTheirPlaceInTheReply) {
    const std::string w = engine::FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(MoreAppsHandler::packageArchivePath(2), w + "More_2.zip");
    EXPECT_EQ(MoreAppsHandler::packageFolder(2), w + "QX7/MOREAPPS/More_2/");
    // The address has a resolution folder before the archive name, whereas the local archive and
    // folder carry no resolution.
    EXPECT_EQ(
        MoreAppsHandler::packageUrl(2, "HD"),
        Utility::serverBaseUrl + "/zelparse/parseweb/vornaweb/QX7/MOREAPPS/More_2/HD/More_2.zip");
}

TEST_F(MoreAppsTest, InstalledAppsAreMarkedOrDropped) {
    // Open and Gone share one package and differ in OpenAvailable, so a single answer shows both
    // outcomes.
    handler()->applyList(JsonReader(listReply({{"Open", "com.same", 1, 1, 1},
                                               {"Other", "com.other", 2, 1, 0},
                                               {"Gone", "com.same", 3, 1, 0},
                                               {"Last", "com.last", 4, 1, 0}})),
                         10);
    answer("com.same", false);
    answer("com.unknown", true);
    EXPECT_EQ(listed().size(), 4u) << "a negative or unrelated answer changes nothing";

    answer("com.same", true);
    // The positive answer keeps Open, which can be opened, and marks it as installed; Gone has
    // OpenAvailable 0 and is removed. Other is untouched.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Open", "Other", "Last"}));
    EXPECT_TRUE(handler()->getList()[0]->installed);
    EXPECT_FALSE(handler()->getList()[1]->installed);

    // The platform module starts through a static "initialize".
    InstallationDetectionHandler::initialize();
    // Comparing the whole vector also proves that there was exactly one platform call, and that it
    // was static.
    EXPECT_EQ(platform.voidCalls,
              std::vector<std::string>{
                  "com/tandorix/common/ModuleInstallationDetection.initialize static"});
}

// Offline, the first loading task applies the local list at once, before the second task has
// initialised the platform's detection module: the checks wait for it.
TEST_F(MoreAppsTest, OfflineStartAsksOnlyAfterTheModuleIsInitialised) {
    platform.connected = false;
    JsonReader sizes;
    sizes.parse(R"({"moreappssize_1":"10"})");
    // The size has to be known before the task runs, as a list read with a size of 0 yields no
    // record. Here 10 members / 10 gives one.
    UpdateVersion::getInstance()->parseServeJson(sizes);
    const std::string cached = GameDataPaths::configCacheFolder() + MoreAppsHandler::kListFile;
    // Opening an output stream does not create folders, so the path is made first.
    std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the task reads it.
    std::ofstream(cached) << listReply({{"One", "com.one", 1, 1, 0}});
    Utility::setboolDefaults("One", true);  // unpacked before: no download
    InitializeRate(1).process();
    ASSERT_EQ(listed(), std::vector<std::string>{"One"});
    // The list is in place, yet neither a question nor a platform call has gone out. The next task
    // makes the one call and releases the waiting question.
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(platform.voidCalls.empty());
    InitializeInstallationDetection(1).process();
    EXPECT_EQ(platform.voidCalls.size(), 1u);
    EXPECT_EQ(asked(), std::vector<std::string>{"com.one"});
}

TEST_F(MoreAppsTest, OnlyAYesReplyKeepsThePromotionOn) {
    // Replies that switch the promotion off request no list, so no request leaves the test.
    struct Case {
        // With status 200 the body decides, and "0" or an empty one switches the promotion off.
        // With an error status the body is ignored and the switch keeps its value: 500 with "1"
        // leaves it on, 404 with "1" leaves it off.
        long status;
        const char* body;
        bool before;
        bool after;
    } cases[] = {{200, "0", true, false},
                 {200, "", true, false},
                 {500, "1", true, true},
                 {404, "1", false, false}};
    for (const Case& c : cases) {
        // The handler is shared by the cases, so the starting value is set anew for each.
        handler()->setPromotionEnabled(c.before);
        engine::HttpResponse response(nullptr);
        response.setResponseCode(c.status);
        const std::string body = c.body;
        // The body is handed over as raw bytes without a closing NUL, as a network reply would be.
        response.mutableData().assign(body.begin(), body.end());
        handler()->onmoreappsRequestCompleted(&response);
        EXPECT_EQ(handler()->isPromotionEnabled(), c.after) << c.status << " '" << c.body << "'";
    }
}

}  // namespace
