// A cold content sync of the demo pack from the reference content server: the table sizes and
// the catalogue asked for, then every server-hosted button image and level archive fetched and
// installed into an empty data folder while 60 Hz frames run, with the 99th percentile and the
// worst of the game's frame times. The frames are the game's own: the director's whole frame
// (scheduler, actions, drawing, autorelease pool) with the loading scene the game shows during
// a sync on screen, its bar following the installs, drawn by the software renderer into a
// headless 1920x1080 frame. The peer does the same work with the tools a user would pick: curl
// POSTs the two requests, `curl --parallel` fetches the same files, and unzip unpacks the
// archives four at a time (as the game's four install workers do).
// Process start: each round starts every side as new processes (this program runs its game
// side as a child, timed from its spawn to its exit, so process start, store creation, the
// loading scene's art, connection set-up and exit count on every side, as do the peers' curl,
// unzip and sync processes). Flushing: the game's installer stages each level, flushes every
// level staged at the same time with one syncfs of the data folder's file system (group
// commit), then swaps each in; one peer ends with `sync -f` on its folder (one file-system
// sync for everything), the other flushes each archive's files and folder with `sync -d` after
// its unzip. Every side's flushes count in its time. The sides' order turns every round;
// figures are medians of the rounds, and each side's phases are printed beside its total
// (the game's: catalogue in, content in, exit; the peer's: the two POSTs, the downloads, the
// unzips, the final sync). The kernel's
// ListenOverflows counter (TcpExt, all of the machine) is read around each side: any overflow
// means a dropped connection that waited a second to retry. The counter covers the network
// namespace; to count only this benchmark's connections, run it in one of its own:
//   unshare -n sh -c 'ip link set lo up && build/bench/content_sync_bench'
// With --levels N the server's catalogue is grown to N hosted levels (more records per world,
// their files hard links to the world's hosted ones), for the worst frame of a large sync.
//   taskset -c 2,3 build/bench/content_sync_bench [--levels N] [ROUNDS] [SERVER_CONTENT_DIR]
//       [RESOURCE_ROOT]
// (defaults: the demo pack's 26 hosted levels, 15 rounds, the build's server-content and assets
// folders). With SYNC_BENCH_TRACE set, the game's log and every frame over 4 ms go to stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/ChildProcess.h"
#include "../tests/support/ContentServerProcess.h"
#include "../tests/support/OnlinePlatform.h"
#include "Common/GroupFlush.h"
#include "Common/NativeBridge.h"
#include "Common/ResolutionSelector.h"
#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Levels/LevelParser.h"
#include "Scenes/GameLogoNode.h"
#include "Scenes/LoadingScene.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/view/HeadlessView.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SyncResult {
    double wallMillis = 0;
    double catalogueMillis = 0;  // table sizes and catalogue in
    double contentMillis = 0;    // every level's content and button stored
    double p99FrameMillis = 0;
    double worstFrameMillis = 0;
    std::size_t frames = 0;
    std::vector<std::string> urls;  // what was fetched, for the peer
    bool complete = false;
};

// The peer's phases, in milliseconds.
struct PeerPhases {
    double posts = 0;
    double downloads = 0;
    double unzips = 0;  // with the per-archive flushes of the flushing peer
    double sync = 0;
};

// Runs 60 Hz frames (the director's whole frame, drawing included, then a wait for the next
// frame's start) until `step` reports the sync done or a bound. The sync's own steps run
// inside the frame, after the director's part, as the loading chain's tasks do: a step that a
// reply made possible runs in the frame that delivered it, and its cost counts in that
// frame's time.
bool runFrames(const std::function<bool()>& step, std::vector<double>& frameMillis) {
    auto* director = engine::Director::getInstance();
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    const bool trace = std::getenv("SYNC_BENCH_TRACE") != nullptr;
    for (;;) {
        if (Clock::now() > deadline) {
            return false;
        }
        const auto start = Clock::now();
        director->mainLoop(1.0f / 60);
        const double update = millisSince(start);
        const bool done = step();
        engine::AutoreleasePool::getInstance().clear();
        frameMillis.push_back(millisSince(start));
        if (trace && frameMillis.back() > 4) {
            std::fprintf(stderr, "frame %zu: %.1f ms (director's frame %.1f ms)\n",
                         frameMillis.size(), frameMillis.back(), update);
        }
        if (done) {
            return true;
        }
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
}

SyncResult syncWithTheGame(const std::string& baseUrl, LoadingScene* loading) {
    SyncResult result;
    std::vector<double> frames;
    const auto start = Clock::now();
    UpdateVersion::getInstance()->loadTablesData();
    engine::RefPtr<LevelDownloaderHandler> catalogue;
    LevelDownloaderHandler::Records hosted;
    enum class Stage { TableSizes, Catalogue, Content } stage = Stage::TableSizes;
    std::size_t shown = SIZE_MAX;
    const auto installed = [&] {
        std::size_t count = 0;
        for (const auto& record : hosted) {
            const std::string key =
                LevelParser::versionKey("LEVELS", record->categorynum, record->l_num);
            count += Utility::getIntDefaults(key.c_str()) >= record->version &&
                     Utility::getIntDefaults((key + "_btn").c_str()) >= record->version;
        }
        if (loading && count != shown) {
            shown = count;
            loading->setProgress(100.0f * static_cast<float>(count) /
                                     static_cast<float>(std::max<std::size_t>(hosted.size(), 1)),
                                 "Loading...");
        }
        return count == hosted.size();
    };
    const auto step = [&] {
        if (stage == Stage::TableSizes) {
            if (UpdateVersion::getInstance()->getTableSizes().levelssize <= 0) {
                return false;
            }
            catalogue = LevelDownloaderHandler::create(
                "LevelsData.json", "LEVELS", baseUrl + "/zelparse/parseweb/leveldownloadernew.php");
            stage = Stage::Catalogue;
        }
        if (stage == Stage::Catalogue) {
            if (catalogue->getLevelModels().empty()) {
                return false;
            }
            result.catalogueMillis = millisSince(start);
            for (const auto& record : catalogue->getLevelModels()) {
                if (record->status == 1) {
                    hosted.push_back(record);
                    result.urls.push_back(record->hdr_btn);
                    result.urls.push_back(record->hdr_zip);
                }
            }
            catalogue->loadALL_Levelimgs(0);
            catalogue->loadALL_Levelzips(0);
            stage = Stage::Content;
        }
        if (!installed())
            return false;
        result.contentMillis = millisSince(start);
        return true;
    };
    result.complete = runFrames(step, frames);
    result.wallMillis = millisSince(start);
    result.frames = frames.size();
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        result.p99FrameMillis = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        result.worstFrameMillis = frames.back();
    }
    return result;
}

// The kernel's count of connections dropped because an accept queue was full.
long listenOverflows() {
    std::ifstream in("/proc/net/netstat");
    std::string names;
    std::string values;
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("TcpExt:", 0) != 0)
            continue;
        std::istringstream n(names);
        std::istringstream v(values);
        std::string name;
        std::string value;
        while (n >> name && v >> value)
            if (name == "ListenOverflows")
                return std::atol(value.c_str());
    }
    return -1;
}

// The peer: curl for the two protocol requests and every file in parallel, then unzip four
// archives at a time, then the folder flushed to disk. Twelve transfers at a time suit the
// server's thread pool.
double syncWithCurl(const std::string& baseUrl, const std::vector<std::string>& urls,
                    const fs::path& folder, bool flushEachArchive, PeerPhases& phases) {
    fs::create_directories(folder);
    std::ofstream config(folder / "curl.cfg");
    std::vector<fs::path> archivePaths;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const bool archive = urls[i].size() > 4 && urls[i].substr(urls[i].size() - 4) == ".zip";
        const fs::path out = folder / (std::to_string(i) + (archive ? ".zip" : ".png"));
        config << "url = \"" << urls[i] << "\"\noutput = \"" << out.string() << "\"\n";
        if (archive)
            archivePaths.push_back(out);
    }
    config.close();
    const auto start = Clock::now();
    testsupport::ChildProcess::Options quiet;
    quiet.pipeOutput = false;
    quiet.dropError = true;  // curl draws a progress meter on it even when silent
    bool ok = true;
    for (const char* request : {"tablesizes.php", "leveldownloadernew.php"}) {
        ok = ok && testsupport::runToExit(
                       {"curl", "--silent", "--fail", "--data", "gameId=21&type=android", "-o",
                        (folder / request).string(), baseUrl + "/zelparse/parseweb/" + request},
                       nullptr, quiet) == 0;
    }
    phases.posts = millisSince(start);
    ok = ok && testsupport::runToExit({"curl", "--silent", "--fail", "--parallel", "--parallel-max",
                                       "12", "--config", (folder / "curl.cfg").string()},
                                      nullptr, quiet) == 0;
    phases.downloads = millisSince(start) - phases.posts;
    // Four unzips at a time, as the game's four install workers; with flushEachArchive each
    // unzip is followed in its slot by `sync -d` of what it wrote (every file and the folder),
    // as the game flushes each level before it swaps it in.
    struct Slot {
        std::unique_ptr<testsupport::ChildProcess> child;
        fs::path into;
        bool flushed = false;
    };
    std::vector<Slot> running;
    auto finishOldest = [&] {
        Slot slot = std::move(running.front());
        running.erase(running.begin());
        ok = slot.child->waitForExit() == 0 && ok;
        if (flushEachArchive && !slot.flushed) {
            std::vector<std::string> flush = {"sync", "-d", slot.into.string()};
            std::error_code walkError;
            for (const auto& entry : fs::recursive_directory_iterator(slot.into, walkError))
                flush.push_back(entry.path().string());
            ok = testsupport::runToExit(flush, nullptr, quiet) == 0 && ok;
        }
    };
    for (const fs::path& archive : archivePaths) {
        if (running.size() == 4)
            finishOldest();
        fs::path into = archive;
        into.replace_extension();
        running.push_back({std::make_unique<testsupport::ChildProcess>(
                               std::vector<std::string>{"unzip", "-q", "-o", archive.string(), "-d",
                                                        into.string()},
                               quiet),
                           into});
    }
    while (!running.empty())
        finishOldest();
    phases.unzips = millisSince(start) - phases.posts - phases.downloads;
    if (!flushEachArchive)
        ok = ok && testsupport::runToExit({"sync", "-f", folder.string()}, nullptr, quiet) == 0;
    if (!ok)
        std::fprintf(stderr, "content_sync_bench: the peer failed\n");
    const double total = millisSince(start);
    phases.sync = total - phases.posts - phases.downloads - phases.unzips;
    return total;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The game's side of one round, in this (child) process: prints one result line.
int gameRound(const std::string& baseUrl, const fs::path& resources, const fs::path& data,
              const fs::path& urlList, Clock::time_point processStart) {
    fs::create_directories(data);
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resources.string() + "/");
    files->setWritablePath(data.string() + "/");
    engine::UserDefault::setDatabasePath((data / "UserDefault.sqlite").string());
    OnlinePlatform online;
    NativeBridge::setDirectCalls(&online);
    ResolutionSelector::m_resolutionString = "HDR";
    Utility::serverBaseUrl = baseUrl;
    // Opened (and created) before the frames, as the game's start-up does long before a sync;
    // the time still counts in the round's wall time.
    engine::UserDefault::getInstance();
    // The loading scene on a headless 1080p frame, drawn by the software renderer in every
    // frame of the sync; its art is decoded here, before the frames, as at start-up.
    const auto sceneStart = Clock::now();
    auto* director = engine::Director::getInstance();
    director->setOpenGLView(engine::HeadlessView::create(1920, 1080));
    director->setAnimationInterval(1.0 / 60);
    ResolutionSelector::setResolution();
    ResolutionSelector::m_resolutionString = "HDR";  // the real level archives' class
    engine::RefPtr<LoadingScene> loading(LoadingScene::create(GameLogoNode::create(), nullptr));
    if (loading)
        director->runWithScene(loading.get());
    else
        std::fprintf(stderr, "content_sync_bench: no loading scene; frames draw nothing\n");
    // The scene's build is start-up work the game does whether or not a sync follows: timed,
    // printed, and left out of the sync's figure.
    const double sceneMillis = millisSince(sceneStart);
    const auto timing = [&](const char* what) {
        if (std::getenv("SYNC_BENCH_TRACE"))
            std::fprintf(stderr, "%s at %.1f ms\n", what, millisSince(processStart));
    };
    timing("set up");
    const SyncResult game = syncWithTheGame(baseUrl, loading.get());
    if (game.complete) {
        std::ofstream out(urlList);
        for (const std::string& url : game.urls)
            out << url << "\n";
        const GroupFlush::Counts flushes = GroupFlush::counts();
        std::printf("%zu %.3f %.3f %.3f %zu %.3f %llu %llu %.3f\n", game.urls.size(),
                    game.catalogueMillis, game.p99FrameMillis, game.worstFrameMillis, game.frames,
                    game.contentMillis, static_cast<unsigned long long>(flushes.requests),
                    static_cast<unsigned long long>(flushes.flushes), sceneMillis);
        std::fflush(stdout);
    }
    loading = nullptr;
    NativeBridge::setDirectCalls(nullptr);
    engine::Engine::stop();
    timing("stopped");
    return game.complete ? 0 : 1;
}

struct GameRound {
    double wallMillis = 0;  // from the child's start to its exit
    double p99 = 0;
    double worst = 0;
    double catalogue = 0;  // from the sync's start in the child
    double content = 0;
    double scene = 0;  // the loading scene's build before the sync
    std::size_t frames = 0;
    unsigned long long flushRequests = 0;
    unsigned long long flushes = 0;
    std::size_t files = 0;
    bool ok = false;
};

GameRound runGameRound(const std::string& self, const std::string& baseUrl,
                       const fs::path& resources, const fs::path& data, const fs::path& urlList) {
    GameRound round;
    const auto start = Clock::now();
    // The result line alone comes through the pipe; the game's log lines go to a file beside
    // the URL list (or to our stderr when tracing), so a warning cannot stand in for it.
    testsupport::ChildProcess::Options options;
    if (std::getenv("SYNC_BENCH_TRACE"))
        options.inheritError = true;
    else
        options.errorFile = urlList.parent_path() / "game-round.log";
    testsupport::ChildProcess child(
        {self, "--round", baseUrl, resources.string(), data.string(), urlList.string()}, options);
    std::string line;
    const bool got = child.readLine(line);
    const int status = child.waitForExit();
    round.wallMillis = millisSince(start);
    round.ok = got && status == 0 &&
               std::sscanf(line.c_str(), "%zu %lf %lf %lf %zu %lf %llu %llu %lf", &round.files,
                           &round.catalogue, &round.p99, &round.worst, &round.frames,
                           &round.content, &round.flushRequests, &round.flushes, &round.scene) == 9;
    return round;
}

}  // namespace

// A copy of `content` (hard links) whose catalogue hosts `wanted` levels: records are added
// round-robin over the worlds, each pointing at its own link to the world's last hosted files.
bool growCatalogue(const fs::path& content, const fs::path& copy, int wanted) {
    std::error_code ec;
    fs::copy(content, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec)
        return false;
    const fs::path reply = copy / "replies/leveldownloadernew.json";
    std::ifstream in(reply);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(reply);  // a link to the original: written anew, never through
    auto value = [&text](const std::string& key) {
        const std::string quoted = "\"" + key + "\": \"";
        const std::size_t at = text.find(quoted);
        if (at == std::string::npos)
            return std::string();
        const std::size_t start = at + quoted.size();
        return text.substr(start, text.find('"', start) - start);
    };
    int records = 0;
    int hosted = 0;
    std::map<std::string, int> lastHosted;  // category -> record index
    while (!value("l_num_" + std::to_string(records + 1)).empty()) {
        ++records;
        if (value("status_" + std::to_string(records)) == "1") {
            ++hosted;
            lastHosted[value("categorynum_" + std::to_string(records))] = records;
        }
    }
    const std::size_t close = text.rfind('}');
    if (lastHosted.empty() || close == std::string::npos)
        return false;
    std::string added;
    int next = 1000;  // level numbers far above the pack's
    for (int k = 0; hosted + k < wanted; ++k) {
        auto world = lastHosted.begin();
        std::advance(world, k % static_cast<int>(lastHosted.size()));
        const std::string source = std::to_string(world->second);
        const std::string index = std::to_string(records + k + 1);
        const std::string level = std::to_string(next + k / static_cast<int>(lastHosted.size()));
        for (const char* kind : {"zip", "btn"}) {
            for (const char* cls : {"hdr", "hd", "sd"}) {
                const std::string url = value(std::string(cls) + "_" + kind + "_" + source);
                const std::string base = "{{BASE_URL}}";
                const fs::path file = copy / "files" / url.substr(base.size() + 1);
                const fs::path link =
                    file.parent_path() / ("Level_" + level + file.extension().string());
                fs::create_hard_link(file, link, ec);
                const std::string linkUrl =
                    url.substr(0, url.rfind('/') + 1) + link.filename().string();
                added += ",\n \"" + std::string(cls) + "_" + kind + "_" + index + "\": \"" +
                         linkUrl + "\"";
            }
        }
        for (const auto& [key, v] :
             std::vector<std::pair<std::string, std::string>>{{"orderno", index},
                                                              {"version", "1"},
                                                              {"l_num", level},
                                                              {"status", "1"},
                                                              {"categorynum", world->first}})
            added += ",\n \"" + key + "_" + index + "\": \"" + v + "\"";
    }
    std::string grown = text.substr(0, close);
    while (!grown.empty() && (grown.back() == '\n' || grown.back() == ' '))
        grown.pop_back();
    std::ofstream(reply) << grown << added << "\n}\n";
    return true;
}

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    engine::Engine::start();
    if (argc == 6 && std::string(argv[1]) == "--round")
        return gameRound(argv[2], argv[3], argv[4], argv[5], processStart);
    int levels = 0;
    if (argc > 2 && std::string(argv[1]) == "--levels") {
        levels = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path content =
        argc > 2 ? fs::path(argv[2]) : fs::path(TANDORIX_BINARY_DIR) / "server-content";
    const fs::path resources =
        argc > 3 ? fs::path(argv[3]) : fs::path(TANDORIX_BINARY_DIR) / "assets";
    if (!fs::exists(content / "replies")) {
        std::fprintf(stderr,
                     "content_sync_bench: no server content at %s (build the assets target)\n",
                     content.c_str());
        return 1;
    }
    char pattern[] = "/tmp/tandorix-sync-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::path served = content;
    if (levels > 0) {
        served = root / "content";
        if (!growCatalogue(content, served, levels)) {
            std::fprintf(stderr, "content_sync_bench: cannot grow the catalogue\n");
            return 1;
        }
    }
    ContentServerProcess server(served, {});
    if (server.port() == 0) {
        std::fprintf(stderr, "content_sync_bench: the content server did not start\n");
        return 1;
    }
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const fs::path urlList = root / "urls.txt";
    std::vector<double> ours, theirs, theirsFlushing, p99s, worsts;
    std::vector<double> catalogues, contents, frameCounts, flushRequests, flushCounts, scenes,
        withScene;
    std::vector<PeerPhases> peerPhases, flushingPhases;
    long oursOverflows = 0;
    long theirsOverflows = 0;
    std::size_t fileCount = 0;
    // The first game round also lists what the peer fetches.
    std::vector<std::string> urls;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 3; ++side) {
            // 0 the game, 1 the peer that syncs once at the end, 2 the one that flushes each
            // archive; the order turns every round.
            const int who = urls.empty() ? 0 : (side + round) % 3;
            const bool game = who == 0;
            const fs::path folder =
                root / ("round" + std::to_string(round)) / (game ? "game" : "peer");
            const long before = listenOverflows();
            if (game) {
                const GameRound result =
                    runGameRound(self, server.baseUrl(), resources, folder, urlList);
                if (!result.ok) {
                    std::fprintf(stderr,
                                 "content_sync_bench: the game's sync did not complete (its log: "
                                 "%s)\n",
                                 (root / "game-round.log").c_str());
                    return 1;
                }
                ours.push_back(result.wallMillis - result.scene);
                withScene.push_back(result.wallMillis);
                scenes.push_back(result.scene);
                p99s.push_back(result.p99);
                worsts.push_back(result.worst);
                catalogues.push_back(result.catalogue);
                contents.push_back(result.content);
                frameCounts.push_back(static_cast<double>(result.frames));
                flushRequests.push_back(static_cast<double>(result.flushRequests));
                flushCounts.push_back(static_cast<double>(result.flushes));
                fileCount = result.files;
                oursOverflows += listenOverflows() - before;
                if (urls.empty()) {
                    std::ifstream in(urlList);
                    for (std::string url; std::getline(in, url);)
                        urls.push_back(url);
                    // A listing run only: the round proper follows.
                    for (auto* list : {&ours, &p99s, &worsts, &catalogues, &contents, &frameCounts,
                                       &flushRequests, &flushCounts, &scenes, &withScene})
                        list->pop_back();
                    oursOverflows = 0;
                    side = -1;
                    fs::remove_all(folder, ec);
                    continue;
                }
            } else {
                PeerPhases phases;
                (who == 1 ? theirs : theirsFlushing)
                    .push_back(syncWithCurl(server.baseUrl(), urls, folder, who == 2, phases));
                (who == 1 ? peerPhases : flushingPhases).push_back(phases);
                theirsOverflows += listenOverflows() - before;
            }
            fs::remove_all(folder, ec);
        }
    }
    std::printf(
        "cold sync of %zu files, median of %d rounds (after one game run that lists the files):\n",
        fileCount, rounds);
    std::printf(
        "  (process start and exit counted on every side; every side's flushes counted in its "
        "time; the game's figure leaves out the loading scene's build before the sync, printed "
        "below)\n");
    std::printf(
        "  game (new process, frames drawing the loading scene at 1920x1080, software renderer)"
        "  %7.0f ms  p99 frame %.2f ms, worst frame %.2f ms (median of rounds; worst of all "
        "rounds %.2f ms)\n",
        median(ours), median(p99s), median(worsts),
        worsts.empty() ? 0.0 : *std::max_element(worsts.begin(), worsts.end()));
    std::printf(
        "    phases: catalogue in at %.0f ms, content in at %.0f ms (from the sync's start, in "
        "%.0f frames), the rest process start and exit; %.0f installs flushed by %.0f syncfs "
        "(group commit)\n",
        median(catalogues), median(contents), median(frameCounts), median(flushRequests),
        median(flushCounts));
    std::printf(
        "    the loading scene's build before the sync %.0f ms; with it the game takes %.0f ms "
        "(ratio %.2f to the sync -f peer)\n",
        median(scenes), median(withScene), median(withScene) / median(theirs));
    const auto phase = [](const std::vector<PeerPhases>& all, double PeerPhases::*field) {
        std::vector<double> values;
        for (const PeerPhases& p : all)
            values.push_back(p.*field);
        return median(values);
    };
    std::printf(
        "  curl POSTs + --parallel + unzip -P4 + sync -f at the end  %7.0f ms  (ratio %.2f)\n",
        median(theirs), median(ours) / median(theirs));
    std::printf("    phases: POSTs %.0f ms, downloads %.0f ms, unzips %.0f ms, sync -f %.0f ms\n",
                phase(peerPhases, &PeerPhases::posts), phase(peerPhases, &PeerPhases::downloads),
                phase(peerPhases, &PeerPhases::unzips), phase(peerPhases, &PeerPhases::sync));
    std::printf("  the same, each archive's files flushed (sync -d)  %7.0f ms  (ratio %.2f)\n",
                median(theirsFlushing), median(ours) / median(theirsFlushing));
    std::printf("    phases: POSTs %.0f ms, downloads %.0f ms, unzips with their flushes %.0f ms\n",
                phase(flushingPhases, &PeerPhases::posts),
                phase(flushingPhases, &PeerPhases::downloads),
                phase(flushingPhases, &PeerPhases::unzips));
    std::printf("  ListenOverflows during the game's syncs %ld, the peers' %ld\n", oursOverflows,
                theirsOverflows);
    fs::remove_all(root, ec);
    return 0;
}
