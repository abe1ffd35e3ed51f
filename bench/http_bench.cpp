// Many small GETs against the reference content server on 127.0.0.1: 500 files of 50 KB fetched
// with the HTTP client (all sent at once, answers delivered frame by frame on the main thread),
// beside `curl --parallel --parallel-max 16` fetching the same files. Both sides use at most 16
// connections and write nothing to disk (curl to /dev/null). Three variants:
//   cold: the client starts with no connection (its instance and worker are made anew) and
//         curl is a new process; curl's process start (measured alone with `curl --version`)
//         is inside its figure and printed beside it;
//   warm: the client's connections stay open from the round before; curl cannot keep any
//         between runs, so it opens its 16 in every round (the same peer as cold);
//   delay: like warm, with the server's delay rule adding 20 ms to every request.
// Within a round the two sides swap order every round; each figure is the median of the rounds.
//   taskset -c 2,3 build/bench/http_bench [ROUNDS] [CONTENTSERVER_BINARY]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchmarkMain.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 500;
constexpr std::size_t kFileBytes = 50 * 1000;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The server as a child process; its request log goes to /dev/null.
class Server {
  public:
    Server(const std::string& binary, const fs::path& content,
           const std::vector<std::string>& extra = {})
        : _child(arguments(binary, content, extra), options()) {
        std::string line;
        const std::string prefix = "listening on ";
        if (_child.readLine(line) && line.rfind(prefix, 0) == 0) {
            _baseUrl = line.substr(prefix.size());
        }
    }
    ~Server() { _child.stop(SIGTERM); }
    const std::string& baseUrl() const { return _baseUrl; }

  private:
    static std::vector<std::string> arguments(const std::string& binary, const fs::path& content,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> args = {binary, "--content", content.string(), "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static testsupport::ChildProcess::Options options() {
        testsupport::ChildProcess::Options options;
        options.dropError = true;
        return options;
    }

    testsupport::ChildProcess _child;
    std::string _baseUrl;
};

std::vector<std::string> makeContent(const fs::path& content, const std::string& prefix) {
    const fs::path files = content / "files" / "bench";
    fs::create_directories(files);
    fs::create_directories(content / "replies");
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        std::string data(kFileBytes, '\0');
        for (char& c : data) {
            c = static_cast<char>(byte(random));
        }
        const std::string name = "f" + std::to_string(i) + ".bin";
        std::ofstream(files / name, std::ios::binary) << data;
        paths.push_back(prefix + "/bench/" + name);
    }
    return paths;
}

// Returns the number of complete 200 answers.
int fetchWithTheClient(const std::vector<std::string>& urls) {
    int answered = 0;
    int complete = 0;
    for (const std::string& url : urls) {
        auto* request = new engine::HttpRequest();
        request->setRequestType(engine::HttpRequest::Type::GET);
        request->setUrl(url);
        request->setTag("bench");
        request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
            ++answered;
            if (response->getResponseCode() == 200 &&
                response->getResponseData()->size() == kFileBytes) {
                ++complete;
            }
        });
        engine::HttpClient::getInstance()->send(request);
        request->release();
    }
    engine::Director* director = engine::Director::getInstance();
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    while (answered < static_cast<int>(urls.size()) && Clock::now() < deadline) {
        engine::Engine::getInstance()->mainThreadQueue().waitForWork(
            std::chrono::milliseconds(100));
        director->mainLoop(1.0f / 60);
    }
    return complete;
}

bool fetchWithCurl(const fs::path& config) {
    // curl draws its parallel progress meter even when silent: its stderr is dropped.
    testsupport::ChildProcess::Options options;
    options.inheritOutput = true;
    options.pipeOutput = false;
    options.dropError = true;
    return testsupport::runToExit({"curl", "--silent", "--fail", "--parallel", "--parallel-max",
                                   "16", "--config", config.string()},
                                  nullptr, options) == 0;
}

std::string defaultServerBinary() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "tools/contentserver/contentserver").string();
}

struct Variant {
    const char* name;
    std::vector<std::string> serverArgs;
    bool cold;
};

// Runs one variant's rounds; false when a fetch failed.
bool measure(const std::string& binary, const fs::path& work, const Variant& variant, int rounds,
             std::vector<double>& ours, std::vector<double>& theirs) {
    Server server(binary, work / "content", variant.serverArgs);
    if (server.baseUrl().empty()) {
        std::fprintf(stderr, "http_bench: cannot start %s\n", binary.c_str());
        return false;
    }
    std::vector<std::string> urls;
    for (int i = 0; i < kFiles; ++i)
        urls.push_back(server.baseUrl() + "/bench/f" + std::to_string(i) + ".bin");
    const fs::path config = work / "curl.cfg";
    {
        std::ofstream out(config);
        for (const std::string& url : urls)
            out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    if (!variant.cold && fetchWithTheClient(urls) != kFiles)  // opens the connections
        return false;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool client = (side + round) % 2 == 0;
            const auto start = Clock::now();
            if (client) {
                const int complete = fetchWithTheClient(urls);
                ours.push_back(millisSince(start));
                if (complete != kFiles) {
                    std::fprintf(stderr, "http_bench: only %d of %d answers complete\n", complete,
                                 kFiles);
                    return false;
                }
                if (variant.cold)
                    restartEngine();  // closes every connection
            } else {
                if (!fetchWithCurl(config)) {
                    std::fprintf(stderr, "http_bench: curl failed\n");
                    return false;
                }
                theirs.push_back(millisSince(start));
            }
        }
    }
    return true;
}

double curlStartMillis(int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        testsupport::ChildProcess::Options options;
        options.dropError = true;
        if (testsupport::runToExit({"curl", "--version"}, nullptr, options) != 0)
            return 0;
        times.push_back(millisSince(start));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    engine::Engine::start();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string binary = argc > 2 ? argv[2] : defaultServerBinary();
    std::string pattern = (fs::temp_directory_path() / "http-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("http_bench: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    makeContent(work / "content", "");
    engine::Director::getInstance()->stopAnimation();

    const std::vector<Variant> variants = {
        {"cold", {}, true},
        {"warm", {}, false},
        {"delay 20 ms", {"--fault", "delay:/bench:20"}, false},
    };
    std::printf(
        "http_bench: %d GETs of %zu bytes from 127.0.0.1; median of %d rounds; curl's "
        "process start %.1f ms (inside its figures)\n",
        kFiles, kFileBytes, rounds, curlStartMillis(rounds));
    std::printf("  %-12s %12s %12s %8s\n", "variant", "HTTP client", "curl", "ratio");
    int status = 0;
    for (const Variant& variant : variants) {
        std::vector<double> ours, theirs;
        if (!measure(binary, work, variant, rounds, ours, theirs)) {
            status = 1;
            break;
        }
        std::printf("  %-12s %9.1f ms %9.1f ms %8.2f\n", variant.name, median(ours), median(theirs),
                    median(ours) / median(theirs));
    }
    engine::Engine::stop();
    fs::remove_all(work);
    return status;
}
