// Leaving the game with work still under way: the engine's shutdown must leave no job or
// transfer able to reach what it tears down, and deliver nothing afterwards. Run under the
// sanitizer build, a use after free here fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Common/Utility.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelParser.h"
#include "LocalHttpServer.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "tests/game/GameTestEnvironment.h"
#include "tests/support/ProcessState.h"

namespace fs = std::filesystem;

namespace {

// Jobs that hold every thread of a pool until the engine's shutdown has begun, so that what is
// posted after them waits in the queue when the shutdown starts.
class BusyWorkers {
  public:
    BusyWorkers(engine::WorkerPool& pool, int threads) {
        for (int i = 0; i < threads; ++i) {
            pool.post([this] {
                std::unique_lock<std::mutex> lock(_mutex);
                _opened.wait(lock, [this] { return _open; });
            });
        }
        _opener = std::thread([this, &pool] {
            while (pool.isAccepting()) {
                std::this_thread::yield();
            }
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _open = true;
            }
            _opened.notify_all();
        });
    }
    ~BusyWorkers() { _opener.join(); }

  private:
    std::mutex _mutex;
    std::condition_variable _opened;
    bool _open = false;
    std::thread _opener;
};

class ShutdownTest : public GameTestEnvironment {
  protected:
    void TearDown() override { GameTestEnvironment::TearDown(); }
};

// The button image of a level, written on the file workers once downloaded, was queued behind
// four busy installs when the game quit: its job then reached the freed scheduler. Now it runs
// within the shutdown and its version lands with it.
TEST_F(ShutdownTest, AButtonImageQueuedBehindBusyFileWorkersIsWrittenSafelyAtExit) {
    engine::Engine* engine = engine::Engine::getInstance();
    auto busy = std::make_unique<BusyWorkers>(engine->fileWorkers(), 4);
    auto record = std::make_shared<LevelDownloaderModel>();
    record->categorynum = 1;
    record->l_num = 2;
    record->version = 3;
    record->status = 1;
    auto parser = LevelParser::create(record, false, false, "LEVELS", nullptr, {});
    ASSERT_TRUE(parser);
    Utility::isAppInForeGround = true;
    auto* request = new engine::HttpRequest();
    auto* response = new engine::HttpResponse(request);
    request->release();
    response->setResponseCode(200);
    response->mutableData() = {'\x89', 'P', 'N', 'G'};
    parser->onRequestImgCompleted(nullptr, response);
    response->release();
    EXPECT_EQ(engine->fileWorkers().pendingJobs(), 5u);

    tandorix::test::restartEngineKeepingFolders();
    busy.reset();

    const std::string folder = LevelHandler::contentFolder("LEVELS") + "1/Level_2/";
    EXPECT_TRUE(fs::exists(folder + "levelBtn.png"));
    EXPECT_EQ(Utility::getIntDefaults(LevelParser::buttonVersionKey("LEVELS", 1, 2).c_str()), 3);
}

// A download and a request on the wire when the game quits: both are cancelled on the worker
// and the download's temporary file goes. Each owner hears of it once, within the shutdown
// (so it can let go of what it holds); nothing arrives afterwards.
TEST_F(ShutdownTest, TransfersInFlightAtExitLeaveNoFileAndNothingArrivesAfter) {
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    LocalHttpServer server;
    server.routes().Get("/held.bin", [&](const httplib::Request&, httplib::Response& reply) {
        reply.set_content_provider(1000000, "application/octet-stream",
                                   [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                       if (offset == 0) {
                                           std::string part(1000, 'h');
                                           sink.write(part.data(), part.size());
                                           if (++started == 2) {
                                               reached.set_value();
                                           }
                                           return true;
                                       }
                                       released.wait();
                                       return false;
                                   });
    });
    server.start();

    const fs::path folder = fs::path(writable) / "downloads";
    int heard = 0;
    int errors = 0;
    auto downloader = std::make_unique<engine::Downloader>();
    downloader->onFileTaskSuccess = [&](const engine::DownloadTask&) { ++heard; };
    downloader->onTaskError = [&](const engine::DownloadTask&, int, int, const std::string&) {
        ++errors;
    };
    downloader->createDownloadFileTask(server.url("/held.bin"), (folder / "level.zip").string());
    auto* request = new engine::HttpRequest();
    request->setUrl(server.url("/held.bin"));
    request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
        ++(response->getResponseCode() == 0 ? errors : heard);
    });
    engine::HttpClient::getInstance()->send(request);
    request->release();
    reached.get_future().wait();
    EXPECT_FALSE(fs::is_empty(folder));  // the download's temporary file

    tandorix::test::restartEngineKeepingFolders();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(errors, 2);
    release.set_value();
    downloader.reset();  // after shutdown: nothing left to cancel, nothing to wait for
    stepSeconds(0.5);    // frames of the next engine
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(errors, 2);
    server.stop();
}

}  // namespace
