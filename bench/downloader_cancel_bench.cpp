// What destroying a Downloader costs the main thread: with nothing in flight, and with a
// transfer in flight to a loopback server that never answers. The peer is the same destruction
// followed by a wait until the network worker has dropped the transfer (its temporary file is
// gone): what the main thread paid when the cancel was waited for.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchmarkMain.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"

namespace fs = std::filesystem;

namespace {

// A socket on 127.0.0.1 that listens and never accepts: connections complete in the kernel's
// backlog and their requests are never answered, so every transfer stays in flight.
class SilentServer {
  public:
    SilentServer() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(_fd, 4096);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(_fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/held.zip"; }

  private:
    int _fd = -1;
    int _port = 0;
};

fs::path scratchFolder() {
    fs::path folder =
        fs::temp_directory_path() / ("downloader-cancel-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

bool folderEmpty(const fs::path& folder) {
    return fs::is_empty(folder);
}

void BM_DestroyIdle(benchmark::State& state) {
    engine::Downloader warm;  // starts the network worker outside the timing
    for (auto _ : state) {
        auto downloader = std::make_unique<engine::Downloader>();
        downloader.reset();
    }
}
BENCHMARK(BM_DestroyIdle);

// Arg 0: the destructor alone (the cancel posted); Arg 1: also waiting for the worker. Only
// the destruction (and the wait) is timed.
void BM_DestroyInFlight(benchmark::State& state) {
    SilentServer server;
    const fs::path folder = scratchFolder();
    const bool waitForWorker = state.range(0) == 1;
    for (auto _ : state) {
        auto downloader = std::make_unique<engine::Downloader>();
        downloader->createDownloadFileTask(server.url(), (folder / "held.zip").string());
        const auto start = std::chrono::steady_clock::now();
        downloader.reset();
        if (waitForWorker) {
            while (!folderEmpty(folder)) {
                std::this_thread::yield();
            }
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (!folderEmpty(folder)) {
            std::this_thread::yield();
        }
        engine::Engine::getInstance()->mainThreadQueue().drain();
    }
    state.SetLabel(waitForWorker ? "peer: destroy and wait for the worker" : "destroy only");
    fs::remove_all(folder);
}
BENCHMARK(BM_DestroyInFlight)->Arg(0)->Arg(1)->UseManualTime();

}  // namespace

TANDORIX_BENCHMARK_MAIN()
