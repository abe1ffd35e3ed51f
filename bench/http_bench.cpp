// Many small GETs against the reference content server on 127.0.0.1: 500 files of 50 KB fetched
// with the HTTP client (all sent at once, answers delivered frame by frame on the main thread),
// beside `curl --parallel --parallel-max 16` fetching the same files in the same run. Prints the
// median of several rounds each.
//   build/bench/http_bench [ROUNDS] [CONTENTSERVER_BINARY]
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
    return values[values.size() / 2];
}

// The server as a child process; its request log goes to /dev/null.
class Server {
  public:
    Server(const std::string& binary, const fs::path& content)
        : _child({binary, "--content", content.string(), "--port", "0"}, options()) {
        std::string line;
        const std::string prefix = "listening on ";
        if (_child.readLine(line) && line.rfind(prefix, 0) == 0) {
            _baseUrl = line.substr(prefix.size());
        }
    }
    ~Server() { _child.stop(SIGTERM); }
    const std::string& baseUrl() const { return _baseUrl; }

  private:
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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string binary = argc > 2 ? argv[2] : defaultServerBinary();
    std::string pattern = (fs::temp_directory_path() / "http-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("http_bench: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path content = work / "content";
    makeContent(content, "");

    int status = 0;
    {
        Server server(binary, content);
        if (server.baseUrl().empty()) {
            std::fprintf(stderr, "http_bench: cannot start %s\n", binary.c_str());
            fs::remove_all(work);
            return 1;
        }
        std::vector<std::string> urls;
        for (int i = 0; i < kFiles; ++i) {
            urls.push_back(server.baseUrl() + "/bench/f" + std::to_string(i) + ".bin");
        }
        const fs::path config = work / "curl.cfg";
        {
            std::ofstream out(config);
            for (const std::string& url : urls) {
                out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
            }
        }
        engine::Director::getInstance()->stopAnimation();

        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds && status == 0; ++round) {
            auto start = Clock::now();
            const int complete = fetchWithTheClient(urls);
            ours.push_back(millisSince(start));
            if (complete != kFiles) {
                std::fprintf(stderr, "http_bench: only %d of %d answers complete\n", complete,
                             kFiles);
                status = 1;
            }
            start = Clock::now();
            if (!fetchWithCurl(config)) {
                std::fprintf(stderr, "http_bench: curl failed\n");
                status = 1;
            }
            theirs.push_back(millisSince(start));
        }
        if (status == 0) {
            const double oursMs = median(ours);
            const double theirsMs = median(theirs);
            std::printf("http_bench: %d GETs of %zu bytes from 127.0.0.1; %d rounds\n", kFiles,
                        kFileBytes, rounds);
            std::printf("                          median      best\n");
            std::printf("  HTTP client           : %6.1f ms %6.1f ms\n", oursMs,
                        *std::min_element(ours.begin(), ours.end()));
            std::printf("  curl --parallel-max 16: %6.1f ms %6.1f ms\n", theirsMs,
                        *std::min_element(theirs.begin(), theirs.end()));
            std::printf("  ratio of medians (ours/curl): %.2f  (goal at most 1.2)\n",
                        oursMs / theirsMs);
        }
        engine::HttpClient::destroyInstance();
        engine::Director::destroyInstance();
    }
    fs::remove_all(work);
    return status;
}
