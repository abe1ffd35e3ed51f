// The whole game as a new user meets it: the real desktop game run headless against the
// reference content server on 127.0.0.1, playing by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "../support/ContentServerProcess.h"
#include "GameProcess.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

const fs::path kServerContent = fs::path(TANDORIX_BINARY_DIR) / "server-content";
const fs::path kResources = fs::path(TANDORIX_BINARY_DIR) / "assets";

// Yields an empty string when the file cannot be opened; the catalogue then fails to parse, and
// the tests that need hosted levels stop at their first assertion.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A catalogue record of the demo pack.
struct Level {
    int world = 0;
    int level = 0;
    bool hosted = false;
    std::vector<std::string> archives;  // addresses per resolution class, as the server writes them
};

// The catalogue is one flat object with numbered keys: l_num_1, categorynum_1, status_1 and so on.
// Reading ends at the first number whose l_num is missing, empty or not a string: with l_num_1 to
// l_num_3 and l_num_5 present, three levels come back.
std::vector<Level> demoCatalogue() {
    rapidjson::Document catalogue;
    catalogue.Parse(readFile(kServerContent / "replies/leveldownloadernew.json").c_str());
    std::vector<Level> levels;
    if (!catalogue.IsObject()) {
        return levels;
    }
    const auto text = [&](const std::string& name) {
        auto member = catalogue.FindMember(name.c_str());
        return member != catalogue.MemberEnd() && member->value.IsString()
                   ? std::string(member->value.GetString())
                   : std::string();
    };
    for (int i = 1; !text("l_num_" + std::to_string(i)).empty(); ++i) {
        const std::string n = std::to_string(i);
        // Filled by position: the order must match the fields of Level, and the archives go HDR,
        // HD, SD.
        Level level{std::atoi(text("categorynum_" + n).c_str()),
                    std::atoi(text("l_num_" + n).c_str()),
                    text("status_" + n) == "1",
                    {text("hdr_zip_" + n), text("hd_zip_" + n), text("sd_zip_" + n)}};
        levels.push_back(level);
    }
    return levels;
}

// The first server-hosted levels of world 1, in level order.
std::vector<Level> hostedLevelsOfWorldOne() {
    std::vector<Level> hosted;
    for (const Level& level : demoCatalogue()) {
        if (level.world == 1 && level.hosted) {
            hosted.push_back(level);
        }
    }
    std::sort(hosted.begin(), hosted.end(),
              [](const Level& a, const Level& b) { return a.level < b.level; });
    return hosted;
}

// Finds the text anywhere in the log, not only as a whole line. Callers therefore include the
// status: with 200 at the end, only requests answered that way count.
int requestCount(const std::string& log, const std::string& line) {
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++n;
    }
    return n;
}

std::string completeLine(int world, int level) {
    return "autoplay: world " + std::to_string(world) + " level " + std::to_string(level) +
           " complete";
}

class NewUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kServerContent / "replies")) << "build the assets target first";
        char pattern[] = "/tmp/tandorix-e2e-XXXXXX";
        root = mkdtemp(pattern);
        data = root / "data";
    }
    void TearDown() override { fs::remove_all(root); }

    // The extra arguments come last, so an option given twice, such as --frames, stands after its
    // default.
    std::vector<std::string> gameArgs(const std::string& server,
                                      std::vector<std::string> extra = {}) const {
        // A small frame (the SD class) keeps software drawing quick.
        std::vector<std::string> args = {
            "--headless", "--no-real-time", "--window",    "640x360",     "--frames",
            "60000",      "--data-dir",     data.string(), "--resources", kResources.string(),
            "--server",   server,           "--autoplay",  "--trace",     "--seed",
            "7"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    fs::path levelFolder(int world, int level) const {
        // 640x360 is the SD class.
        return data / "QX7/LEVELS" / std::to_string(world) / ("Level_" + std::to_string(level));
    }

    fs::path root;
    fs::path data;
};

TEST_F(NewUserTest, FirstStartOnlineSyncsAndPlaysAServerLevelThenTheSecondStartWorksOffline) {
    const auto hosted = hostedLevelsOfWorldOne();
    ASSERT_FALSE(hosted.empty()) << "the demo pack hosts no level of world 1";
    const Level& target = hosted.front();
    const std::string played = completeLine(target.world, target.level);
    const std::string where =
        "world " + std::to_string(target.world) + " level " + std::to_string(target.level);
    {
        ContentServerProcess server(kServerContent, {});
        ASSERT_GT(server.port(), 0);
        GameProcess game(gameArgs(server.baseUrl()));
        ASSERT_TRUE(game.started());
        EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene")) << game.output();
        // The same game started again on the same data folder says so and leaves it alone.
        {
            GameProcess twice(gameArgs(server.baseUrl()));
            EXPECT_EQ(twice.waitForExit(std::chrono::seconds(60)), 1);
            EXPECT_EQ(twice.count("is in use by process"), 1) << twice.output();
        }
        // Autoplay reaches the hosted level after the packaged ones; on a slow machine it may
        // still be arriving then, and autoplay passes it by: the next start plays it.
        const int seen = game.waitForAnyLine({played, where + " is not on the device; skipped",
                                              where + " cannot be played; skipped"},
                                             std::chrono::seconds(240));
        EXPECT_GE(seen, 0) << game.output().substr(
            game.output().size() > 6000 ? game.output().size() - 6000 : 0);
        game.stop();

        const std::string log = server.log();
        EXPECT_EQ(requestCount(log, "POST /zelparse/parseweb/userinsert.php 200"), 1) << log;
        EXPECT_GE(requestCount(log, "POST /zelparse/parseweb/tablesizes.php 200"), 1) << log;
        EXPECT_GE(requestCount(log, "POST /zelparse/parseweb/leveldownloadernew.php 200"), 1)
            << log;
        EXPECT_TRUE(fs::exists(data / "QX7/ModuleCommonResources/tableSizes.json"));
        EXPECT_TRUE(fs::exists(data / "QX7/LEVELS/LevelsData.json"));
        // The demo content publishes the hash of every archive it hosts.
        EXPECT_GE(requestCount(log, ".zip.sha256 200"), 1) << log;
        EXPECT_EQ(requestCount(log, ".zip.sha256 404"), 0) << log;

        // A second start online registers no second user (and plays the hosted level if the
        // first start passed it by).
        if (seen == 0) {
            GameProcess again(gameArgs(server.baseUrl(), {"--frames", "600"}));
            again.waitForExit();
        } else {
            GameProcess again(gameArgs(server.baseUrl()));
            EXPECT_TRUE(again.waitForLine(played, std::chrono::seconds(240))) << again.output();
        }
        EXPECT_EQ(requestCount(server.log(), "POST /zelparse/parseweb/userinsert.php 200"), 1);
        for (const Level& level : hosted) {
            EXPECT_TRUE(fs::exists(levelFolder(level.world, level.level) / "Level.csb"))
                << level.level;
            EXPECT_TRUE(fs::exists(levelFolder(level.world, level.level) / "levelBtn.png"))
                << level.level;
        }
    }

    // Offline, with no server at all: the caches and the installed levels carry the game.
    GameProcess offline(gameArgs("http://127.0.0.1:9", {"--offline"}));
    EXPECT_TRUE(offline.waitForLine("scene: show MainMenuScene")) << offline.output();
    EXPECT_TRUE(offline.waitForLine(played, std::chrono::seconds(240))) << offline.output().substr(
        offline.output().size() > 6000 ? offline.output().size() - 6000 : 0);
    offline.stop();
    // Said once, not once for every request refused.
    EXPECT_EQ(offline.count("network: offline"), 1);
    EXPECT_EQ(offline.count("[warning] Downloader") + offline.count("[warning] HttpClient") +
                  offline.count("[warning] HttpDownloader"),
              0)
        << offline.output();
}

TEST_F(NewUserTest, HostedWorldArchivesComeFromTheServerTheGameIsPointedAt) {
    // The server runs on a port of its own, not the build's: the packaged world catalogue's
    // archives are fetched there all the same, and the trace names each download.
    ContentServerProcess server(kServerContent, {});
    ASSERT_GT(server.port(), 0);
    GameProcess game(gameArgs(server.baseUrl()));
    for (const char* world : {"Tools", "Christamas"}) {
        EXPECT_TRUE(game.waitForLine("http: download " + server.baseUrl() + "/worlds/SD/" + world +
                                     ".zip -> 200"))
            << world << "\n"
            << game.output();
    }
    game.stop();
    EXPECT_GE(requestCount(server.log(), "GET /worlds/SD/Tools.zip 200"), 1) << server.log();
}

TEST_F(NewUserTest, ServerAnsweringFiveHundredEverywhereStartsFromThePackagedCopies) {
    ContentServerProcess server(kServerContent, {"--fault", "status:*:500"});
    ASSERT_GT(server.port(), 0);
    GameProcess game(gameArgs(server.baseUrl()));
    EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene")) << game.output();
    EXPECT_TRUE(game.waitForLine(completeLine(1, 1))) << game.output();
    game.stop();
    // Shows that the game did ask and got the error; without this check a game that sent nothing
    // would pass too.
    EXPECT_GE(requestCount(server.log(), " 500 "), 1);
    // An error reply must leave no cache file behind that a later start could take for real data.
    EXPECT_FALSE(fs::exists(data / "QX7/ModuleCommonResources/tableSizes.json"));
    EXPECT_FALSE(fs::exists(data / "QX7/LEVELS/LevelsData.json"));
}

TEST_F(NewUserTest, ATricklingOrSilentServerHoldsStartUpNoLongerThanTheDeadline) {
    // One byte a second, or no answer at all: past the 10 s start-up deadline the packaged
    // copies start the game.
    for (const char* fault : {"trickle:*:1", "delay:*:600000"}) {
        SCOPED_TRACE(fault);
        // The second fault must meet a new user again, not what the first round left in the
        // folder.
        fs::remove_all(data);
        ContentServerProcess server(kServerContent, {"--fault", fault});
        ASSERT_GT(server.port(), 0);
        GameProcess game(gameArgs(server.baseUrl()));
        // The deadline is recognised by the game's own message, not by the clock; the 60 s limit
        // leaves room for a slow machine.
        EXPECT_TRUE(game.waitForLine("table sizes: no reply within 10 s", std::chrono::seconds(60)))
            << game.output();
        EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene", std::chrono::seconds(60)))
            << game.output();
        game.stop();
        EXPECT_FALSE(fs::exists(data / "QX7/ModuleCommonResources/tableSizes.json"));
    }
}

TEST_F(NewUserTest, OfflineTheGameSendsNothingEvenWithAServerInReach) {
    // The server is up and the game is given its address, so a count of zero is not just a matter
    // of having nowhere to send to.
    ContentServerProcess server(kServerContent, {});
    ASSERT_GT(server.port(), 0);
    GameProcess game(gameArgs(server.baseUrl(), {"--offline"}));
    EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene")) << game.output();
    game.stop();
    EXPECT_EQ(requestCount(server.log(), "POST /") + requestCount(server.log(), "GET /"), 0)
        << server.log();
}

TEST_F(NewUserTest, TraversalAndCorruptArchivesWriteNothingOutsideAndTheGameStaysPlayable) {
    const auto hosted = hostedLevelsOfWorldOne();
    ASSERT_GE(hosted.size(), 2u);
    const Level& traversal = hosted[0];
    const Level& corrupt = hosted[1];

    // A copy of the demo content whose first hosted level carries a path-traversal entry.
    const fs::path content = root / "server";
    fs::copy(kServerContent, content, fs::copy_options::recursive);
    const std::string baseMarker = "{{BASE_URL}}";
    std::vector<std::string> faults;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::string bad = traversal.archives[c];
        ASSERT_EQ(bad.rfind(baseMarker, 0), 0u) << bad;
        const fs::path file = content / "files" / bad.substr(baseMarker.size() + 1);
        // Published with its own hash, as a careless maker would.
        const std::string script =
            "import hashlib, zipfile\nwith zipfile.ZipFile(\"" + file.string() +
            "\", \"w\") as z:\n    z.writestr(\"Level.csb\", \"x\")\n"
            "    z.writestr(\"../../../../../escaped.txt\", \"evil\")\n"
            "open(\"" +
            file.string() + ".sha256\", \"w\").write(hashlib.sha256(open(\"" + file.string() +
            "\", \"rb\").read()).hexdigest() + \"  x\\n\")\n";
        std::string output;
        ASSERT_EQ(testsupport::runToExit({"python3", "-c", script}, &output), 0) << output;
        faults.push_back("--fault");
        faults.push_back("corrupt:" + corrupt.archives[c].substr(baseMarker.size()));
    }
    ContentServerProcess server(content, faults);
    ASSERT_GT(server.port(), 0);
    GameProcess game(gameArgs(server.baseUrl()));
    EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene")) << game.output();
    EXPECT_TRUE(game.waitForLine(completeLine(1, 1))) << game.output();
    // Both archives were fetched while the first level was played.
    EXPECT_TRUE(game.waitForLine("refused: unsafe entry name", std::chrono::seconds(60)))
        << game.output();
    // The fault damages the hash beside it too, so the archive is opened unchecked.
    EXPECT_TRUE(game.waitForLine("zipss file corrupt", std::chrono::seconds(60))) << game.output();
    game.stop();

    EXPECT_FALSE(fs::exists(levelFolder(traversal.world, traversal.level) / "Level.csb"));
    EXPECT_FALSE(fs::exists(levelFolder(corrupt.world, corrupt.level) / "Level.csb"));
    for (fs::path at = data; at != at.root_path(); at = at.parent_path()) {
        EXPECT_FALSE(fs::exists(at / "escaped.txt")) << at;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        EXPECT_NE(entry.path().filename(), "escaped.txt") << entry.path();
    }
}

}  // namespace
