// Unfinished archive downloads share one cap: archives that never end (chunked replies without
// a last chunk) stop once together they pass it, leaving no partial file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Common/HttpDownloader.h"
#include "Common/LevelProgressManager.h"
#include "LocalHttpServer.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"

namespace fs = std::filesystem;

namespace {

TEST(ArchiveDownloadCap, EndlessArchivesStopAtTheTotalCapAndLeaveNothing) {
    engine::Director::getInstance()->stopAnimation();
    std::string pattern = (fs::temp_directory_path() / "download-cap-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    engine::FileUtils::getInstance()->setWritablePath(folder.string() + "/");

    LocalHttpServer server;
    server.routes().Get("/endless.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 << 10, 'z');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.start();

    constexpr int64_t kCap = 2 << 20;
    HttpDownloader::setPartialDownloadsCap(kCap);
    struct Fetch {
        std::shared_ptr<HttpDownloader> downloader =
            std::make_shared<HttpDownloader>(" ", " ", " ");
        std::shared_ptr<LevelProgressManager> progress = std::make_shared<LevelProgressManager>();
        bool done = false;
        HttpDownloader::ArchiveOutcome outcome = HttpDownloader::ArchiveOutcome::Installed;
    } fetches[2];
    for (int i = 0; i < 2; ++i) {
        HttpDownloader::ArchiveRequest request;
        request.url = server.url("/endless.zip");
        request.archivePath = (folder / ("Level_1_" + std::to_string(i) + ".zip")).string();
        request.destination = (folder / ("QX7/LEVELS/1/Level_" + std::to_string(i) + "/")).string();
        Fetch* fetch = &fetches[i];
        request.onOutcome = [fetch](HttpDownloader::ArchiveOutcome outcome) {
            fetch->done = true;
            fetch->outcome = outcome;
        };
        ASSERT_TRUE(fetch->downloader->fetchArchive(request, fetch->progress));
    }
    // Each passes the total on its own, so both stop, long before their own cap of 64 MiB.
    ASSERT_TRUE(pumpFramesUntil([&] { return fetches[0].done && fetches[1].done; }, 100000));
    // Bytes are counted as they arrive, so no download passes the cap, even between two frames
    // of a fast local transfer.
    for (const auto& fetch : fetches) {
        EXPECT_EQ(fetch.outcome, HttpDownloader::ArchiveOutcome::DownloadFailed);
        EXPECT_LE(fetch.progress->receivedBytes, kCap);
    }
    EXPECT_GT(std::max(fetches[0].progress->receivedBytes, fetches[1].progress->receivedBytes),
              kCap / 2);
    // The one left alone stops at the cap too.
    Fetch alone;
    HttpDownloader::ArchiveRequest request;
    request.url = server.url("/endless.zip");
    request.archivePath = (folder / "Level_1_9.zip").string();
    request.destination = (folder / "QX7/HDR/LEVELS/1/Level_9/").string();
    request.onOutcome = [&alone](HttpDownloader::ArchiveOutcome) { alone.done = true; };
    ASSERT_TRUE(alone.downloader->fetchArchive(request, alone.progress));
    ASSERT_TRUE(pumpFramesUntil([&] { return alone.done; }, 100000));
    EXPECT_LE(alone.progress->receivedBytes, kCap);
    EXPECT_GT(alone.progress->receivedBytes, kCap / 2);
    alone.downloader.reset();
    for (auto& fetch : fetches)
        fetch.downloader.reset();
    pumpFrames(3);
    // The network worker drops cancelled tasks' files on its own time; shutting the engine down
    // joins it, so whatever is still on disk afterwards stays for good.
    engine::Engine::stop();
    server.stop();

    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_FALSE(entry.is_regular_file()) << "left behind: " << entry.path();
    HttpDownloader::setPartialDownloadsCap(HttpDownloader::kPartialDownloadsCap);
    fs::remove_all(folder);
}

}  // namespace
