// A cold content sync of the demo pack from the reference content server: every server-hosted
// button image and level archive fetched and installed into an empty data folder while frames
// run, beside `curl --parallel` plus `unzip` fetching and unpacking the same files, with the 99th
// percentile of the game's frame time during the sync.
//   build/bench/content_sync_bench [SERVER_CONTENT_DIR] [RESOURCE_ROOT]
// (defaults: the build's server-content and assets folders)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/ChildProcess.h"
#include "../tests/support/ContentServerProcess.h"
#include "../tests/support/OnlinePlatform.h"
#include "Common/NativeBridge.h"
#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SyncResult {
    double wallMillis = 0;
    double catalogueMillis = 0;  // table sizes and catalogue in
    double p99FrameMillis = 0;
    double worstFrameMillis = 0;
    std::size_t frames = 0;
    std::vector<std::string> urls;  // what was fetched, for the peer
    bool complete = false;
};

// Runs 60 Hz frames (the scheduler's update plus the autorelease pool, as the director does,
// then a wait for the next frame's start) until `done` or a bound, recording each frame's work.
bool runFrames(const std::function<bool()>& done, std::vector<double>& frameMillis) {
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        const auto start = Clock::now();
        scheduler->update(1.0f / 60);
        engine::AutoreleasePool::getInstance().clear();
        frameMillis.push_back(millisSince(start));
        if (std::getenv("SYNC_BENCH_TRACE") && frameMillis.back() > 16.7) {
            std::fprintf(stderr, "slow frame %zu: %.1f ms\n", frameMillis.size(),
                         frameMillis.back());
        }
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    return true;
}

SyncResult syncWithTheGame(const std::string& baseUrl, const fs::path& data) {
    SyncResult result;
    std::vector<double> frames;
    const auto start = Clock::now();
    UpdateVersion::getInstance()->loadTablesData();
    if (!runFrames([] { return UpdateVersion::getInstance()->getTableSizes().levelssize > 0; },
                   frames)) {
        return result;
    }
    engine::RefPtr<LevelDownloaderHandler> catalogue(LevelDownloaderHandler::create(
        "LevelsData.json", "LEVELS", baseUrl + "/zelparse/parseweb/leveldownloadernew.php"));
    if (!runFrames([&] { return !catalogue->getLevelModels().empty(); }, frames)) {
        return result;
    }
    result.catalogueMillis = millisSince(start);
    LevelDownloaderHandler::Records hosted;
    for (const auto& record : catalogue->getLevelModels()) {
        if (record->status == 1) {
            hosted.push_back(record);
            result.urls.push_back(record->hdr_btn);
            result.urls.push_back(record->hdr_zip);
        }
    }
    catalogue->loadALL_Levelimgs(0);
    catalogue->loadALL_Levelzips(0);
    const auto installed = [&] {
        for (const auto& record : hosted) {
            const std::string key =
                LevelParser::versionKey("LEVELS", record->categorynum, record->l_num);
            if (Utility::getIntDefaults(key.c_str()) < record->version ||
                Utility::getIntDefaults((key + "_btn").c_str()) < record->version) {
                return false;
            }
        }
        return true;
    };
    result.complete = runFrames(installed, frames);
    result.wallMillis = millisSince(start);
    result.frames = frames.size();
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        result.p99FrameMillis = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        result.worstFrameMillis = frames.back();
    }
    (void)data;
    return result;
}

// The peer: one curl process fetching every file in parallel, then unzip for each archive.
// Twelve transfers at a time suit the server's thread pool; with more, curl's idle
// keep-alive connections hold the server's threads and the rest wait seconds for a turn.
double syncWithCurl(const std::vector<std::string>& urls, const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream config(folder / "curl.cfg");
    std::vector<fs::path> archives;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const bool archive = urls[i].size() > 4 && urls[i].substr(urls[i].size() - 4) == ".zip";
        const fs::path out = folder / (std::to_string(i) + (archive ? ".zip" : ".png"));
        config << "url = \"" << urls[i] << "\"\noutput = \"" << out.string() << "\"\n";
        if (archive) {
            archives.push_back(out);
        }
    }
    config.close();
    const auto start = Clock::now();
    testsupport::ChildProcess::Options options;
    options.pipeOutput = false;
    options.inheritOutput = true;
    options.inheritError = true;
    if (testsupport::runToExit({"curl", "--silent", "--fail", "--parallel", "--parallel-max", "12",
                                "--config", (folder / "curl.cfg").string()},
                               nullptr, options) != 0) {
        std::fprintf(stderr, "content_sync_bench: curl failed\n");
    }
    for (const fs::path& archive : archives) {
        if (testsupport::runToExit(
                {"unzip", "-q", "-o", archive.string(), "-d", (folder / archive.stem()).string()},
                nullptr, options) != 0) {
            std::fprintf(stderr, "content_sync_bench: unzip failed for %s\n", archive.c_str());
        }
    }
    return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path content =
        argc > 1 ? fs::path(argv[1]) : fs::path(TANDORIX_BINARY_DIR) / "server-content";
    const fs::path resources =
        argc > 2 ? fs::path(argv[2]) : fs::path(TANDORIX_BINARY_DIR) / "assets";
    if (!fs::exists(content / "replies")) {
        std::fprintf(stderr,
                     "content_sync_bench: no server content at %s (build the assets target)\n",
                     content.c_str());
        return 1;
    }
    ContentServerProcess server(content, {});
    if (server.port() == 0) {
        std::fprintf(stderr, "content_sync_bench: the content server did not start\n");
        return 1;
    }
    char pattern[] = "/tmp/tandorix-sync-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path data = root / "data/";
    fs::create_directories(data);
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resources.string() + "/");
    files->setWritablePath(data.string());
    engine::UserDefault::setDatabasePath((data / "UserDefault.sqlite").string());
    OnlinePlatform online;
    NativeBridge::setDirectCalls(&online);
    ResolutionSelector::m_resolutionString = "HDR";
    Utility::serverBaseUrl = server.baseUrl();

    const SyncResult game = syncWithTheGame(server.baseUrl(), data);
    if (!game.complete) {
        std::fprintf(stderr, "content_sync_bench: the sync did not complete\n");
        return 1;
    }
    const double peer = syncWithCurl(game.urls, root / "peer");
    std::printf(
        "cold sync of %zu files: game %.0f ms (catalogue after %.0f ms; %zu frames, p99 frame %.2f "
        "ms, worst %.2f ms), "
        "curl --parallel + unzip %.0f ms, ratio %.2f\n",
        game.urls.size(), game.wallMillis, game.catalogueMillis, game.frames, game.p99FrameMillis,
        game.worstFrameMillis, peer, game.wallMillis / peer);
    engine::HttpClient::destroyInstance();
    NativeBridge::setDirectCalls(nullptr);
    fs::remove_all(root);
    return 0;
}
